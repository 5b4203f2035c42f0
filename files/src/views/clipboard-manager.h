#pragma once
// The file manager's clipboard of files, one per display: copies or cuts files to the desktop's
// CLIPBOARD selection as "x-special/gnome-copied-files" (and as text), tells whether files can be
// pasted, and pastes them into a folder through the file operations.
//
// The clipboard format, which every reader and writer in the suite follows: the keyword "copy" or
// "cut", then for each file a line feed and its URI, with no line feed after the last URI.
#include <gtk/gtk.h>
#include <giomm/file.h>
#include <glibmm/object.h>
#include <sigc++/signal.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/files-core/core/gof-file.h"
#include "platform/files-core/core/vindle-file-operations.h"

namespace Vindle {

class ClipboardManager : public Glib::Object {
 public:
  ~ClipboardManager() override;

  // The manager of `display`'s CLIPBOARD selection; the first call for a display makes it, later
  // ones hand out the same manager while it lives.
  static Glib::RefPtr<ClipboardManager> get_for_display(GdkDisplay* display);

  bool get_can_paste() const { return can_paste_; }
  bool has_cutted_file(const Glib::RefPtr<GOF::File>& file) const;
  bool has_file(const Glib::RefPtr<GOF::File>& file) const;
  size_t count_files() const { return files_.size(); }

  void copy_files(const std::vector<Glib::RefPtr<GOF::File>>& files);
  void cut_files(const std::vector<Glib::RefPtr<GOF::File>>& files);
  // Asks the clipboard for its files and copies or moves them into `target`; returns at once.
  // `parent` (may be null) is the parent of any dialog, dropped if it goes away meanwhile.
  void paste_files(const Glib::RefPtr<Gio::File>& target, GtkWidget* parent,
                   FileOperations::DoneCallback done = {});

  // Emitted after every look at the clipboard's targets, whether or not anything changed.
  sigc::signal<void()>& signal_changed() { return changed_; }
  // Emitted right after "changed": the can-paste flag may have a new value.
  sigc::signal<void()>& signal_can_paste_changed() { return can_paste_changed_; }

  // What the clipboard offers for this manager's files, in the two forms (exposed for the owner's
  // get step and for tests).
  std::string copied_files_text() const;
  std::string display_names_text() const;

  // How "nothing to paste" reaches the user; tests replace it. The default shows an error dialog.
  using ErrorHandler = std::function<void(GtkWidget* parent, const std::string& message)>;
  static void set_error_handler(ErrorHandler handler);

 private:
  explicit ClipboardManager(GtkClipboard* clipboard);
  void set_files(const std::vector<Glib::RefPtr<GOF::File>>& files, bool cut);
  void clear_files();
  void look_at_targets();

  static void on_owner_change(GtkClipboard* clipboard, GdkEvent* event, gpointer self);
  static void on_targets(GtkClipboard* clipboard, GdkAtom* atoms, gint n_atoms, gpointer data);
  static void on_get(GtkClipboard* clipboard, GtkSelectionData* data, guint info, gpointer owner);
  static void on_clear(GtkClipboard* clipboard, gpointer owner);
  static void on_paste_contents(GtkClipboard* clipboard, GtkSelectionData* data, gpointer request);

  GtkClipboard* clipboard_;
  bool can_paste_ = false;
  GdkAtom copied_files_atom_;
  bool cut_ = false;
  // Newest first: the reverse of the order the files were given in, which is the order offered.
  std::vector<Glib::RefPtr<GOF::File>> files_;
  gulong owner_change_handler_ = 0;
  sigc::signal<void()> changed_;
  sigc::signal<void()> can_paste_changed_;
};

namespace ClipboardFormat {
// What a "x-special/gnome-copied-files" text asks for: a move ("cut") or a copy, and its URIs in
// the text's order. Empty lines name no location and are skipped.
struct Parsed {
  bool move = false;
  std::vector<std::string> uris;
};
Parsed parse(const std::string& text);
}  // namespace ClipboardFormat

}  // namespace Vindle
