#pragma once
// Writes photos and videos to files, into a folder or into new temporary files, one job per item on
// a pool of its own (one thread per processor, at most four). It asks before it overwrites a file that
// exists, reports failed items one by one and lets the caller go on or stop, and reports progress.
// Names are reserved as items are queued, so two items of one export never share a file. Main loop
// only; only the jobs' writing runs on the pool.
#include <giomm/cancellable.h>
#include <giomm/file.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "photos/formats/jpeg-quality.h"
#include "photos/formats/photo-file-format.h"
#include "photos/imaging/scaling.h"
#include "photos/media/media-source.h"

class Photo;
class Workers;

enum class ExportFormatMode { UNMODIFIED = 0, CURRENT = 1, SPECIFIED = 2, LAST = 3 };

struct ExportFormatParameters {
  ExportFormatMode mode = ExportFormatMode::CURRENT;
  PhotoFileFormat specified_format = PhotoFileFormat::JFIF;
  JpegQuality quality = JpegQuality::HIGH;
  bool export_metadata = true;

  static ExportFormatParameters unmodified();
  static ExportFormatParameters current();
  static ExportFormatParameters for_format(PhotoFileFormat format);
  static ExportFormatParameters for_JPEG(JpegQuality quality);
  static ExportFormatParameters last();
};

// The format and the file name an export of the photo takes.
PhotoFileFormat photo_get_export_format_for_parameters(const Photo& photo, const ExportFormatParameters& params);
std::string photo_get_export_basename_for_parameters(const Photo& photo, const ExportFormatParameters& params);

// The answer when a target file exists.
enum class ExporterOverwrite { YES = 0, NO = 1, CANCEL = 2, REPLACE_ALL = 3 };

class Exporter : public std::enable_shared_from_this<Exporter> {
 public:
  using CompletionCallback = std::function<void(Exporter& exporter, bool cancelled)>;
  // The item that failed, the file it was to be written to and why. False stops reporting: the
  // export is aborted.
  using ErrorCallback = std::function<bool(Exporter& exporter, const MediaSource& source,
                                           const Glib::RefPtr<Gio::File>& file, int remaining, const Glib::Error&)>;
  using OverwriteCallback = std::function<ExporterOverwrite(Exporter& exporter, const Glib::RefPtr<Gio::File>& file)>;
  using Monitor = std::function<bool(int current, int total, bool do_event_loop)>;

  // Without a folder each item goes to a new unique file in the program's temporary folder.
  static std::shared_ptr<Exporter> create(const MediaSourceList& to_export, Glib::RefPtr<Gio::File> dir,
                                          const Scaling& scaling, const ExportFormatParameters& params,
                                          bool replace_all = false);
  static std::shared_ptr<Exporter> create_for_temp_file(const MediaSourceList& to_export, const Scaling& scaling,
                                                        const ExportFormatParameters& params);
  ~Exporter();
  Exporter(const Exporter&) = delete;
  Exporter& operator=(const Exporter&) = delete;

  // Queues the items and returns before the jobs ran; the completion runs exactly once.
  void run_export(CompletionCallback completion, ErrorCallback error, OverwriteCallback overwrite,
                  Glib::RefPtr<Gio::Cancellable> cancellable = {}, Monitor monitor = nullptr);

  // The files recorded as exported (only while a monitor is present).
  std::vector<Glib::RefPtr<Gio::File>> get_exported_files() const { return exported_files_; }

 private:
  class ExportJob;

  Exporter(const MediaSourceList& to_export, Glib::RefPtr<Gio::File> dir, const Scaling& scaling,
           const ExportFormatParameters& params, bool replace_all);
  void process_queue();
  // A name no file in the folder has and no earlier item of this export took.
  Glib::RefPtr<Gio::File> reserve_target(const std::string& name, bool& collision);
  void on_exported(ExportJob& job);
  void on_export_cancelled();
  void finish(bool cancelled);
  int total() const { return static_cast<int>(to_export_.size()); }

  MediaSourceList to_export_;
  std::vector<Glib::RefPtr<Gio::File>> exported_files_;
  Glib::RefPtr<Gio::File> dir_;
  Scaling scaling_;
  int completed_count_ = 0;
  std::unique_ptr<Workers> workers_;
  CompletionCallback completion_;
  ErrorCallback error_;
  OverwriteCallback overwrite_;
  Monitor monitor_;
  Glib::RefPtr<Gio::Cancellable> cancellable_;
  bool replace_all_;
  bool aborted_ = false;
  bool finished_ = false;
  ExportFormatParameters params_;
  std::set<std::string> reserved_;
};
