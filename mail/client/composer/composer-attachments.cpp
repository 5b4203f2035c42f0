// Attachments: the files a message carries, added by the attach dialog, by dropping files onto the
// composer, or from the replied or forwarded e-mail, each shown as a row with a remove button.
#include <atkmm/object.h>
#include <glib/gi18n-lib.h>
#include <gtkmm/alignment.h>
#include <gtkmm/button.h>
#include <gtkmm/filechooserdialog.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/selectiondata.h>
#include <gtkmm/tooltip.h>

#include <algorithm>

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
// The attachment rows shown at once; more scroll.
constexpr int kShownAttachmentRows = 4;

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
  label->get_accessible()->set_name(text);
  // The toolkit's own tooltip breaks a name only between words, so a long one runs to the screen's
  // edge: it is wrapped anywhere, as wide as the composer at most.
  auto& tip = attachment_tooltips_[file] = std::make_unique<Gtk::Label>(text);
  tip->set_line_wrap(true);
  tip->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  tip->set_xalign(0);
  tip->show();
  label->set_has_tooltip(true);
  label->signal_query_tooltip().connect(
      [this, tip = tip.get()](int, int, bool, const Glib::RefPtr<Gtk::Tooltip>& tooltip) {
        // The tooltip's frame takes some room of its own around the text.
        constexpr int kTooltipFrame = 24;
        // A label's width in characters is counted in the wider of its font's letters and digits.
        // Through the C call: the bindings' get_metrics takes a second reference that nobody drops.
        const auto context = tip->get_pango_context();
        const Pango::FontMetrics metrics(
            pango_context_get_metrics(context->gobj(), context->get_font_description().gobj(), nullptr), false);
        const int per_char = std::max(
            1, std::max(metrics.get_approximate_char_width(), metrics.get_approximate_digit_width()) / PANGO_SCALE + 1);
        tip->set_max_width_chars(std::max(10, (get_allocated_width() - kTooltipFrame) / per_char));
        tooltip->set_custom(*tip);
        return true;
      });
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
  attachment_tooltips_.erase(file);
  show_attachments();
  on_attachments_edited();
}

// The files are part of what the draft keeps: a change of them is an edit like a key typed.
void ComposerWidget::on_attachments_edited() {
  attachments_edited_ = true;
  reset_draft_timer();
}

void ComposerWidget::show_attachments() {
  Gtk::Box* box = get_attachments_box();
  auto* scroller = widget<Gtk::ScrolledWindow>("attachments_scroller");
  if (attached_files_.empty()) {
    box->hide();
    scroller->hide();
  } else {
    box->show_all();
    scroller->show_all();
    // However many files there are, the rows take the room of a few and scroll: the composer keeps its
    // height and every row's Remove button can be reached.
    int row = 0, natural = 0;
    box->get_children().front()->get_preferred_height(row, natural);
    scroller->set_max_content_height(kShownAttachmentRows * (natural + box->get_spacing()) + box->get_margin_top() +
                                     box->get_margin_bottom());
  }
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
    const bool attached = co_await self->add_attachment_async(std::move(file), false);
    if (!*alive) co_return;
    if (attached) self->on_attachments_edited();
  }
}

Halcyra::Task<bool> ComposerWidget::attach_chosen_async(ComposerWidget* self, std::shared_ptr<bool> alive,
                                                       Glib::RefPtr<Gio::File> file) {
  if (!*alive) co_return true;
  const bool attached = co_await self->add_attachment_async(std::move(file), true);
  if (attached && *alive) self->on_attachments_edited();
  co_return attached;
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
                                                         std::vector<Glib::RefPtr<Gio::File>> files, bool by_user) {
  for (const auto& file : files) {
    const bool attached = co_await self->add_attachment_async(file, true);
    if (!*alive) co_return;
    if (attached && by_user) self->on_attachments_edited();
  }
}

std::vector<Glib::RefPtr<Gio::File>> ComposerWidget::files_of_uri_list(const std::string& text) {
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
  return files;
}

void ComposerWidget::attach_uri_list(const std::string& text) {
  Halcyra::spawn(attach_dropped_async(this, alive_, files_of_uri_list(text), true), "attach dropped files");
}

namespace {

const GdkAtom& uri_list_atom() {
  static const GdkAtom atom = gdk_atom_intern_static_string("text/uri-list");
  return atom;
}

bool offers_uri_list(GdkDragContext* context) {
  for (GList* t = gdk_drag_context_list_targets(context); t; t = t->next)
    if (GDK_POINTER_TO_ATOM(t->data) == uri_list_atom()) return true;
  return false;
}

// A drag of addresses from outside the editor; its own drags (text or a link moved within it) are its own.
bool is_outside_uri_drag(GtkWidget* editor, GdkDragContext* context) {
  return gtk_drag_get_source_widget(context) != editor && offers_uri_list(context);
}

std::string text_of(GtkSelectionData* data) {
  const guchar* bytes = gtk_selection_data_get_data(data);
  const gint length = gtk_selection_data_get_length(data);
  return bytes && length > 0 ? std::string(reinterpret_cast<const char*>(bytes), size_t(length)) : std::string();
}

}  // namespace

// An address list may hold files (a file manager's) or only web links (a browser's): the composer
// looks at it as the drag enters, so only files show the drop hint and are attached, and links dropped
// onto the text go into it where they are dropped.
ComposerWidget::DropKind ComposerWidget::peek_drop(GtkWidget* target, GdkDragContext* context, guint time) {
  if (!drop_peek_.holds(context)) {
    drop_peek_ = {Glib::wrap(context, true), DropKind::PENDING, false};
    gtk_drag_get_data(target, context, uri_list_atom(), time);
  }
  return drop_peek_.kind;
}

// The list a peek asked for; false when the data was not the peek's (a drop's, or the editor's own).
bool ComposerWidget::take_peeked(GdkDragContext* context, GtkSelectionData* data) {
  if (!drop_peek_.holds(context) || drop_peek_.kind != DropKind::PENDING) return false;
  const bool files = gtk_selection_data_get_length(data) >= 0 && !files_of_uri_list(text_of(data)).empty();
  drop_peek_.kind = files ? DropKind::FILES : DropKind::LINKS;
  if (files) show_attachment_overlay(true);
  return true;
}

// The dropped list's files are attached; a list without files dropped onto the text puts its addresses
// there as links. A drop that does neither fails.
void ComposerWidget::finish_drop(GdkDragContext* context, GtkSelectionData* data, guint time) {
  const DropPeek drop = std::exchange(drop_peek_, {});
  show_attachment_overlay(false);
  const std::string text = gtk_selection_data_get_length(data) >= 0 ? text_of(data) : std::string();
  auto files = files_of_uri_list(text);
  std::vector<std::string> links;
  if (files.empty() && drop.into_text) links = addresses_of_uri_list(text);
  gtk_drag_finish(context, !files.empty() || !links.empty(), FALSE, time);
  if (!files.empty())
    Halcyra::spawn(attach_dropped_async(this, alive_, std::move(files), true), "attach dropped files");
  else if (!links.empty())
    insert_links(links, drop.x, drop.y);
}

std::vector<std::string> ComposerWidget::addresses_of_uri_list(const std::string& text) {
  std::vector<std::string> addresses;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    std::string line = trim(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    start = end == std::string::npos ? text.size() : end + 1;
    // A list's comment lines start with "#".
    if (!line.empty() && line[0] != '#') addresses.push_back(line);
  }
  return addresses;
}

void ComposerWidget::setup_drag_destination() {
  std::vector<Gtk::TargetEntry> targets = {Gtk::TargetEntry("text/uri-list", Gtk::TargetFlags(0), 0)};
  drag_dest_set(targets, Gtk::DEST_DEFAULT_MOTION | Gtk::DEST_DEFAULT_HIGHLIGHT, Gdk::ACTION_COPY);
  signal_drag_motion().connect(
      [this](const Glib::RefPtr<Gdk::DragContext>& context, int, int, guint time) {
        if (peek_drop(GTK_WIDGET(gobj()), context->gobj(), time) == DropKind::FILES) show_attachment_overlay(true);
        return false;
      },
      false);
  signal_drag_leave().connect([this](const Glib::RefPtr<Gdk::DragContext>&, guint) { show_attachment_overlay(false); });
  signal_drag_drop().connect(
      [this](const Glib::RefPtr<Gdk::DragContext>& context, int, int, guint time) {
        if (!offers_uri_list(context->gobj())) return false;
        peek_drop(GTK_WIDGET(gobj()), context->gobj(), time);
        drop_peek_.dropping = true;
        // Asked again once the peek is answered; while it is not, its answer is the drop's.
        if (drop_peek_.kind != DropKind::PENDING) gtk_drag_get_data(GTK_WIDGET(gobj()), context->gobj(), uri_list_atom(), time);
        return true;
      },
      false);
  signal_drag_data_received().connect([this](const Glib::RefPtr<Gdk::DragContext>& context, int, int,
                                             const Gtk::SelectionData& data, guint, guint time) {
    auto* selection = const_cast<GtkSelectionData*>(data.gobj());
    const bool dropping = drop_peek_.dropping;
    if (take_peeked(context->gobj(), selection) && !dropping) return;
    finish_drop(context->gobj(), selection, time);
  });
}

void ComposerWidget::setup_editor_drop() {
  // The web view is a drop target of its own, which would insert the files' addresses as links, and
  // whose web process ends at a drop of addresses: a drag of addresses is taken before its handlers run.
  GtkWidget* editor = get_editor();
  g_signal_connect(editor, "drag-motion",
                   G_CALLBACK(+[](GtkWidget* view, GdkDragContext* context, gint, gint, guint time,
                                  gpointer data) -> gboolean {
                     if (!is_outside_uri_drag(view, context)) return FALSE;
                     auto* self = static_cast<ComposerWidget*>(data);
                     switch (self->peek_drop(view, context, time)) {
                       case DropKind::PENDING: gdk_drag_status(context, GdkDragAction(0), time); return TRUE;
                       case DropKind::LINKS: break;
                       case DropKind::FILES: self->show_attachment_overlay(true); break;
                     }
                     gdk_drag_status(context, GDK_ACTION_COPY, time);
                     return TRUE;
                   }),
                   this);
  g_signal_connect(editor, "drag-leave",
                   G_CALLBACK(+[](GtkWidget* view, GdkDragContext* context, guint, gpointer data) {
                     auto* self = static_cast<ComposerWidget*>(data);
                     if (!is_outside_uri_drag(view, context)) return;
                     g_signal_stop_emission_by_name(view, "drag-leave");
                     self->show_attachment_overlay(false);
                   }),
                   this);
  g_signal_connect(editor, "drag-drop",
                   G_CALLBACK(+[](GtkWidget* view, GdkDragContext* context, gint x, gint y, guint time,
                                  gpointer data) -> gboolean {
                     auto* self = static_cast<ComposerWidget*>(data);
                     if (!is_outside_uri_drag(view, context)) return FALSE;
                     const DropKind kind = self->peek_drop(view, context, time);
                     self->drop_peek_.dropping = true;
                     self->drop_peek_.into_text = true;
                     self->drop_peek_.x = x;
                     self->drop_peek_.y = y;
                     // Asked again once the peek is answered; while it is not, its answer is the drop's.
                     if (kind != DropKind::PENDING) gtk_drag_get_data(view, context, uri_list_atom(), time);
                     return TRUE;
                   }),
                   this);
  g_signal_connect(editor, "drag-data-received",
                   G_CALLBACK(+[](GtkWidget* view, GdkDragContext* context, gint, gint, GtkSelectionData* selection,
                                  guint, guint time, gpointer data) {
                     auto* self = static_cast<ComposerWidget*>(data);
                     if (!is_outside_uri_drag(view, context)) return;
                     g_signal_stop_emission_by_name(view, "drag-data-received");
                     const bool dropping = self->drop_peek_.dropping;
                     if (self->take_peeked(context, selection) && !dropping) return;
                     self->finish_drop(context, selection, time);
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
    take_out_child(*hidden);
    visible->add(*visible_child);
    visible->set_size_request(-1, height);
    visible_child->show_all();
  } else {
    hidden->add(*hidden_child);
    take_out_child(*visible);
    visible->set_size_request(-1, -1);
  }
}
