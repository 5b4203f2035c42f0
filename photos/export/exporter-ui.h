#pragma once
// An export with the window around it: the busy cursor, the progress dialog "Exporting" with Cancel,
// the overwrite question and the report of failed items. The caller keeps the object until its
// completion has run.
#include <functional>
#include <memory>

#include "photos/export/exporter.h"

class ProgressDialog;

class ExporterUI : public std::enable_shared_from_this<ExporterUI> {
 public:
  using Completion = std::function<void(Exporter& exporter, bool cancelled)>;

  static std::shared_ptr<ExporterUI> create(std::shared_ptr<Exporter> exporter);
  ~ExporterUI();

  void run_export(Completion completion);

 private:
  explicit ExporterUI(std::shared_ptr<Exporter> exporter);
  ExporterOverwrite on_export_overwrite(const Glib::RefPtr<Gio::File>& file);
  bool on_export_failed(const MediaSource& source, int remaining, const Glib::Error& error);
  void on_export_completed(Exporter& exporter, bool cancelled);

  std::shared_ptr<Exporter> exporter_;
  Glib::RefPtr<Gio::Cancellable> cancellable_;
  std::unique_ptr<ProgressDialog> progress_dialog_;
  Completion completion_;
};
