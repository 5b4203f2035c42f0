/*
 * Answers drop queries from a map kept for one drag: accepts_drop() lets follow() empty the map
 * when the drag object differs, then asks the target only for a key the map lacks. A weak
 * reference empties it when the drag object dies.
 */
#include "platform/files-core/core/gof-drop-answers.h"

namespace GOF {

DropAnswers::~DropAnswers() { follow(nullptr); }

void DropAnswers::on_drag_gone(gpointer self, GObject*) {
  auto* answers = static_cast<DropAnswers*>(self);
  answers->drag_ = nullptr;
  answers->answers_.clear();
}

void DropAnswers::follow(GObject* drag) {
  if (drag == drag_) return;
  // Must run before drag_ changes; the destructor's follow(nullptr) relies on it too, or
  // on_drag_gone() could later be called on a destroyed object.
  if (drag_) g_object_weak_unref(drag_, &DropAnswers::on_drag_gone, this);
  answers_.clear();
  drag_ = drag;
  if (drag_) g_object_weak_ref(drag_, &DropAnswers::on_drag_gone, this);
}

void DropAnswers::forget() { answers_.clear(); }

int DropAnswers::accepts_drop(GObject* drag, const Glib::RefPtr<File>& target,
                              const std::vector<Glib::RefPtr<Gio::File>>& files, int offered, int suggested,
                              int* actions) {
  if (actions) *actions = 0;
  if (!target) return 0;
  follow(drag);
  auto key = std::make_tuple(target->get_uri(), offered, suggested);
  auto it = answers_.find(key);
  if (it == answers_.end()) {
    Answer answer;
    answer.action = target->accepts_drop(files, offered, suggested, &answer.actions);
    it = answers_.emplace(std::move(key), answer).first;
  }
  if (actions) *actions = it->second.actions;
  return it->second.action;
}

}  // namespace GOF
