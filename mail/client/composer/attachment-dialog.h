#pragma once
// The chooser of files to attach: several at once, remote locations too, a preview of images, and
// the folder last chosen in from the running program's earlier choosers.
#include <gtkmm/filechooserdialog.h>
#include <gtkmm/image.h>

#include <functional>

#include "common/task.h"

class AttachmentDialog : public Gtk::FileChooserDialog {
 public:
  explicit AttachmentDialog(Gtk::Window* parent);

  // Runs the chooser and hands each chosen file to `attach` in turn (which answers whether it took
  // it); true when the caller is done, false when a refusal wants the chooser shown again. `attach`
  // is the caller's, named before the await, and outlives the task.
  using Attach = std::function<Halcyra::Task<bool>(Glib::RefPtr<Gio::File>)>;
  Halcyra::Task<bool> is_finished_async(const Attach& attach);

  // Hands `files` to `attach` in order; false at the first refusal, dropping the rest.
  static Halcyra::Task<bool> hand_over_async(std::vector<Glib::RefPtr<Gio::File>> files, const Attach& attach);

  Gtk::Image& get_preview() { return preview_; }
  // Shows the image file `name` (none: nothing) in the preview, or switches the preview off.
  void show_preview(const std::string& name);
  // The folder shared by every chooser of the run; empty until one accepted.
  static std::string& remembered_folder();

 private:
  Gtk::Image preview_;
};
