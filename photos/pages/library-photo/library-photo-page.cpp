/*
 * Shows one library photo for viewing and editing, and leads back to the collection it was opened
 * from. display_for_collection() records the return page and copies a view; a photo must be set
 * before switched_to(), which aborts without one. Menu items, keys and buttons end in handlers
 * that work on the current photo or the view's selection, and changes of rating, flag, developer
 * and trash go through the command manager. Signals from the view and from the library's photos
 * refresh the action states and move the page on when its photo is destroyed. Page changes are
 * asked of LibraryNavigation, whose entries may be unset.
 */
#include "photos/pages/library-photo/library-photo-page.h"

#include <gdk/gdkkeysyms.h>
#include <glib/gi18n-lib.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/menu.h>
#include <gtkmm/toggleaction.h>
#include <gtkmm/toolbar.h>

#include "common/log.h"
#include "common/printf.h"
#include "photos/commands/command-manager.h"
#include "photos/commands/media-property-commands.h"
#include "photos/config/config-facade.h"
#include "photos/dialogs/dialogs.h"
#include "photos/export-dialog/export-dialog.h"
#include "photos/export-dialog/export-ui.h"
#include "photos/export/exporter.h"
#include "photos/formats/photo-file-format.h"
#include "photos/imaging/pixel-transformation-bundle.h"
#include "photos/library-photo/library-photo-source-collection.h"
#include "photos/library-photo/library-photo.h"
#include "photos/media/media-interfaces.h"
#include "photos/pages/checkerboard/checkerboard-page.h"
#include "photos/pages/collection/library-navigation.h"
#include "photos/pages/collection/photo-actions.h"
#include "photos/pages/injection-group.h"
#include "photos/pages/slideshow/slideshow-page.h"
#include "photos/plugins/publishing/publishing-dialog.h"
#include "photos/printing/print-manager.h"
#include "photos/util/resources.h"
#include "photos/windows/app-window.h"
#include "photos/windows/fullscreen-window.h"

namespace {

// Goes by the master file, so a RAW photo still counts as RAW when its edits are kept in a file of
// another format.
bool is_raw(const Photo& photo) { return photo.get_master_file_format() == PhotoFileFormat::RAW; }

}  // namespace

// The handlers capture this page, so their connections are held in connections_, which the
// destructor clears. Without a library collection only the view's own signal is followed.
LibraryPhotoPage::LibraryPhotoPage() : EditingHostPage(LibraryPhoto::global(), _("Photo")) {
  connections_ += get_view()->signal_items_altered().connect([this](const AlterationMap&) { on_view_altered(); });
  if (const auto& photos = LibraryPhoto::global()) {
    connections_ += photos->signal_item_destroyed().connect(
        [this](const std::shared_ptr<DataSource>& source) { on_photo_destroyed(source); });
    connections_ += photos->signal_items_altered().connect([this](const AlterationMap& map) { on_photos_altered(map); });
    connections_ += photos->signal_items_unlinking().connect([this](const DataSourceList&) { view_filter_->refresh(); });
    connections_ += photos->signal_items_relinked().connect([this](const DataSourceList&) { view_filter_->refresh(); });
  }
  get_view()->install_view_filter(view_filter_);
}

LibraryPhotoPage::~LibraryPhotoPage() {
  // The return page can outlive this one, and its "destroy" handler holds a raw pointer to this
  // page, so it has to be disconnected by hand.
  disconnect_return_page();
  connections_.clear();
}

bool LibraryPhotoPage::not_trashed_view_filter(DataView& view) {
  // A view whose source is not a MediaSource is filtered out too, not just trashed media.
  auto* media = dynamic_cast<MediaSource*>(view.get_source().get());
  return media && !media->is_trashed();
}

void LibraryPhotoPage::display_for_collection(CheckerboardPage& return_page, const std::shared_ptr<Photo>& photo,
                                              const std::shared_ptr<ViewCollection>& view) {
  // Must come before the assignment: the handler id belongs to the earlier return page and would
  // be meaningless on the new one.
  disconnect_return_page();
  return_page_ = &return_page;
  // The page may go while this one still points at it (its sidebar entry is removed).
  return_page_destroyed_ = g_signal_connect_swapped(return_page.gobj(), "destroy", G_CALLBACK(+[](gpointer self) {
    static_cast<LibraryPhotoPage*>(self)->on_page_destroyed();
  }), this);
  // A button already made by get_header_buttons() stays in the header, so it is relabelled for the
  // new return page.
  if (back_button_) back_button_->set_label(return_page.get_back_name());
  // A null `view` stands for everything in the return page's own view.
  display_copy_of(view ? view : return_page.get_view(), photo);
}

// Leaves return_page_ as it is; zeroing the id makes a second call do nothing.
void LibraryPhotoPage::disconnect_return_page() {
  if (return_page_ && return_page_destroyed_) g_signal_handler_disconnect(return_page_->gobj(), return_page_destroyed_);
  return_page_destroyed_ = 0;
}

// Runs from the return page's "destroy" signal, while the object still exists and can be
// disconnected from. Once the pointer is cleared, return_to_collection() leads to the library page
// instead.
void LibraryPhotoPage::on_page_destroyed() {
  disconnect_return_page();
  return_page_ = nullptr;
  unset_view_collection();
}

void LibraryPhotoPage::return_to_collection() {
  const auto& navigation = LibraryNavigation::get();
  // The library page is the fallback only when there is no return page. With one set but
  // switch_to_page unset, nothing happens.
  if (return_page_) {
    if (navigation.switch_to_page) navigation.switch_to_page(*return_page_);
  } else if (navigation.switch_to_library_page) {
    navigation.switch_to_library_page();
  }
}

bool LibraryPhotoPage::in_fullscreen() const { return dynamic_cast<FullscreenWindow*>(get_container()) != nullptr; }

// ---- UI ----

void LibraryPhotoPage::init_collect_ui_filenames(std::vector<std::string>& files) {
  EditingHostPage::init_collect_ui_filenames(files);
  files.push_back("photo_context.ui");
  files.push_back("photo.ui");
}

void LibraryPhotoPage::init_collect_action_entries(std::vector<ActionEntry>& entries) {
  EditingHostPage::init_collect_action_entries(entries);
  auto add = [&](const char* name, const char* icon, const std::string& label, const char* accel,
                 const std::string& tooltip, std::function<void()> handler) {
    entries.push_back({name, icon, label, accel, tooltip, std::move(handler)});
  };
  add("Export", "gtk-save-as", _("_Export..."), "<Ctrl><Shift>E", "", [this] { on_export(); });
  using PhotoActions::entry;
  entries.push_back(entry("Print", [this] { on_print(); }));
  entries.push_back(entry("Publish", [this] { on_publish(); }));
  add("RemoveFromLibrary", "gtk-remove", _("R_emove From Library"), "<Shift>Delete", "",
      [this] { on_remove_from_library(); });
  add("MoveToTrash", "user-trash-full", _("_Move to Trash"), "Delete", "", [this] { on_move_to_trash(); });
  // This handler belongs to the menu itself: the zoom items are refreshed when the View menu is
  // activated.
  add("ViewMenu", "", _("_View"), "", "", [this] { update_zoom_menu_items(); });
  add("Tools", "", _("T_ools"), "", "", nullptr);
  add("PrevPhoto", "gtk-go-back", _("_Previous Photo"), "", _("Previous Photo"), [this] { on_previous_photo(); });
  add("NextPhoto", "gtk-go-forward", _("_Next Photo"), "", _("Next Photo"), [this] { on_next_photo(); });
  entries.push_back(entry("RotateClockwise", [this] { on_rotate_clockwise(); }));
  entries.push_back(entry("RotateCounterclockwise", [this] { on_rotate_counterclockwise(); }));
  add("FlipHorizontally", "object-flip-horizontal", _("Flip Hori_zontally"), "", "", [this] { on_flip_horizontally(); });
  add("FlipVertically", "object-flip-vertical", _("Flip Verti_cally"), "", "", [this] { on_flip_vertically(); });
  entries.push_back(entry("Enhance", [this] { on_enhance(); }));
  entries.push_back(entry("CopyColorAdjustments", [this] { on_copy_adjustments(); }));
  entries.push_back(entry("PasteColorAdjustments", [this] { on_paste_adjustments(); }));
  add("Crop", "image-crop", _("_Crop"), "<Ctrl>O", _("Crop the photo's size"), [this] { toggle_crop(); });
  add("Straighten", "gtk-refresh", _("_Straighten"), "<Ctrl>A", _("Straighten the photo"),
      [this] { toggle_straighten(); });
  add("RedEye", "image-red-eye", _("_Red-eye"), "<Ctrl>Y", _("Reduce or eliminate any red-eye effects in the photo"),
      [this] { toggle_redeye(); });
  add("Adjust", "image-adjust", _("_Adjust"), "<Ctrl>D", _("Adjust the photo's color and tone"),
      [this] { toggle_adjust(); });
  entries.push_back(entry("Revert", [this] { on_revert(); }));
  entries.push_back(entry("AdjustDateTime", [this] { on_adjust_date_time(); }));
  add("Flag", "", _("_Flag"), "<Ctrl>G", "", [this] { on_flag_unflag(); });
  add("Rate", "", _("_Set Rating"), "", "", nullptr);
  add("IncreaseRating", "", _("_Increase"), "greater", "", [this] { on_increase_rating(); });
  add("DecreaseRating", "", _("_Decrease"), "less", "", [this] { on_decrease_rating(); });
  add("RateRejected", "", Resources::rating_menu(Rating::REJECTED), "9", "", [this] { on_rate_rejected(); });
  add("IncreaseSize", "gtk-zoom-in", _("Zoom _In"), "<Ctrl>plus", _("Increase the magnification of the photo"),
      [this] { on_increase_size(); });
  add("DecreaseSize", "gtk-zoom-out", _("Zoom _Out"), "<Ctrl>minus", _("Decrease the magnification of the photo"),
      [this] { on_decrease_size(); });
  add("ZoomFit", "gtk-zoom-fit", _("Fit to _Page"), "<Ctrl>0", _("Zoom the photo to fit on the screen"),
      [this] { snap_zoom_to_min(); });
  add("Zoom100", "gtk-zoom-100", _("Zoom _100%"), "<Ctrl>1", _("Zoom the photo to 100% magnification"),
      [this] { snap_zoom_to_isomorphic(); });
  add("Zoom200", "", _("Zoom _200%"), "<Ctrl>2", _("Zoom the photo to 200% magnification"),
      [this] { snap_zoom_to_max(); });
  entries.push_back(entry("Slideshow", [this] { on_slideshow(); }));
  add("RawDeveloper", "", _("_Developer"), "", "", nullptr);
  add("RawDeveloperLumbra", "", raw_developer_get_label(RawDeveloper::LUMBRA), "", "",
      [this] { developer_changed(RawDeveloper::LUMBRA); });
  add("RawDeveloperCamera", "", raw_developer_get_label(RawDeveloper::CAMERA), "", "",
      [this] { developer_changed(RawDeveloper::CAMERA); });
  // These two have no handler because they only open submenus, which get_context_menu() fills with
  // the editors.
  entries.push_back(entry("OpenWith", nullptr));
  entries.push_back(entry("OpenWithRaw", nullptr));
}

void LibraryPhotoPage::init_collect_toggle_action_entries(std::vector<ToggleActionEntry>& entries) {
  EditingHostPage::init_collect_toggle_action_entries(entries);
  ToggleActionEntry ratings;
  ratings.name = "ViewRatings";
  ratings.label = _("_Ratings");
  ratings.accelerator = "<Ctrl><Shift>N";
  ratings.tooltip = _("Display each photo's rating");
  ratings.active = ConfigFacade::get_instance()->get_display_photo_ratings();
  ratings.activate = [this] {
    // The handler is given no state, so it reads the new one from the action.
    auto action = Glib::RefPtr<Gtk::ToggleAction>::cast_dynamic(get_action("ViewRatings"));
    if (action) on_display_ratings(action->get_active());
  };
  entries.push_back(ratings);
}

void LibraryPhotoPage::init_collect_injection_groups(InjectionGroups& groups) {
  EditingHostPage::init_collect_injection_groups(groups);
  auto print = std::make_shared<InjectionGroup>("/PhotoContextMenu/PrintPlaceholder");
  print->add_menu_item("Print", "Print");
  groups.push_back(print);
}

Gtk::Toolbar* LibraryPhotoPage::get_toolbar() {
  Gtk::Toolbar* toolbar = EditingHostPage::get_toolbar();
  // The base's toolbar can be null. The flag is set only once there is one, so a later call can
  // still add the button, and no call adds it twice.
  if (toolbar_built_ || !toolbar) return toolbar;
  toolbar_built_ = true;
  slideshow_button_ = std::make_unique<Gtk::ToolButton>();
  slideshow_button_->set_icon_name("media-playback-start");
  slideshow_button_->set_label(_("S_lideshow"));
  slideshow_button_->set_use_underline(true);
  slideshow_button_->set_tooltip_text(_("Play a slideshow"));
  slideshow_button_->signal_clicked().connect([this] { on_slideshow(); });
  toolbar->insert(*slideshow_button_, 0);
  return toolbar;
}

Gtk::Widget* LibraryPhotoPage::get_header_buttons() {
  auto* box = dynamic_cast<Gtk::Box*>(EditingHostPage::get_header_buttons());
  // Each call starts without a back button and makes a new one only in the library window with a
  // return page. It stays null otherwise, which display_for_collection() checks for.
  back_button_.reset();
  if (box && return_page_ && LibraryNavigation::get().is_library_window &&
      LibraryNavigation::get().is_library_window()) {
    back_button_ = std::make_unique<Gtk::Button>(return_page_->get_back_name());
    back_button_->get_style_context()->add_class("back-button");
    back_button_->set_can_focus(false);
    back_button_->set_valign(Gtk::ALIGN_CENTER);
    back_button_->set_vexpand(false);
    back_button_->signal_clicked().connect([this] { return_to_collection(); });
    box->pack_start(*back_button_, true, true, 0);
  }
  return box;
}

void LibraryPhotoPage::switched_to() {
  // g_error() logs and aborts the program, so a photo must be displayed before the window switches
  // to this page.
  if (!get_photo()) g_error("assertion 'get_photo () != null' failed");
  EditingHostPage::switched_to();
  update_zoom_menu_items();
  update_rating_items();
  // The setting may have changed while another page was shown, so the toggle is brought in line
  // with it. If that flips the toggle, its handler just stores the same value again and repaints.
  if (auto action = Glib::RefPtr<Gtk::ToggleAction>::cast_dynamic(get_action("ViewRatings")))
    action->set_active(ConfigFacade::get_instance()->get_display_photo_ratings());
}

// ---- Sensitivity ----

bool LibraryPhotoPage::can_revert() {
  auto photo = get_photo();
  return photo && (photo->has_transformations() || photo->has_editable());
}

void LibraryPhotoPage::on_view_altered() {
  set_action_sensitive("Revert", can_revert());
  update_flag_action();
  update_enhance_action();
}

// Looks only at whether the file is missing; finer conditions, such as can_revert() for Revert,
// are applied in update_actions(). MoveToTrash and RemoveFromLibrary are not in the list, so a
// missing file does not disable them here.
void LibraryPhotoPage::update_ui(bool missing) {
  for (const char* name : {"Publish", "Print", "IncreaseSize", "DecreaseSize", "ZoomFit", "Zoom100", "Zoom200",
                           "Slideshow", "RotateClockwise", "RotateCounterclockwise", "FlipHorizontally",
                           "FlipVertically", "Enhance", "Crop", "RedEye", "Adjust", "AdjustDateTime", "OpenWith",
                           "OpenWithRaw", "Revert", "Rate", "Flag"})
    set_action_sensitive(name, !missing);
  for (const char* name : {"CommonJumpToFile", "CommonUndo", "CommonRedo"}) set_common_action_sensitive(name, !missing);
  EditingHostPage::update_ui(missing);
}

void LibraryPhotoPage::update_actions(int selected_count, int count) {
  auto photo = get_photo();
  set_action_sensitive("OpenWith", photo != nullptr);
  set_action_sensitive("Revert", can_revert());
  // For a missing photo the rating and developer items keep the state they had.
  if (photo && !get_photo_missing()) {
    update_rating_items();
    update_developer_items();
  }
  set_action_sensitive("CopyColorAdjustments", photo && photo->has_color_adjustments());
  set_action_sensitive("PasteColorAdjustments", PixelTransformationBundle::get_copied_color_adjustments() != nullptr);
  // A view of one photo has nothing to step to.
  const bool several = get_view()->get_count() > 1;
  set_action_sensitive("PrevPhoto", several);
  set_action_sensitive("NextPhoto", several);
  const bool rotate = photo && is_rotate_available(*photo);
  for (const char* name : {"RotateClockwise", "RotateCounterclockwise", "FlipHorizontally", "FlipVertically"})
    set_action_sensitive(name, rotate);
  update_flag_action();
  update_enhance_action();
  // Hidden rather than disabled for other photos. get_context_menu() has to hide the menu item
  // once more after showing the whole menu.
  set_action_visible("OpenWithRaw", photo && is_raw(*photo));
  EditingHostPage::update_actions(selected_count, count);
}

// At FIVE just IncreaseRating is off; at REJECTED both RateRejected and DecreaseRating are off;
// without a photo all three are.
void LibraryPhotoPage::update_rating_items() {
  auto photo = get_photo();
  const Rating rating = photo ? photo->get_rating() : Rating::UNRATED;
  set_action_sensitive("RateRejected", photo && rating != Rating::REJECTED);
  set_action_sensitive("IncreaseRating", photo && rating != Rating::FIVE);
  set_action_sensitive("DecreaseRating", photo && rating != Rating::REJECTED);
}

void LibraryPhotoPage::update_flag_action() {
  auto photo = get_photo();
  auto action = get_action("Flag");
  // Aborts when the action is absent, so this must not run before the page's actions exist.
  if (!action) g_error("assertion 'action != null' failed");
  // Casting a null photo gives null, so having no photo and having one that cannot be flagged end
  // the same way: the action is disabled.
  auto* flaggable = dynamic_cast<Flaggable*>(photo.get());
  if (!flaggable) {
    action->set_sensitive(false);
    return;
  }
  // The label names what activating the action would do, not the present state.
  action->set_label(flaggable->is_flagged() ? _("Un_flag") : _("_Flag"));
  action->set_sensitive(true);
}

void LibraryPhotoPage::update_developer_items() {
  auto photo = get_photo();
  const bool raw = photo && is_raw(*photo);
  set_action_sensitive("RawDeveloper", raw);
  // The entries inside the submenu can keep their old state, because their parent is now
  // insensitive.
  if (!raw) return;
  set_action_sensitive("RawDeveloperLumbra", photo->is_raw_developer_available(RawDeveloper::LUMBRA));
  // One entry stands for both camera developers, so it is enabled even when EMBEDDED alone is
  // available.
  set_action_sensitive("RawDeveloperCamera", photo->is_raw_developer_available(RawDeveloper::EMBEDDED) ||
                                                 photo->is_raw_developer_available(RawDeveloper::CAMERA));
}

// ---- Library events ----

void LibraryPhotoPage::on_photo_destroyed(const std::shared_ptr<DataSource>& source) {
  auto photo = get_photo();
  if (!photo || photo.get() != source.get()) return;
  // Moves on first and then looks at the result. If the destroyed photo is still the current one,
  // as in a view that held nothing else, there is no photo left to show and the window goes to the
  // library page.
  on_next_photo();
  if (get_photo().get() == source.get()) {
    if (const auto& library = LibraryNavigation::get().switch_to_library_page) library();
  }
}

void LibraryPhotoPage::on_photos_altered(const AlterationMap& map) {
  auto photo = get_photo();
  if (!photo) return;
  update_enhance_action();
  // The enhance action is updated for a change to any library photo, but a repaint needs the shown
  // photo itself and a "metadata" change. One repaint covers the whole batch, hence the break.
  for (const auto& [object, alteration] : map)
    if (object.get() == photo.get() && alteration->has_subject("metadata")) {
      repaint();
      break;
    }
}

void LibraryPhotoPage::notify_photo_backing_missing(const std::shared_ptr<Photo>& photo, bool missing) {
  // The source is marked before the base reacts, so the base already finds the new state on it.
  if (auto* media = dynamic_cast<MediaSource*>(photo.get())) {
    if (missing)
      media->mark_offline();
    else
      media->mark_online();
  }
  EditingHostPage::notify_photo_backing_missing(photo, missing);
}

// ---- Input ----

bool LibraryPhotoPage::on_key_press_event(GdkEventKey* event) {
  // The base has the first claim on a key; the shortcuts below see only what it leaves.
  if (EditingHostPage::on_key_press_event(event)) return true;
  // gdk_keyval_name() gives null for a key without a name, and a std::string must not be built
  // from null.
  const char* raw = gdk_keyval_name(event->keyval);
  const std::string name = raw ? raw : "";
  if (name == "Escape" || name == "Return" || name == "KP_Enter") {
    // In fullscreen the key is still consumed, but the page stays.
    if (!in_fullscreen()) return_to_collection();
  } else if (name == "Delete" || name == "BackSpace") {
    activate_action("MoveToTrash");
  } else if (name == "period" || name == "greater") {
    activate_action("IncreaseRating");
  } else if (name == "comma" || name == "less") {
    activate_action("DecreaseRating");
  } else if (name.size() == 1 && name[0] >= '0' && name[0] <= '5') {
    // '3' - '0' is 3, so the key 3 asks for int_to_rating(3). The digits 6 to 8 fall through to
    // the last branch and are reported as unhandled. Keypad digits have names such as "KP_3",
    // longer than one character, and do not match either.
    on_set_rating(Resources::int_to_rating(name[0] - '0'));
  } else if (name == "9") {
    activate_action("RateRejected");
  } else if (name == "bracketright") {
    activate_action("RotateClockwise");
  } else if (name == "bracketleft") {
    activate_action("RotateCounterclockwise");
  } else if (name == "slash") {
    activate_action("Flag");
  } else {
    return false;
  }
  return true;
}

bool LibraryPhotoPage::on_zoom_slider_key_press(GdkEventKey* event) {
  if (EditingHostPage::on_zoom_slider_key_press(event)) return true;
  if (event->keyval == GDK_KEY_Escape) {
    return_to_collection();
    return true;
  }
  return false;
}

bool LibraryPhotoPage::on_double_click(GdkEventButton* event) {
  if (auto* fullscreen = dynamic_cast<FullscreenWindow*>(get_container())) {
    (void)fullscreen;
    if (auto* window = AppWindow::get_instance()) window->end_fullscreen();
    return EditingHostPage::on_double_click(event);
  }
  // The release of this click returns: it must not reach the collection page.
  return_on_release_ = true;
  return true;
}

bool LibraryPhotoPage::on_left_released(GdkEventButton* event) {
  if (return_on_release_) {
    // Cleared before the page changes, so one double click returns once and the next release is
    // handled as an ordinary one.
    return_on_release_ = false;
    return_to_collection();
    return true;
  }
  return EditingHostPage::on_left_released(event);
}

Gtk::Menu* LibraryPhotoPage::get_context_menu() {
  auto* menu = dynamic_cast<Gtk::Menu*>(get_page_ui_widget("/PhotoContextMenu"));
  if (!menu) g_error("assertion 'menu != null' failed");
  auto photo = get_photo();
  // Fills the submenu of one of the two editor items; a path without an item or submenu is
  // skipped.
  auto fill = [this](const char* path, bool raw) {
    auto* item = dynamic_cast<Gtk::MenuItem*>(get_page_ui_widget(path));
    Gtk::Menu* submenu = item ? item->get_submenu() : nullptr;
    if (!submenu) return;
    PhotoActions::populate_open_with(*item, *submenu, raw, [this, raw](const std::string& command_line) {
      // Read again when an editor is chosen, since the page may show another photo by then. The
      // RAW choice does nothing if that one is not RAW.
      auto shown = get_photo();
      if (!shown || (raw && !is_raw(*shown))) return;
      auto* window = get_page_window();
      if (window) window->set_busy_cursor();
      try {
        if (raw)
          shown->open_with_raw_external_editor(command_line, *ConfigFacade::get_instance());
        else
          shown->open_with_external_editor(command_line, *ConfigFacade::get_instance());
      } catch (const Glib::Error& error) {
        // Put back before the error dialog opens, so the busy cursor does not stay while the user
        // reads it. The return then skips the reset meant for success.
        if (window) window->set_normal_cursor();
        if (raw)
          AppWindow::error_message(Resources::launch_editor_failed(error.what()));
        else
          open_external_editor_error_dialog(error, *shown);
        return;
      }
      if (window) window->set_normal_cursor();
    });
  };
  fill("/PhotoContextMenu/OpenWith", false);
  if (photo && is_raw(*photo)) fill("/PhotoContextMenu/OpenWithRaw", true);
  // Refreshed at each popup, because a rating can also change without passing through this page's
  // own handlers.
  update_rating_items();
  // Shows the whole menu.
  page_populate_brokkar_menu(*this, *menu, "/PhotoContextMenu/BrokkarPlaceholder");
  // Showing the whole menu shows the items of hidden actions too: the RAW editors are for RAW photos.
  if (auto* raw_item = get_page_ui_widget("/PhotoContextMenu/OpenWithRaw"))
    raw_item->set_visible(photo && is_raw(*photo));
  return menu;
}

bool LibraryPhotoPage::on_context_keypress() {
  popup_context_menu(get_context_menu(), nullptr);
  return true;
}

bool LibraryPhotoPage::on_context_buttonpress(GdkEventButton* event) {
  popup_context_menu(get_context_menu(), event);
  return true;
}

// ---- Ratings, flag, developer ----

void LibraryPhotoPage::on_set_rating(Rating rating) {
  // A null photo casts to null, so one test covers both no photo and one that is not a media
  // source. The digit keys call this directly, without an action whose sensitivity could hold them
  // back, so a missing photo has to be turned away here.
  auto photo = std::dynamic_pointer_cast<MediaSource>(get_photo());
  if (!photo || get_photo_missing()) return;
  get_command_manager()->execute(std::make_shared<SetRatingSingleCommand>(photo, rating));
  update_rating_items();
}

void LibraryPhotoPage::on_change_rating(bool up) {
  auto photo = std::dynamic_pointer_cast<MediaSource>(get_photo());
  if (!photo || get_photo_missing()) return;
  get_command_manager()->execute(SetRatingSingleCommand::new_inc_dec(photo, up));
  update_rating_items();
}

void LibraryPhotoPage::on_display_ratings(bool display) {
  ConfigFacade::get_instance()->set_display_photo_ratings(display);
  // Brings the toggle in line when the call did not come from it. With display true and the toggle
  // off, set_active(true) runs the action's handler and so this method a second time; both then
  // agree, the condition fails and the nesting ends.
  if (auto action = Glib::RefPtr<Gtk::ToggleAction>::cast_dynamic(get_action("ViewRatings"));
      action && action->get_active() != display)
    action->set_active(display);
  repaint();
}

void LibraryPhotoPage::on_flag_unflag() {
  auto photo = get_photo();
  auto* flaggable = dynamic_cast<Flaggable*>(photo.get());
  if (!flaggable) return;
  // The command gets the opposite of the current state: false for a flagged photo, true for an
  // unflagged one.
  get_command_manager()->execute(std::make_shared<FlagUnflagCommand>(
      MediaSourceList{std::dynamic_pointer_cast<MediaSource>(photo)}, !flaggable->is_flagged()));
}

void LibraryPhotoPage::developer_changed(RawDeveloper developer) {
  // Exactly one photo must be selected: the code below takes the source at index 0 and gives the
  // warning a count of 1.
  if (get_view()->get_selected_count() != 1) return;
  auto photo = std::dynamic_pointer_cast<Photo>(get_view()->get_selected_source_at(0));
  // An equivalent developer ends here, before a warning is shown or a command is run.
  if (!photo || raw_developer_is_equivalent(developer, photo->get_raw_developer())) return;
  // The question is asked only for a photo with transformations; declining it leaves the developer
  // as it was.
  if (photo->has_transformations() && !Dialogs::confirm_warn_developer_changed(1)) return;
  DataViewList views;
  for (const auto& object : get_view()->get_selected())
    if (auto view = std::dynamic_pointer_cast<DataView>(object)) views.push_back(view);
  get_command_manager()->execute(std::make_shared<SetRawDeveloperCommand>(views, developer));
  update_developer_items();
}

// ---- Other commands ----

void LibraryPhotoPage::on_export() {
  auto photo = get_photo();
  if (!photo) return;
  ExportFormatParameters parameters = ExportFormatParameters::last();
  int scale = 0;
  ScaleConstraint constraint = ScaleConstraint::ORIGINAL;
  ExportDialog dialog(_("Export Photo"));
  // Cancelling here, or choosing no file further down, ends the export before anything is written.
  if (!dialog.execute(scale, constraint, parameters)) return;
  // The dialog object lives until the method returns, so without this it would stay on screen
  // behind the file chooser and during the export.
  dialog.hide();
  // The suggested name depends on the chosen parameters, so the chooser can only come after the
  // dialog.
  auto file = ExportUI::choose_file(photo_get_export_basename_for_parameters(*photo, parameters));
  if (!file) return;
  try {
    photo->export_to(file, Scaling::for_constraint(constraint, scale, false), parameters.quality,
                     photo_get_export_format_for_parameters(*photo, parameters),
                     parameters.mode == ExportFormatMode::UNMODIFIED, parameters.export_metadata);
  } catch (const Glib::Error& error) {
    AppWindow::error_message(
        Halcyra::format(_("Unable to export %s: %s"), file->get_path().c_str(), error.what().c_str()));
  }
}

void LibraryPhotoPage::on_print() {
  std::vector<std::shared_ptr<Photo>> photos;
  for (const auto& source : get_view()->get_selected_sources())
    if (auto photo = std::dynamic_pointer_cast<Photo>(source)) photos.push_back(photo);
  // Selected sources that are not photos have been dropped by now; with none left, no print is
  // started.
  if (photos.empty()) return;
  PrintManager::get_instance()->spool_photo(photos);
}

void LibraryPhotoPage::on_publish() {
  if (get_view()->get_count() == 0) return;
  std::vector<std::shared_ptr<MediaSource>> media;
  for (const auto& source : get_view()->get_selected_sources())
    if (auto m = std::dynamic_pointer_cast<MediaSource>(source)) media.push_back(m);
  PublishingUI::PublishingDialog::go(media);
}

void LibraryPhotoPage::on_slideshow() {
  // The cast gives null both for no photo and for one that is not a LibraryPhoto; neither starts a
  // slideshow.
  auto photo = std::dynamic_pointer_cast<LibraryPhoto>(get_photo());
  if (!photo) return;
  if (auto* window = AppWindow::get_instance())
    window->go_fullscreen(std::make_unique<SlideshowPage>(LibraryPhoto::global(), get_view(), photo));
}

void LibraryPhotoPage::on_remove_from_library() {
  auto photo = std::dynamic_pointer_cast<MediaSource>(get_photo());
  if (!photo) return;
  remove_from_app({photo}, _("Remove From Library"), _("Removing Photo From Library"), false);
}

void LibraryPhotoPage::on_move_to_trash() {
  // Held in a local pointer: after on_next_photo() the page shows another photo, but this is still
  // the one to trash.
  auto photo = get_photo();
  if (!photo) return;
  const auto& navigation = LibraryNavigation::get();
  auto set_switching = [&](bool enabled) {
    if (navigation.set_page_switching_enabled) navigation.set_page_switching_enabled(enabled);
  };
  // The photo leaves the page's view as it is trashed: the next one is shown first, and no page
  // change on the way may take the window from this page.
  set_switching(false);
  on_next_photo();
  // There was no other photo to move to, so the page has to be left. Switching is allowed again
  // first, because going to the library page is itself a page change.
  if (get_photo() == photo) {
    set_switching(true);
    if (auto* fullscreen = dynamic_cast<FullscreenWindow*>(get_container())) fullscreen->close();
    if (navigation.switch_to_library_page) navigation.switch_to_library_page();
  }
  // The command is given the photo held since the start, not the one the page shows now.
  get_command_manager()->execute(
      std::make_shared<TrashUntrashPhotosCommand>(MediaSourceList{std::dynamic_pointer_cast<MediaSource>(photo)}, true));
  // Undoes set_switching(false) for the case where another photo was found; without it the window
  // would stay unable to change pages. In the other case it repeats what was already done.
  set_switching(true);
}
