/*
 * Offers a list of files on a display's CLIPBOARD selection, tracks whether that selection holds
 * files, and pastes them. set_files stores the list and takes ownership; GTK then calls on_get
 * when the data is wanted and on_clear when ownership is lost. Owner changes lead through
 * look_at_targets to on_targets, which refreshes the can-paste flag and emits both signals. A
 * paste runs from paste_files to on_paste_contents, which parses the text and starts the copy or
 * move. Both kinds of request hold a reference, so the manager outlives their answers.
 */
#include "files/src/views/clipboard-manager.h"

#include <glib/gi18n.h>
#include <gtk/gtk.h>

#include <algorithm>

#include "common/log.h"

namespace Vindle {

namespace {

constexpr const char* kCopiedFilesTarget = "x-special/gnome-copied-files";

// Key under which a GtkClipboard carries a plain pointer to its manager. The pointer holds no
// reference, so the destructor has to remove it.
GQuark manager_quark() {
  static GQuark q = g_quark_from_static_string("vindle-clipboard-manager");
  return q;
}

// One handler for the whole process, shared by all managers; while it is empty, show_error builds
// its own dialog.
ClipboardManager::ErrorHandler& error_handler() {
  static ClipboardManager::ErrorHandler handler;
  return handler;
}

void show_error(GtkWidget* parent, const std::string& message) {
  if (error_handler()) {
    error_handler()(parent, message);
    return;
  }
  // A widget outside a window is its own toplevel, hence the GTK_IS_WINDOW test before it becomes
  // the dialog's parent.
  GtkWidget* top = parent ? gtk_widget_get_toplevel(parent) : nullptr;
  GtkWidget* dialog = gtk_message_dialog_new(top && GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr,
                                             GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_ERROR,
                                             GTK_BUTTONS_OK, "%s", message.c_str());
  // The dialog does not block: show_error returns at once and the response destroys it.
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(dialog);
}

// The manager, found again from the owner pointer GTK hands back.
ClipboardManager* from_owner(gpointer owner) {
  return dynamic_cast<ClipboardManager*>(Glib::ObjectBase::_get_current_wrapper(G_OBJECT(owner)));
}

// What a paste carries until the clipboard answers. GTK sets widget to null if the parent is
// destroyed in between.
struct PasteRequest {
  Glib::RefPtr<ClipboardManager> manager;
  Glib::RefPtr<Gio::File> target;
  GtkWidget* widget = nullptr;  // weak
  FileOperations::DoneCallback done;
};

}  // namespace

ClipboardFormat::Parsed ClipboardFormat::parse(const std::string& text) {
  Parsed parsed;
  std::string list;
  if (text.size() >= 4 && g_ascii_strncasecmp(text.c_str(), "copy", 4) == 0) {
    // Skips the keyword and its line feed. For a bare "copy" the minimum is 4, not 5, since substr
    // throws when it starts past the end.
    list = text.substr(std::min<size_t>(text.size(), 5));
  } else if (text.size() >= 3 && g_ascii_strncasecmp(text.c_str(), "cut", 3) == 0) {
    parsed.move = true;
    list = text.substr(std::min<size_t>(text.size(), 4));
  } else {
    list = text;
  }
  size_t start = 0;
  // For "a\n" the first pass takes "a" and moves start to 2, the second finds an empty piece there
  // and moves it to 3, which ends the loop.
  while (start <= list.size()) {
    size_t end = list.find('\n', start);
    if (end == std::string::npos) end = list.size();
    // A trailing line feed (which some writers add) or a blank line is no location.
    if (end > start) parsed.uris.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return parsed;
}

// Takes its own reference on the clipboard, released in the destructor, and registers itself so
// that get_for_display finds it.
ClipboardManager::ClipboardManager(GtkClipboard* clipboard)
    : Glib::ObjectBase("VindleClipboardManager"),
      Glib::Object(),
      clipboard_(GTK_CLIPBOARD(g_object_ref(clipboard))),
      copied_files_atom_(gdk_atom_intern_static_string(kCopiedFilesTarget)) {
  g_object_set_qdata(G_OBJECT(clipboard_), manager_quark(), this);
  owner_change_handler_ = g_signal_connect(clipboard_, "owner-change", G_CALLBACK(on_owner_change), this);
}

ClipboardManager::~ClipboardManager() {
  clear_files();
  // Disconnected before the clipboard is cleared below, so the resulting owner change cannot start
  // a request on an object being destroyed.
  g_signal_handler_disconnect(clipboard_, owner_change_handler_);
  // Still the owner: a later paste or copy in this process must not reach this dead object.
  if (gtk_clipboard_get_owner(clipboard_) == gobj()) gtk_clipboard_clear(clipboard_);
  g_object_set_qdata(G_OBJECT(clipboard_), manager_quark(), nullptr);
  g_object_unref(clipboard_);
}

Glib::RefPtr<ClipboardManager> ClipboardManager::get_for_display(GdkDisplay* display) {
  if (!GDK_IS_DISPLAY(display)) {
    HLOG_WARNING("ClipboardManager::get_for_display: GDK_IS_DISPLAY (display) failed");
    return {};
  }
  GtkClipboard* clipboard = gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD);
  if (auto* existing = static_cast<ClipboardManager*>(g_object_get_qdata(G_OBJECT(clipboard), manager_quark()))) {
    // RefPtr adopts a reference without adding one, so the existing manager needs an extra one
    // here. A new manager already starts with the one its RefPtr adopts.
    existing->reference();
    return Glib::RefPtr<ClipboardManager>(existing);
  }
  return Glib::RefPtr<ClipboardManager>(new ClipboardManager(clipboard));
}

// Compares pointers: another GOF::File object for the same location does not count.
bool ClipboardManager::has_file(const Glib::RefPtr<GOF::File>& file) const {
  return file && std::find(files_.begin(), files_.end(), file) != files_.end();
}

bool ClipboardManager::has_cutted_file(const Glib::RefPtr<GOF::File>& file) const {
  return cut_ && has_file(file);
}

void ClipboardManager::copy_files(const std::vector<Glib::RefPtr<GOF::File>>& files) { set_files(files, false); }
void ClipboardManager::cut_files(const std::vector<Glib::RefPtr<GOF::File>>& files) { set_files(files, true); }

// Leaves cut_ as it is; has_cutted_file still answers false because the list is empty.
void ClipboardManager::clear_files() { files_.clear(); }

// Null entries are dropped. Each file goes in at the front, so A, B, C is kept and offered as C,
// B, A. An empty list still takes the clipboard, with the bare keyword as its text.
void ClipboardManager::set_files(const std::vector<Glib::RefPtr<GOF::File>>& files, bool cut) {
  clear_files();
  cut_ = cut;
  for (const auto& f : files)
    if (f) files_.insert(files_.begin(), f);
  static const GtkTargetEntry targets[] = {
      {const_cast<char*>(kCopiedFilesTarget), 0, 0},
      {const_cast<char*>("UTF8_STRING"), 0, 1},
  };
  // With this manager as owner, taking the clipboard again does not run the clear step on the list
  // just filled.
  gtk_clipboard_set_with_owner(clipboard_, targets, G_N_ELEMENTS(targets), on_get, on_clear, G_OBJECT(gobj()));
  // Such a display sends no owner-change event, so the targets are looked at by hand.
  if (!gdk_display_supports_selection_notification(gtk_clipboard_get_display(clipboard_))) look_at_targets();
}

std::string ClipboardManager::copied_files_text() const {
  std::string text = cut_ ? "cut" : "copy";
  for (const auto& f : files_) {
    text += '\n';
    text += f->get_location()->get_uri();
  }
  return text;
}

std::string ClipboardManager::display_names_text() const {
  std::string text;
  for (const auto& f : files_) {
    if (!text.empty()) text += '\n';
    std::string uri = f->get_location()->get_uri();
    std::string name = Gio::File::create_for_uri(uri)->get_parse_name();
    // A file with no parse name is listed by its URI.
    text += name.empty() ? uri : name;
  }
  return text;
}

void ClipboardManager::set_error_handler(ErrorHandler handler) { error_handler() = std::move(handler); }

void ClipboardManager::on_owner_change(GtkClipboard* clipboard, GdkEvent*, gpointer self) {
  auto* manager = static_cast<ClipboardManager*>(self);
  if (clipboard != manager->clipboard_) {
    HLOG_WARNING("owner change of a clipboard that is not the manager's own");
    return;
  }
  manager->look_at_targets();
}

void ClipboardManager::look_at_targets() {
  // The request holds the manager until the answer comes.
  reference();
  gtk_clipboard_request_targets(clipboard_, on_targets, this);
}

void ClipboardManager::on_targets(GtkClipboard*, GdkAtom* atoms, gint n_atoms, gpointer data) {
  // Adopts the reference taken in look_at_targets and drops it on return.
  Glib::RefPtr<ClipboardManager> manager(static_cast<ClipboardManager*>(data));
  manager->can_paste_ = false;
  // atoms is null when the clipboard gave no targets; the flag then stays false. It is settled
  // before either signal, so handlers read the new value.
  for (gint i = 0; atoms && i < n_atoms; ++i)
    if (atoms[i] == manager->copied_files_atom_) manager->can_paste_ = true;
  manager->changed_.emit();
  manager->can_paste_changed_.emit();
}

void ClipboardManager::on_get(GtkClipboard*, GtkSelectionData* data, guint info, gpointer owner) {
  ClipboardManager* manager = from_owner(owner);
  if (!manager) return;
  // info is the last field of the entry in set_files' target table: 0 for the file list, 1 for the
  // text.
  if (info == 0) {
    std::string text = manager->copied_files_text();
    gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8,
                           reinterpret_cast<const guchar*>(text.data()), static_cast<gint>(text.size()));
  } else if (info == 1) {
    std::string text = manager->display_names_text();
    gtk_selection_data_set_text(data, text.c_str(), static_cast<gint>(text.size()));
  } else {
    HLOG_FATAL("clipboard target info %u was never offered", info);
  }
}

void ClipboardManager::on_clear(GtkClipboard*, gpointer owner) {
  if (ClipboardManager* manager = from_owner(owner)) manager->clear_files();
}

void ClipboardManager::paste_files(const Glib::RefPtr<Gio::File>& target, GtkWidget* parent,
                                   FileOperations::DoneCallback done) {
  g_return_if_fail(target);
  g_return_if_fail(parent == nullptr || GTK_IS_WIDGET(parent));
  auto* request = new PasteRequest{Glib::RefPtr<ClipboardManager>(this), target, parent, std::move(done)};
  // Supplies the reference that the request's RefPtr adopted from this without adding one.
  reference();
  if (parent) g_object_add_weak_pointer(G_OBJECT(parent), reinterpret_cast<gpointer*>(&request->widget));
  gtk_clipboard_request_contents(clipboard_, copied_files_atom_, on_paste_contents, request);
}

void ClipboardManager::on_paste_contents(GtkClipboard*, GtkSelectionData* data, gpointer data_request) {
  // Frees the request on return, and with it the reference that kept the manager alive.
  std::unique_ptr<PasteRequest> request(static_cast<PasteRequest*>(data_request));
  ClipboardManager& manager = *request->manager.get();
  const guchar* bytes = data ? gtk_selection_data_get_data(data) : nullptr;
  gint length = data ? gtk_selection_data_get_length(data) : -1;
  std::vector<Glib::RefPtr<Gio::File>> locations;
  bool move = false;
  // A failed request has a negative length, which ends like an empty clipboard: no locations, and
  // the error is shown.
  if (bytes && length > 0) {
    auto parsed = ClipboardFormat::parse(std::string(reinterpret_cast<const char*>(bytes), length));
    move = parsed.move;
    for (const auto& uri : parsed.uris) locations.push_back(Gio::File::create_for_uri(uri));
  }
  if (!locations.empty()) {
    FileOperations::copy_move(std::move(locations), request->target,
                              move ? DragAction::MOVE : DragAction::COPY, request->done);
    // The files of a cut leave the clipboard once their move has started, whatever its outcome. Cut
    // by another program, they are gone from where it offers them: the clipboard is emptied too.
    if (move) {
      // When this manager is the owner, clearing also runs on_clear, which empties files_.
      if (gtk_clipboard_get_owner(manager.clipboard_) == G_OBJECT(manager.gobj()))
        gtk_clipboard_clear(manager.clipboard_);
      else
        gdk_selection_owner_set_for_display(gtk_clipboard_get_display(manager.clipboard_), nullptr,
                                            GDK_SELECTION_CLIPBOARD, GDK_CURRENT_TIME, TRUE);
    }
    if (!gdk_display_supports_selection_notification(gtk_clipboard_get_display(manager.clipboard_)))
      manager.look_at_targets();
  } else {
    show_error(request->widget, _("There is nothing on the clipboard to paste"));
  }
  // The request is about to be freed; a weak pointer left registered would make GTK write into
  // that memory when the widget dies. A null widget is already gone and has nothing to remove.
  if (request->widget)
    g_object_remove_weak_pointer(G_OBJECT(request->widget), reinterpret_cast<gpointer*>(&request->widget));
}

}  // namespace Vindle
