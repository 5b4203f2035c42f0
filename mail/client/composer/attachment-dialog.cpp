/*
 * Sets up the chooser, keeps its preview in step with the selection, and passes accepted files on
 * one at a time. A false result means that `attach` refused a file; cancelling counts as finished,
 * so a caller that loops until true stops there. The accepted folder is kept in a static, from
 * which the next chooser's constructor starts.
 */
#include "mail/client/composer/attachment-dialog.h"

#include <gdkmm/pixbuf.h>
#include <glib/gi18n-lib.h>

#include "mail/client/dialogs/dialog-run.h"

namespace {
// Previews fit this square and stand centred in a column this much wider.
constexpr int kPreviewSize = 180;
constexpr int kPreviewPadding = 3;
}  // namespace

// Returned by reference so that is_finished_async can assign to it.
std::string& AttachmentDialog::remembered_folder() {
  static std::string folder;
  return folder;
}

AttachmentDialog::AttachmentDialog(Gtk::Window* parent)
    : Gtk::FileChooserDialog(_("Choose a file"), Gtk::FILE_CHOOSER_ACTION_OPEN) {
  if (parent) set_transient_for(*parent);
  add_button(_("_Cancel"), Gtk::RESPONSE_CANCEL);
  add_button(_("_Attach"), Gtk::RESPONSE_ACCEPT);
  set_local_only(false);
  set_select_multiple(true);
  set_preview_widget(preview_);
  set_use_preview_label(false);
  if (!remembered_folder().empty()) set_current_folder(remembered_folder());
  signal_update_preview().connect([this] { show_preview(get_preview_filename()); });
}

void AttachmentDialog::show_preview(const std::string& name) {
  int width = 0, height = 0;
  // Reads just enough of the file to learn its format and size; no format means it is not an image
  // that can be shown.
  GdkPixbufFormat* format = name.empty() ? nullptr : gdk_pixbuf_get_file_info(name.c_str(), &width, &height);
  if (!format) {
    set_preview_widget_active(false);
    return;
  }
  Glib::RefPtr<Gdk::Pixbuf> pixbuf;
  try {
    // Larger images are scaled with their proportions kept, 400x200 to 180x90; smaller ones are
    // not enlarged.
    pixbuf = width > kPreviewSize || height > kPreviewSize
                 ? Gdk::Pixbuf::create_from_file(name, kPreviewSize, kPreviewSize, true)
                 // Unscaled through the loader too: the image library's whole-file read closes a
                 // TIFF's descriptor twice, and the second close can hit the engine's database.
                 : Gdk::Pixbuf::create_from_file(name, -1, -1, false);
  } catch (const Glib::Error&) {
    set_preview_widget_active(false);
    return;
  }
  // May swap width and height, so the margins are worked out after it.
  pixbuf = pixbuf->apply_embedded_orientation();
  const int spare = kPreviewSize - pixbuf->get_width();
  preview_.set_margin_start(spare / 2 + kPreviewPadding);
  // Takes the odd pixel: a width of 121 leaves 59, split into 29 and 30, and the column stays 186
  // wide.
  preview_.set_margin_end(spare - spare / 2 + kPreviewPadding);
  preview_.set(pixbuf);
  preview_.show();
  set_preview_widget_active(true);
}

Halcyra::Task<bool> AttachmentDialog::is_finished_async(const Attach& attach) {
  const int response = co_await Dialogs::run(*this);
  if (response == Gtk::RESPONSE_ACCEPT) {
    remembered_folder() = get_current_folder();
    auto files = get_files();
    hide();
    co_return co_await hand_over_async(std::move(files), attach);
  }
  hide();
  co_return true;
}

// `files` is taken by value so that the list lives in the coroutine across its awaits.
Halcyra::Task<bool> AttachmentDialog::hand_over_async(std::vector<Glib::RefPtr<Gio::File>> files,
                                                     const Attach& attach) {
  for (const auto& file : files) {
    const bool taken = co_await attach(file);
    if (!taken) co_return false;
  }
  co_return true;
}
