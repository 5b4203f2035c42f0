/*
 * Turns a list of import jobs into a flat list of files to prepare and a byte total. execute()
 * takes the jobs in turn; a job that is a single file becomes one entry, and a job that is a
 * folder is prepared and searched for supported photos and videos. Failures are reported against
 * the job or folder concerned, and the walk goes on with what is left. Pairing comes last, since
 * it needs the whole list: a RAW's entry takes over its JPEG's, which leaves the list.
 */
#include "photos/import/work-sniffer.h"

#include <giomm/fileenumerator.h>
#include <giomm/fileinfo.h>
#include <glibmm/miscutils.h>

#include <algorithm>
#include <optional>

#include "common/log.h"
#include "photos/formats/photo-file-format-driver.h"
#include "photos/formats/photo-file-format.h"
#include "photos/photo/photo-import.h"
#include "photos/util/string-utilities.h"
#include "photos/video/video-reader.h"

std::string FileToPrepare::get_path() const {
  return file ? file->get_path() : Glib::build_filename(job->get_path(), job->get_basename());
}

std::string FileToPrepare::get_parent_path() const {
  if (!file) return job->get_path();
  auto parent = file->get_parent();
  return parent ? parent->get_path() : "";
}

std::string FileToPrepare::get_basename() const { return file ? file->get_basename() : job->get_basename(); }

bool FileToPrepare::is_directory() const {
  return file ? file->query_file_type(Gio::FILE_QUERY_INFO_NONE) == Gio::FILE_TYPE_DIRECTORY : job->is_directory();
}

WorkSniffer::WorkSniffer(std::shared_ptr<void> owner, std::vector<std::shared_ptr<BatchImportJob>> jobs,
                         Callback completion_callback, Glib::RefPtr<Gio::Cancellable> cancellable,
                         Callback cancellation_callback, std::shared_ptr<const ImportFileSet> skipset)
    : BackgroundImportJob(std::move(owner), std::move(completion_callback), std::move(cancellable),
                          std::move(cancellation_callback)),
      jobs_(std::move(jobs)),
      skipset_(std::move(skipset)) {}

void WorkSniffer::execute() {
  for (const auto& job : jobs_) {
    ImportResult abort = abort_check();
    if (abort != ImportResult::SUCCESS) {
      // An abort is reported against this job and the loop goes on, so the jobs after it are each
      // checked and reported too.
      report_failure(job, {}, job->get_source_identifier(), job->get_dest_identifier(), abort);
      continue;
    }
    try {
      sniff_job(job);
    } catch (const Glib::Error& error) {
      report_error(job, {}, job->get_source_identifier(), job->get_dest_identifier(), error, ImportResult::FILE_ERROR);
    }
    if (is_cancelled()) break;
  }
  // Runs even when the loop broke off, over whatever entries were gathered. The two halves of a
  // pair may come from different jobs, so it can't be done job by job.
  pair_raw_with_jpeg();
}

void WorkSniffer::sniff_job(const std::shared_ptr<BatchImportJob>& job) {
  uint64_t size = 0;
  Glib::RefPtr<Gio::File> file_or_dir;
  const bool directory = job->is_directory();
  // When the job can't tell its size, a single file is measured through the handle it filled in. A
  // folder adds nothing in that case; search_dir() counts its files one by one.
  if (job->determine_file_size(size, file_or_dir))
    total_bytes += size;
  else if (!directory && file_or_dir)
    total_bytes += static_cast<uint64_t>(query_total_file_size(file_or_dir, get_cancellable()));

  if (!directory) {
    // The known handle is not put in the entry, so path and name are asked of the job.
    if (!skipped(file_or_dir)) files_to_prepare.push_back(std::make_shared<FileToPrepare>(job, Glib::RefPtr<Gio::File>(), true));
    return;
  }
  Glib::RefPtr<Gio::File> dir;
  bool copy_to_library = true;
  try {
    if (!job->prepare(dir, copy_to_library)) {
      report_failure(job, {}, job->get_source_identifier(), job->get_dest_identifier(), ImportResult::FILE_ERROR);
      return;
    }
  } catch (const Glib::Error& error) {
    report_error(job, {}, job->get_source_identifier(), job->get_dest_identifier(), error, ImportResult::FILE_ERROR);
    return;
  }
  if (!dir || !query_is_directory(dir)) HLOG_FATAL("assertion failed: (query_is_directory (dir))");
  try {
    search_dir(job, dir, copy_to_library);
  } catch (const Glib::Error& error) {
    report_error(job, dir, job->get_source_identifier(), dir->get_path(), error, ImportResult::FILE_ERROR);
  }
}

// Depth first in the order the folders list their children, with a stack of open folders rather
// than recursion: the depth of a tree on disk is not ours to bound.
void WorkSniffer::search_dir(const std::shared_ptr<BatchImportJob>& job, const Glib::RefPtr<Gio::File>& dir,
                             bool copy_to_library) {
  struct Open {
    Glib::RefPtr<Gio::File> dir;
    Glib::RefPtr<Gio::FileEnumerator> children;
  };
  std::vector<Open> stack;
  stack.push_back({dir, dir->enumerate_children(get_cancellable(), "standard::*",
                                                Gio::FILE_QUERY_INFO_NOFOLLOW_SYMLINKS)});
  while (!stack.empty() && !is_cancelled()) {
    // push_back below may move the stack's elements, so this reference is used only before it and
    // taken anew each round.
    Open& top = stack.back();
    Glib::RefPtr<Gio::FileInfo> info;
    try {
      info = top.children->next_file(get_cancellable());
    } catch (const Glib::Error& error) {
      // A job's own folder that can't be read fails the whole search. A subfolder is reported and
      // dropped, and its parent carries on from where its enumerator stopped.
      if (stack.size() == 1) throw;
      report_error(job, top.dir, top.dir->get_path(), top.dir->get_path(), error, ImportResult::FILE_ERROR);
      stack.pop_back();
      continue;
    }
    if (!info) {
      stack.pop_back();
      continue;
    }
    Glib::RefPtr<Gio::File> child = top.dir->get_child(info->get_name());
    switch (info->get_file_type()) {
      case Gio::FILE_TYPE_DIRECTORY: {
        if (info->get_name().rfind(".", 0) == 0) break;
        try {
          // The enumerator is opened before anything is pushed; if that throws, the stack is
          // unchanged and the siblings are still read.
          stack.push_back({child, child->enumerate_children(get_cancellable(), "standard::*",
                                                            Gio::FILE_QUERY_INFO_NOFOLLOW_SYMLINKS)});
        } catch (const Glib::Error& error) {
          report_error(job, child, child->get_path(), child->get_path(), error, ImportResult::FILE_ERROR);
        }
        break;
      }
      case Gio::FILE_TYPE_REGULAR:
        if (skipped(child)) break;
        if ((photo_is_file_image(child) && photo_file_format_is_file_supported(child)) ||
            VideoReader::is_supported_video_file(child)) {
          total_bytes += static_cast<uint64_t>(info->get_size());
          files_to_prepare.push_back(std::make_shared<FileToPrepare>(job, child, copy_to_library));
        }
        break;
      // Links arrive here as links because the enumerators do not follow them, so a link back to a
      // parent folder can't make the walk endless.
      default:
        HLOG_WARNING("Ignoring import of %s file type %d", child->get_path().c_str(),
                     static_cast<int>(info->get_file_type()));
        break;
    }
  }
}

namespace {

std::optional<std::string> extension_of(const FileToPrepare& entry) {
  auto [name, extension] = disassemble_filename(entry.get_basename());
  if (!extension || extension->empty()) return std::nullopt;
  return extension;
}

bool is_paired(const FileToPrepare& raw, const FileToPrepare& candidate) {
  if (raw.get_parent_path() != candidate.get_parent_path()) return false;
  auto extension = extension_of(candidate);
  static const auto jfif = photo_file_format_get_properties(PhotoFileFormat::JFIF);
  if (!extension || !jfif || !jfif->is_recognized_extension(*extension)) return false;
  // The base names must match exactly: IMG_1.CR2 pairs with IMG_1.JPG but not with img_1.JPG.
  return disassemble_filename(raw.get_basename()).first == disassemble_filename(candidate.get_basename()).first;
}

}  // namespace

void WorkSniffer::pair_raw_with_jpeg() {
  struct Entry {
    std::shared_ptr<FileToPrepare> entry;
    std::string path;
  };
  std::vector<Entry> sorted;
  for (const auto& entry : files_to_prepare)
    if (!entry->is_directory()) sorted.push_back({entry, entry->get_path()});
  // Sorting by path brings names that differ only in their extension close together, and only
  // direct neighbours are tried: IMG_1.CR2 finds IMG_1.JPG after it, IMG_1.NEF finds it before it.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const Entry& a, const Entry& b) { return utf8_cs_compare(a.path, b.path) < 0; });
  auto raw_properties = photo_file_format_get_properties(PhotoFileFormat::RAW);
  std::vector<std::shared_ptr<FileToPrepare>> partners;
  for (size_t i = 0; i < sorted.size(); ++i) {
    FileToPrepare& entry = *sorted[i].entry;
    auto extension = extension_of(entry);
    if (!extension || !raw_properties || !raw_properties->is_recognized_extension(*extension)) continue;
    std::shared_ptr<FileToPrepare> partner;
    if (i > 0 && is_paired(entry, *sorted[i - 1].entry))
      partner = sorted[i - 1].entry;
    else if (i + 1 < sorted.size() && is_paired(entry, *sorted[i + 1].entry))
      partner = sorted[i + 1].entry;
    if (!partner) continue;
    entry.associated = partner;
    partners.push_back(partner);
  }
  if (partners.empty()) return;
  // The JPEG travels with its RAW and must not be prepared a second time; its size stays in
  // total_bytes. A partner found by two RAW files is listed twice, which the membership test does
  // not mind.
  std::erase_if(files_to_prepare, [&](const std::shared_ptr<FileToPrepare>& entry) {
    return std::find(partners.begin(), partners.end(), entry) != partners.end();
  });
}
