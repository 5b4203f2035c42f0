// The library window's imports in this process on a real library: folders chosen together, each
// copied or kept by where it lies, and the question about importing into the home folder, asked
// until it is answered with Import.
#include <deque>
#include <map>

#include "photos/dialogs/tests/answer-dialog.h"
#include "photos/import/tests/import-fixture.h"
#include "photos/library-photo/library-photo-source-collection.h"
#include "photos/library-photo/library-photo.h"
#include "photos/import/batch-import.h"
#include "photos/library/import-queue/import-queue-page.h"
#include "photos/library/import-queue/library-import-queue-sidebar-entry.h"
#include "photos/library/library-window.h"
#include "photos/main/app-dirs.h"
#include "photos/plugins/transitions/transition-effects.h"
#include "tests/support/gtk-input.h"
#include "tests/support/main-loop.h"

namespace {

// Answers the program's message dialogs as they map: each gets the next label given for its title
// (closed when none is left). Every title and text shown is recorded in order.
class DialogAnswers {
 public:
  DialogAnswers() {
    hook_ = g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, &DialogAnswers::on_map, this,
                                       nullptr);
  }
  ~DialogAnswers() { g_signal_remove_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), hook_); }

  std::map<std::string, std::deque<std::string>> labels;
  std::vector<std::string> titles;
  std::vector<std::string> texts;  // of the message dialogs

 private:
  static gboolean on_map(GSignalInvocationHint*, guint, const GValue* params, gpointer data) {
    auto* self = static_cast<DialogAnswers*>(data);
    GtkWidget* widget = GTK_WIDGET(g_value_get_object(&params[0]));
    if (GTK_IS_MESSAGE_DIALOG(widget)) {
      auto* dialog = dynamic_cast<Gtk::MessageDialog*>(Glib::wrap(widget));
      const std::string title = dialog->get_title();
      self->titles.push_back(title);
      std::string label;
      if (auto& queue = self->labels[title]; !queue.empty()) {
        label = queue.front();
        queue.pop_front();
      }
      Glib::signal_idle().connect_once([self, dialog, label] {
        PhotosDialogsTest::Shown shown;
        PhotosDialogsTest::answer(*dialog, shown, label);
        self->texts.push_back(shown.text);
      });
    }
    return TRUE;
  }

  gulong hook_ = 0;
};

class ImportDispatchTest : public ImportTest::Library {
 protected:
  void SetUp() override {
    ImportTest::Library::SetUp();
    Halcyra::Test::init_gtk();
    // The import queue page shows each import on a photo page, with its transitions.
    Slideshow::init();
    AppDirs::init(std::string(PHOTOS_DATA_DIR) + "/halcyra-photos");
    load();
    window = std::make_unique<LibraryWindow>();
    window->set_default_size(1000, 700);
    window->show_all();
    ASSERT_TRUE(Halcyra::Test::run_until([&] { return window->get_mapped(); }, 10000));
  }
  void TearDown() override {
    window.reset();
    Halcyra::Test::drain_main_loop();
    Slideshow::terminate();
    ImportTest::Library::TearDown();
  }

  // Until the queue has drained and its entry has gone.
  bool imports_done() {
    return Halcyra::Test::run_until(
        [&] { return !window->get_library_branch()->get_import_queue_entry()->get_visible(); }, 60000);
  }

  std::vector<std::string> library_files() {
    std::vector<std::string> paths;
    for (const auto& object : LibraryPhoto::global()->get_all())
      paths.push_back(std::dynamic_pointer_cast<LibraryPhoto>(object)->get_master_file()->get_path());
    std::sort(paths.begin(), paths.end());
    return paths;
  }

  std::unique_ptr<LibraryWindow> window;
};

TEST_F(ImportDispatchTest, FoldersChosenTogetherAreEachCopiedOrKeptByWhereTheyLie) {
  jpeg("Pictures/kept.jpg", "", "navy");
  jpeg("trip/o1.jpg", "", "red");
  jpeg("trip/o2.jpg", "", "green");
  DialogAnswers answers;
  answers.labels["Import to Library"] = {"Co_py Photos"};
  answers.labels["Import Complete"] = {"_Done"};

  // The library folder itself first: it alone would need no question.
  window->import_folders({Gio::File::create_for_path(library), Gio::File::create_for_path(dir + "/trip")});
  ASSERT_TRUE(imports_done());
  EXPECT_EQ(answers.titles, (std::vector<std::string>{"Import to Library", "Import Complete"}));

  const std::vector<std::string> files = library_files();
  ASSERT_EQ(files.size(), 3u) << testing::PrintToString(answers.texts);
  int copies = 0;
  for (const std::string& path : files) {
    if (path == library + "/kept.jpg") continue;
    ++copies;
    EXPECT_EQ(path.rfind(library + "/", 0), 0u) << path;
  }
  EXPECT_EQ(copies, 2);
  EXPECT_TRUE(g_file_test((dir + "/trip/o1.jpg").c_str(), G_FILE_TEST_EXISTS)) << "copied, not moved";
}

TEST_F(ImportDispatchTest, ImportsIntoTheHomeFolderAskUntilTheQuestionIsAnsweredWithImport) {
  ConfigFacade::get_instance()->set_import_dir(Glib::get_home_dir());
  const std::string a = jpeg("shots/a.jpg", "", "navy"), b = jpeg("shots/b.jpg", "", "red");
  DialogAnswers answers;
  answers.labels["Library Location"] = {"_Cancel", "_Import"};
  answers.labels["Import Complete"] = {"_Done", "_Done"};
  auto link = [&](const std::string& path) {
    return window->on_external_drop({Gio::File::create_for_path(path)->get_uri()}, Gdk::ACTION_LINK);
  };

  // Cancelled: nothing queued, and the question stays.
  EXPECT_TRUE(link(a));
  EXPECT_FALSE(window->get_library_branch()->get_import_queue_entry()->get_visible());
  EXPECT_TRUE(link(a));
  ASSERT_TRUE(imports_done());
  EXPECT_TRUE(link(b));
  ASSERT_TRUE(imports_done());
  EXPECT_EQ(answers.titles, (std::vector<std::string>{"Library Location", "Library Location", "Import Complete",
                                                      "Import Complete"}));
  EXPECT_EQ(library_files(), (std::vector<std::string>{a, b}));
}

TEST_F(ImportDispatchTest, QueuedImportsRunInTurnAndStopHaltsThemWithTheBusyCursorUntilTheQueueHasDrained) {
  std::vector<std::string> second;
  for (int i = 0; i < 12; ++i) second.push_back("second/s" + std::to_string(i) + ".jpg");
  jpeg("first/f.jpg", "", "navy");
  for (size_t i = 0; i < second.size(); ++i) jpeg(second[i], "", i % 2 ? "red" : "green");
  auto batch_of = [&](const std::string& folder) {
    return BatchImport::create({FileImportJob::create(file(folder), false)}, "folders");
  };
  auto first = batch_of("first"), then = batch_of("second");
  const auto& entry = window->get_library_branch()->get_import_queue_entry();

  // The first may not be stopped; the second waits behind it.
  window->enqueue_batch_import(first, false);
  window->enqueue_batch_import(then, true);
  window->switch_to_import_queue_page();
  ImportQueuePage* page = entry->get_queue_page();
  ASSERT_TRUE(page);
  EXPECT_TRUE(entry->get_visible());
  EXPECT_EQ(page->get_batch_count(), 2);
  EXPECT_EQ(page->get_current_batch(), first);
  EXPECT_FALSE(page->get_action("Stop")->get_sensitive());
  EXPECT_EQ(window->get_current_page(), page);

  ASSERT_TRUE(Halcyra::Test::run_until([&] { return page->get_current_batch() == then; }));
  EXPECT_TRUE(page->get_action("Stop")->get_sensitive());
  EXPECT_TRUE(entry->get_visible());

  page->on_stop();
  EXPECT_EQ(window->get_busy_count(), 1);
  ASSERT_TRUE(imports_done());
  EXPECT_EQ(window->get_busy_count(), 0);
  EXPECT_EQ(entry->get_queue_page(), nullptr) << "the page goes with its entry";
  // What the imports brought in is shown once their page goes.
  const auto& last_import = window->get_library_branch()->get_last_imported_entry();
  ASSERT_TRUE(last_import->get_visible());
  EXPECT_EQ(window->get_current_page(), &last_import->get_page());
  // The first ran to its end; the second stopped short of it.
  EXPECT_EQ(first->get_manifest()->success.size(), 1u);
  EXPECT_LT(then->get_manifest()->success.size(), second.size());
}

}  // namespace
