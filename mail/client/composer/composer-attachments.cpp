// Attachments: the files a message carries, added by the attach dialog, by dropping files onto the
// composer, or from the replied or forwarded e-mail, each shown as a row with a remove button.
#include <atkmm/object.h>
#include <glib/gi18n-lib.h>
#include <gtkmm/alignment.h>
#include <gtkmm/button.h>
#include <gtkmm/filechooserdialog.h>
#include <gtkmm/label.h>
#include <gtkmm/selectiondata.h>

#include "common/awaiters.h"
#include "common/log.h"
#include "common/printf.h"
#include "mail/client/composer/attachment-dialog.h"
#include "mail/client/composer/composer-headerbar.h"
#include "mail/client/composer/composer-widget.h"
#include "mail/client/dialogs/alert-dialog.h"
#include "mail/client/dialogs/dialog-run.h"
#include "mail/engine/api/attachment.h"

namespace {

constexpr int kAttachmentNameChars = 40;

std::string name_of(const Glib::RefPtr<Gio::File>& file) {
  return file->get_path().empty() ? file->get_uri() : file->get_path();
}

}  // namespace

Gtk::Box* ComposerWidget::get_attachments_box() const { return widget<Gtk::Box>("attachments_box"); }

Halcyra::Task<void> ComposerWidget::attachment_failed(std::string message) {
  ComposerContainer* container = get_container();
  auto dialog = error_dialog_new(container ? container->get_top_window() : nullptr,
                                 std::string(_("Cannot add attachment")), message);
  co_await dialog->run_async();
}

Halcyra::Task<bool> ComposerWidget::add_attachment_async(Glib::RefPtr<Gio::File> file, bool show_errors) {
  auto alive = alive_;
  const std::string name = name_of(file);
  std::optional<std::string> refusal;
  Glib::RefPtr<Gio::FileInfo> info;
  try {
    Halcyra::GioAwaiter::CxxStart query = [&](const Gio::SlotAsyncReady& done) {
      file->query_info_async(done, "standard::size,standard::type");
    };
    auto result = co_await Halcyra::gio(std::move(query));
    info = file->query_info_finish(result);
  } catch (const Glib::Error&) {
    refusal = Halcyra::format(_("\"%s\" could not be found."), name.c_str());
  }
  if (!refusal && info->get_file_type() == Gio::FILE_TYPE_DIRECTORY)
    refusal = Halcyra::format(_("\"%s\" is a folder."), name.c_str());
  else if (!refusal && info->get_size() == 0)
    refusal = Halcyra::format(_("\"%s\" is an empty file."), name.c_str());
  if (!refusal) {
    try {
      Halcyra::GioAwaiter::CxxStart read = [&](const Gio::SlotAsyncReady& done) { file->read_async(done); };
      auto result = co_await Halcyra::gio(std::move(read));
      file->read_finish(result)->close();
    } catch (const Glib::Error& e) {
      HLOG_DEBUG("File '%s' could not be opened for reading. Error: %s", name.c_str(), e.what().c_str());
      refusal = Halcyra::format(_("\"%s\" could not be opened for reading."), name.c_str());
    }
  }
  if (!*alive) co_return false;
  if (!refusal && attached_files_.count(file))
    refusal = Halcyra::format(_("\"%s\" already attached for delivery."), name.c_str());
  if (refusal) {
    if (show_errors) co_await attachment_failed(*refusal);
    co_return false;
  }
  attached_files_.insert(file);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  gchar* size = g_format_size(guint64(info->get_size()));
  const std::string text = Halcyra::format(_("%s (%s)"), file->get_basename().c_str(), size);
  g_free(size);
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  // A name may be as long as a file name can be: cut in the row, which then asks no more width than
  // a common name does, and whole in its tooltip and to a screen reader.
  label->set_ellipsize(Pango::ELLIPSIZE_MIDDLE);
  label->set_max_width_chars(kAttachmentNameChars);
  label->set_tooltip_text(text);
  label->get_accessible()->set_name(text);
  label->set_halign(Gtk::ALIGN_START);
  label->set_margin_start(4);
  label->set_margin_end(4);
  row->pack_start(*label, true, true);
  auto* remove = Gtk::make_managed<Gtk::Button>(_("_Remove"), true);
  row->pack_start(*remove, false, false);
  remove->signal_clicked().connect([this, file] { remove_attachment(file); });
  attachment_rows_[file] = row;
  get_attachments_box()->pack_start(*row, true, true);
  show_attachments();
  co_return true;
}

void ComposerWidget::remove_attachment(const Glib::RefPtr<Gio::File>& file) {
  auto found = attached_files_.find(file);
  if (found == attached_files_.end()) return;
  attached_files_.erase(found);
  auto row = attachment_rows_.find(file);
  if (row != attachment_rows_.end()) {
    Gtk::Box* box = row->second;
    attachment_rows_.erase(row);
    get_attachments_box()->remove(*box);
    delete box;
  }
  show_attachments();
}

void ComposerWidget::show_attachments() {
  Gtk::Box* box = get_attachments_box();
  if (attached_files_.empty())
    box->hide();
  else
    box->show_all();
  bool pending = false;
  if (referred_attachments_)
    for (const auto& attachment : *referred_attachments_)
      pending = pending || (attachment->get_file() && !attached_files_.count(attachment->get_file()));
  header_->set_show_pending_attachments(pending);
}

Halcyra::Task<void> ComposerWidget::add_original_attachments_async(ComposerWidget* self, std::shared_ptr<bool> alive) {
  if (!self->referred_attachments_) co_return;
  const auto attachments = *self->referred_attachments_;
  for (const auto& attachment : attachments) {
    auto file = attachment->get_file();
    if (!file) continue;
    co_await self->add_attachment_async(std::move(file), false);
    if (!*alive) co_return;
  }
}

Halcyra::Task<bool> ComposerWidget::attach_chosen_async(ComposerWidget* self, std::shared_ptr<bool> alive,
                                                       Glib::RefPtr<Gio::File> file) {
  if (!*alive) co_return true;
  co_return co_await self->add_attachment_async(std::move(file), true);
}

// The files chosen are attached one by one; at the first refused one the dialog opens again.
Halcyra::Task<void> ComposerWidget::attach_dialog_async(ComposerWidget* self, std::shared_ptr<bool> alive) {
  // Named here, outside the awaits: a closure made inside a co_await expression is destroyed twice, and
  // with it the composer's alive flag. The step itself is a coroutine without captures.
  const AttachmentDialog::Attach attach = [self, alive](Glib::RefPtr<Gio::File> file) {
    return attach_chosen_async(self, alive, std::move(file));
  };
  bool finished = false;
  while (!finished) {
    ComposerContainer* container = self->get_container();
    AttachmentDialog chooser(container ? container->get_top_window() : nullptr);
    finished = co_await chooser.is_finished_async(attach);
    if (!*alive) co_return;
  }
}

Halcyra::Task<void> ComposerWidget::attach_dropped_async(ComposerWidget* self, std::shared_ptr<bool> alive,
                                                         std::vector<Glib::RefPtr<Gio::File>> files) {
  for (const auto& file : files) {
    co_await self->add_attachment_async(file, true);
    if (!*alive) co_return;
  }
}

void ComposerWidget::attach_uri_list(const std::string& text) {
  std::vector<Glib::RefPtr<Gio::File>> files;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    start = end == std::string::npos ? text.size() : end + 1;
    line = trim(line);
    if (line.empty()) continue;
    // Only local files; other schemes in the list are ignored.
    if (line.rfind("file://", 0) == 0) files.push_back(Gio::File::create_for_uri(line));
  }
  Halcyra::spawn(attach_dropped_async(this, alive_, std::move(files)), "attach dropped files");
}

void ComposerWidget::setup_drag_destination() {
  std::vector<Gtk::TargetEntry> targets = {Gtk::TargetEntry("text/uri-list", Gtk::TargetFlags(0), 0)};
  drag_dest_set(targets, Gtk::DEST_DEFAULT_MOTION | Gtk::DEST_DEFAULT_HIGHLIGHT, Gdk::ACTION_COPY);
  signal_drag_motion().connect(
      [this](const Glib::RefPtr<Gdk::DragContext>&, int, int, guint) {
        show_attachment_overlay(true);
        return false;
      },
      false);
  signal_drag_leave().connect([this](const Glib::RefPtr<Gdk::DragContext>&, guint) { show_attachment_overlay(false); });
  signal_drag_drop().connect(
      [this](const Glib::RefPtr<Gdk::DragContext>& context, int, int, guint time) {
        Glib::ustring target;
        for (const auto& offered : context->list_targets())
          if (offered == "text/uri-list") target = offered;
        if (target.empty()) return false;
        drag_get_data(context, target, time);
        return true;
      },
      false);
  signal_drag_data_received().connect([this](const Glib::RefPtr<Gdk::DragContext>& context, int, int,
                                             const Gtk::SelectionData& data, guint, guint time) {
    if (data.get_length() < 0) {
      context->drag_finish(false, false, time);
      return;
    }
    context->drag_finish(true, false, time);
    attach_uri_list(data.get_data_as_string());
  });
}

namespace {

// A drag of files from outside the editor; its own drags (text or a link moved within it) are its own.
bool is_file_drag(GtkWidget* editor, GdkDragContext* context) {
  if (gtk_drag_get_source_widget(context) == editor) return false;
  const GdkAtom uri_list = gdk_atom_intern_static_string("text/uri-list");
  for (GList* t = gdk_drag_context_list_targets(context); t; t = t->next)
    if (GDK_POINTER_TO_ATOM(t->data) == uri_list) return true;
  return false;
}

}  // namespace

void ComposerWidget::setup_editor_drop() {
  // The web view is a drop target of its own, which would insert the files' addresses as links: a
  // file drag is taken before its handlers run.
  GtkWidget* editor = get_editor();
  g_signal_connect(editor, "drag-motion",
                   G_CALLBACK(+[](GtkWidget* view, GdkDragContext* context, gint, gint, guint time,
                                  gpointer self) -> gboolean {
                     if (!is_file_drag(view, context)) return FALSE;
                     static_cast<ComposerWidget*>(self)->show_attachment_overlay(true);
                     gdk_drag_status(context, GDK_ACTION_COPY, time);
                     return TRUE;
                   }),
                   this);
  g_signal_connect(editor, "drag-leave",
                   G_CALLBACK(+[](GtkWidget* view, GdkDragContext* context, guint, gpointer self) {
                     if (!is_file_drag(view, context)) return;
                     g_signal_stop_emission_by_name(view, "drag-leave");
                     static_cast<ComposerWidget*>(self)->show_attachment_overlay(false);
                   }),
                   this);
  g_signal_connect(editor, "drag-drop",
                   G_CALLBACK(+[](GtkWidget* view, GdkDragContext* context, gint, gint, guint time,
                                  gpointer) -> gboolean {
                     if (!is_file_drag(view, context)) return FALSE;
                     gtk_drag_get_data(view, context, gdk_atom_intern_static_string("text/uri-list"), time);
                     return TRUE;
                   }),
                   this);
  g_signal_connect(editor, "drag-data-received",
                   G_CALLBACK(+[](GtkWidget* view, GdkDragContext* context, gint, gint, GtkSelectionData* data,
                                  guint, guint time, gpointer self) {
                     if (!is_file_drag(view, context)) return;
                     g_signal_stop_emission_by_name(view, "drag-data-received");
                     if (gtk_selection_data_get_length(data) < 0) {
                       gtk_drag_finish(context, FALSE, FALSE, time);
                       return;
                     }
                     gtk_drag_finish(context, TRUE, FALSE, time);
                     const guchar* bytes = gtk_selection_data_get_data(data);
                     const std::string text(reinterpret_cast<const char*>(bytes),
                                            size_t(gtk_selection_data_get_length(data)));
                     static_cast<ComposerWidget*>(self)->attach_uri_list(text);
                   }),
                   this);
}

void ComposerWidget::show_attachment_overlay(bool shown) {
  if (shown == drop_overlay_shown_) return;
  drop_overlay_shown_ = shown;
  auto* hidden = widget<Gtk::Alignment>("hidden_on_attachment_drag_over");
  auto* hidden_child = widget<Gtk::Widget>("hidden_on_attachment_drag_over_child");
  auto* visible = widget<Gtk::Alignment>("visible_on_attachment_drag_over");
  auto* visible_child = widget<Gtk::Widget>("visible_on_attachment_drag_over_child");
  if (shown) {
    const int height = hidden->get_allocated_height();
    hidden->remove();
    visible->add(*visible_child);
    visible->set_size_request(-1, height);
    visible_child->show_all();
  } else {
    hidden->add(*hidden_child);
    visible->remove();
    visible->set_size_request(-1, -1);
  }
}
