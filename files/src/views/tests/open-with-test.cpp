// Which applications open a selection, and the dialog that asks for one: against test applications
// in the case's own data folder and defaults in its own configuration, under Xvfb.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <gtkmm/treeview.h>

#include "files/libwidgets/dialogs/choose-app-dialog.h"
#include "files/libwidgets/mime-actions.h"
#include "files/src/views/tests/view-test-host.h"
#include "tests/support/gtk-input.h"
#include "tests/support/log-capture.h"

namespace {

using Halcyra::Test::run_until;
using ViewTest::Apps;
using ViewTest::write_file;
namespace MimeActions = Vindle::MimeActions;

// The four test applications are registered anew for a case. Their types overlap on purpose: the
// editor takes text alone, Alpha Reader text and PDF, the viewer PNG and PDF, and Both Ways all
// three, so any mix of these kinds has a known set of applications in common. Changing a type list
// here changes the expected lists in the cases below.
class OpenWith : public ::testing::Test {
 protected:
  void SetUp() override {
    Halcyra::Test::init_gtk();
    Halcyra::Test::LogCapture::install(true);
    root = Halcyra::Test::make_temp_subdir("files");
    apps.add("halcyra-test-editor", "Test Editor", "text/plain");
    apps.add("halcyra-test-alpha", "Alpha Reader", "text/plain;application/pdf");
    apps.add("halcyra-test-viewer", "Picture Viewer", "image/png;application/pdf");
    apps.add("halcyra-test-both", "Both Ways", "image/png;application/pdf;text/plain");
  }
  // Makes `defaults` ("type=id" each) the case's default applications, with `more` after them, and
  // waits until GIO, which follows the file through a monitor, sees them.
  void defaults(const std::vector<std::string>& lines, const std::string& more = {}) {
    // `.desktop` is added here, so a line is passed as "text/plain=halcyra-test-editor" and
    // written as "text/plain=halcyra-test-editor.desktop". `more` goes in as it stands, after the
    // defaults, and can therefore open a further group of the file.
    std::string text = "[Default Applications]\n";
    for (const auto& l : lines) text += l + ".desktop\n";
    g_mkdir_with_parents(Glib::get_user_config_dir().c_str(), 0700);
    write_file(Glib::build_filename(Glib::get_user_config_dir(), "mimeapps.list"), text + more);
    // The wait covers the types named in `lines`. An effect that comes from `more` needs a wait of
    // its own in the calling case.
    ASSERT_TRUE(run_until([&] {
      for (const auto& l : lines) {
        const auto eq = l.find('=');
        // Glib::wrap takes over the reference that GIO returns. A type without a default gives
        // null, which id() turns into "none"; that never equals a name ending in ".desktop", so
        // the loop goes on waiting.
        if (id(Glib::wrap(g_app_info_get_default_for_type(l.substr(0, eq).c_str(), FALSE))) !=
            l.substr(eq + 1) + ".desktop")
          return false;
      }
      return true;
    }));
  }
  // Makes the file on first use, with contents that fit its extension, so that a type guessed from
  // the name and one guessed from the data agree. A second call with the same name finds the file
  // on disk and leaves it as it is.
  Glib::RefPtr<GOF::File> file(const std::string& name) {
    const std::string path = Glib::build_filename(root, name);
    if (!Glib::file_test(path, Glib::FILE_TEST_EXISTS)) {
      if (name.ends_with(".png")) {
        // The 4 × 4 pixels are left unset, since gdk_pixbuf_new does not clear them; what counts
        // is that the result is a PNG.
        GdkPixbuf* p = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 4, 4);
        gdk_pixbuf_save(p, path.c_str(), "png", nullptr, nullptr);
        g_object_unref(p);
      } else if (name.ends_with(".pdf")) {
        write_file(path, "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<<>>\nendobj\n");
      } else if (name.ends_with(".xcf")) {
        // The length is given because the data holds zero bytes: 13 for the text and 9 after it
        // make 22. Built from the bare literal, the string would end after 13.
        write_file(path, std::string("gimp xcf file\0\0\0\0\1\0\0\0\1", 22));
      } else {
        write_file(path, "some text\n");
      }
    }
    auto f = GOF::File::get(Gio::File::create_for_path(path));
    f->ensure_query_info();
    return f;
  }
  static std::string id(const Glib::RefPtr<Gio::AppInfo>& app) { return app ? std::string(app->get_id()) : "none"; }
  // Keeps the test's own applications, in the order given, so that whatever else is installed on
  // the machine cannot change a result while the sorting can still be checked.
  static std::vector<std::string> ids(const MimeActions::AppList& list) {
    std::vector<std::string> out;
    for (const auto& a : list)
      if (a->get_id().rfind("halcyra-test-", 0) == 0) out.push_back(a->get_id());
    return out;
  }

  std::string root;
  Apps apps;
};

TEST_F(OpenWith, TheDefaultOfASelectionIsTheOneDefaultOfAllItsKinds) {
  struct Case {
    const char* what;
    std::vector<std::string> defaults;
    std::vector<std::string> files;
    const char* expected;
  };
  // The expected value is a desktop id, or "none" where no application is chosen. In the last row
  // the viewer is the default for two of the three kinds, which is not enough.
  const Case cases[] = {
      {"two of one kind in one folder", {"text/plain=halcyra-test-editor"}, {"a.txt", "b.txt"}, "halcyra-test-editor.desktop"},
      {"two kinds, two defaults",
       {"text/plain=halcyra-test-editor", "image/png=halcyra-test-viewer"},
       {"a.txt", "p.png"},
       "none"},
      {"two kinds, one default",
       {"text/plain=halcyra-test-both", "image/png=halcyra-test-both"},
       {"a.txt", "p.png"},
       "halcyra-test-both.desktop"},
      // In content-type order: the PDF, the PNG, the XCF.
      {"only the last has none",
       {"application/pdf=halcyra-test-viewer", "image/png=halcyra-test-viewer"},
       {"d.pdf", "p.png", "g.xcf"},
       "none"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The whole mimeapps.list is written again, so the defaults of the previous case are gone.
    defaults(c.defaults);
    MimeActions::FileList files;
    for (const auto& n : c.files) files.push_back(file(n));
    EXPECT_EQ(id(MimeActions::get_default_application_for_files(files)), c.expected);
  }
  // A first file without a default does not decide by itself: the PDF has none here, the two
  // pictures share one.
  defaults({"image/png=halcyra-test-viewer", "image/x-xcf=halcyra-test-viewer"},
           "[Removed Associations]\napplication/pdf=halcyra-test-alpha.desktop;halcyra-test-viewer.desktop;"
           "halcyra-test-both.desktop;display-im6.q16.desktop;\n");
  // defaults() waited for the PNG and XCF types alone. Until GIO has also read the removed
  // associations, the PDF could still get one of the applications that declare it, and the check
  // below would not test a first file without a default.
  ASSERT_TRUE(run_until([] { return !Glib::wrap(g_app_info_get_default_for_type("application/pdf", FALSE)); }));
  EXPECT_EQ(id(MimeActions::get_default_application_for_files({file("d.pdf"), file("p.png"), file("g.xcf")})),
            "halcyra-test-viewer.desktop");
}

TEST_F(OpenWith, TheApplicationsOfASelectionAreThoseForEveryKindSortedByName) {
  // The order is that of the shown names: Alpha Reader, Both Ways, Test Editor.
  EXPECT_EQ(ids(MimeActions::get_applications_for_files({file("a.txt")})),
            (std::vector<std::string>{"halcyra-test-alpha.desktop", "halcyra-test-both.desktop",
                                      "halcyra-test-editor.desktop"}));
  EXPECT_EQ(ids(MimeActions::get_applications_for_files({file("d.pdf"), file("p.png")})),
            (std::vector<std::string>{"halcyra-test-both.desktop", "halcyra-test-viewer.desktop"}));
  EXPECT_EQ(ids(MimeActions::get_applications_for_files({file("a.txt"), file("d.pdf"), file("p.png")})),
            (std::vector<std::string>{"halcyra-test-both.desktop"}));
  // The PNG rules out the editor and Alpha Reader, the text rules out the viewer.
  EXPECT_EQ(ids(MimeActions::get_applications_for_files({file("a.txt"), file("p.png")})),
            (std::vector<std::string>{"halcyra-test-both.desktop"}));
  EXPECT_EQ(ids(MimeActions::get_applications_for_files({file("d.pdf"), file("a.txt")})),
            (std::vector<std::string>{"halcyra-test-alpha.desktop", "halcyra-test-both.desktop"}));
}

// The rows the chooser shows: the application of each row that names one.
std::vector<std::pair<std::string, GtkTreeIter>> chooser_rows(GtkTreeView*& tree, Zilm::ChooseAppDialog& dialog) {
  // Searches the dialog's widgets from the top until a tree view turns up. `tree` stays null and
  // the result empty when there is none. The iterators returned belong to that tree's model and
  // hold as long as its rows are left alone.
  std::vector<GtkWidget*> pending{GTK_WIDGET(dialog.get_dialog())};
  tree = nullptr;
  while (!pending.empty() && !tree) {
    GtkWidget* w = pending.back();
    pending.pop_back();
    if (GTK_IS_TREE_VIEW(w)) tree = GTK_TREE_VIEW(w);
    if (GTK_IS_CONTAINER(w)) {
      // The list is a new one and is freed here; the widgets in it still belong to their
      // container.
      GList* children = gtk_container_get_children(GTK_CONTAINER(w));
      for (GList* l = children; l; l = l->next) pending.push_back(GTK_WIDGET(l->data));
      g_list_free(children);
    }
  }
  std::vector<std::pair<std::string, GtkTreeIter>> rows;
  if (!tree) return rows;
  GtkTreeModel* model = gtk_tree_view_get_model(tree);
  GtkTreeIter iter;
  for (bool ok = gtk_tree_model_get_iter_first(model, &iter); ok; ok = gtk_tree_model_iter_next(model, &iter)) {
    GAppInfo* app = nullptr;
    // gtk_tree_model_get hands out a reference of its own for an object, so the application is
    // released once its name is copied. Rows with null in this column name no application and are
    // passed over.
    gtk_tree_model_get(model, &iter, 0, &app, -1);
    if (!app) continue;
    rows.emplace_back(g_app_info_get_name(app), iter);
    g_object_unref(app);
  }
  return rows;
}

class ChooseApp : public OpenWith {
 protected:
  // Answers the next dialog: picks `name` (when given), sets the box, and answers with `response`.
  void answer_with(const std::string& name, bool set_default, int response) {
    // The signal belongs to the class, not to one dialog, so the handler is connected before a
    // dialog exists. It copies the arguments, since it runs after answer_with has returned.
    answer = Zilm::ChooseAppDialog::signal_shown().connect([=, this](Zilm::ChooseAppDialog& dialog) {
      GtkTreeView* tree = nullptr;
      auto rows = chooser_rows(tree, dialog);
      shown.clear();
      for (const auto& [n, iter] : rows) shown.push_back(n);
      transient = gtk_window_get_transient_for(GTK_WINDOW(dialog.get_dialog())) != nullptr;
      for (auto& [n, iter] : rows)
        if (n == name) gtk_tree_selection_select_iter(gtk_tree_view_get_selection(tree), &iter);
      gtk_toggle_button_set_active(dialog.get_check_box(), set_default);
      GtkDialog* d = dialog.get_dialog();
      // The response waits for an idle turn, so that the shown handler has returned before the
      // dialog is answered.
      Glib::signal_idle().connect_once([d, response] { gtk_dialog_response(d, response); });
    });
  }
  // A connection left on the class-wide signal would run in a later case with a pointer to this
  // fixture, which is gone by then.
  void TearDown() override { answer.disconnect(); }
  // Runs the chooser to its end and gives back the application, or null after a cancel.
  Glib::RefPtr<Gio::AppInfo> ask(const std::string& name, Gtk::Widget* parent = nullptr) {
    return Halcyra::Test::run_task(MimeActions::choose_app_for_glib_file(file(name)->get_location(), parent));
  }
  static std::string default_for(const char* type) {
    return id(Glib::wrap(g_app_info_get_default_for_type(type, FALSE)));
  }

  sigc::connection answer;
  // `shown` and `transient` describe the last dialog answered, and are filled in by the handler of
  // answer_with.
  std::vector<std::string> shown;
  bool transient = false;
};

TEST_F(ChooseApp, ListsTheApplicationsForTheTypeAndRemembersTheChoiceWhenAsked) {
  // The default starts as another application than the one picked, so that the change can be seen.
  defaults({"text/plain=halcyra-test-editor"});
  Gtk::Window parent;
  parent.show();
  answer_with("Alpha Reader", true, GTK_RESPONSE_OK);
  auto chosen = ask("a.txt", &parent);
  EXPECT_EQ(id(chosen), "halcyra-test-alpha.desktop");
  EXPECT_TRUE(transient);
  // The text applications are offered, the picture viewer is not.
  for (const char* name : {"Alpha Reader", "Test Editor", "Both Ways"})
    EXPECT_NE(std::find(shown.begin(), shown.end(), name), shown.end()) << name;
  EXPECT_EQ(std::find(shown.begin(), shown.end(), "Picture Viewer"), shown.end());
  EXPECT_EQ(default_for("text/plain"), "halcyra-test-alpha.desktop");
}

TEST_F(ChooseApp, WithoutTheBoxTheDefaultsStayAndCancellingChoosesNothing) {
  defaults({"text/plain=halcyra-test-editor"});
  answer_with("Both Ways", false, GTK_RESPONSE_OK);
  // No parent window: the dialog still opens, on its own.
  EXPECT_EQ(id(ask("a.txt")), "halcyra-test-both.desktop");
  EXPECT_FALSE(transient);
  EXPECT_EQ(default_for("text/plain"), "halcyra-test-editor.desktop");
  // `answer` remembers one connection. Without this the first handler would stay connected and
  // also answer the second dialog, with OK.
  answer.disconnect();
  // The box is ticked here, so a default that changed in spite of the cancel would show.
  answer_with("Both Ways", true, GTK_RESPONSE_CANCEL);
  EXPECT_EQ(id(ask("a.txt")), "none");
  EXPECT_EQ(default_for("text/plain"), "halcyra-test-editor.desktop");
}

TEST_F(ChooseApp, OpeningWithAnotherApplicationOpensWithTheOneChosen) {
  answer_with("Alpha Reader", false, GTK_RESPONSE_OK);
  Halcyra::Test::run_task(MimeActions::open_glib_file_request(file("a.txt")->get_location(), nullptr, {}));
  // The launch is waited for, as its record need not be there when the task ends. A record is the
  // application's id, a space and the path.
  ASSERT_TRUE(run_until([&] { return !apps.opened().empty(); }));
  EXPECT_EQ(apps.opened().front(), "halcyra-test-alpha " + Glib::build_filename(root, "a.txt"));
}

}  // namespace
