#pragma once
// Menu nodes a page adds under one UI-manager path while it is current, so that a page can put its
// own items into a menu of a shared UI definition without editing it.
#include <giomm/file.h>
#include <gtkmm/menu.h>
#include <gtkmm/menuitem.h>

#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/obsidra/services/contract.h"

class MediaSource;
class Page;

class InjectionGroup {
 public:
  // The UI manager's node kinds, by its own numbers.
  enum class Kind { MENU = 2, MENUITEM = 32, SEPARATOR = 128 };
  struct Element {
    Element(std::string name, std::optional<std::string> action, Kind kind)
        : name(name), action(action ? *action : name), kind(kind) {}
    std::string name;
    // The node's name when none was given.
    std::string action;
    Kind kind;
  };

  explicit InjectionGroup(std::string path) : path_(std::move(path)) {}

  const std::string& get_path() const { return path_; }
  const std::vector<Element>& get_elements() const { return elements_; }

  void add_menu_item(const std::string& name, const std::optional<std::string>& action = std::nullopt);
  void add_menu(const std::string& name, const std::optional<std::string>& action = std::nullopt);
  // Named "N-separator", counting from 0 within the group.
  void add_separator();

 private:
  std::string path_;
  std::vector<Element> elements_;
  int separator_id_ = 0;
};

using InjectionGroups = std::vector<std::shared_ptr<InjectionGroup>>;

// A menu item for one of the desktop's file actions, run on the media it was made for. Its label
// is the action's name and its tooltip what the action does.
class ContractMenuItem : public Gtk::MenuItem {
 public:
  ContractMenuItem(std::shared_ptr<Obsidra::Services::Contract> contract,
                   std::vector<std::shared_ptr<MediaSource>> sources);

  // What the action runs on, in the order of `sources`: an edited photo that is not RAW gives its
  // modified file (the copy with the edits), every other source its master file. Throws the error
  // of a modified file that cannot be made.
  static std::vector<Glib::RefPtr<Gio::File>> files_for(const std::vector<std::shared_ptr<MediaSource>>& sources);

 protected:
  // A failure is logged, never shown.
  void on_activate() override;

 private:
  std::shared_ptr<Obsidra::Services::Contract> contract_;
  std::vector<std::shared_ptr<MediaSource>> sources_;
};

// The items a page added to a menu last, forgotten one by one as they are finalized.
class ContractMenuItems {
 public:
  ContractMenuItems() = default;
  ~ContractMenuItems();
  ContractMenuItems(const ContractMenuItems&) = delete;
  ContractMenuItems& operator=(const ContractMenuItems&) = delete;
  void add(Gtk::MenuItem& item);
  // Destroys those still there.
  void destroy_all();
  size_t size() const;

 private:
  std::list<GtkWidget*> items_;  // weak pointers
};

// Fills `menu` with one item per file action that applies to every one of `sources`, just above
// `placeholder` when it is one of the menu's children, else at its end, after destroying the ones
// in `added`, which then holds the new ones. Each item goes to the same place, so the actions come in
// the reverse of the order the desktop gives them. A failed query of the actions leaves none, with a
// warning.
void populate_brokkar_menu(Gtk::Menu& menu, Gtk::Widget* placeholder,
                           const std::vector<std::shared_ptr<MediaSource>>& sources, ContractMenuItems& added);
// The same for the media selected in `page`'s view, above the widget at `placeholder_ui` of its UI
// ("/CollectionContextMenu/BrokkarPlaceholder"); the page keeps what it added.
void page_populate_brokkar_menu(Page& page, Gtk::Menu& menu, const std::string& placeholder_ui);
