#pragma once
// The photo page in a main window of its own, as the library's photo page declares its zoom and enhance
// actions. The benchmark uses it too, so nothing here needs the test framework.
#include <gtkmm/box.h>

#include <memory>
#include <string>
#include <vector>

#include "photos/pages/photo/editing-host-page.h"
#include "photos/windows/app-window.h"

namespace PhotoPageTest {

// The photo page as the library's photo page declares its zoom and enhance actions.
class ViewPage : public EditingHostPage {
 public:
  explicit ViewPage(std::shared_ptr<DataCollection> sources) : EditingHostPage(std::move(sources), "Photo") {}
  using EditingHostPage::paint;
  using EditingHostPage::hold_neighbour_reads;
  using EditingHostPage::release_neighbour_reads;

 protected:
  void init_collect_action_entries(std::vector<ActionEntry>& entries) override {
    entries.push_back({"IncreaseSize", "", "Zoom _In", "", "", [this] { on_increase_size(); }});
    entries.push_back({"DecreaseSize", "", "Zoom _Out", "", "", [this] { on_decrease_size(); }});
    entries.push_back({"Zoom100", "", "Zoom _100%", "", "", [this] { snap_zoom_to_isomorphic(); }});
    entries.push_back({"ZoomFit", "", "Zoom to _Fit", "", "", [this] { snap_zoom_to_min(); }});
    entries.push_back({"Enhance", "", "_Enhance", "", "", [this] { on_enhance(); }});
    entries.push_back({"PasteColorAdjustments", "", "_Paste", "", "", [this] { on_paste_adjustments(); }});
    entries.push_back({"Crop", "", "_Crop", "", "", [this] { toggle_crop(); }});
    entries.push_back({"RedEye", "", "_Red-eye", "", "", [this] { toggle_redeye(); }});
  }
};

class HostWindow : public AppWindow {
 public:
  explicit HostWindow(ViewPage& page) : AppWindow(Mode::LIBRARY) {
    construct_common();
    box.pack_start(page, true, true);
    box.pack_end(*page.get_toolbar(), false, false);
    add(box);
    set_default_size(800, 600);
  }
  ~HostWindow() override { clear_current_page(); }
  void on_fullscreen() override {}
  std::string get_app_role() override { return "Test"; }
  void on_quit() override { ++quits; }
  Gtk::Box box{Gtk::ORIENTATION_VERTICAL, 0};
  int quits = 0;
};

}  // namespace PhotoPageTest
