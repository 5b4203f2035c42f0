#pragma once
// Pairs one old-style toolkit action with an application action of the same name and keeps them in
// step both ways: activating either activates the other, and sensitivity follows the enabled state.
#include <giomm/simpleaction.h>

#include <memory>

#include "mail/engine/common/base-object.h"

typedef struct _GtkAction GtkAction;

namespace Mirel {

class ActionAdapter : public BaseObject {
 public:
  explicit ActionAdapter(GtkAction* gtk_action);
  static std::shared_ptr<ActionAdapter> create(GtkAction* gtk_action) {
    return std::make_shared<ActionAdapter>(gtk_action);
  }
  ActionAdapter(const ActionAdapter&) = delete;
  ActionAdapter& operator=(const ActionAdapter&) = delete;
  ~ActionAdapter() override;

  const Glib::RefPtr<Gio::SimpleAction>& get_action() const { return action_; }
  GtkAction* get_gtk_action() const { return gtk_action_; }

 private:
  template <class Step>
  void guard_recursion(Step step);

  static void on_gtk_activate(GtkAction*, gpointer self);
  static void on_gtk_sensitive(GObject*, GParamSpec*, gpointer self);
  static void on_activate(GSimpleAction*, GVariant*, gpointer self);
  static void on_enabled(GObject*, GParamSpec*, gpointer self);

  GtkAction* gtk_action_;
  Glib::RefPtr<Gio::SimpleAction> action_;
  bool locked_ = false;
  unsigned long handlers_[4] = {};
};

}  // namespace Mirel
