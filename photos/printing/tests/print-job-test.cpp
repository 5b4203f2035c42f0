// Printed pages as the PDF shows them: how many pages a job takes, the pixel size each photo is
// rendered at, which way a single photo's canvas is turned, titles in the text, and a job that stops
// on a photo that cannot be read or on a cancelled spooling.
#include <gtest/gtest.h>

#include "photos/printing/print-geometry.h"
#include "photos/printing/tests/print-fixture.h"

namespace PrintTest {
namespace {


class PrintJobs : public Printing {
 protected:
  std::vector<std::shared_ptr<Photo>> photos(int n, int w = 300, int h = 200) {
    std::vector<std::shared_ptr<Photo>> out;
    for (int i = 0; i < n; ++i, ++made)
      out.push_back(photo("p" + std::to_string(made) + ".jpg", w, h, "Photo " + std::to_string(made)));
    return out;
  }
  int made = 0;
};

TEST_F(PrintJobs, GridLayoutsPutThePerPageCountOnEachPage) {
  auto settings = settings_for(ContentLayout::IMAGE_PER_PAGE, 72);
  settings->set_image_per_page_selection(PrintLayout::SIX_PER_PAGE);
  const std::string pdf = print(photos(9), settings);
  EXPECT_EQ(statuses.front(), "Printing...");
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(page_count(pdf), 2);
  std::map<int, int> per_page;
  for (const auto& image : images(pdf)) ++per_page[image.page];
  EXPECT_EQ(per_page, (std::map<int, int>{{1, 6}, {2, 3}}));

  settings->set_image_per_page_selection(PrintLayout::FOUR_PER_PAGE);
  EXPECT_EQ(page_count(print(photos(3), settings, "three.pdf")), 1);
}

TEST_F(PrintJobs, GridCellsShareThePrintablePageWithGaps) {
  // 7.5 x 10 inches, one column of two rows.
  auto first = PrintGeometry::grid_cell(PrintLayout::TWO_PER_PAGE, 7.5, 10, 0, 0);
  auto second = PrintGeometry::grid_cell(PrintLayout::TWO_PER_PAGE, 7.5, 10, 1, 0);
  EXPECT_DOUBLE_EQ(first.width, 7.5);
  EXPECT_NEAR(first.height, 4.88, 1e-9);
  EXPECT_DOUBLE_EQ(second.x, 0);
  EXPECT_NEAR(second.y, 5.12, 1e-9);
  // A 3:2 photo in a 7.5 x 4.88 cell keeps its ratio and is centred across.
  auto fitted = PrintGeometry::fit_in_cell(second, 1.5);
  EXPECT_NEAR(fitted.height, 4.88, 1e-9);
  EXPECT_NEAR(fitted.width, 7.32, 1e-9);
  EXPECT_NEAR(fitted.x, 0.09, 1e-9);
}

TEST_F(PrintJobs, SinglePhotoCanvasFollowsThePhotosOrientationAtTheChosenResolution) {
  struct Case {
    const char* what;
    int w, h;  // the photo's
    int width, height;  // its image's on the page
  } cases[] = {
      {"landscape 3:2", 600, 400, 1800, 1200},
      {"portrait 2:3", 400, 600, 1200, 1800},
      {"panorama 3:1", 900, 300, 1800, 1200},
      {"tall 1:3", 300, 900, 1200, 1800},
      {"square", 500, 500, 1800, 1200},
      {"nearly 3:2, no crop", 601, 400, 1800, 1198},
  };
  auto settings = settings_for(ContentLayout::STANDARD_SIZE, 300);
  settings->set_size_selection(2);  // 4 x 6 in.
  // One job, one photo a page, each page's canvas turned for its own photo.
  std::vector<std::shared_ptr<Photo>> shown;
  std::vector<PdfImage> expected;
  for (const auto& c : cases) {
    shown.push_back(photo("c" + std::to_string(shown.size()) + ".jpg", c.w, c.h));
    expected.push_back({static_cast<int>(shown.size()), c.width, c.height});
  }
  const std::vector<PdfImage> printed = images(print(shown, settings));
  ASSERT_EQ(printed.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(printed[i], expected[i]) << cases[i].what;
}

TEST_F(PrintJobs, TitlesArePrintedOnlyWhenAsked) {
  auto settings = settings_for(ContentLayout::IMAGE_PER_PAGE, 150);
  settings->set_image_per_page_selection(PrintLayout::FOUR_PER_PAGE);
  auto shown = std::vector<std::shared_ptr<Photo>>{photo("a.jpg", 300, 200, "Harbour at dawn"),
                                                   photo("b.jpg", 300, 200, std::nullopt)};
  EXPECT_EQ(text(print(shown, settings, "plain.pdf")).find("Harbour"), std::string::npos);
  settings->set_print_titles_enabled(true);
  const std::string titled = text(print(shown, settings, "titled.pdf"));
  EXPECT_NE(titled.find("Harbour at dawn"), std::string::npos) << titled;
  EXPECT_NE(titled.find("b.jpg"), std::string::npos) << titled;  // an untitled photo goes by its file name

  settings->set_content_layout(ContentLayout::STANDARD_SIZE);
  EXPECT_NE(text(print(shown, settings, "single.pdf")).find("Harbour at dawn"), std::string::npos);
}

TEST_F(PrintJobs, PhotoThatCannotBeReadCancelsThePrintWithOneMessage) {
  auto shown = photos(3);
  g_unlink((dir + "/p1.jpg").c_str());
  print(shown, settings_for(ContentLayout::STANDARD_SIZE, 72));
  // Page 1 failed: page 2 is never drawn.
  EXPECT_EQ(progress, (std::vector<std::pair<uint64_t, uint64_t>>{{0, 3}, {1, 3}}));
  const std::string shown_dialogs = dialog_text();
  EXPECT_EQ(count(shown_dialogs, "Unable to print photo:"), 1) << shown_dialogs;
  EXPECT_EQ(count(shown_dialogs, "p1.jpg"), 1) << shown_dialogs;
}

TEST_F(PrintJobs, CancelledSpoolingStopsAtTheNextPage) {
  cancel_at = 0;
  print(photos(3), settings_for(ContentLayout::STANDARD_SIZE, 72));
  EXPECT_EQ(progress, (std::vector<std::pair<uint64_t, uint64_t>>{{0, 3}}));
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(dialog_text(), "");
}

}  // namespace
}  // namespace PrintTest
