// Text files printed to PDF through GTK's own print operation (export mode, no dialog), read back
// with pdftotext.
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>
#include <gtest/gtest.h>

#include <gtkmm/main.h>
#include <memory>

#include "custom-operation.h"
#include "tests/support/process.h"
#include "tests/support/test-env.h"

namespace {

using Halcyra::Test::run_checked;

class PrintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gtk_init(nullptr, nullptr);
    // gtk_init() sets up only the C library; gtkmm's type wrappers must be registered too before
    // the window is created.
    Gtk::Main::init_gtkmm_internals();
    window_ = std::make_unique<Gtk::Window>();
  }

  // Prints `args` to a PDF and returns its path.
  std::string print(const std::vector<std::string>& args) {
    const std::string pdf = Glib::build_filename(Halcyra::Test::temp_dir(), "out.pdf");
    auto operation = CustomOperation::create(args, *window_);
    operation->set_export_filename(pdf);
    EXPECT_EQ(operation->run(Gtk::PRINT_OPERATION_ACTION_EXPORT, *window_),
              Gtk::PRINT_OPERATION_RESULT_APPLY);
    return pdf;
  }

  static int pages(const std::string& pdf) {
    const std::string info = run_checked({"pdfinfo", pdf});
    const auto at = info.find("Pages:");
    // The number starts after the six characters of "Pages:", and stoi skips the padding before
    // it. Output without that label gives -1, which fails the callers' checks.
    return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
  }

  static std::string page_text(const std::string& pdf, int page) {
    return run_checked({"pdftotext", "-f", std::to_string(page), "-l", std::to_string(page), pdf, "-"});
  }

  std::unique_ptr<Gtk::Window> window_;
};

TEST_F(PrintTest, EveryValidLineIsPrintedInOrderAndNoPageIsEmpty) {
  std::string content;
  for (int i = 1; i <= 100; ++i) {
    if (i % 25 == 0)
      content += "broken \xff\xfe line " + std::to_string(i) + "\r\n";  // not UTF-8, and a CRLF ending
    else
      content += "line " + std::to_string(i) + " caf\xc3\xa9\n";
  }
  const std::string file = Glib::build_filename(Halcyra::Test::temp_dir(), "text.txt");
  Glib::file_set_contents(file, content);

  const std::string pdf = print({"halcyra-print", file});
  const int n = pages(pdf);
  // With a single page, the text would never cross a page break.
  ASSERT_GE(n, 2);
  std::string all;
  for (int page = 1; page <= n; ++page) {
    const std::string text = page_text(pdf, page);
    EXPECT_NE(text.find("line "), std::string::npos) << "page " << page << " is empty";
    all += text;
  }
  // Each search starts where the last match ended, so a line that is missing or out of order is
  // not found.
  size_t at = 0;
  for (int i = 1; i <= 100; ++i) {
    if (i % 25 == 0) continue;
    const std::string line = "line " + std::to_string(i) + " caf\xc3\xa9\n";
    const auto found = all.find(line, at);
    ASSERT_NE(found, std::string::npos) << line;
    at = found + line.size();
  }
  EXPECT_EQ(all.find("broken"), std::string::npos);
}

TEST_F(PrintTest, WithoutAFileTheJobIsOneEmptyPage) {
  for (const auto& args :
       {std::vector<std::string>{"halcyra-print"},
        std::vector<std::string>{"halcyra-print", Halcyra::Test::temp_dir() + "/missing.txt"}}) {
    const std::string pdf = print(args);
    EXPECT_EQ(pages(pdf), 1);
    // pdftotext ends a page with a form feed, so that character counts as blank here.
    EXPECT_EQ(page_text(pdf, 1).find_first_not_of(" \n\f"), std::string::npos);
  }
}

// In the first case 47 lines take 752 of 756 and a 48th would need 768, so pages start at 47 and
// 94. In the second, two lines of 10 fill 20 exactly, which is no overflow, and the third breaks
// at 2. In the third, the line of 30 stays on the first page, the next would make 35 and breaks at
// 1, and the last two share a page.
TEST(PageBreaksTest, PagesHoldTheLinesThatFit) {
  const struct {
    const char* name;
    std::vector<int> heights;
    int page_height;
    std::vector<int> breaks;
  } cases[] = {
      {"47 lines of 16 in 756", std::vector<int>(100, 16), 756, {47, 94}},
      {"exactly full", std::vector<int>(4, 10), 20, {2}},
      {"a line taller than a page", {30, 5, 5}, 20, {1}},
      {"no lines", {}, 756, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CustomOperation::page_breaks(c.heights, c.page_height), c.breaks) << c.name;
}

}  // namespace
