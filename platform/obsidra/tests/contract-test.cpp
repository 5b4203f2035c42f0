// The desktop's file actions as the toolkit finds and runs them: contract files in the user's and
// the system's data folders, matched to the types of files, and their commands run on files.
#include <glib/gstdio.h>
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/obsidra/services/brokkar-proxy.h"
#include "tests/support/data-dirs.h"
#include "tests/support/test-env.h"

namespace {

using Obsidra::Services::BrokkarProxy;

// Gives the cases a user folder and a system folder for contracts, and a folder of files to match
// them against. user_ already ends in the contracts' subfolder, while system_ is the data folder
// above it, so cases write to system_ + "/brokkar".
class Contracts : public ::testing::Test {
 protected:
  void SetUp() override {
    system_ = Halcyra::Test::make_temp_subdir("system");
    // The system's folders after ours, so the types of files are still known.
    Halcyra::Test::set_system_data_dirs(system_ + ":/usr/local/share:/usr/share");
    user_ = Glib::get_user_data_dir() + "/brokkar";
    g_mkdir_with_parents(user_.c_str(), 0700);
    g_mkdir_with_parents((system_ + "/brokkar").c_str(), 0700);
    files_ = Halcyra::Test::make_temp_subdir("files");
  }
  static void write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
  // The file's name without ".contract" becomes the contract's id and decides its place in the
  // lists; the body holds the keys below the group header.
  void contract(const std::string& folder, const std::string& name, const std::string& body) {
    write(folder + "/" + name + ".contract", "[Contract Entry]\n" + body);
  }
  // Creates the file as well as naming it. Its content is a single "x", so only the suffix can
  // tell that "a.jpg" is a JPEG.
  Glib::RefPtr<Gio::File> file(const std::string& name) {
    write(files_ + "/" + name, "x");
    return Gio::File::create_for_path(files_ + "/" + name);
  }
  std::vector<std::string> names(const std::vector<Glib::RefPtr<Gio::File>>& files) {
    std::vector<std::string> out;
    for (const auto& c : BrokkarProxy::get_contracts_for_files(files)) out.push_back(c->get_display_name());
    return out;
  }
  std::string system_, user_, files_;
};

TEST_F(Contracts, TheContractsThatTakeEveryFileByTheirFileNames) {
  contract(user_, "a-wallpaper", "Name=Set as Wallpaper\nDescription=Use it as the backdrop\nMimeType=image/*;\nExec=true %f\n");
  contract(user_, "b-print", "Name=Print\nMimeType=image/jpeg;text/plain;\nExec=true %F\n");
  // Without an Exec line there is nothing to run, so this one must be missing from the lists
  // although its type would match.
  contract(user_, "c-broken", "Name=No command\nMimeType=image/*;\n");
  // The same file name as in the user's folder: the user's contract wins and this one is not
  // listed a second time.
  contract(system_ + "/brokkar", "a-wallpaper", "Name=Hidden by the user's\nMimeType=image/*;\nExec=true %f\n");
  contract(system_ + "/brokkar", "d-png", "Name=Optimise\nMimeType=image/png;\nExec=true %F\n");
  write(user_ + "/not-a-contract.txt", "[Contract Entry]\nName=Never\nMimeType=image/*;\nExec=true\n");
  const auto jpeg = file("a.jpg"), png = file("b.png"), text = file("c.txt");
  struct Case {
    std::vector<Glib::RefPtr<Gio::File>> files;
    std::vector<std::string> expected;
  } cases[] = {
      {{jpeg}, {"Set as Wallpaper", "Print"}},
      {{png}, {"Set as Wallpaper", "Optimise"}},
      {{jpeg, png}, {"Set as Wallpaper"}},
      {{jpeg, text}, {"Print"}},
      {{text}, {"Print"}},
      {{}, {}},
  };
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(names(cases[i].files), cases[i].expected) << i;
  const auto all = BrokkarProxy::get_all_contracts();
  // Of the six files written three count: a-wallpaper, b-print and d-png, in that order. The one
  // without a command, the hidden one and the .txt are left out.
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0]->get_id(), "a-wallpaper");
  EXPECT_EQ(all[0]->get_description(), "Use it as the backdrop");
  // A missing Description reads as empty text and does not make the contract invalid.
  EXPECT_EQ(all[1]->get_description(), "");
  // A file that is not there cannot be typed.
  EXPECT_THROW(BrokkarProxy::get_contracts_for_files({Gio::File::create_for_path(files_ + "/gone.jpg")}), Glib::Error);
}

TEST_F(Contracts, ACommandGetsTheFilesAsTheyAreAndAMissingOneIsAnError) {
  // Records its arguments, one a line.
  const std::string script = files_ + "/record.sh", out = files_ + "/args.txt";
  // The output is written under another name and moved into place when complete, so the wait below
  // cannot see a half-written file.
  write(script, "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + out + ".part' && mv '" + out + ".part' '" + out + "'\n");
  // The script's path goes before %F, so "$@" in the script holds just the files.
  contract(user_, "record", "Name=Record\nMimeType=image/*;\nExec=/bin/sh " + script + " %F\n");
  contract(user_, "missing", "Name=Missing\nMimeType=image/*;\nExec=/nonexistent/program %F\n");
  // Names a shell would split or run.
  const auto one = file("my photo.jpg"), two = file("b;touch HACKED$(id).jpg");
  auto contracts = BrokkarProxy::get_contracts_for_files({one, two});
  ASSERT_EQ(contracts.size(), 2u);
  EXPECT_THROW(contracts[0]->execute_with_files({one, two}), Glib::Error);  // "Missing" comes first
  contracts[1]->execute_with_files({one, two});
  // The command runs on its own after the call returns, so its output is awaited, for 30 seconds
  // at most; if it never comes, reading the file throws and the case fails.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!Glib::file_test(out, Glib::FILE_TEST_EXISTS) && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // One line for each file shows that the paths arrived whole: split at its space, "my photo.jpg"
  // would have given two lines.
  EXPECT_EQ(Glib::file_get_contents(out), one->get_path() + "\n" + two->get_path() + "\n");
  EXPECT_FALSE(Glib::file_test(files_ + "/HACKED", Glib::FILE_TEST_EXISTS));
}

}  // namespace
