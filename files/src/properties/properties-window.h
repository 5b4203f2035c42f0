#pragma once
// The "Properties" dialog of a view's selection: a header with the icon and a rename entry or a
// summary, the "General" page, the open-with selector and, where the selection allows it, the
// "Permissions" page. Folders are counted in the background, one deep count each.
//
// Everything that reads the file system beyond what the folder load already brought (dates, trash
// and link attributes, file-system usage, pixel sizes) is asked asynchronously; rows that depend on
// it are added when it arrives.
#include <giomm/appinfo.h>
#include <gtkmm/combobox.h>
#include <gtkmm/entry.h>
#include <gtkmm/image.h>
#include <gtkmm/liststore.h>
#include <gtkmm/spinner.h>
#include <gtkmm/togglebutton.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/connections.h"
#include "common/task.h"
#include "files/src/properties/abstract-properties-dialog.h"
#include "files/src/properties/deep-count.h"
#include "files/src/views/abstract-directory-view.h"
#include "platform/files-core/core/gof-file.h"

namespace Vindle::View {

class PropertiesWindow : public AbstractPropertiesDialog {
 public:
  // Presents itself; the caller drops the pointer. Null when `files` is empty.
  static PropertiesWindow* create(const std::vector<Glib::RefPtr<GOF::File>>& files, FM::AbstractDirectoryView& view,
                                  Gtk::Window& parent);
  ~PropertiesWindow() override;

  // The size counted for one file: its allocated size where that is smaller (sparse files), from
  // the information the folder load brought.
  static uint64_t file_real_size(const Glib::RefPtr<GOF::File>& file);

  // The texts of the header and of the "Contains:" row, for `folders` folders and `files` files.
  static Glib::ustring selection_text(unsigned folders, unsigned files);
  static Glib::ustring contents_text(unsigned folders, unsigned files);
  // The text form of permission bits, as "drwxr-xr-x".
  static std::string permissions_as_string(uint32_t mode, bool is_folder);

  FM::AbstractDirectoryView& get_view() { return view_; }
  Gtk::Entry* get_entry() const { return entry_; }
  const Glib::RefPtr<GOF::File>& get_representative() const { return goffile_; }
  int get_uncounted_folders() const { return uncounted_folders_; }
  // Whether the rows that wait for the file system are all in place.
  bool get_info_ready() const { return info_ready_; }
  sigc::signal<void()>& signal_uncounted_folders_changed() { return uncounted_folders_changed_; }
  sigc::signal<void()>& signal_info_ready() { return info_ready_signal_; }

  // The permissions page's octal entry, and how long it waits before writing a typed code.
  Gtk::Entry* get_perm_code_entry() const { return perm_code_; }
  unsigned apply_delay_ms = 60;

 protected:
  void on_closing() override;

 private:
  PropertiesWindow(const std::vector<Glib::RefPtr<GOF::File>>& files, FM::AbstractDirectoryView& view,
                   Gtk::Window& parent);
  void build();
  void construct_info_panel();
  static Halcyra::Task<void> fill_later(PropertiesWindow* self, std::weak_ptr<bool> alive);
  void add_info_rows(const Glib::RefPtr<Gio::FileInfo>& info);
  int add_row(const Glib::ustring& key, const Glib::ustring& markup, int width = 3);
  void update_size_value();
  void update_contents_row();
  void set_uncounted_folders(int n);
  void on_folder_counted(const std::shared_ptr<DeepCount>& count);
  static Halcyra::Task<void> get_resolution(PropertiesWindow* self, std::weak_ptr<bool> alive,
                                            Glib::RefPtr<GOF::File> file);
  Glib::ustring type_text() const;

  // Renaming.
  void reset_entry_text(const std::string& new_name = {});
  void rename_file(const Glib::RefPtr<GOF::File>& file, const std::string& new_name);
  void after_rename(const Glib::RefPtr<Gio::File>& original, const Glib::RefPtr<Gio::File>& renamed);

  // The permissions page (properties-permissions.cpp).
  void construct_perm_panel();
  Gtk::Widget* create_id_choice(bool settable, bool shared, const std::string& current,
                                const std::vector<std::string>& names, Glib::RefPtr<Gtk::ListStore>& store,
                                Gtk::ComboBox*& combo, void (PropertiesWindow::*changed)());
  void write_chosen_id(Gtk::ComboBox& combo, bool settable, const char* refused,
                       std::optional<unsigned> (*by_name)(const std::string&), const char* unknown, int64_t current,
                       const char* attribute);
  Gtk::Widget* create_owner_choice();
  Gtk::Widget* create_group_choice();
  Gtk::Box* create_perm_choice(int cls);
  void update_perm_grid_toggle_states(uint32_t mode);
  void on_perm_toggled(Gtk::ToggleButton& button, int cls, int weight);
  void on_perm_code_changed();
  void reset_and_cancel_perm_timeout();
  void apply_perm_code();
  static uint32_t chmod_to_vfs(int code);
  void file_set_attributes(const Glib::RefPtr<GOF::File>& file, const char* attribute, uint32_t value,
                           const Glib::RefPtr<Gio::Cancellable>& cancellable);
  void on_owner_changed();
  void on_group_changed();

  // The open-with selector (properties-open-with.cpp).
  void create_open_with_choice(int row);
  void on_open_with_changed();

  FM::AbstractDirectoryView& view_;
  std::vector<Glib::RefPtr<GOF::File>> files_;
  Glib::RefPtr<GOF::File> goffile_;
  Gtk::Entry* entry_ = nullptr;
  std::vector<std::string> mimes_;
  std::optional<std::string> ftype_;
  bool folder_in_selection_ = false;
  unsigned selected_folders_ = 0, selected_files_ = 0;
  unsigned contained_folders_ = 0, contained_files_ = 0;
  int uncounted_folders_ = 0;
  int unreadable_files_ = 0;
  uint64_t total_size_ = 0;
  std::vector<std::shared_ptr<DeepCount>> deep_counts_;
  Halcyra::Connections count_connections_;
  Glib::RefPtr<Gio::Cancellable> cancellable_ = Gio::Cancellable::create();
  // Ends with the dialog; the pending queries only drop their results then.
  Glib::RefPtr<Gio::Cancellable> lifetime_ = Gio::Cancellable::create();
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  ValueLabel* size_value_ = nullptr;
  ValueLabel* type_value_ = nullptr;
  ValueLabel* contents_value_ = nullptr;
  ValueLabel* resolution_value_ = nullptr;
  KeyLabel* type_key_ = nullptr;
  KeyLabel* contents_key_ = nullptr;
  Gtk::Image* size_warning_ = nullptr;
  Gtk::Spinner spinner_;
  Gtk::Image icon_;
  int next_row_ = 4;
  bool info_ready_ = false;

  // Permissions.
  Gtk::Grid* perm_grid_ = nullptr;
  Gtk::Entry* perm_code_ = nullptr;
  Gtk::Label* perm_text_ = nullptr;
  std::array<Gtk::Box*, 3> perm_rows_{};
  std::array<int, 3> digits_{0, 0, 0};
  bool entry_update_ = true;
  sigc::connection apply_timer_;
  Gtk::ComboBox* owner_combo_ = nullptr;
  Gtk::ComboBox* group_combo_ = nullptr;
  Glib::RefPtr<Gtk::ListStore> user_names_, group_names_;

  // Open with.
  Glib::RefPtr<Gtk::ListStore> store_apps_;
  Gtk::ComboBox* open_with_ = nullptr;

  sigc::signal<void()> uncounted_folders_changed_;
  sigc::signal<void()> info_ready_signal_;
};

}  // namespace Vindle::View
