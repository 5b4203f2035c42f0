#pragma once
// What the thumbnail and photo pages ask of the library window, which is built above them: the
// window installs these when it exists. An unset entry does nothing (a page outside the library
// window, or a test that does not need it).
#include <functional>
#include <memory>
#include <string>

class CheckerboardPage;
class Page;
class Photo;

struct LibraryNavigation {
  std::function<void(CheckerboardPage& return_page, const std::shared_ptr<Photo>& photo)> switch_to_photo_page;
  std::function<void(Page& page)> switch_to_page;
  std::function<void()> switch_to_library_page;
  std::function<bool()> is_metadata_sidebar_visible;
  std::function<void(bool visible)> set_metadata_sidebar_visible;
  // False when there is no library window to show it.
  std::function<bool(bool show, const std::string& title, const std::string& subtitle, bool show_import_items)>
      toggle_welcome_page;
  std::function<void(bool enabled)> set_page_switching_enabled;
  // Whether the window the page is in is the library window.
  std::function<bool()> is_library_window;

  static LibraryNavigation& get();
};
