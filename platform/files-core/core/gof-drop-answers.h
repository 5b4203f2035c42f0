#pragma once
// What the targets a drag passes over answer to it (File::accepts_drop), kept for the drag's length:
// the answer asks the file system (the target's kind and rights, where the files live), and a drag
// sends a motion for every move of the pointer. Each target is asked once per drag and per offer.
#include <glib-object.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "platform/files-core/core/gof-file.h"

namespace GOF {

class DropAnswers {
 public:
  DropAnswers() = default;
  DropAnswers(const DropAnswers&) = delete;
  DropAnswers& operator=(const DropAnswers&) = delete;
  ~DropAnswers();

  // `drag` is any object that lives exactly as long as the drag (its context): the answers go with it.
  int accepts_drop(GObject* drag, const Glib::RefPtr<File>& target, const std::vector<Glib::RefPtr<Gio::File>>& files,
                   int offered, int suggested, int* actions);
  // Forgets every answer (the drag's files changed).
  void forget();

 private:
  static void on_drag_gone(gpointer self, GObject* drag);
  void follow(GObject* drag);

  struct Answer {
    int action = 0;
    int actions = 0;
  };
  GObject* drag_ = nullptr;  // weakly referenced
  // By target URI, offered actions and suggested action (a modifier key changes the suggestion).
  std::map<std::tuple<std::string, int, int>, Answer> answers_;
};

}  // namespace GOF
