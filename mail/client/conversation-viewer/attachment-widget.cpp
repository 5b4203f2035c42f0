/*
 * Builds the tile for one attachment and turns mouse presses on it into actions. The constructor
 * fills the labels once, lets update_image() choose the picture, and wraps the grid in an event
 * box whose presses go to on_press(). Opening runs through the widget's own activate() and saving
 * through the save_as_ signal, so the tile does no file work for either.
 */
#include "mail/client/conversation-viewer/attachment-widget.h"

#include <giomm/contenttype.h>
#include <giomm/themedicon.h>
#include <glib/gi18n.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/stylecontext.h>

#include "mail/engine/mime/mime-content-type.h"

AttachmentWidget::AttachmentWidget(const Mirel::Attachment& attachment) : attachment_(attachment) {
  property_margin() = 6;

  icon_image_.set_pixel_size(32);
  icon_image_.set_valign(Gtk::ALIGN_CENTER);
  filename_label_.set_xalign(0);
  filename_label_.set_valign(Gtk::ALIGN_BASELINE);
  // A long name is cut in its middle, keeping its end: the tile never widens the card past the viewer,
  // which does not scroll sideways. The whole name is the tooltip.
  filename_label_.set_ellipsize(Pango::ELLIPSIZE_MIDDLE);
  filename_label_.set_max_width_chars(40);
  filesize_label_.set_xalign(0);
  filesize_label_.set_valign(Gtk::ALIGN_BASELINE);
  filesize_label_.get_style_context()->add_class("dim-label");

  const auto& file = attachment.get_file();
  filename_label_.set_text(attachment.get_has_supplied_filename() && file ? file->get_basename()
                                                                          : std::string(_("none")));
  set_tooltip_text(filename_label_.get_text());
  // A negative size becomes 0 before the cast, since -1 as a guint64 would read as some 18
  // exabytes. The returned string is ours to free.
  gchar* size = g_format_size_full(guint64(std::max<int64_t>(attachment.get_filesize(), 0)), G_FORMAT_SIZE_DEFAULT);
  filesize_label_.set_text(size);
  g_free(size);
  update_image();

  grid_.set_column_spacing(6);
  grid_.set_row_spacing(6);
  grid_.property_margin() = 6;
  grid_.attach(icon_image_, 0, 0, 1, 2);
  grid_.attach(filename_label_, 1, 0);
  grid_.attach(filesize_label_, 1, 1);
  event_box_.add(grid_);
  // The false runs this handler ahead of the default one, so that returning true stops the press
  // here.
  event_box_.signal_button_press_event().connect(sigc::mem_fun(*this, &AttachmentWidget::on_press), false);
  add(event_box_);
  show_all();
}

void AttachmentWidget::update_image() {
  const auto& type = attachment_.get_content_type();
  Glib::RefPtr<Gio::Icon> icon;
  if (type && type->has_media_type("image")) {
    // The picture itself, drawn small, from the attachment's own file.
    if (const auto& file = attachment_.get_file()) icon = Glib::wrap(g_file_icon_new(file->gobj()));
  } else if (type) {
    // The result may be null; icon then stays empty and the "unknown" icon below steps in.
    gchar* content_type = g_content_type_from_mime_type(type->get_mime_type().c_str());
    if (content_type) icon = Glib::wrap(g_content_type_get_icon(content_type));
    g_free(content_type);
  }
  if (!icon) icon = Gio::ThemedIcon::create("unknown");
  gtk_image_set_from_gicon(icon_image_.gobj(), icon->gobj(), GTK_ICON_SIZE_DIALOG);
  icon_image_.set_pixel_size(32);
}

bool AttachmentWidget::on_press(GdkEventButton* event) {
  // Every press is taken, each of a double click too; only the first of them acts.
  if (event->type != GDK_BUTTON_PRESS) return true;
  if (event->button == 3) {
    // The menu is a member because popup_at_pointer() returns while it is still open, and a local
    // one would be destroyed at once. The next right click replaces it, managed items included.
    menu_ = std::make_unique<Gtk::Menu>();
    auto* open = Gtk::make_managed<Gtk::MenuItem>(_("Open"));
    open->signal_activate().connect([this] { activate(); });
    auto* save = Gtk::make_managed<Gtk::MenuItem>(_("Save As…"));
    save->signal_activate().connect([this] { save_as_.emit(); });
    menu_->append(*open);
    menu_->append(*save);
    menu_->attach_to_widget(*this);
    menu_->show_all();
    menu_->popup_at_pointer(reinterpret_cast<GdkEvent*>(event));
  } else {
    activate();
  }
  return true;
}
