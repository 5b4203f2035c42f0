#pragma once
// The icon rules of the breadcrumbs, in the order they are tried: protocols, the user's special
// folders, home, "/media", the root, and while a path is applied the mounted volumes.
#include <gdkmm/pixbuf.h>
#include <giomm/icon.h>
#include <gtkmm/stylecontext.h>

#include <optional>
#include <string>
#include <vector>

namespace Vindle::View::Chrome {

struct BreadcrumbIconInfo {
  // A protocol rule's prefix, or a path rule's folder.
  std::string path;
  std::optional<std::string> icon_name;
  bool protocol = false;
  // A mounted volume's icon; used instead of `icon_name` when present.
  Glib::RefPtr<Gio::Icon> gicon;
  Glib::RefPtr<Gdk::Pixbuf> icon;
  // `path` split at "/", the first part "/".
  std::vector<std::string> path_parts;
  bool stop_after_match = false;
  // Shown by the matched element instead of its own text; none shows none.
  std::optional<std::string> label;

  static BreadcrumbIconInfo for_protocol(const std::string& prefix, const std::string& icon_name,
                                         const std::string& label);
  static BreadcrumbIconInfo for_path(const std::string& path, const std::optional<std::string>& icon_name,
                                     const std::optional<std::string>& label, bool stop_after_match);
};

class BreadcrumbIconList {
 public:
  explicit BreadcrumbIconList(const Glib::RefPtr<Gtk::StyleContext>& style_context);

  // Loads the rule's icon in the breadcrumbs' colours and appends the rule.
  void add_icon(BreadcrumbIconInfo info);
  // One rule per mounted volume with a local root.
  void add_mounted_volumes();
  void truncate_to_length(size_t length);
  size_t length() const { return icons_.size(); }
  const std::vector<BreadcrumbIconInfo>& get_list() const { return icons_; }

 private:
  std::vector<BreadcrumbIconInfo> icons_;
  Glib::RefPtr<Gtk::StyleContext> style_context_;
};

}  // namespace Vindle::View::Chrome
