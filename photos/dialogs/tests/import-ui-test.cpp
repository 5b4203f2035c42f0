// The "Import Complete" message: its counted sentences by outcome and media kind, the names it lists,
// its buttons and answers, and the detailed report with the file it is saved to.
#include <gtest/gtest.h>
#include <glibmm/fileutils.h>
#include <gtkmm/messagedialog.h>

#include "photos/dialogs/import-ui.h"
#include "photos/dialogs/tests/answer-dialog.h"
#include "photos/formats/photo-file-format.h"
#include "photos/import/duplicated-file.h"
#include "tests/support/gtk-input.h"
#include "tests/support/test-env.h"

namespace {

using PhotosDialogsTest::Shown;
using PhotosDialogsTest::answer_when_shown;

// One imported file in short form, from which the helpers below build the results and manifests
// that the tests feed to the summary, the dialog and the report.
struct Entry {
  std::string name;  // the file's name; its extension decides photo, video or neither
  ImportResult result;
  std::string errmsg = "";
};

// The file comes from /src and is bound for /lib under the same name, so a text shows by its
// prefix which of the two paths it used. Neither has to exist. Without a duplicate path the result
// gets a null duplicate, and without a message its errmsg stays as the constructor left it.
std::shared_ptr<BatchImportResult> make_result(const Entry& e, const std::string& duplicate = "") {
  auto result = std::make_shared<BatchImportResult>(
      nullptr, Gio::File::create_for_path("/src/" + e.name), "/src/" + e.name, "/lib/" + e.name,
      duplicate.empty() ? nullptr : DuplicatedFile::create_from_file(Gio::File::create_for_path(duplicate)), e.result);
  if (!e.errmsg.empty()) result->errmsg = e.errmsg;
  return result;
}

// Results are added in the order of the entries. They carry no duplicate path, even for
// PHOTO_EXISTS; a test that needs one calls make_result itself.
ImportManifest manifest_of(const std::vector<Entry>& entries) {
  ImportManifest manifest;
  for (const Entry& e : entries) manifest.add_result(make_result(e));
  return manifest;
}

// Numbering starts at 1, so stem "f" with ".dat" and 7 gives f1.dat to f7.dat, the names the
// expected texts spell out.
std::vector<Entry> repeated(const std::string& stem, const std::string& ext, ImportResult result, int n) {
  std::vector<Entry> entries;
  for (int i = 1; i <= n; ++i) entries.push_back({stem + std::to_string(i) + ext, result});
  return entries;
}

// Lets a table entry mix outcomes in one expression. The left operand has to be written as
// std::vector<Entry>{...}, since a bare brace list cannot stand beside an operator.
std::vector<Entry> operator+(std::vector<Entry> a, const std::vector<Entry>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(ImportSummary, CountsEachOutcomeInTheFormOfItsMediaAndNamesUpToFourFiles) {
  photos_init();
  using R = ImportResult;
  struct Case {
    const char* what;
    std::vector<Entry> entries;
    std::string expected;
  };
  // The expected texts are compared whole, so they also fix the layout: each sentence ends in a
  // newline, and a blank line separates one outcome from the next. Seven failures show the limit
  // on names, f1 to f4 and then "(and 3 more)". NOT_AN_IMAGE and NOT_A_FILE are counted together
  // as "2 non-image files". The last case puts the success first in the manifest, yet its sentence
  // comes last, so the order is that of the outcomes and not of the files.
  const Case cases[] = {
      {"nothing", {}, "No photos or videos imported.\n"},
      {"photos only", repeated("p", ".jpg", R::SUCCESS, 3), "3 photos successfully imported.\n"},
      {"one photo", repeated("p", ".jpg", R::SUCCESS, 1), "1 photo successfully imported.\n"},
      {"a duplicate video before the photos, separated by a blank line",
       std::vector<Entry>{{"v.mp4", R::PHOTO_EXISTS}} + repeated("p", ".jpg", R::SUCCESS, 2),
       "1 duplicate video was not imported:\n/src/v.mp4\n\n2 photos successfully imported.\n"},
      {"files of no known kind list four names and count the rest", repeated("f", ".dat", R::DISK_FAILURE, 7),
       "7 files failed to import due to a file or hardware error:\n/src/f1.dat\n/src/f2.dat\n/src/f3.dat\n"
       "/src/f4.dat\n(and 3 more)\n"},
      {"photos and videos together", std::vector<Entry>{{"a.png", R::SUCCESS}, {"b.ogv", R::SUCCESS}},
       "2 photos/videos successfully imported.\n"},
      {"duplicates of no known kind read as photos/videos", repeated("d", ".dat", R::PHOTO_EXISTS, 2),
       "2 duplicate photos/videos were not imported:\n/src/d1.dat\n/src/d2.dat\n"},
      {"skipped files list no names; unsupported ones do",
       std::vector<Entry>{
           {"n.txt", R::NOT_AN_IMAGE}, {"m.txt", R::NOT_A_FILE}, {"u.jpg", R::UNSUPPORTED_FORMAT}},
       "1 unsupported photo skipped:\n/src/u.jpg\n\n2 non-image files skipped.\n"},
      {"the outcomes in their order",
       std::vector<Entry>{{"ok.jpg", R::SUCCESS},
                          {"c.jpg", R::PIXBUF_CORRUPT_IMAGE},
                          {"cam.jpg", R::CAMERA_ERROR},
                          {"w.mp4", R::FILE_WRITE_ERROR},
                          {"x.jpg", R::USER_ABORT}},
       "1 video failed to import because the photo library folder was not writable:\n/src/w.mp4\n\n"
       "1 photo failed to import due to a camera error:\n/src/cam.jpg\n\n"
       "1 photo failed to import because it was corrupt:\n/src/c.jpg\n\n"
       "1 photo skipped due to user cancel:\n/src/x.jpg\n\n"
       "1 photo successfully imported.\n"},
  };
  // Refused files are named where the user has them: a copy's place in the library never exists.
  for (const Case& c : cases)
    EXPECT_EQ(ImportUI::create_summary(manifest_of(c.entries)), c.expected) << c.what;
}

// For the tests that raise the real message dialog, which need GTK as well as the photo formats;
// the summary test above builds only text and does without GTK.
class ImportReportDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    Halcyra::Test::init_gtk();
    photos_init();
  }
};

// The visible buttons are compared, as a hidden one would still appear in the full list. Three
// successes leave only _Done; one duplicate among the results is enough to bring up "Save
// Details...".
TEST_F(ImportReportDialog, OffersDetailsOnlyWhenSomethingWasNotImportedAndAnswersOnlyAQuestionsYes) {
  {
    Shown shown;
    answer_when_shown(shown, "_Done");
    EXPECT_FALSE(ImportUI::report_manifest(manifest_of(repeated("p", ".jpg", ImportResult::SUCCESS, 3))));
    EXPECT_EQ(shown.title, "Import Complete");
    EXPECT_EQ(shown.text, "3 photos successfully imported.\n");
    EXPECT_EQ(shown.visible_buttons, (std::vector<std::string>{"_Done"}));
  }
  const ImportManifest mixed =
      manifest_of(std::vector<Entry>{{"v.mp4", ImportResult::PHOTO_EXISTS}, {"p.jpg", ImportResult::SUCCESS}});
  {
    Shown shown;
    answer_when_shown(shown, "_Done");
    EXPECT_FALSE(ImportUI::report_manifest(mixed));
    EXPECT_EQ(shown.visible_buttons, (std::vector<std::string>{"Save Details...", "_Done"}));
  }
  auto question = std::make_shared<ImportUI::QuestionParams>("Delete them?", "_Delete", "_Keep");
  // Only the yes button may give true. The empty label closes the window, which must count as no,
  // just like _Keep; otherwise dismissing the message would agree to a deletion.
  for (const auto& [label, expected] : {std::pair{"_Delete", true}, {"_Keep", false}, {"", false}}) {
    Shown shown;
    answer_when_shown(shown, label);
    EXPECT_EQ(ImportUI::report_manifest(mixed, question), expected) << label;
    EXPECT_EQ(shown.visible_buttons, (std::vector<std::string>{"Save Details...", "_Keep", "_Delete"}));
    EXPECT_NE(shown.text.find("successfully imported.\n\nDelete them?"), std::string::npos) << shown.text;
  }
}

// One result for each section of the report, plus a success and a user abort. The abort counts
// among the 6 attempted files but gets no entry of its own. The sections follow the report's
// order, not the manifest's: w.jpg was added after c.jpg and is listed before it.
TEST(ImportResultsReport, ListsEveryFailureWithItsMessageAndIsWrittenOverAnOldFile) {
  ImportManifest manifest;
  manifest.add_result(make_result({"ok.jpg", ImportResult::SUCCESS}));
  manifest.add_result(make_result({"d.jpg", ImportResult::PHOTO_EXISTS}, "/lib/2020/d.jpg"));
  manifest.add_result(make_result({"c.jpg", ImportResult::PIXBUF_CORRUPT_IMAGE, "bad huffman"}));
  manifest.add_result(make_result({"w.jpg", ImportResult::FILE_WRITE_ERROR, "read-only"}));
  manifest.add_result(make_result({"f.jpg", ImportResult::DISK_FULL, "no space"}));
  manifest.add_result(make_result({"aborted.jpg", ImportResult::USER_ABORT}));
  const std::string report = ImportUI::create_result_report_from_manifest(manifest);

  const std::string head = "Import Results Report (Lumbra ";
  ASSERT_EQ(report.substr(0, head.size()), head) << report;
  // The heading contains parts that vary, so only its start and the " @ " are checked. The exact
  // comparison begins after the first ")" followed by a blank line, and the 3 skips those three
  // characters. The ASSERT ends the test if they are not found, because npos + 3 would wrap round
  // to 2.
  const size_t body = report.find(")\n\n");
  ASSERT_NE(body, std::string::npos) << report;
  EXPECT_NE(report.find(" @ "), std::string::npos);
  EXPECT_EQ(report.substr(body + 3),
            "Attempted to import 6 files. Of these, 1 file was successfully imported.\n\n"
            "Duplicate Photos/Videos Not Imported:\n\n/src/d.jpg duplicates existing media item\n\t/lib/2020/d.jpg\n\n"
            "Photos/Videos Not Imported Because Lumbra Couldn't Copy Them into its Library:\n\n"
            "couldn't copy /src/w.jpg\n\tto /lib/w.jpg\n\terror message: read-only\n\n"
            "Photos/Videos Not Imported Because Files Are Corrupt:\n\n/src/c.jpg\n\terror message: |bad huffman|\n\n"
            "Photos/Videos Not Imported for Other Reasons:\n\n/src/f.jpg\n\terror message: no space\n\n");

  // The old file holds 10000 characters, far more than the report. If writing did not replace the
  // whole content, a tail of x would remain and the final comparison would fail.
  const std::string dir = Halcyra::Test::make_temp_subdir("report");
  auto file = Gio::File::create_for_path(dir + "/log.txt");
  Glib::file_set_contents(file->get_path(), std::string(10000, 'x'));
  EXPECT_TRUE(ImportUI::write_import_results(file, report));
  EXPECT_EQ(Glib::file_get_contents(file->get_path()), report);
}

}  // namespace
