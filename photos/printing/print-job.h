#pragma once
// One run of the toolkit's print operation over a list of photos, with print settings of its own:
// the print manager's global settings until the image-settings tab replaces them.
#include <gtkmm/printoperation.h>

#include <memory>
#include <vector>

#include "photos/printing/print-settings.h"

class Photo;

class PrintJob : public Gtk::PrintOperation {
 public:
  static Glib::RefPtr<PrintJob> create(const std::vector<std::shared_ptr<Photo>>& to_print);

  const std::vector<std::shared_ptr<Photo>>& get_photos() const { return photos_; }
  std::shared_ptr<Photo> get_source_photo() const;
  // The first photo's long side over its short side, at least 1.
  double get_source_aspect_ratio() const;
  std::shared_ptr<PrintSettings> get_local_settings() const { return local_settings_; }
  void set_local_settings(std::shared_ptr<PrintSettings> settings);

 protected:
  explicit PrintJob(const std::vector<std::shared_ptr<Photo>>& to_print);

 private:
  std::shared_ptr<PrintSettings> local_settings_;
  std::vector<std::shared_ptr<Photo>> photos_;
};
