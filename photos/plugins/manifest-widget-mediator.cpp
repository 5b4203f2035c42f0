/*
 * Puts the plug-in list into the page built from the UI file and shows an about dialog for the
 * selected pluggable. Selection changes set the About button's sensitivity; a click takes the
 * identifier from the list, fetches the info struct from the registry, hands its non-null texts to
 * the dialog, runs it and then releases the struct. Widgets of the UI file are looked up by name
 * at each use, and the code here skips its work when the button or the scrolled window is absent.
 */
#include "photos/plugins/manifest-widget-mediator.h"

#include <gtkmm/aboutdialog.h>
#include <gtkmm/icontheme.h>
#include <gtkmm/scrolledwindow.h>

#include "common/log.h"
#include "photos/main/app-window-seam.h"
#include "photos/plugins/plugins.h"
#include "photos/windows/app-window.h"

namespace Plugins {

namespace {

constexpr int LOGO_SIZE = 24;

// For "  ab " the first kept index is 2 and the last is 3, giving substr(2, 2). Text of nothing
// but white space returns early, as substr would throw on a start of npos.
std::string stripped(const std::string& text) {
  const char* spaces = " \t\n\r\f\v";
  const size_t start = text.find_first_not_of(spaces);
  if (start == std::string::npos) return "";
  return text.substr(start, text.find_last_not_of(spaces) - start + 1);
}

// The pluggable's icon, else the generic one; null when neither loads.
Glib::RefPtr<Gdk::Pixbuf> load_logo(GIcon* icon, int scale) {
  auto theme = Gtk::IconTheme::get_default();
  // A load error is logged and becomes null, so that the caller can go on to the generic icon.
  auto load = [&](const Gtk::IconInfo& info) -> Glib::RefPtr<Gdk::Pixbuf> {
    if (!info) return {};
    try {
      return info.load_icon();
    } catch (const Glib::Error& error) {
      HLOG_CRITICAL("%s", error.what().c_str());
      return {};
    }
  };
  Glib::RefPtr<Gdk::Pixbuf> logo;
  if (icon)
    logo = load(theme->lookup_icon(Glib::wrap(icon, true), LOGO_SIZE, scale, Gtk::ICON_LOOKUP_GENERIC_FALLBACK));
  // Reached also when the pluggable's icon was found in the theme but failed to load.
  if (!logo) logo = load(theme->lookup_icon("extension", LOGO_SIZE, scale, Gtk::ICON_LOOKUP_GENERIC_FALLBACK));
  return logo;
}

}  // namespace

ManifestWidgetMediator::ManifestWidgetMediator() : builder_(AppWindow::create_builder("lumbra.ui")) {
  Gtk::ScrolledWindow* scrolled = nullptr;
  builder_->get_widget("plugin-list-scrolled-window", scrolled);
  if (scrolled) {
    viewport_.add(list_);
    scrolled->add(viewport_);
  }
  if (Gtk::Button* about = get_about_button())
    connections_ += about->signal_clicked().connect([this] { on_about(); });
  connections_ += list_.get_selection()->signal_changed().connect([this] { set_about_button_sensitivity(); });
  // The signal reports later changes only, so the starting state is set by hand.
  set_about_button_sensitivity();
}

ManifestWidgetMediator::~ManifestWidgetMediator() {
  // The handlers capture this, so they go before the widgets are taken apart.
  connections_.clear();
  if (auto* parent = viewport_.get_parent()) static_cast<Gtk::Container*>(parent)->remove(viewport_);
}

Gtk::Widget* ManifestWidgetMediator::get_widget() {
  Gtk::Widget* widget = nullptr;
  builder_->get_widget("plugin-manifest", widget);
  return widget;
}

Gtk::Button* ManifestWidgetMediator::get_about_button() {
  Gtk::Button* button = nullptr;
  builder_->get_widget("about-plugin-button", button);
  return button;
}

void ManifestWidgetMediator::set_about_button_sensitivity() {
  // An extension row yields no identifier, so selecting one leaves the button insensitive.
  if (Gtk::Button* about = get_about_button()) about->set_sensitive(list_.get_selected_ids().size() == 1);
}

std::vector<std::string> ManifestWidgetMediator::split_authors(const std::string& authors) {
  std::vector<std::string> names;
  size_t start = 0;
  // The bound includes size() so that the last piece is handled by the same code. For "a, b,"
  // start goes 0, 2, 5 and then 6, which ends the loop; the piece at 5 is empty and dropped.
  while (start <= authors.size()) {
    size_t comma = authors.find(',', start);
    if (comma == std::string::npos) comma = authors.size();
    const std::string name = stripped(authors.substr(start, comma - start));
    if (!name.empty()) names.push_back(name);
    start = comma + 1;
  }
  return names;
}

void ManifestWidgetMediator::on_about() {
  // A local copy, so the reference to its first entry stays valid while the dialog runs, even if
  // the selection changes.
  const auto ids = list_.get_selected_ids();
  if (ids.empty()) return;
  const std::string& id = ids.front();
  VexoPluggableInfo info{};
  if (!get_pluggable_info(id, info)) {
    HLOG_WARNING("Unable to retrieve information for plugin %s", id.c_str());
    return;
  }
  {
    // The inner block destroys the dialog before the info it was filled from is released.
    Gtk::AboutDialog dialog;
    if (info.authors) {
      std::vector<Glib::ustring> authors;
      for (const std::string& name : split_authors(info.authors)) authors.push_back(name);
      dialog.set_authors(authors);
    }
    if (info.description) dialog.set_comments(info.description);
    if (info.copyright) dialog.set_copyright(info.copyright);
    if (info.license) dialog.set_license(info.license);
    dialog.set_wrap_license(info.wrap_license);
    if (auto logo = load_logo(info.icon, dialog.get_style_context()->get_scale())) dialog.set_logo(logo);
    dialog.set_program_name(get_pluggable_name(id).value_or(id));
    if (info.translator_credits) dialog.set_translator_credits(info.translator_credits);
    if (info.version) dialog.set_version(info.version);
    if (info.website) dialog.set_website(info.website);
    if (info.website_label) dialog.set_website_label(info.website_label);
    AppWindowSeam::run_dialog(dialog);
  }
  vexo_pluggable_info_destroy(&info);
}

}  // namespace Plugins
