#pragma once
// The warning before an attachment of a received message is opened with another program; ticking
// "Don't ask me again" and opening turns the warning off for good.
#include <gtkmm/checkbutton.h>
#include <gtkmm/dialog.h>

#include <memory>

class Configuration;

namespace Mirel {
class Attachment;
}

class OpenAttachmentDialog : public Gtk::Dialog {
 public:
  OpenAttachmentDialog(Gtk::Window* parent, const Mirel::Attachment& attachment, std::shared_ptr<Configuration> config);

  Gtk::CheckButton& get_dont_ask() { return dont_ask_; }

 protected:
  void on_response(int response) override;

 private:
  std::shared_ptr<Configuration> config_;
  Gtk::CheckButton dont_ask_;
};
