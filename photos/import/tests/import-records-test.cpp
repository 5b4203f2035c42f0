// The import's vocabulary: result texts, the errors each result stands for, and how a manifest files
// results.
#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "photos/import/batch-import-job.h"
#include "photos/import/import-manifest.h"
#include "photos/import/import-result.h"
#include "tests/support/test-env.h"

namespace {

// Follows an import outcome from a caught error to its place in the final report. An error's
// domain and code select an ImportResult, which has a text and an abort class, and a
// BatchImportResult carries it with its job and file into an ImportManifest. The manifest appends
// it to `all` and to one list chosen by kind, except for aborts it drops. Most checks run over
// tables of cases and print the failing value. The last test covers the jobs those results refer
// to.
TEST(ImportResults, TextsAndAbortClasses) {
  EXPECT_EQ(import_result_to_string(ImportResult::SUCCESS), "Success");
  EXPECT_EQ(import_result_to_string(ImportResult::PHOTO_EXISTS), "File already exists in database");
  EXPECT_EQ(import_result_to_string(ImportResult::PIXBUF_CORRUPT_IMAGE), "Corrupt image file");
  EXPECT_EQ(import_result_to_string(static_cast<ImportResult>(99)), "Imported failed (99)");
  for (int value = 0; value <= 13; ++value) {
    auto result = static_cast<ImportResult>(value);
    const bool nonuser = result == ImportResult::DISK_FAILURE || result == ImportResult::DISK_FULL;
    EXPECT_EQ(import_result_is_nonuser_abort(result), nonuser) << value;
    EXPECT_EQ(import_result_is_abort(result), nonuser || result == ImportResult::USER_ABORT) << value;
  }
}

TEST(ImportResults, ErrorsConvertByDomainAndCode) {
  // Quarks are equal for equal strings within a process, so the camera domain can be named here
  // without the camera library.
  const GQuark camera = g_quark_from_static_string("gphoto_error-quark");
  struct Case {
    GQuark domain;
    // A code means something only within its domain. Code 0 is G_IO_ERROR_FAILED in one, a corrupt
    // image in the pixbuf domain and a camera error in a third, and each must give a different
    // result.
    int code;
    ImportResult expected;
  } cases[] = {
      {G_FILE_ERROR, G_FILE_ERROR_NOSPC, ImportResult::DISK_FULL},
      {G_FILE_ERROR, G_FILE_ERROR_IO, ImportResult::DISK_FAILURE},
      {G_FILE_ERROR, G_FILE_ERROR_ISDIR, ImportResult::NOT_A_FILE},
      {G_FILE_ERROR, G_FILE_ERROR_ACCES, ImportResult::FILE_WRITE_ERROR},
      {G_FILE_ERROR, G_FILE_ERROR_PERM, ImportResult::FILE_WRITE_ERROR},
      {G_FILE_ERROR, G_FILE_ERROR_NOENT, ImportResult::FILE_ERROR},
      {G_IO_ERROR, G_IO_ERROR_NO_SPACE, ImportResult::DISK_FULL},
      {G_IO_ERROR, G_IO_ERROR_FAILED, ImportResult::DISK_FAILURE},
      {G_IO_ERROR, G_IO_ERROR_IS_DIRECTORY, ImportResult::NOT_A_FILE},
      {G_IO_ERROR, G_IO_ERROR_CANCELLED, ImportResult::USER_ABORT},
      {G_IO_ERROR, G_IO_ERROR_READ_ONLY, ImportResult::FILE_WRITE_ERROR},
      {G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, ImportResult::FILE_WRITE_ERROR},
      {G_IO_ERROR, G_IO_ERROR_NOT_FOUND, ImportResult::FILE_ERROR},
      {camera, 0, ImportResult::CAMERA_ERROR},
      {GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_CORRUPT_IMAGE, ImportResult::PIXBUF_CORRUPT_IMAGE},
      {GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_UNKNOWN_TYPE, ImportResult::UNSUPPORTED_FORMAT},
      // The default result stands for the rest.
      {GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, ImportResult::DECODE_ERROR},
      {g_quark_from_static_string("other-domain"), 3, ImportResult::DECODE_ERROR},
  };
  for (const Case& c : cases) {
    Glib::Error error(c.domain, c.code, "failure");
    // DECODE_ERROR is the fallback passed in, and no mapped row expects it, so an error that
    // wrongly falls through cannot pass unnoticed.
    EXPECT_EQ(import_result_convert_error(error, ImportResult::DECODE_ERROR), c.expected)
        << g_quark_to_string(c.domain) << " " << c.code;
  }
}

TEST(Manifest, FilesEachResultByKindAndDropsAbortsOfFolders) {
  const std::string dir = Halcyra::Test::make_temp_subdir("manifest");
  auto folder = Gio::File::create_for_path(dir);
  auto photo = Gio::File::create_for_path(dir + "/a.jpg");
  auto job = FileImportJob::create(photo, true);
  auto prefailed = FileImportJob::create(Gio::File::create_for_path(dir + "/gone.jpg"), true);
  auto second = FileImportJob::create(Gio::File::create_for_path(dir + "/gone2.jpg"), true);
  auto known = FileImportJob::create(Gio::File::create_for_path(dir + "/known.jpg"), true);

  // The first list holds jobs that failed before the import, the second those already in the
  // library. `all` takes them in that order, so the known job sits at index 2.
  ImportManifest manifest({prefailed, second}, {known});
  ASSERT_EQ(manifest.failed.size(), 2u);
  EXPECT_EQ(manifest.failed[0]->job, prefailed);
  // A job that failed beforehand was never prepared, so its result has no file and readers must
  // allow for null.
  EXPECT_FALSE(manifest.failed[0]->file);
  ASSERT_EQ(manifest.already_imported.size(), 1u);
  EXPECT_EQ(manifest.already_imported[0]->file->get_path(), Gio::File::create_for_path("known.jpg")->get_path());
  ASSERT_EQ(manifest.all.size(), 3u);
  EXPECT_EQ(manifest.all[2]->result, ImportResult::PHOTO_EXISTS);

  // Job, names and error stay the same for each result, so only the value and the file can decide
  // where it goes.
  auto add = [&](ImportResult value, Glib::RefPtr<Gio::File> file) {
    manifest.add_result(std::make_shared<BatchImportResult>(job, file, "src", "dest", nullptr, value));
  };
  // Points at the manifest's own lists, so the manifest must outlive the table.
  struct Case {
    ImportResult value;
    ImportManifest::Results* list;
  } cases[] = {
      {ImportResult::SUCCESS, &manifest.success},
      {ImportResult::CAMERA_ERROR, &manifest.camera_failed},
      {ImportResult::DECODE_ERROR, &manifest.failed},
      {ImportResult::DISK_FULL, &manifest.failed},
      {static_cast<ImportResult>(42), &manifest.failed},
      {ImportResult::FILE_WRITE_ERROR, &manifest.write_failed},
      {ImportResult::UNSUPPORTED_FORMAT, &manifest.skipped_photos},
      {ImportResult::NOT_A_FILE, &manifest.skipped_files},
      {ImportResult::NOT_AN_IMAGE, &manifest.skipped_files},
      {ImportResult::PHOTO_EXISTS, &manifest.already_imported},
      {ImportResult::PIXBUF_CORRUPT_IMAGE, &manifest.corrupt_files},
      {ImportResult::USER_ABORT, &manifest.aborted},
  };
  for (const Case& c : cases) {
    // Sizes are compared before and after, because some lists are not empty at the start and
    // several rows share one. `failed` begins with 2 and ends with 5, the unknown value 42
    // included.
    const size_t before = c.list->size(), all = manifest.all.size();
    add(c.value, photo);
    EXPECT_EQ(c.list->size(), before + 1) << static_cast<int>(c.value);
    EXPECT_EQ(manifest.all.size(), all + 1);
    EXPECT_EQ(manifest.all.back()->result, c.value);
  }
  // By now `all` holds 3 + 12 = 15 results and `aborted` the one for the photo. An abort is
  // recorded only when it concerns a file.
  const size_t all = manifest.all.size(), aborted = manifest.aborted.size();
  add(ImportResult::USER_ABORT, folder);
  // The manifest must test for a missing file before asking whether it is a folder.
  add(ImportResult::USER_ABORT, {});
  EXPECT_EQ(manifest.all.size(), all);
  EXPECT_EQ(manifest.aborted.size(), aborted);
}

TEST(FileJobs, AnswerForTheirFileOrFolder) {
  const std::string dir = Halcyra::Test::make_temp_subdir("jobs");
  auto folder = FileImportJob::create(Gio::File::create_for_path(dir), false);
  auto file = FileImportJob::create(Gio::File::create_for_path(dir + "/x.jpg"), true);
  EXPECT_TRUE(folder->is_directory());
  EXPECT_EQ(folder->get_path(), dir);
  EXPECT_FALSE(file->is_directory());
  // A file job answers with the folder that contains it, while a folder job answers with the
  // folder itself.
  EXPECT_EQ(file->get_path(), dir);
  EXPECT_EQ(file->get_basename(), "x.jpg");
  Glib::RefPtr<Gio::File> out;
  // Starts as the opposite of the flag given to create(), so the check proves that prepare()
  // writes it. x.jpg does not exist, and prepare() succeeds all the same.
  bool copy = false;
  ASSERT_TRUE(file->prepare(out, copy));
  EXPECT_TRUE(copy);
  EXPECT_EQ(out->get_path(), dir + "/x.jpg");
  // Starts at 99 to show that a failed measurement still writes 0, so a caller adding up sizes
  // does not pick up a stale value.
  uint64_t size = 99;
  EXPECT_FALSE(file->determine_file_size(size, out));
  EXPECT_EQ(size, 0u);
  file->set_associated(folder);
  EXPECT_EQ(file->get_associated(), folder);
}

}  // namespace
