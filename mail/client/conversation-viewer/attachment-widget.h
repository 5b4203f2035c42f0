#pragma once
// The tile a message card shows for one attachment: icon, file name and size, opened by a click and
// saved from its menu.
#include <gtkmm/eventbox.h>
#include <gtkmm/flowboxchild.h>
#include <gtkmm/grid.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/menu.h>

#include <memory>

#include "mail/engine/api/attachment.h"

class AttachmentWidget : public Gtk::FlowBoxChild {
 public:
  // The attachment belongs to the e-mail of the card that shows the tile.
  explicit AttachmentWidget(const Mirel::Attachment& attachment);

  const Mirel::Attachment& get_attachment() const { return attachment_; }
  Gtk::Label& get_filename_label() { return filename_label_; }
  Gtk::Label& get_filesize_label() { return filesize_label_; }
  Gtk::Image& get_icon_image() { return icon_image_; }
  // The menu of the last right click, while it is shown.
  Gtk::Menu* get_menu() { return menu_.get(); }

  // The user chose "Save As…".
  sigc::signal<void()>& signal_save_as() { return save_as_; }

 private:
  void update_image();
  bool on_press(GdkEventButton* event);

  const Mirel::Attachment& attachment_;
  Gtk::EventBox event_box_;
  Gtk::Grid grid_;
  Gtk::Image icon_image_;
  Gtk::Label filename_label_;
  Gtk::Label filesize_label_;
  std::unique_ptr<Gtk::Menu> menu_;
  sigc::signal<void()> save_as_;
};
