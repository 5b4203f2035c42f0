/*
 * Ties a list of photos to the settings it prints with, and derives the orientation-free shape of
 * the first photo.
 */
#include "photos/printing/print-job.h"

#include "common/log.h"
#include "photos/photo/photo.h"
#include "photos/printing/print-manager.h"

Glib::RefPtr<PrintJob> PrintJob::create(const std::vector<std::shared_ptr<Photo>>& to_print) {
  return Glib::RefPtr<PrintJob>(new PrintJob(to_print));
}

// The job shares the manager's settings object, not a copy, until set_local_settings swaps the
// pointer.
PrintJob::PrintJob(const std::vector<std::shared_ptr<Photo>>& to_print)
    : local_settings_(PrintManager::get_instance()->get_global_settings()), photos_(to_print) {
  set_embed_page_setup(true);
}

std::shared_ptr<Photo> PrintJob::get_source_photo() const { return photos_.empty() ? nullptr : photos_.front(); }

double PrintJob::get_source_aspect_ratio() const {
  auto photo = get_source_photo();
  if (!photo) return 1.0;
  const Dimensions dim = photo->get_dimensions();
  if (!dim.has_area()) return 1.0;
  const double ratio = dim.get_aspect_ratio();
  // A portrait ratio of 0.75 becomes 1 / 0.75 = 1.33, matching the standard sizes, which put the
  // long side first.
  return ratio < 1.0 ? 1.0 / ratio : ratio;
}

void PrintJob::set_local_settings(std::shared_ptr<PrintSettings> settings) {
  if (!settings) {
    HLOG_CRITICAL("print_job_set_local_settings: assertion 'settings != NULL' failed");
    return;
  }
  local_settings_ = std::move(settings);
}
