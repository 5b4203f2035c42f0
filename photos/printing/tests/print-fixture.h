#pragma once
// Photos of real JPEG files in a library database of a temp folder, printed through the toolkit's
// print-to-file printer into PDF files that poppler's tools read back.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>
#include <gtkmm/printsettings.h>

#include <glib/gstdio.h>
#include <glibmm/convert.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "photos/config/config-facade.h"
#include "photos/photo/tests/test-photo.h"
#include "photos/printing/print-manager.h"
#include "tests/support/gtk-input.h"
#include "tests/support/main-loop.h"
#include "tests/support/process.h"

namespace PrintTest {

// One line of `pdfimages -list`: the page an image is on and its pixel size.
struct PdfImage {
  int page, width, height;
  bool operator==(const PdfImage&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const PdfImage& image) {
  return out << "page " << image.page << ": " << image.width << "x" << image.height;
}

class Printing : public PhotoTest::PhotoRecord {
 protected:
  void SetUp() override {
    PhotoRecord::SetUp();
    Halcyra::Test::init_gtk();
    // The file printer only: no print server to ask.
    g_object_set(gtk_settings_get_default(), "gtk-print-backends", "file", nullptr);
    dialogs = dir + "/dialogs.txt";
    g_setenv("HALCYRA_PHOTOS_TEST_DIALOGS", dialogs.c_str(), TRUE);
  }
  void TearDown() override {
    PrintManager::internal_reset();
    ConfigFacade::internal_reset();
    PhotoRecord::TearDown();
  }

  // A stored photo of a w x h JPEG of one colour, with a title.
  std::shared_ptr<PhotoTest::TestPhoto> photo(const std::string& name, int w, int h,
                                              const std::optional<std::string>& title = std::nullopt,
                                              guint32 color = 0x3060a0ff) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, false, 8, w, h);
    gdk_pixbuf_fill(pixbuf, color);
    const std::string path = dir + "/" + name;
    GError* error = nullptr;
    EXPECT_TRUE(gdk_pixbuf_save(pixbuf, path.c_str(), "jpeg", &error, nullptr)) << (error ? error->message : "");
    g_clear_error(&error);
    g_object_unref(pixbuf);
    PhotoID id = file_row(name, Dimensions(w, h), Orientation::TOP_LEFT);
    if (title) PhotoTable::get_instance()->set_title(id, title);
    return load(id);
  }

  // The print-to-file printer writing a PDF to `path`.
  static Glib::RefPtr<Gtk::PrintSettings> to_file(const std::string& path) {
    auto settings = Gtk::PrintSettings::create();
    settings->set_printer("Print to File");
    settings->set(GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    settings->set(GTK_PRINT_SETTINGS_OUTPUT_URI, Glib::filename_to_uri(path));
    return settings;
  }

  using Step = std::function<void(GtkDialog*)>;
  // Spools the photos through the print dialog, which `step` answers once it shows the file printer
  // writing to `name`.
  void spool(const std::vector<std::shared_ptr<Photo>>& photos, Step step, const std::string& name = "out.pdf") {
    auto manager = PrintManager::get_instance();
    manager->set_printer_settings(to_file(dir + "/" + name));
    manager->set_progress_factory([this](Gtk::Window*, const std::string& text,
                                         const Glib::RefPtr<Gio::Cancellable>& cancellable) {
      auto progress = std::make_unique<Progress>(*this, cancellable);
      progress->set_status(text);
      return progress;
    });
    answer_ = std::move(step);
    const unsigned id = g_timeout_add(20, &Printing::answer, this);
    manager->spool_photo(photos);
    // The dialog waits on the main loop, which the spooling left running: no loop of its own inside.
    EXPECT_TRUE(answer_) << "the spooling answered its dialog before it returned";
    EXPECT_TRUE(manager->get_cancellable());
    EXPECT_TRUE(Halcyra::Test::run_until([&] { return !manager->get_cancellable(); }, 60000))
        << "the spooling never ended";
    g_source_remove(id);
    EXPECT_FALSE(answer_) << "the print dialog never showed the file printer";
  }

  // Prints the photos with `settings` as the global settings, on letter paper with half-inch margins,
  // answering the dialog with Print; answers the PDF's path.
  std::string print(const std::vector<std::shared_ptr<Photo>>& photos, std::shared_ptr<PrintSettings> settings,
                    const std::string& name = "out.pdf") {
    auto manager = PrintManager::get_instance();
    manager->set_global_settings(std::move(settings));
    auto setup = manager->get_user_page_setup();
    setup->set_paper_size(Gtk::PaperSize(GTK_PAPER_NAME_LETTER));
    setup->set_orientation(Gtk::PAGE_ORIENTATION_PORTRAIT);
    for (auto set : {&Gtk::PageSetup::set_top_margin, &Gtk::PageSetup::set_bottom_margin,
                     &Gtk::PageSetup::set_left_margin, &Gtk::PageSetup::set_right_margin})
      (setup.operator->()->*set)(0.5, Gtk::UNIT_INCH);
    progress.clear();
    spool(photos, [](GtkDialog* dialog) { gtk_dialog_response(dialog, GTK_RESPONSE_OK); }, name);
    return dir + "/" + name;
  }

  static int page_count(const std::string& pdf) {
    std::istringstream info(Halcyra::Test::run_checked({"pdfinfo", pdf}));
    for (std::string line; std::getline(info, line);)
      if (line.rfind("Pages:", 0) == 0) return std::stoi(line.substr(6));
    return -1;
  }

  static std::vector<PdfImage> images(const std::string& pdf) {
    std::istringstream list(Halcyra::Test::run_checked({"pdfimages", "-list", pdf}));
    std::vector<PdfImage> out;
    std::string line;
    std::getline(list, line);  // the heading
    std::getline(list, line);  // its rule
    while (std::getline(list, line)) {
      std::istringstream fields(line);
      PdfImage image{};
      int number;
      std::string type;
      fields >> image.page >> number >> type >> image.width >> image.height;
      // Soft masks belong to the image before them.
      if (type == "image") out.push_back(image);
    }
    return out;
  }

  static std::string text(const std::string& pdf) { return Halcyra::Test::run_checked({"pdftotext", pdf, "-"}); }

  // What the dialogs shown so far said.
  std::string dialog_text() const {
    std::ifstream in(dialogs);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }
  static int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  // A stand-in for the progress window: it records what it is told, and cancels its spooling at
  // the count given.
  struct Progress : PrintProgress {
    Progress(Printing& fixture, Glib::RefPtr<Gio::Cancellable> cancellable)
        : fixture(fixture), cancellable(std::move(cancellable)) {}
    void set_status(const std::string& text) override { fixture.statuses.push_back(text); }
    void monitor(uint64_t count, uint64_t total) override {
      fixture.progress.emplace_back(count, total);
      if (fixture.cancel_at && count == *fixture.cancel_at) cancellable->cancel();
    }
    void close() override { ++fixture.closed; }
    Printing& fixture;
    Glib::RefPtr<Gio::Cancellable> cancellable;
  };

  std::string dialogs;
  std::vector<std::string> statuses;
  std::vector<std::pair<uint64_t, uint64_t>> progress;
  std::optional<uint64_t> cancel_at;
  int closed = 0;

 private:
  static gboolean answer(gpointer self) {
    auto* fixture = static_cast<Printing*>(self);
    for (GtkWindow* window : Halcyra::Test::Toplevels())
      if (fixture->answer_ && GTK_IS_PRINT_UNIX_DIALOG(window) && gtk_widget_get_mapped(GTK_WIDGET(window)) &&
          gtk_print_unix_dialog_get_selected_printer(GTK_PRINT_UNIX_DIALOG(window))) {
        Step step = std::move(fixture->answer_);
        fixture->answer_ = nullptr;
        step(GTK_DIALOG(window));
      }
    return G_SOURCE_CONTINUE;
  }
  Step answer_;
};

inline std::shared_ptr<PrintSettings> settings_for(ContentLayout layout, int ppi) {
  auto settings = PrintSettings::create_default();
  settings->set_content_layout(layout);
  settings->set_content_ppi(ppi);
  return settings;
}

}  // namespace PrintTest
