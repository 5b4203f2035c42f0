#pragma once
// The page of a tab whose folder does not exist but could be made: it offers to create it.
#include <memory>

#include "files/libwidgets/view/welcome.h"
#include "platform/files-core/core/gof-directory-async.h"

namespace Vindle::View {

class ViewContainer;

class DirectoryNotFound : public Welcome {
 public:
  DirectoryNotFound(std::shared_ptr<GOF::DirectoryAsync> directory, ViewContainer& tab);

 private:
  void on_activated(int index);
  std::shared_ptr<GOF::DirectoryAsync> directory_;
  ViewContainer& tab_;
};

}  // namespace Vindle::View
