#pragma once
// The outcome of one job, or of one file of a job. Set at construction; only the thumbnail writer
// overwrites `result` of the result it carries (on its worker, before the main loop reads it again).
#include <giomm/file.h>
#include <glibmm/error.h>

#include <memory>
#include <optional>
#include <string>

#include "photos/photo/photo-import.h"

class BatchImportJob;
class DuplicatedFile;

struct BatchImportResult {
  BatchImportResult(std::shared_ptr<BatchImportJob> job, Glib::RefPtr<Gio::File> file, std::string src_identifier,
                    std::string dest_identifier, std::shared_ptr<DuplicatedFile> duplicate_of, ImportResult result);
  // The error converted with `default_result`, its message kept, no duplicate.
  static std::shared_ptr<BatchImportResult> from_error(std::shared_ptr<BatchImportJob> job,
                                                       Glib::RefPtr<Gio::File> file, std::string src_identifier,
                                                       std::string dest_identifier, const Glib::Error& error,
                                                       ImportResult default_result);

  std::shared_ptr<BatchImportJob> job;
  Glib::RefPtr<Gio::File> file;
  std::string src_identifier;
  std::string dest_identifier;
  ImportResult result;
  std::optional<std::string> errmsg;
  std::shared_ptr<DuplicatedFile> duplicate_of;
};
