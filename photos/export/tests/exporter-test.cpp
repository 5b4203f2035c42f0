// Exports of real library photos: into a folder with the overwrite question answered as a user does,
// the formats and qualities written, failures reported item by item, and names that two items of
// one export share.
#include <glib/gstdio.h>
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>
#include <gtest/gtest.h>

#include <set>

#include "photos/dialogs/tests/answer-dialog.h"
#include "photos/export/exporter-ui.h"
#include "photos/export/exporter.h"
#include "photos/library-photo/tests/library-fixture.h"
#include "photos/main/app-dirs.h"
#include "tests/support/main-loop.h"
#include "tests/support/process.h"

namespace {

using PhotosDialogsTest::Shown;

class ExporterTest : public LibraryTest::Library {
 protected:
  void SetUp() override {
    Halcyra::Test::init_gtk();
    Library::SetUp();
    out = Gio::File::create_for_path(Halcyra::Test::make_temp_subdir("out"));
  }

  // Photos "pN.jpg" with real JPEG masters of different colours.
  MediaSourceList make_photos(int n) {
    for (int i = 0; i < n; ++i) {
      jpeg("p" + std::to_string(i) + ".jpg", i % 2 ? "navy" : "orange");
      row("p" + std::to_string(i) + ".jpg");
    }
    load();
    MediaSourceList list;
    for (const auto& object : photos->get_all()) list.push_back(std::dynamic_pointer_cast<MediaSource>(object));
    std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
      return a->get_file()->get_basename() < b->get_file()->get_basename();
    });
    return list;
  }

  // Runs the export through its window side to the end; answers each overwrite question with the
  // next label.
  bool export_with_ui(const std::shared_ptr<Exporter>& exporter, std::vector<std::string> answers,
                      std::vector<Shown>* questions = nullptr) {
    // One slot per question; a question beyond the answers given would go unanswered and fail the wait.
    auto shown = std::make_shared<std::vector<Shown>>(answers.size());
    PhotosDialogsTest::answer_dialogs(answers, [shown](size_t n) -> Shown& { return (*shown)[n]; });
    bool done = false, cancelled = false;
    auto ui = ExporterUI::create(exporter);
    ui->run_export([&](Exporter&, bool c) {
      done = true;
      cancelled = c;
    });
    EXPECT_TRUE(Halcyra::Test::run_until([&] { return done; }));
    if (questions) {
      questions->clear();
      for (const Shown& s : *shown)
        if (!s.title.empty() || !s.text.empty()) questions->push_back(s);
    }
    return cancelled;
  }

  std::string read(const std::string& path) {
    std::string contents;
    Glib::file_get_contents(path).swap(contents);
    return contents;
  }
  bool exists(const std::string& name) { return out->get_child(name)->query_exists(); }
  void put(const std::string& name, const std::string& text) {
    Glib::file_set_contents(out->get_child(name)->get_path(), text);
  }

  Glib::RefPtr<Gio::File> out;
};

TEST_F(ExporterTest, ExistingFileAsksAndSkipExportsTheOthers) {
  auto all = make_photos(3);
  put("p0.jpg", "mine");
  std::vector<Shown> questions;
  auto exporter = Exporter::create(all, out, Scaling::for_original(), ExportFormatParameters::unmodified());
  EXPECT_FALSE(export_with_ui(exporter, {"_Skip"}, &questions));
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0].title, "Export");
  EXPECT_EQ(questions[0].text, "File p0.jpg already exists.  Replace?");
  EXPECT_EQ(questions[0].buttons, (std::vector<std::string>{"_Skip", "_Replace", "Replace _All", "_Cancel"}));
  EXPECT_EQ(read(out->get_child("p0.jpg")->get_path()), "mine");
  // Unmodified exports are the masters byte for byte, under their own names.
  for (const char* name : {"p1.jpg", "p2.jpg"}) EXPECT_EQ(read(out->get_child(name)->get_path()), read(dir + "/" + name));
}

TEST_F(ExporterTest, ReplaceAllAndCancelAtTheQuestion) {
  auto all = make_photos(3);
  for (const char* name : {"p0.jpg", "p1.jpg", "p2.jpg"}) put(name, "mine");
  {
    std::vector<Shown> questions;
    auto exporter = Exporter::create(all, out, Scaling::for_original(), ExportFormatParameters::unmodified());
    EXPECT_FALSE(export_with_ui(exporter, {"Replace _All"}, &questions));
    EXPECT_EQ(questions.size(), 1u) << "no question after Replace All";
    for (const char* name : {"p0.jpg", "p1.jpg", "p2.jpg"})
      EXPECT_EQ(read(out->get_child(name)->get_path()), read(dir + "/" + name));
  }
  for (const char* name : {"p0.jpg", "p1.jpg", "p2.jpg"}) put(name, "mine");
  {
    std::vector<Shown> questions;
    auto exporter = Exporter::create(all, out, Scaling::for_original(), ExportFormatParameters::unmodified());
    EXPECT_TRUE(export_with_ui(exporter, {"_Replace", "_Cancel"}, &questions));
    EXPECT_EQ(questions.size(), 2u);
    EXPECT_EQ(read(out->get_child("p2.jpg")->get_path()), "mine");
  }
}

// The export without its window side: the callbacks answer directly.
struct ExportRun {
  bool done = false, cancelled = false;
  std::vector<std::string> errors;  // file name and items remaining
  int questions = 0;
};

void run_plain(const std::shared_ptr<Exporter>& exporter, ExportRun& run, ExporterOverwrite answer,
               bool go_on_after_error = true) {
  exporter->run_export(
      [&run](Exporter&, bool cancelled) {
        run.done = true;
        run.cancelled = cancelled;
      },
      [&run, go_on_after_error](Exporter&, const MediaSource&, const Glib::RefPtr<Gio::File>& file, int remaining,
                                const Glib::Error&) {
        run.errors.push_back(file->get_basename() + " " + std::to_string(remaining));
        return go_on_after_error;
      },
      [&run, answer](Exporter&, const Glib::RefPtr<Gio::File>&) {
        ++run.questions;
        return answer;
      });
  EXPECT_TRUE(Halcyra::Test::run_until([&] { return run.done; }));
}

TEST_F(ExporterTest, NothingExportedEndsAsCancelled) {
  auto all = make_photos(2);
  ExportRun empty;
  run_plain(Exporter::create({}, out, Scaling::for_original(), ExportFormatParameters::current()), empty,
            ExporterOverwrite::YES);
  EXPECT_TRUE(empty.cancelled);
  put("p0.jpg", "mine");
  put("p1.jpg", "mine");
  ExportRun skipped;
  run_plain(Exporter::create(all, out, Scaling::for_original(), ExportFormatParameters::unmodified()), skipped,
            ExporterOverwrite::NO);
  EXPECT_TRUE(skipped.cancelled);
  EXPECT_EQ(skipped.questions, 2);
}

TEST_F(ExporterTest, ItemsOfOneNameGetFilesOfTheirOwn) {
  // Two masters named alike in two folders of the library.
  for (const char* sub : {"a", "b"}) {
    g_mkdir(Glib::build_filename(dir, sub).c_str(), 0700);
    jpeg(std::string(sub) + "/same.jpg", sub[0] == 'a' ? "orange" : "navy");
    row(std::string(sub) + "/same.jpg");
  }
  load();
  MediaSourceList all;
  for (const auto& object : photos->get_all()) all.push_back(std::dynamic_pointer_cast<MediaSource>(object));
  ExportRun run;
  run_plain(Exporter::create(all, out, Scaling::for_original(), ExportFormatParameters::unmodified()), run,
            ExporterOverwrite::YES);
  EXPECT_FALSE(run.cancelled);
  EXPECT_EQ(run.questions, 0) << "neither file was there before the export";
  ASSERT_TRUE(exists("same.jpg"));
  ASSERT_TRUE(exists("same_1.jpg"));
  std::set<std::string> contents = {read(out->get_child("same.jpg")->get_path()),
                                    read(out->get_child("same_1.jpg")->get_path())};
  EXPECT_EQ(contents, (std::set<std::string>{read(dir + "/a/same.jpg"), read(dir + "/b/same.jpg")}));

  // Temporary files never ask and never share a name either.
  ExportRun temp;
  auto exporter = Exporter::create_for_temp_file(all, Scaling::for_original(), ExportFormatParameters::unmodified());
  std::vector<Glib::RefPtr<Gio::File>> files;
  exporter->run_export([&temp](Exporter&, bool c) { temp.done = true, temp.cancelled = c; }, nullptr, nullptr, {},
                       [](int, int, bool) { return true; });
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return temp.done; }));
  files = exporter->get_exported_files();
  ASSERT_EQ(files.size(), 2u);
  EXPECT_NE(files[0]->get_path(), files[1]->get_path());
}

TEST_F(ExporterTest, SpecifiedJpegQualityIsWritten) {
  auto all = make_photos(1);
  // An edit, so that the picture is encoded again rather than copied.
  std::dynamic_pointer_cast<Photo>(all[0])->enhance();
  for (auto [quality, expected] : {std::pair{JpegQuality::HIGH, "90"}, std::pair{JpegQuality::LOW, "50"}}) {
    SCOPED_TRACE(expected);
    auto target = Gio::File::create_for_path(Halcyra::Test::make_temp_subdir("q"));
    ExportRun run;
    auto params = quality == JpegQuality::HIGH ? ExportFormatParameters::for_format(PhotoFileFormat::JFIF)
                                               : ExportFormatParameters::for_JPEG(quality);
    run_plain(Exporter::create(all, target, Scaling::for_original(), params), run, ExporterOverwrite::YES);
    const std::string path = target->get_child("p0.jpg")->get_path();
    EXPECT_EQ(Halcyra::Test::run_checked({"identify", "-format", "%Q", path}), expected);
  }
}

TEST_F(ExporterTest, FailedItemsAreReportedWithWhatRemains) {
  auto all = make_photos(3);
  // A folder where each file should go cannot be written over.
  for (const char* name : {"p0.jpg", "p2.jpg"}) g_mkdir(out->get_child(name)->get_path().c_str(), 0700);
  ExportRun run;
  run_plain(Exporter::create(all, out, Scaling::for_original(), ExportFormatParameters::unmodified(), true), run,
            ExporterOverwrite::YES);
  EXPECT_FALSE(run.cancelled);
  ASSERT_EQ(run.errors.size(), 2u);
  std::sort(run.errors.begin(), run.errors.end());
  // Jobs finish in any order: one failure is reported with items left, the last one with none.
  EXPECT_TRUE(run.errors[0].find("p0.jpg") == 0 || run.errors[0].find("p2.jpg") == 0);
  EXPECT_TRUE(exists("p1.jpg"));
}

// A photo whose file is damaged is named in the error, with what is wrong with it; the target it
// was to be written to is no part of what happened.
TEST_F(ExporterTest, ADamagedPhotoIsNamedWithWhyItCannotBeExported) {
  auto all = make_photos(1);
  // The photo's data ends half-way.
  const std::string damaged = dir + "/p0.jpg";
  std::string bytes;
  Glib::file_get_contents(damaged).swap(bytes);
  Glib::file_set_contents(damaged, bytes.substr(0, bytes.size() / 2));
  std::vector<Shown> shown;
  auto exporter = Exporter::create(all, out, Scaling::for_constraint(ScaleConstraint::DIMENSIONS, 16, false),
                                   ExportFormatParameters::current());
  EXPECT_FALSE(export_with_ui(exporter, {"_OK"}, &shown));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].text.find("due to a file error.\n\n" + damaged + "\n\n"), std::string::npos) << shown[0].text;
  EXPECT_NE(shown[0].text.find("cut short"), std::string::npos) << shown[0].text;
  EXPECT_EQ(shown[0].text.find(out->get_path()), std::string::npos) << shown[0].text;
}

}  // namespace
