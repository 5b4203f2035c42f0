/*
 * Turns drops into file operations and talks to the drag source for direct saves. A file drop
 * enters through handle_file_drag_actions, which may suspend on the ask menu and then passes one
 * action to dnd_perform. A direct save takes several calls: direct_save_uri reads the proposed
 * name and yields a URI, set_source_uri puts it in the same window property, and
 * handle_xdnddirectsave reads the source's answer. Web links are parsed and written as new files.
 * The only state kept between calls is the pointer to the open ask menu.
 */
#include "platform/files-core/gtk/vindle-dnd-handler.h"

#include <gtk/gtk.h>

#include <coroutine>

#include "common/awaiters.h"
#include "common/log.h"
#include "platform/files-core/core/eel-file-list.h"

namespace Vindle {
namespace {

// Waits for the ask menu. An item's "activate" comes right after the menu's "deactivate", so the
// answer is read from an idle once the menu is done: chosen, closed or cancelled.
class MenuAwaiter {
 public:
  // Holds the menu until its handlers are gone: the menu is destroyed before the awaiter ends.
  explicit MenuAwaiter(GtkWidget* menu) : menu_(GTK_WIDGET(g_object_ref(menu))) {}
  MenuAwaiter(const MenuAwaiter&) = delete;
  MenuAwaiter& operator=(const MenuAwaiter&) = delete;
  ~MenuAwaiter() {
    for (gulong id : ids_) g_signal_handler_disconnect(menu_, id);
    g_object_unref(menu_);
  }
  // The action is stored even when "deactivate" has already queued the resumption, because
  // await_resume reads it only later. Choosing Copy after that still yields GDK_ACTION_COPY rather
  // than the initial 0.
  void choose(int action) {
    chosen_ = action;
    schedule();
  }
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) {
    // The handle must be set before a signal can arrive, since schedule() does nothing without it.
    handle_ = h;
    for (const char* signal : {"deactivate", "cancel", "hide"})
      ids_.push_back(g_signal_connect_swapped(
          menu_, signal, G_CALLBACK(+[](gpointer self) { static_cast<MenuAwaiter*>(self)->schedule(); }),
          this));
  }
  int await_resume() const noexcept { return chosen_; }

 private:
  // One dismissal can emit several of the connected signals, and resuming a coroutine twice is
  // undefined, so only the first call queues it. Queuing also lets the menu finish its signal
  // before the coroutine goes on to destroy it.
  void schedule() {
    if (scheduled_ || !handle_) return;
    scheduled_ = true;
    Halcyra::resume_later(handle_, G_PRIORITY_DEFAULT);
  }
  GtkWidget* menu_;
  std::coroutine_handle<> handle_;
  std::vector<gulong> ids_;
  // Stays 0 when the menu is dismissed, the same value the Cancel item gives.
  int chosen_ = 0;
  bool scheduled_ = false;
};

struct AskItem {
  const char* label;
  GdkDragAction action;
};

}  // namespace

// Builds the menu, shows it and suspends until MenuAwaiter reports the outcome. This handler must
// outlive the wait, because ask_menu_ is written again after it.
Halcyra::Task<GdkDragAction> DndHandler::drag_drop_action_ask(Gtk::Widget* widget, Gtk::Window* window,
                                                              int possible_actions) {
  (void)window;
  GtkWidget* menu = gtk_menu_new();
  // Takes over the new menu's floating reference, so the menu lives across the suspension; the
  // unref at the end gives it back.
  g_object_ref_sink(menu);
  MenuAwaiter awaiter(menu);
  static const AskItem kItems[] = {
      {"_Move Here", GDK_ACTION_MOVE}, {"_Copy Here", GDK_ACTION_COPY}, {"_Link Here", GDK_ACTION_LINK}};
  // A C callback gets a single data pointer, so the awaiter and the action are bundled for it.
  struct Choice {
    MenuAwaiter* awaiter;
    int action;
  };
  // Holding pointers keeps each Choice at a fixed address while the vector grows, as the signal
  // handlers keep that address. The vector lives in the coroutine frame until after the menu is
  // destroyed.
  std::vector<std::unique_ptr<Choice>> choices;
  auto add = [&](const char* label, int action) {
    GtkWidget* item = gtk_menu_item_new_with_mnemonic(label);
    choices.push_back(std::make_unique<Choice>(Choice{&awaiter, action}));
    g_signal_connect_swapped(item, "activate", G_CALLBACK(+[](gpointer c) {
                               auto* choice = static_cast<Choice*>(c);
                               choice->awaiter->choose(choice->action);
                             }),
                             choices.back().get());
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  };
  // With GDK_ACTION_COPY | GDK_ACTION_MOVE the menu offers Move and Copy but no Link; with 0 only
  // Cancel is left.
  for (const auto& item : kItems)
    if (possible_actions & item.action) add(item.label, item.action);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
  add("Cancel", 0);
  gtk_widget_show_all(menu);
  ask_menu_ = Glib::wrap(GTK_MENU(menu));
  // The menu grabs the pointer with the device of the event that led here; a drop finished from an
  // idle has none, so one is made for the seat's pointer.
  GdkEvent* trigger = gtk_get_current_event();
  if (!trigger && widget && widget->get_realized()) {
    trigger = gdk_event_new(GDK_BUTTON_PRESS);
    // gdk_event_free drops the event's reference to its window, so the event needs one of its own.
    trigger->button.window = GDK_WINDOW(g_object_ref(widget->get_window()->gobj()));
    trigger->button.time = GDK_CURRENT_TIME;
    GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(trigger->button.window));
    if (seat) gdk_event_set_device(trigger, gdk_seat_get_pointer(seat));
  }
  // Anchoring to the widget needs its GDK window, which exists only once it is realized; otherwise
  // the menu opens at the pointer.
  if (widget && widget->get_realized())
    gtk_menu_popup_at_widget(GTK_MENU(menu), widget->gobj(), GDK_GRAVITY_CENTER, GDK_GRAVITY_NORTH_WEST,
                             trigger);
  else
    gtk_menu_popup_at_pointer(GTK_MENU(menu), trigger);
  // Both sources of the event give one that is owned here: gtk_get_current_event returns a copy.
  if (trigger) gdk_event_free(trigger);
  int chosen = co_await awaiter;
  // Cleared before the menu is destroyed, so get_ask_menu does not hand out a dead menu.
  ask_menu_ = nullptr;
  gtk_widget_destroy(menu);
  g_object_unref(menu);
  co_return static_cast<GdkDragAction>(chosen);
}

// True means the operation was handed over, not that it has finished. When it returns false,
// `done` is dropped without being called.
bool DndHandler::dnd_perform(Gtk::Widget*, const Glib::RefPtr<GOF::File>& drop_target,
                             const std::vector<Glib::RefPtr<Gio::File>>& files, GdkDragAction action,
                             FileOperations::DoneCallback done) {
  if (!drop_target || files.empty()) return false;
  // Exactly one action is accepted: 0 from a dismissed menu and combined masks such as copy | move
  // are refused.
  if (action != GDK_ACTION_COPY && action != GDK_ACTION_MOVE && action != GDK_ACTION_LINK) return false;
  // The cast carries the number over unchanged, so DragAction has to use GDK's values.
  FileOperations::copy_move(files, drop_target->get_target_location(), static_cast<DragAction>(action),
                            std::move(done));
  return true;
}

// The target and the file list are taken by value because the coroutine may suspend, and
// references could dangle by then. The raw widget and window pointers must stay valid until the
// menu has been shown.
Halcyra::Task<GdkDragAction> DndHandler::handle_file_drag_actions(
    Gtk::Widget* widget, Gtk::Window* window, GdkDragContext*, Glib::RefPtr<GOF::File> drop_target,
    std::vector<Glib::RefPtr<Gio::File>> drop_files, int possible_actions, GdkDragAction suggested_action,
    guint32, FileOperations::DoneCallback done) {
  GdkDragAction action = suggested_action;
  if (action == GDK_ACTION_ASK) {
    // Drops bits the menu has no item for, such as GDK_ACTION_ASK itself. If the trash is the
    // target and the source allows only copying, the mask becomes 0 and the menu offers just
    // Cancel.
    int offer = possible_actions & (GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK);
    // Into the trash only moving makes sense.
    if (drop_target && drop_target->get_target_location()->has_uri_scheme("trash")) offer &= GDK_ACTION_MOVE;
    action = co_await drag_drop_action_ask(widget, window, offer);
  }
  // A dismissed menu gives action 0, which dnd_perform refuses, so cancelling ends here with 0
  // too.
  if (!dnd_perform(widget, drop_target, drop_files, action, std::move(done)))
    co_return static_cast<GdkDragAction>(0);
  co_return action;
}

// Gives an empty string when there is no context, source window or readable property. The property
// is left in place, and set_source_uri later replaces it.
std::string DndHandler::get_source_filename(GdkDragContext* context) {
  if (!context) return {};
  GdkWindow* source = gdk_drag_context_get_source_window(context);
  if (!source) return {};
  GdkAtom type = GDK_NONE;
  gint format = 0, length = 0;
  guchar* data = nullptr;
  if (!gdk_property_get(source, gdk_atom_intern_static_string("XdndDirectSave0"),
                        gdk_atom_intern_static_string("text/plain"), 0, 1024, FALSE, &type, &format, &length,
                        &data))
    return {};
  std::string name;
  // Format 8 means the data is bytes, so `length` is the byte count that the string is built from.
  if (data && format == 8 && length > 0)
    name.assign(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
  g_free(data);
  return name;
}

void DndHandler::set_source_uri(GdkDragContext* context, const std::string& uri) {
  if (!context) return;
  GdkWindow* source = gdk_drag_context_get_source_window(context);
  if (!source) return;
  gdk_property_change(source, gdk_atom_intern_static_string("XdndDirectSave0"),
                      gdk_atom_intern_static_string("text/plain"), 8, GDK_PROP_MODE_REPLACE,
                      reinterpret_cast<const guchar*>(uri.data()), static_cast<gint>(uri.size()));
}

// Only computes the URI; the caller passes it to set_source_uri for the source to see it.
std::optional<std::string> DndHandler::direct_save_uri(GdkDragContext* context,
                                                       const Glib::RefPtr<GOF::File>& drop_target) {
  if (!drop_target) return std::nullopt;
  auto file =
      DropData::resolve_direct_save_name(drop_target->get_target_location(), get_source_filename(context));
  if (!file) return std::nullopt;
  return file->get_uri();
}

bool DndHandler::handle_xdnddirectsave(GdkDragContext* context, const Glib::RefPtr<GOF::File>& drop_target,
                                       const Gtk::SelectionData& selection) {
  if (!drop_target) return false;
  const guchar* data = gtk_selection_data_get_data(selection.gobj());
  int length = gtk_selection_data_get_length(selection.gobj());
  // Only a reply of exactly one byte, "S", counts as saved; an empty or longer one does not.
  bool saved = gtk_selection_data_get_format(selection.gobj()) == 8 && length == 1 && data && data[0] == 'S';
  if (!saved) {
    // The source could not save where we said ("F") or failed ("E"): forget the proposal.
    set_source_uri(context, "");
    HLOG_WARNING("the drag source did not save the dropped file");
  }
  return saved;
}

// True means the data parsed as a link and the file's creation was requested. On false nothing is
// written and `done` is not called.
bool DndHandler::create_web_link(const Glib::RefPtr<GOF::File>& drop_target, const std::string& data,
                                 FileOperations::DoneCallback done) {
  if (!drop_target) return false;
  auto link = DropData::parse_netscape_url(data);
  if (!link) return false;
  FileOperations::new_file(drop_target->get_target_location(), link->file_name, link->contents,
                           std::move(done));
  return true;
}

bool DndHandler::handle_netscape_url(GdkDragContext*, const Glib::RefPtr<GOF::File>& drop_target,
                                     const Gtk::SelectionData& selection, FileOperations::DoneCallback done) {
  const guchar* data = gtk_selection_data_get_data(selection.gobj());
  int length = gtk_selection_data_get_length(selection.gobj());
  // GTK reports a negative length when the selection could not be fetched, so this has to come
  // before the cast to size_t.
  if (!data || length <= 0 || gtk_selection_data_get_format(selection.gobj()) != 8) return false;
  return create_web_link(drop_target,
                         std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(length)),
                         std::move(done));
}

bool DndHandler::selection_data_is_uri_list(const Gtk::SelectionData& selection, guint info,
                                            std::string& text) {
  // Cleared first, so a false result leaves `text` empty rather than holding an earlier drop.
  text.clear();
  const guchar* data = gtk_selection_data_get_data(selection.gobj());
  int length = gtk_selection_data_get_length(selection.gobj());
  if (!data || length <= 0 || gtk_selection_data_get_format(selection.gobj()) != 8) return false;
  gchar* target = gdk_atom_name(gtk_selection_data_get_target(selection.gobj()));
  // The atom's name may be null, and building a std::string from null is undefined, hence the test
  // before the comparison. The name is a new allocation, freed on either outcome.
  bool uri_list = info == 1 || (target && std::string(target) == "text/uri-list");
  g_free(target);
  if (!uri_list) return false;
  text.assign(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
  return true;
}

}  // namespace Vindle
