#pragma once
// One running file operation in the progress window: its status, a progress bar with a stop button,
// and its details. It goes when the operation finishes.
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/progressbar.h>

#include <memory>

#include "common/connections.h"
#include "platform/files-core/core/vindle-progress-info.h"

namespace Vindle {

class ProgressInfoWidget : public Gtk::Box {
 public:
  explicit ProgressInfoWidget(std::shared_ptr<ProgressInfo> info);
  ~ProgressInfoWidget() override;

  Gtk::Button& get_stop_button() { return stop_button_; }
  const std::shared_ptr<ProgressInfo>& get_info() const { return info_; }

 private:
  void update_data();
  void update_progress();
  void discard();

  std::shared_ptr<ProgressInfo> info_;
  Gtk::Label status_;
  Gtk::Box row_{Gtk::ORIENTATION_HORIZONTAL, 10};
  Gtk::Box bar_box_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::ProgressBar bar_;
  Gtk::Button stop_button_;
  Gtk::Label details_;
  Halcyra::Connections connections_;
};

}  // namespace Vindle
