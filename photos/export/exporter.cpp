/*
 * Turns a list of media into background write jobs and counts them back in until the export can be
 * declared over. process_queue settles each item's format, name and target on the main loop, then
 * hands an ExportJob to the workers, whose outcome returns through on_exported or
 * on_export_cancelled. Skipped items and those never queued go into completed_count_ too, since
 * reaching total() is what normally ends the run through finish. Questions may run the main loop
 * while the queue is still being filled, so job reports can arrive between two items.
 */
#include "photos/export/exporter.h"

#include <glib/gi18n-lib.h>

#include <algorithm>

#include "common/log.h"
#include "common/printf.h"
#include "photos/main/app-dirs.h"
#include "photos/photo/photo.h"
#include "photos/threads/background-job.h"
#include "photos/threads/workers.h"
#include "photos/util/file-utilities.h"
#include "photos/video/video.h"
#include "photos/windows/app-window.h"

// The format given here is a filler: photo_get_export_format_for_parameters reads specified_format
// in SPECIFIED mode alone.
ExportFormatParameters ExportFormatParameters::unmodified() {
  return {ExportFormatMode::UNMODIFIED, photo_file_format_get_system_default_format(), JpegQuality::HIGH, true};
}

ExportFormatParameters ExportFormatParameters::current() {
  return {ExportFormatMode::CURRENT, photo_file_format_get_system_default_format(), JpegQuality::HIGH, true};
}

ExportFormatParameters ExportFormatParameters::for_format(PhotoFileFormat format) {
  return {ExportFormatMode::SPECIFIED, format, JpegQuality::HIGH, true};
}

ExportFormatParameters ExportFormatParameters::for_JPEG(JpegQuality quality) {
  return {ExportFormatMode::SPECIFIED, PhotoFileFormat::JFIF, quality, true};
}

ExportFormatParameters ExportFormatParameters::last() {
  return {ExportFormatMode::LAST, photo_file_format_get_system_default_format(), JpegQuality::HIGH, true};
}

// CURRENT and LAST both take the default branch, so the photo itself picks its best export format.
PhotoFileFormat photo_get_export_format_for_parameters(const Photo& photo, const ExportFormatParameters& params) {
  switch (params.mode) {
    case ExportFormatMode::UNMODIFIED:
      return photo.get_master_file_format();
    case ExportFormatMode::SPECIFIED:
      return params.specified_format;
    default:
      return photo.get_best_export_file_format();
  }
}

// An unmodified export keeps the master's own file name; otherwise the name is built for the same
// format the job will write, so the two agree.
std::string photo_get_export_basename_for_parameters(const Photo& photo, const ExportFormatParameters& params) {
  if (params.mode == ExportFormatMode::UNMODIFIED) return photo.get_master_file()->get_basename();
  return photo.get_export_basename(photo_get_export_format_for_parameters(photo, params));
}

class Exporter::ExportJob : public BackgroundJob {
 public:
  // The callbacks capture the owner, so the Exporter lives at least as long as a job that may
  // still report to it.
  ExportJob(const std::shared_ptr<Exporter>& owner, std::shared_ptr<MediaSource> media, Glib::RefPtr<Gio::File> dest,
            const Scaling& scaling, JpegQuality quality, PhotoFileFormat format, bool direct_copy_unmodified,
            bool export_metadata, Glib::RefPtr<Gio::Cancellable> cancellable)
      : BackgroundJob(
            owner, [owner](BackgroundJob& job) { owner->on_exported(static_cast<ExportJob&>(job)); }, cancellable,
            [owner](BackgroundJob&) { owner->on_export_cancelled(); }),
        media(std::move(media)),
        dest(std::move(dest)),
        scaling(scaling),
        quality(quality),
        format(format),
        direct_copy_unmodified(direct_copy_unmodified),
        export_metadata(export_metadata) {}

  void execute() override {
    try {
      if (auto* photo = dynamic_cast<Photo*>(media.get()))
        photo->export_to(dest, scaling, quality, format, direct_copy_unmodified, export_metadata);
      else if (auto* video = dynamic_cast<Video*>(media.get()))
        video->export_to(dest);
    } catch (const Glib::Error& e) {
      // Kept as a copy because the exception must not leave the worker; on_exported reads it later
      // on the main loop.
      err = std::make_unique<Glib::Error>(e);
    }
  }

  std::shared_ptr<MediaSource> media;
  Glib::RefPtr<Gio::File> dest;
  Scaling scaling;
  JpegQuality quality;
  PhotoFileFormat format;
  bool direct_copy_unmodified;
  bool export_metadata;
  std::unique_ptr<Glib::Error> err;
};

Exporter::Exporter(const MediaSourceList& to_export, Glib::RefPtr<Gio::File> dir, const Scaling& scaling,
                   const ExportFormatParameters& params, bool replace_all)
    : to_export_(to_export),
      dir_(std::move(dir)),
      scaling_(scaling),
      workers_(std::make_unique<Workers>(Workers::threads_per_cpu(1, 4), false)),
      replace_all_(replace_all),
      params_(params) {}

// Defined here because the header only forward-declares Workers, and unique_ptr needs the complete
// type to delete it.
Exporter::~Exporter() = default;

std::shared_ptr<Exporter> Exporter::create(const MediaSourceList& to_export, Glib::RefPtr<Gio::File> dir,
                                           const Scaling& scaling, const ExportFormatParameters& params,
                                           bool replace_all) {
  return std::shared_ptr<Exporter>(new Exporter(to_export, std::move(dir), scaling, params, replace_all));
}

// The empty folder is what sends process_queue to its temporary file branch, where no overwrite
// question is asked.
std::shared_ptr<Exporter> Exporter::create_for_temp_file(const MediaSourceList& to_export, const Scaling& scaling,
                                                         const ExportFormatParameters& params) {
  return create(to_export, {}, scaling, params, false);
}

// Meant for one run per object: the count, the reserved names and finished_ are not reset here.
void Exporter::run_export(CompletionCallback completion, ErrorCallback error, OverwriteCallback overwrite,
                          Glib::RefPtr<Gio::Cancellable> cancellable, Monitor monitor) {
  completion_ = std::move(completion);
  error_ = std::move(error);
  overwrite_ = std::move(overwrite);
  monitor_ = std::move(monitor);
  // Never left null, because process_queue cancels through it without checking.
  cancellable_ = cancellable ? std::move(cancellable) : Gio::Cancellable::create();
  process_queue();
}

// The plain name is tested against reserved names only, leaving a file on disk to the caller's
// question; numbered names are tested against both. With "same.jpg" reserved and "same_1.jpg" on
// disk, the result is "same_2.jpg". Checking the disk alone would not do, as a queued job may not
// have written its file yet.
Glib::RefPtr<Gio::File> Exporter::reserve_target(const std::string& name, bool& collision) {
  collision = false;
  auto [base, ext] = disassemble_filename(name);
  std::string candidate = name;
  for (int n = 1; reserved_.count(candidate) || (n > 1 && dir_->get_child(candidate)->query_exists()); ++n) {
    collision = true;
    candidate = base + "_" + std::to_string(n) + (ext ? "." + *ext : "");
  }
  reserved_.insert(candidate);
  return dir_->get_child(candidate);
}

void Exporter::process_queue() {
  // The queue may ask questions, during which finished jobs report; keep this object alive.
  auto self = shared_from_this();
  int queued = 0;
  for (size_t i = 0; i < to_export_.size(); ++i) {
    const auto& media = to_export_[i];
    std::string basename;
    // Stays at the default for anything but a photo; the video export takes no format.
    PhotoFileFormat format = photo_file_format_get_system_default_format();
    if (auto* photo = dynamic_cast<Photo*>(media.get())) {
      format = photo_get_export_format_for_parameters(*photo, params_);
      basename = photo_get_export_basename_for_parameters(*photo, params_);
    } else {
      basename = media->get_file()->get_basename();
    }

    Glib::RefPtr<Gio::File> dest;
    if (dir_) {
      bool renamed = false;
      dest = reserve_target(basename, renamed);
      // A renamed target was already found to be absent from the folder, so there is nothing to
      // ask. Without an overwrite callback the existing file is replaced.
      if (!renamed && !replace_all_ && dest->query_exists()) {
        switch (overwrite_ ? overwrite_(*this, dest) : ExporterOverwrite::YES) {
          case ExporterOverwrite::CANCEL:
            cancellable_->cancel();
            finish(true);
            return;
          case ExporterOverwrite::REPLACE_ALL:
            replace_all_ = true;
            break;
          case ExporterOverwrite::YES:
            break;
          case ExporterOverwrite::NO:
            // Gives the name back, so a later item with the same name is asked about it too
            // instead of being numbered.
            reserved_.erase(dest->get_basename());
            ++completed_count_;
            if (monitor_ && !monitor_(completed_count_, total(), true)) {
              cancellable_->cancel();
              finish(true);
              return;
            }
            continue;
        }
      }
    } else {
      bool collision = false;
      try {
        dest = generate_unique_file(AppDirs::get_temp_dir(), basename, collision);
        if (!dest) throw Glib::Error(G_IO_ERROR, G_IO_ERROR_EXISTS, "no free name");
      } catch (const Glib::Error& e) {
        AppWindow::error_message(Halcyra::format(_("Unable to generate a temporary file for %s: %s"),
                                                 media->get_file()->get_basename().c_str(), e.what().c_str()));
        // The items never queued count as done, so the export ends once the queued ones reported.
        completed_count_ += static_cast<int>(to_export_.size() - i);
        break;
      }
    }

    workers_->enqueue(std::make_shared<ExportJob>(self, media, dest, scaling_, params_.quality, format,
                                                  params_.mode == ExportFormatMode::UNMODIFIED,
                                                  params_.export_metadata, cancellable_));
    ++queued;
  }
  // Without a queued job nobody would report back, so an empty list or one skipped throughout ends
  // here. The second check covers jobs that all reported during a question: with two of three
  // items done and the third then skipped, the count reaches 3 with no report left to come.
  if (queued == 0)
    finish(true);
  else if (completed_count_ == total())
    finish(false);
}

// Counting comes first so that the remaining number excludes this item: of three items, the first
// to report leaves 2 and the last 0. Once aborted_ is set, jobs are still counted but neither
// callback is called again.
void Exporter::on_exported(ExportJob& job) {
  ++completed_count_;
  if (!aborted_ && job.err && error_ && !error_(*this, *job.media, job.dest, total() - completed_count_, *job.err))
    aborted_ = true;
  if (!aborted_ && monitor_) {
    if (!monitor_(completed_count_, total(), false))
      aborted_ = true;
    else
      exported_files_.push_back(job.dest);
  }
  if (completed_count_ == total()) finish(false);
}

// Cancelled jobs count as well, or the total would never be reached.
void Exporter::on_export_cancelled() {
  if (++completed_count_ == total()) finish(true);
}

// Can be reached more than once: if the monitor stops the run at a skipped last item, the queued
// jobs still report and bring the count to the total. The flag is set before the completion is
// called, so a call arriving from within it returns at once.
void Exporter::finish(bool cancelled) {
  if (finished_) return;
  finished_ = true;
  if (completion_) completion_(*this, cancelled);
}
