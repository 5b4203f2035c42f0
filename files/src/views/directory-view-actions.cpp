// The view's actions in the groups "selection", "background" and "common", the rules that enable
// them, and the context menus built from the sections of the menu file.
#include <gio/gdesktopappinfo.h>
#include <glib/gi18n-lib.h>
#include <giomm/menu.h>
#include <gtkmm/builder.h>
#include <gtkmm/stylecontext.h>

#include <algorithm>
#include <cctype>

#include "common/log.h"
#include "files/libwidgets/mime-actions.h"
#include "files/src/views/abstract-directory-view.h"
#include "platform/files-core/core/vindle-file-operations.h"
#include "platform/files-core/gtk/eel-gtk-extensions.h"
#include "platform/files-core/gtk/vindle-plugin-manager.h"

// Has C linkage because the resource compiler generates C. The call in menu_builder makes the link
// depend on the object that holds the menu file, even though its result is not used.
extern "C" GResource* files_views_get_resource(void);

namespace FM {
namespace {

constexpr int IDLE_PRIORITY = 200;
// Bounds the templates read for one menu. Folder entries in the list count as well, and since a
// folder is added after its files, a full list can reach 33 entries: 32 and the closing folder.
constexpr size_t MAX_TEMPLATES = 32;
constexpr const char* MENU_FILE = "/org/halcyra/files/ui/directory_view_popup.ui";

// A fresh builder for each menu: building trims the sections it takes. `who` names the menu for the
// warning when the menu file cannot be read.
Glib::RefPtr<Gtk::Builder> menu_builder(const char* who) {
  (void)files_views_get_resource();
  try {
    return Gtk::Builder::create_from_resource(MENU_FILE);
  } catch (const Glib::Error& e) {
    HLOG_WARNING("%s: %s", MENU_FILE, e.what().c_str());
    HLOG_WARNING("fm_abstract_directory_view_build_menu_%s: assertion '*builder != NULL' failed", who);
    return {};
  }
}

// The cast yields an empty pointer for an object that is not a menu, so callers test the result
// before they count or remove items.
Glib::RefPtr<Gio::Menu> section(const Glib::RefPtr<Gtk::Builder>& builder, const char* name) {
  return Glib::RefPtr<Gio::Menu>::cast_dynamic(builder->get_object(name));
}

// A missing section is appended as nothing.
void append(const Glib::RefPtr<Gio::Menu>& menu, const Glib::RefPtr<Gio::MenuModel>& part) {
  if (part) menu->append_section(part);
}

std::string capitalised(std::string text) {
  // The cast to unsigned char is needed because toupper is undefined for negative values, which a
  // plain char holds for bytes above 127. Just the first byte changes: "halcyra-files" becomes
  // "Halcyra-files".
  if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  return text;
}

bool lies_in_trash_root(const Glib::RefPtr<GOF::File>& file) {
  auto parent = file->get_location()->get_parent();
  return parent && parent->get_basename() == "/";
}

}  // namespace

// A name that is not in the group, or belongs to another kind of action, is logged and skipped.
// Names are plain strings, so a renamed action shows up here at run time and not when compiling.
void AbstractDirectoryView::set_action_enabled(const Glib::RefPtr<Gio::SimpleActionGroup>& group, const char* name, bool enabled) {
  auto action = Glib::RefPtr<Gio::SimpleAction>::cast_dynamic(group->lookup_action(name));
  if (!action) {
    HLOG_CRITICAL("Action name not found: %s - cannot enable", name);
    return;
  }
  action->set_enabled(enabled);
}

void AbstractDirectoryView::set_action_state(const Glib::RefPtr<Gio::SimpleActionGroup>& group, const char* name,
                                             const Glib::VariantBase& state) {
  auto action = Glib::RefPtr<Gio::SimpleAction>::cast_dynamic(group->lookup_action(name));
  if (!action) {
    HLOG_CRITICAL("Action name not found: %s - cannot set state", name);
    return;
  }
  // Sets the state directly, without activating the action or asking for a change. update_actions
  // relies on this to mirror the model's sort order without sorting again.
  action->set_state(state);
}

Glib::RefPtr<Gio::SimpleActionGroup> AbstractDirectoryView::get_action_group(const std::string& prefix) const {
  if (prefix == "selection") return selection_actions_;
  if (prefix == "background") return background_actions_;
  if (prefix == "common") return common_actions_;
  // An unknown prefix gives an empty pointer, which the caller has to test.
  return {};
}

// Builds the three groups that the rest of the code reaches by action name. It must run before
// update_actions or a menu builder, since both use the groups without a null check. The names here
// have to match the strings in update_actions, in the menu code and in the menu file.
void AbstractDirectoryView::create_actions() {
  selection_actions_ = Gio::SimpleActionGroup::create();
  background_actions_ = Gio::SimpleActionGroup::create();
  common_actions_ = Gio::SimpleActionGroup::create();
  const auto string_type = Glib::VARIANT_TYPE_STRING;
  auto& sel = selection_actions_;

  sel->add_action("open", [this] {
    auto files = get_files_for_action();
    if (!files.empty()) execute_file(files.front(), Eel::gtk_widget_get_screen(this));
  });
  // The parameter is an index into open_with_apps_ written as decimal text, because the "::" form
  // of a menu action carries a string: "selection.open_with_app::2" arrives as "2".
  // build_menu_open fills both the list and the entries.
  sel->add_action_with_parameter("open_with_app", string_type, [this](const Glib::VariantBase& parameter) {
    const std::string text = Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(parameter).get();
    char* end = nullptr;
    const long index = std::strtol(text.c_str(), &end, 10);
    // Text without a leading number leaves end at the start and is refused, as are negative
    // indexes and those beyond the current list.
    if (end == text.c_str() || index < 0 || static_cast<size_t>(index) >= open_with_apps_.size()) return;
    open_files_with(open_with_apps_[static_cast<size_t>(index)], get_files_for_action());
  });
  sel->add_action("open_with_default", [this] { activate_selected_items(OPEN_DEFAULT, selected_files); });
  sel->add_action("open_with_other_app", [this] {
    auto files = get_files_for_action();
    // Just the first file is passed on, which fits the menu: build_menu_open offers this entry for
    // a single file.
    if (!files.empty())
      Halcyra::spawn(Vindle::MimeActions::open_glib_file_request(files.front()->get_location(), this, {}),
                     "open with other application");
  });
  sel->add_action("rename", [this] { rename_selected_file(); });
  sel->add_action("view_in_location", [this] {
    for (const auto& file : selected_files)
      window.add_tab(Gio::File::create_for_uri(file->get_display_target_uri()), 3);
  });
  sel->add_action("forget", [this] {
    const auto& recent = window.get_services().recent;
    if (!recent) return;
    for (const auto& file : selected_files) {
      try {
        // The recent list is keyed by the address of the real file, so the target URI is used here
        // and not the file's own location.
        recent->remove_item(file->get_display_target_uri());
      } catch (const Glib::Error& e) {
        HLOG_CRITICAL("%s", e.what().c_str());
        // The first failure ends the loop; items already removed stay removed and later ones are
        // not tried.
        break;
      }
    }
  });
  sel->add_action("cut", [this] {
    if (const auto& clipboard = window.get_services().clipboard) clipboard->cut_files(selected_files);
  });
  sel->add_action("trash", [this] { trash_or_delete_selected(false); });
  sel->add_action("delete", [this] { trash_or_delete_selected(true); });
  // The lambda called on the spot turns the selected files into the list of locations that the
  // restore call takes.
  sel->add_action("restore", [this] { Vindle::restore_files_from_trash([this] {
    std::vector<Glib::RefPtr<Gio::File>> locations;
    for (const auto& file : selected_files) locations.push_back(file->get_location());
    return locations;
  }()); });

  auto& bg = background_actions_;
  bg->add_action_with_parameter("new", string_type, [this](const Glib::VariantBase& parameter) {
    const std::string what = Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(parameter).get();
    auto dir = directory();
    // Checks everything before the monitor is blocked, so a refused request leaves no block
    // behind.
    if (!dir || (what != "FOLDER" && what != "FILE")) return;
    dir->block_monitor();
    // The operation can outlast the view. The weak pointer lets the callback find out whether the
    // view still exists before it touches this.
    std::weak_ptr<bool> alive = alive_;
    auto done = [this, alive](const Vindle::FileOperations::Result& result) {
      if (!alive.expired()) after_new_file(result);
    };
    if (what == "FOLDER")
      Vindle::FileOperations::new_folder(dir->get_location(), done);
    else
      Vindle::FileOperations::new_file(dir->get_location(), "", "", done);
  });
  bg->add_action_with_parameter("create_from", string_type, [this](const Glib::VariantBase& parameter) {
    const std::string text = Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(parameter).get();
    char* end = nullptr;
    const long index = std::strtol(text.c_str(), &end, 10);
    auto dir = directory();
    // The index refers to templates_ as the last background menu filled it. That list also holds
    // folders, and they use up index numbers although no entry is made for them.
    if (end == text.c_str() || index < 0 || static_cast<size_t>(index) >= templates_.size() || !dir) {
      HLOG_WARNING("fm_abstract_directory_view_create_from_template: assertion 'template != NULL' failed");
      return;
    }
    auto template_file = templates_[static_cast<size_t>(index)];
    dir->block_monitor();
    // Untranslated, a template called "report.odt" gives the new file the name "Untitled
    // report.odt".
    const std::string name = Glib::ustring::compose(_("Untitled %1"), template_file->get_basename());
    std::weak_ptr<bool> alive = alive_;
    Vindle::FileOperations::new_file_from_template(dir->get_location(), name, template_file,
                                                   [this, alive](const Vindle::FileOperations::Result& result) {
                                                     if (!alive.expired()) after_new_file(result);
                                                   });
  });
  auto sort_by = Gio::SimpleAction::create("sort_by", string_type, Glib::Variant<Glib::ustring>::create("name"));
  // With a handler on activate, the action does not change its own state. The state follows from
  // the model when update_actions runs, so the menu shows the order the model reports.
  sort_by->signal_activate().connect([this](const Glib::VariantBase& parameter) {
    const std::string name = Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(parameter).get();
    set_sort(&name, false);
    update_actions();
  });
  bg->add_action(sort_by);
  auto reverse = Gio::SimpleAction::create_bool("reverse", false);
  reverse->signal_activate().connect([this](const Glib::VariantBase&) {
    set_sort(nullptr, true);
    update_actions();
  });
  bg->add_action(reverse);
  auto show_hidden = Gio::SimpleAction::create_bool("show_hidden", false);
  // The handler takes over the state change, so the action keeps its old state unless the window
  // sets a new one on it. The raw pointer is deliberate: a counted one would make the action own
  // itself through its own handler. It stays valid because the handler runs while the action
  // exists.
  show_hidden->signal_change_state().connect(
      [this, raw = show_hidden.get()](const Glib::VariantBase&) { window.change_state_show_hidden(*raw); });
  bg->add_action(show_hidden);
  auto remote = Gio::SimpleAction::create_bool("show_remote_thumbnails", false);
  remote->signal_change_state().connect(
      [this, raw = remote.get()](const Glib::VariantBase&) { window.change_state_show_remote_thumbnails(*raw); });
  bg->add_action(remote);

  auto& common = common_actions_;
  common->add_action("copy", [this] {
    if (const auto& clipboard = window.get_services().clipboard) clipboard->copy_files(get_files_for_action());
  });
  common->add_action("paste_into", [this] {
    const auto& clipboard = window.get_services().clipboard;
    auto files = get_files_for_action();
    auto dir = directory();
    // is_pasting_ lets one paste run at a time; after_pasting_files opens the way for the next.
    if (is_pasting_ || files.empty() || !clipboard || !dir || !clipboard->get_can_paste()) return;
    const auto& first = files.front();
    // A folder takes the paste unless it is on the clipboard itself. If folder "A" was copied and
    // is still selected, the paste goes to the directory shown and not into "A".
    auto target = first->is_folder() && !clipboard->has_file(first) ? first->get_target_location() : dir->get_location();
    std::weak_ptr<bool> alive = alive_;
    Vindle::FileOperations::DoneCallback done;
    // A paste into the trash gets no callback, so nothing would clear the flag later; it has to
    // stay false here.
    if (target->get_uri_scheme() == "trash") {
      is_pasting_ = false;
    } else {
      is_pasting_ = true;
      // Remembers the selection counter at the start, so that after_pasting_files can hand it on
      // with the pasted files.
      paste_asked_at_ = user_selections_;
      done = [this, alive](const Vindle::FileOperations::Result& result) {
        if (alive.expired()) {
          HLOG_WARNING("view no longer valid after pasting files");
          return;
        }
        after_pasting_files(result);
      };
    }
    clipboard->paste_files(target, GTK_WIDGET(gobj()), done);
  });
  common->add_action_with_parameter("open_in", string_type, [this](const Glib::VariantBase& parameter) {
    const std::string where = Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(parameter).get();
    default_app_.reset();
    if (where == "TAB") {
      activate_selected_items(OPEN_NEW_TAB, get_files_for_action());
    } else if (where == "WINDOW") {
      activate_selected_items(OPEN_NEW_WINDOW, get_files_for_action());
    } else if (where == "TERMINAL") {
      GDesktopAppInfo* terminal = g_desktop_app_info_new("open-halcyra-terminal-here.desktop");
      // Null means that the terminal's desktop file is not installed or cannot be loaded; the
      // request is then dropped quietly.
      if (!terminal) return;
      // The wrapper takes over the reference from g_desktop_app_info_new, so no unref is needed.
      open_files_with(Glib::wrap(G_APP_INFO(terminal)), get_files_for_action());
    }
  });
  common->add_action("bookmark", [this] {
    auto dir = directory();
    // With nothing selected, the directory itself is bookmarked.
    auto file = !selected_files.empty() ? selected_files.front() : dir ? dir->get_file() : Glib::RefPtr<GOF::File>();
    if (file) window.bookmark_uri(file->get_target_location()->get_uri(), false);
  });
  common->add_action("properties", [this] { window.open_properties(get_files_for_action(), *this); });

  // The names given here are the prefixes in menu actions such as "selection.open". A menu
  // attached to this widget finds its actions through them.
  insert_action_group("selection", selection_actions_);
  insert_action_group("background", background_actions_);
  insert_action_group("common", common_actions_);
}

// Select All is the window's, and each of its tabs holds a view: one in a tab not shown, or a column
// not current, would set it from a folder the user does not see.
void AbstractDirectoryView::update_select_all() {
  if (!window.is_current_view()) return;
  auto* map = window.get_action_group();
  auto action = map ? Glib::RefPtr<Gio::SimpleAction>::cast_dynamic(map->lookup_action("select_all"))
                    : Glib::RefPtr<Gio::SimpleAction>();
  // The window may have no action group, or no such action in it; then there is nothing to update.
  if (!action) return;
  auto dir = directory();
  // The frozen case matters for direct calls, since update_actions returns before it gets here
  // while updates are frozen.
  action->set_enabled(!updates_frozen_ && dir && dir->get_can_load() && !dir->is_empty());
}

// Brings action states in line with the selection, the directory and the clipboard. The menu
// builders read the results, namely the enabled flags and default_app_, so it has to run before
// them. While updates are frozen or the directory cannot load, the former states stay.
void AbstractDirectoryView::update_actions() {
  auto dir = directory();
  if (updates_frozen_ || !dir || !dir->get_can_load()) return;
  FileList files = get_files_for_action();
  // get_files_for_action can return a file even when nothing is selected, as the background menu
  // relies on. n therefore counts the selection: 0 for a click on the background, whatever files
  // holds.
  const size_t n = selected_files.empty() ? 0 : files.size();
  const bool only_folders = selection_only_contains_folders(files);
  default_app_ = Vindle::MimeActions::get_default_application_for_files(files);
  Glib::RefPtr<GOF::File> file = files.empty() ? Glib::RefPtr<GOF::File>() : files.front();
  // The method goes on after the message, so each later use of file has to test it for null.
  if (!file) HLOG_CRITICAL("File in selection is null");
  // True for a single selected folder and also for the background, where n is 0 and file stands
  // for the place clicked.
  const bool single_folder = n < 2 && file && file->is_folder();
  const auto& clipboard = window.get_services().clipboard;
  set_action_enabled(common_actions_, "paste_into", single_folder && clipboard && clipboard->get_can_paste());
  update_select_all();
  int column = 0;
  Gtk::SortType order = Gtk::SORT_ASCENDING;
  // False means that the model is not sorted by an ordinary column; both sort states then keep
  // their last values.
  if (model->get_sort_column_id(column, order)) {
    set_action_state(background_actions_, "sort_by",
                     Glib::Variant<Glib::ustring>::create(get_string_from_column_id(column)));
    set_action_state(background_actions_, "reverse", Glib::Variant<bool>::create(order == Gtk::SORT_DESCENDING));
  }
  set_action_enabled(common_actions_, "open_in", only_folders);
  // The first file alone decides, and the three "open with" actions below use the answer for the
  // whole selection.
  const bool can_open = file && can_open_file(file, false);
  if (n == 1) {
    set_action_enabled(selection_actions_, "rename", is_writable);
    set_action_enabled(selection_actions_, "view_in_location", true);
    set_action_enabled(selection_actions_, "open", can_open);
  } else {
    set_action_enabled(selection_actions_, "rename", false);
    // Several files can be shown in their locations, one tab for each, but not renamed or run
    // together.
    set_action_enabled(selection_actions_, "view_in_location", n > 0);
    set_action_enabled(selection_actions_, "open", false);
  }
  set_action_enabled(selection_actions_, "open_with_app", can_open);
  set_action_enabled(selection_actions_, "open_with_default", can_open);
  set_action_enabled(selection_actions_, "open_with_other_app", can_open);
  set_action_enabled(selection_actions_, "cut", n > 0);
  set_action_enabled(selection_actions_, "trash", dir->get_has_trash_dirs());
  set_action_enabled(common_actions_, "properties", !in_recent_ || n < 2);
  set_action_enabled(common_actions_, "copy", file && file->is_readable() && !in_trash_);
  // Zero is allowed because the action then bookmarks the directory.
  set_action_enabled(common_actions_, "bookmark", n <= 1);
}

// An empty list gives true, as all_of does. That would enable "open_in", but build_menu_open
// returns early when it gets no files.
bool AbstractDirectoryView::selection_only_contains_folders(const FileList& files) {
  return std::all_of(files.begin(), files.end(),
                     [](const auto& f) { return f->is_folder() || f->is_root_network_folder(); });
}

// ---- Menus ----------------------------------------------------------------------------------------

Glib::RefPtr<Gio::Menu> AbstractDirectoryView::build_menu_open(const FileList& files) {
  // Offers up to one direct entry, for running or for the default application, and then a submenu
  // with the other ways to open. It reads default_app_ and the state of "open_in", both of which
  // update_actions sets.
  auto builder = menu_builder("open");
  auto open = Gio::Menu::create();
  if (!builder || files.empty()) return open;
  const auto& first = files.front();
  const bool can_open = can_open_file(first, false);
  if (can_open) {
    if (!first->is_folder() && first->is_executable()) {
      // Programs of remote folders are never run (see execute_file), so they get no "Run".
      auto dir = directory();
      if (first->get_location()->is_native() && (in_recent_ || !dir || dir->get_is_local()))
        open->append(_("Run"), "selection.open");
    } else if (default_app_ && default_app_->get_display_name() != "Files") {
      open->append(Glib::ustring::compose(_("Open in %1"), default_app_->get_display_name()),
                   "selection.open_with_default");
    }
  }
  auto with = Gio::Menu::create();
  // The entries made below hold indexes into this list, so list and menu must be rebuilt together.
  open_with_apps_.clear();
  bool complete = false;
  if (common_actions_->lookup_action("open_in")->get_enabled()) {
    append(with, section(builder, "open-in"));
    if (first->is_mountable() || first->is_root_network_folder())
      complete = true;
    else
      append(with, section(builder, "open-in-terminal"));
  }
  if (!complete && can_open) {
    open_with_apps_ = Vindle::MimeActions::get_applications_for_files(files);
    // The default application already has its own entry above, so it is taken out here. For an
    // executable the entry above is "Run" or none, and the default application stays in the list.
    if (!first->is_executable() && default_app_) {
      auto it = std::find_if(open_with_apps_.begin(), open_with_apps_.end(),
                             [&](const auto& app) { return app->get_id() == default_app_->get_id(); });
      if (it != open_with_apps_.end()) open_with_apps_.erase(it);
    }
    // find_if stops at the first match, so this takes out at most one entry.
    auto self = std::find_if(open_with_apps_.begin(), open_with_apps_.end(), [](const auto& app) {
      const std::string exe = app->get_executable();
      return exe == "halcyra-files" || exe == "halcyra-terminal";
    });
    if (self != open_with_apps_.end()) open_with_apps_.erase(self);
    std::erase_if(open_with_apps_, [](const auto& app) { return !app; });
    if (!open_with_apps_.empty()) {
      auto apps = Gio::Menu::create();
      std::string previous;
      for (size_t i = 0; i < open_with_apps_.size(); ++i) {
        const auto& app = open_with_apps_[i];
        std::string label = app->get_display_name();
        // The executable's name tells an application called "Files" apart: "browser" is shown as
        // "Browser".
        if (label == "Files") label = capitalised(app->get_executable());
        // Skips a label equal to the one just added. For the labels A, A, B the entries carry the
        // indexes 0 and 2: the number is the place in open_with_apps_, not in the menu, so
        // skipping does not shift it.
        if (label == previous) continue;
        previous = label;
        apps->append(label, "selection.open_with_app::" + std::to_string(i));
      }
      if (apps->get_n_items() > 0) with->append_section(apps);
    }
    if (files.size() == 1) {
      auto other = Gio::Menu::create();
      other->append(_("Other Application"), "selection.open_with_other_app");
      with->append_section(other);
    }
  }
  // Left out when empty, so that no submenu without entries appears.
  if (with->get_n_items() > 0)
    open->append_submenu(first->is_folder() || first->is_root_network_folder() ? _("Open in") : _("Open with"), with);
  return open;
}

// Picks and trims the sections for the selected files. The trash and the recent list have their
// own branches that return early; other folders share the rest. The order of the append calls is
// the order in the menu.
Glib::RefPtr<Gio::Menu> AbstractDirectoryView::build_menu_selection() {
  auto menu = Gio::Menu::create();
  auto builder = menu_builder("selection");
  if (!builder) return menu;
  auto clipboard = section(builder, "clipboard-selection");
  auto dir = directory();
  if (in_trash_) {
    // A single file from inside a trashed folder empties the whole menu, and show_context_menu
    // then shows nothing.
    if (std::all_of(selected_files.begin(), selected_files.end(), lies_in_trash_root)) {
      append(menu, section(builder, "popup-trash-selection"));
      if (clipboard && clipboard->get_n_items() > 2) {
        // The same index twice is right: each removal moves the later items up. Of the items 0, 1,
        // 2 this removes 1 and then 2, leaving 0.
        clipboard->remove(1);
        clipboard->remove(1);
      }
      append(menu, clipboard);
    }
    return menu;
  }
  FileList files = get_files_for_action();
  if (in_recent_) {
    auto open = build_menu_open(files);
    if (open->get_n_items() > 0) menu->append_section(open);
    append(menu, section(builder, "view-in-location"));
    append(menu, section(builder, "forget"));
    if (clipboard && clipboard->get_n_items() > 2) {
      // Removing 0 turns the old item 2 into item 1, so the second call removes that one. Of the
      // items 0, 1, 2 just the old 1 is left.
      clipboard->remove(0);
      clipboard->remove(1);
    }
    append(menu, clipboard);
    append(menu, section(builder, "trash"));
    append(menu, section(builder, "properties"));
    return menu;
  }
  auto open = build_menu_open(files);
  if (open->get_n_items() > 0) menu->append_section(open);
  const bool paste_enabled = common_actions_->lookup_action("paste_into")->get_enabled();
  // On a server's list of shares the files get neither clipboard nor trash nor rename entries;
  // paste is the one thing offered.
  if (dir && dir->get_file()->is_smb_server()) {
    if (paste_enabled) append(menu, section(builder, "paste"));
  } else if (std::none_of(selected_files.begin(), selected_files.end(),
                          [](const auto& f) { return f->is_root_network_folder(); })) {
    // The paste entry sits at index 2. The count is tested first because removing an index out of
    // range is an error in GMenuModel code.
    if (!paste_enabled && clipboard && clipboard->get_n_items() > 2) clipboard->remove(2);
    append(menu, clipboard);
    // A place without a trash folder offers deletion instead.
    append(menu, section(builder, dir && dir->get_has_trash_dirs() ? "trash" : "delete"));
    append(menu, section(builder, "rename"));
  }
  if (common_actions_->lookup_action("bookmark")->get_enabled() && !selected_files.empty() &&
      window.can_bookmark_uri(selected_files.front()->get_uri()))
    append(menu, section(builder, "bookmark"));
  append(menu, section(builder, "properties"));
  return menu;
}

// Appends to templates_ a flat list in which each folder follows its own files and so closes their
// group. With a.txt in the root and b.txt in its subfolder "sub", the result is a.txt, root,
// b.txt, sub. build_menu_background depends on this order, and the caller clears the list first.
void AbstractDirectoryView::load_templates_from_folder(const Glib::RefPtr<Gio::File>& root) {
  // Folders still to read; the last found is read next, so each folder's subfolders come before its
  // later siblings, as they would by recursion, without recursing as deep as the folders go.
  std::vector<Glib::RefPtr<Gio::File>> pending{root};
  while (!pending.empty() && templates_.size() < MAX_TEMPLATES) {
    auto folder = pending.back();
    pending.pop_back();
    // Starts from what is already listed, so the limit holds across folders and not for each one.
    size_t count = templates_.size();
    std::vector<Glib::RefPtr<Gio::File>> files, folders;
    try {
      // Links are not followed: a link to a folder counts as a file and is not entered, so links
      // cannot lead the search in circles.
      auto children = folder->enumerate_children("standard::name,standard::type", Gio::FILE_QUERY_INFO_NOFOLLOW_SYMLINKS);
      while (count < MAX_TEMPLATES) {
        Glib::RefPtr<Gio::FileInfo> info;
        try {
          info = children->next_file();
        } catch (const Glib::Error& e) {
          HLOG_WARNING("uncaught error: %s", e.what().c_str());
          // Keeps what was read before the error; a folder that cannot be listed at all is skipped
          // further down.
          break;
        }
        if (!info) break;
        auto child = folder->get_child(info->get_name());
        if (info->get_file_type() == Gio::FILE_TYPE_DIRECTORY) {
          folders.push_back(child);
        } else {
          files.push_back(child);
          ++count;
        }
      }
    } catch (const Glib::Error&) {
      continue;
    }
    // A folder without files gets no entry, but its subfolders are still read.
    if (!files.empty()) {
      std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
        // Compares in lower case, so that "apple" comes before "Banana".
        return Glib::ustring(a->get_basename()).lowercase() < Glib::ustring(b->get_basename()).lowercase();
      });
      templates_.insert(templates_.end(), files.begin(), files.end());
      templates_.push_back(folder);
    }
    // Read last enumerated first: the stack takes them in enumeration order.
    pending.insert(pending.end(), folders.begin(), folders.end());
  }
}

// Builds the menu for a click beside the files, where the directory itself is the subject. As in
// build_menu_selection, the trash and the recent list return early with a short menu.
Glib::RefPtr<Gio::Menu> AbstractDirectoryView::build_menu_background() {
  auto menu = Gio::Menu::create();
  auto builder = menu_builder("background");
  if (!builder) return menu;
  auto dir = directory();
  const bool paste_enabled = common_actions_->lookup_action("paste_into")->get_enabled();
  if (in_trash_) {
    if (paste_enabled) append(menu, section(builder, "paste"));
    return menu;
  }
  auto show = section(builder, "show");
  // The second item is taken out for a local folder and for one whose files cannot be opened.
  if (show && show->get_n_items() > 1 && dir && (dir->get_is_local() || !dir->get_can_open_files())) show->remove(1);
  if (in_recent_) {
    append(menu, section(builder, "sort-by"));
    append(menu, show);
    return menu;
  }
  auto open = build_menu_open(get_files_for_action());
  if (open->get_n_items() > 0) menu->append_section(open);
  if (!in_network_root_) {
    if (paste_enabled) append(menu, section(builder, "paste"));
    // The entries refer to places in this list, so it is refilled from the start for each such
    // menu.
    templates_.clear();
    const char* templates_dir = g_get_user_special_dir(G_USER_DIRECTORY_TEMPLATES);
    // The lookup returns null when the user has no templates folder configured; the list then
    // stays empty.
    if (templates_dir) load_templates_from_folder(Gio::File::create_for_path(templates_dir));
    auto parent = Gio::Menu::create();
    auto current = Gio::Menu::create();
    int index = 0, file_count = 0;
    for (const auto& entry : templates_) {
      if (entry->query_file_type(Gio::FILE_QUERY_INFO_NOFOLLOW_SYMLINKS) == Gio::FILE_TYPE_DIRECTORY) {
        // A folder entry closes the group: the files gathered since the last folder become its
        // submenu, and a new group begins. For a.txt, root, b.txt, sub this makes two submenus
        // side by side, with a.txt at index 0 and b.txt at index 2.
        parent->append_submenu(entry->get_basename(), current);
        current = Gio::Menu::create();
      } else {
        current->append(entry->get_basename(), "background.create_from::" + std::to_string(index));
        ++file_count;
      }
      // Counts folders too, so that the number matches the place in templates_, which
      // "create_from" looks up.
      ++index;
    }
    parent->append_section(current);
    auto new_submenu = section(builder, "new-submenu");
    if (file_count > 0 && new_submenu) new_submenu->append_section(parent);
    append(menu, section(builder, "new"));
    append(menu, section(builder, "sort-by"));
  }
  if (common_actions_->lookup_action("bookmark")->get_enabled() && dir && window.can_bookmark_uri(dir->get_uri()))
    append(menu, section(builder, "bookmark"));
  append(menu, show);
  if (!in_network_root_) append(menu, section(builder, "properties"));
  return menu;
}

void AbstractDirectoryView::show_context_menu(GdkEventButton* event) {
  // Must come first: the builders read the enabled flags and default_app_ that it sets.
  update_actions();
  auto model_menu = selected_files.empty() ? build_menu_background() : build_menu_selection();
  if (model_menu->get_n_items() == 0) return;
  // The old menu is detached from the view before the assignment below destroys it.
  if (menu_) menu_->detach();
  menu_ = std::make_unique<Gtk::Menu>(model_menu);
  auto dir = directory();
  // Plugins add to the finished menu, after the entries from the model. An empty model menu has
  // returned by now, so plugins cannot bring up a menu alone.
  if (!in_trash_ && window.get_services().plugins) window.get_services().plugins->hook_context_menu(*menu_, selected_files);
  menu_->attach_to_widget(*this);
  if (dir && dir->is_empty()) menu_->get_style_context()->add_class("context-menu");
  Eel::pop_up_context_menu(*menu_, 2, 2, event);
}

// Without an event there is no button release to wait for, so the menu comes up at once. While the
// timer runs, a further request changes nothing.
void AbstractDirectoryView::show_or_queue_context_menu(GdkEventButton* event) {
  // A secondary press on a selection may start a drag: the menu waits for the release or the time-out.
  if (selected_files.empty() || !event)
    show_context_menu(event);
  else if (!drag_timer_.connected())
    start_drag_timer(event);
}

bool AbstractDirectoryView::handle_secondary_button_click(GdkEventButton* event) {
  should_scroll = false;
  show_or_queue_context_menu(event);
  return true;
}

// ---- Completions ----------------------------------------------------------------------------------

void AbstractDirectoryView::trash_or_delete_selected(bool delete_immediately) {
  if (!can_trash_or_delete_ || selected_files.empty()) return;
  // Lets one removal run at a time; after_trash_or_delete sets the flag again.
  can_trash_or_delete_ = false;
  std::vector<Glib::RefPtr<Gio::File>> locations;
  for (const auto& file : selected_files)
    locations.push_back(in_recent_ ? Gio::File::create_for_uri(file->get_display_target_uri()) : file->get_location());
  auto dir = directory();
  if (dir) dir->block_monitor();
  std::weak_ptr<bool> alive = alive_;
  auto done = [this, alive](const Vindle::FileOperations::Result&) {
    if (!alive.expired()) after_trash_or_delete();
  };
  if (delete_immediately)
    Vindle::FileOperations::delete_files(locations, done);
  else
    Vindle::FileOperations::trash_or_delete(locations, done);
  if (in_recent_) slot.reload_view_directory();
}

// Undoes what trash_or_delete_selected did beforehand. It runs whatever the result was, so a
// failed removal does not keep the next one from starting.
void AbstractDirectoryView::after_trash_or_delete() {
  if (auto dir = directory()) dir->unblock_monitor();
  can_trash_or_delete_ = true;
}

void AbstractDirectoryView::after_pasting_files(const Vindle::FileOperations::Result& result) {
  is_pasting_ = false;
  // Nothing was created, so the selection stays as it is; the flag above is cleared first in
  // either case.
  if (result.created.empty()) return;
  // Copied because the idle callback runs after this method, and with it the reference, has ended.
  auto pasted = result.created;
  std::weak_ptr<bool> alive = alive_;
  // What the user picked while the files were pasted stays picked.
  const unsigned asked_at = paste_asked_at_;
  Glib::signal_idle().connect_once(
      [this, alive, pasted, asked_at] {
        // Tests the view again, since it can go away between the end of the paste and this call.
        // front is valid because empty results returned above.
        if (!alive.expired()) select_glib_files(pasted, pasted.front(), asked_at);
      },
      IDLE_PRIORITY);
}

// Ends the creation of a file or folder begun by "new" or "create_from" and starts renaming it.
// The monitor is unblocked even if nothing was created.
void AbstractDirectoryView::after_new_file(const Vindle::FileOperations::Result& result) {
  auto dir = directory();
  if (dir) dir->unblock_monitor();
  if (result.created.empty() || !dir) return;
  file_added_once_ = dir->signal_file_added().connect(
      [this](const Glib::RefPtr<GOF::File>& file) {
        // Disconnects before the rename starts, so that files added later do not begin another
        // one.
        file_added_once_.disconnect();
        rename_file(file);
      });
}

}  // namespace FM
