#include "photos/pages/media/media-page.h"

#include <gdk/gdkkeysyms.h>
#include <giomm/appinfo.h>
#include <glib/gi18n-lib.h>
#include <gtkmm/box.h>
#include <gtkmm/radioaction.h>
#include <gtkmm/toggleaction.h>

#include <algorithm>
#include <cstring>

#include "common/log.h"
#include "common/printf.h"
#include "photos/commands/command-manager.h"
#include "photos/commands/event-commands.h"
#include "photos/commands/media-property-commands.h"
#include "photos/config/config-facade.h"
#include "photos/dialogs/dialogs.h"
#include "photos/media/media-interfaces.h"
#include "photos/pages/media/drag-and-drop-handler.h"
#include "photos/photo/photo.h"
#include "photos/util/resources.h"
#include "photos/video/video.h"
#include "photos/windows/app-window.h"
#include "photos/windows/stock-icons.h"

namespace {

int clamp_scale(int scale) { return std::clamp(scale, Thumbnail::MIN_SCALE, Thumbnail::MAX_SCALE); }

// The configured scale, brought into the range the tiles accept.
int configured_scale() { return clamp_scale(ConfigFacade::get_instance()->get_photo_thumbnail_scale()); }

MediaSourceList selected_media(ViewCollection& view) {
  MediaSourceList list;
  for (const auto& source : view.get_selected_sources())
    if (auto media = std::dynamic_pointer_cast<MediaSource>(source)) list.push_back(media);
  return list;
}

DataViewList selected_views(ViewCollection& view) {
  DataViewList list;
  for (const auto& object : view.get_selected())
    if (auto v = std::dynamic_pointer_cast<DataView>(object)) list.push_back(v);
  return list;
}

}  // namespace

// ---- Zoom slider ----

MediaPageZoomSliderAssembly::MediaPageZoomSliderAssembly()
    : adjustment_(Gtk::Adjustment::create(scale_to_slider(configured_scale()), 0,
                                          scale_to_slider(Thumbnail::MAX_SCALE), 1, 10, 0)),
      slider_(adjustment_, Gtk::ORIENTATION_HORIZONTAL) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  zoom_out_.set_from_icon_name("zoom-out-symbolic", Gtk::ICON_SIZE_MENU);
  zoom_out_box_.set_visible_window(false);
  zoom_out_box_.set_above_child(true);
  zoom_out_box_.add(zoom_out_);
  zoom_out_box_.signal_button_press_event().connect([this](GdkEventButton*) {
    snap_to_min();
    return true;
  });
  slider_.set_draw_value(false);
  slider_.set_size_request(200, -1);
  slider_.set_tooltip_text(_("Adjust the size of the thumbnails"));
  zoom_in_.set_from_icon_name("zoom-in-symbolic", Gtk::ICON_SIZE_MENU);
  zoom_in_box_.set_visible_window(false);
  zoom_in_box_.set_above_child(true);
  zoom_in_box_.add(zoom_in_);
  zoom_in_box_.signal_button_press_event().connect([this](GdkEventButton*) {
    snap_to_max();
    return true;
  });
  box->pack_start(zoom_out_box_, false, false);
  box->pack_start(slider_, false, false);
  box->pack_start(zoom_in_box_, false, false);
  add(*box);
  adjustment_->signal_value_changed().connect([this] { zoom_changed_.emit(); });
}

double MediaPageZoomSliderAssembly::scale_to_slider(int scale) {
  return static_cast<double>((clamp_scale(scale) - Thumbnail::MIN_SCALE) / MediaPage::SLIDER_STEPPING);
}

int MediaPageZoomSliderAssembly::slider_to_scale(double value) {
  return Thumbnail::MIN_SCALE + static_cast<int>(value * MediaPage::SLIDER_STEPPING);
}

int MediaPageZoomSliderAssembly::get_scale() const { return slider_to_scale(adjustment_->get_value()); }

void MediaPageZoomSliderAssembly::set_scale(int scale) {
  if (get_scale() != scale) adjustment_->set_value(scale_to_slider(scale));
}

void MediaPageZoomSliderAssembly::increase_step() {
  const int scale = clamp_scale(get_scale() + MediaPage::MANUAL_STEPPING);
  if (scale != get_scale()) adjustment_->set_value(scale_to_slider(scale));
}

void MediaPageZoomSliderAssembly::decrease_step() {
  const int scale = clamp_scale(get_scale() - MediaPage::MANUAL_STEPPING);
  if (scale != get_scale()) adjustment_->set_value(scale_to_slider(scale));
}

void MediaPageZoomSliderAssembly::snap_to_min() { set_scale(Thumbnail::MIN_SCALE); }

void MediaPageZoomSliderAssembly::snap_to_max() { set_scale(Thumbnail::MAX_SCALE); }

// ---- Page ----

MediaPage::MediaPage(const std::string& page_name) : CheckerboardPage(page_name), tracker_(get_view()) {
  init_page_context_menu("/MediaViewMenu");
  connections_ += get_view()->signal_items_altered().connect([this](const AlterationMap& map) {
    for (const auto& [object, alteration] : map)
      if (alteration->has_detail("metadata", "flagged")) {
        update_flag_action(get_view()->get_selected_count());
        return;
      }
  });
  set_view_display_from_config();
  dnd_handler_ = DragAndDropHandler::create(*this);
}

MediaPage::~MediaPage() { disconnect_slider(); }

void MediaPage::set_view_display_from_config() {
  auto config = ConfigFacade::get_instance();
  auto view = get_view();
  view->freeze_notifications();
  view->set_property("show-titles", config->get_display_photo_titles());
  view->set_property("show-comments", config->get_display_photo_comments());
  view->set_property("show-subtitles", config->get_display_photo_tags());
  view->set_property("thumbnail-size", get_thumb_size());
  view->set_property("show-ratings", config->get_display_photo_ratings());
  view->thaw_notifications();
}

void MediaPage::init_collect_ui_filenames(std::vector<std::string>& files) {
  CheckerboardPage::init_collect_ui_filenames(files);
  files.push_back("media.ui");
}

void MediaPage::init_collect_action_entries(std::vector<ActionEntry>& entries) {
  CheckerboardPage::init_collect_action_entries(entries);
  entries.push_back({"Export", "gtk-save-as", _("_Export..."), "<Ctrl><Shift>E", "", [this] { on_export(); }});
  entries.push_back({"RemoveFromLibrary", "gtk-remove", _("R_emove From Library"), "<Shift>Delete", "",
                     [this] { on_remove_from_library(); }});
  entries.push_back({"MoveToTrash", "user-trash-full", _("_Move to Trash"), "Delete", "", [this] { on_move_to_trash(); }});
  entries.push_back({"NewEvent", "gtk-new", _("_New Event"), "<Ctrl>N", "", [this] { on_new_event(); }});
  entries.push_back({"IncreaseSize", "gtk-zoom-in", _("Zoom _In"), "<Ctrl>plus",
                     _("Increase the magnification of the thumbnails"), [this] { on_increase_size(); }});
  entries.push_back({"DecreaseSize", "gtk-zoom-out", _("Zoom _Out"), "<Ctrl>minus",
                     _("Decrease the magnification of the thumbnails"), [this] { on_decrease_size(); }});
  entries.push_back({"Flag", "", _("_Flag"), "<Ctrl>G", "", [this] { on_flag_unflag(); }});
  entries.push_back({"Rate", "", _("_Set Rating"), "", "", nullptr});
  entries.push_back({"IncreaseRating", "", _("_Increase"), "greater", "", [this] { on_increase_rating(); }});
  entries.push_back({"DecreaseRating", "", _("_Decrease"), "less", "", [this] { on_decrease_rating(); }});
  entries.push_back(
      {"RateRejected", "", Resources::rating_menu(Rating::REJECTED), "9", "", [this] { on_rate_rejected(); }});
  entries.push_back({"SortPhotos", "", _("Sort _Photos"), "", "", nullptr});
  entries.push_back({"FilterPhotos", "", _("_Filter Photos"), "", "", nullptr});
  entries.push_back({"RawDeveloper", "", _("_Developer"), "", "", nullptr});
  entries.push_back({"RawDeveloperLumbra", "", _("Lumbra"), "", "", [this] { developer_changed(RawDeveloper::LUMBRA); }});
  entries.push_back({"RawDeveloperCamera", "", _("Camera"), "", "", [this] { developer_changed(RawDeveloper::CAMERA); }});
}

void MediaPage::init_collect_toggle_action_entries(std::vector<ToggleActionEntry>& entries) {
  CheckerboardPage::init_collect_toggle_action_entries(entries);
  auto config = ConfigFacade::get_instance();
  auto toggle = [this, &entries](const char* name, std::string label, const char* accel, std::string tooltip,
                                 void (MediaPage::*handler)(bool), bool active) {
    ToggleActionEntry entry;
    entry.name = name;
    entry.label = std::move(label);
    entry.accelerator = accel;
    entry.tooltip = std::move(tooltip);
    entry.active = active;
    entry.activate = [this, name = std::string(name), handler] {
      if (!syncing_toggles_) (this->*handler)(toggle_active(name));
    };
    entries.push_back(entry);
  };
  toggle("ViewTitle", _("_Titles"), "<Ctrl><Shift>T", _("Display the title of each photo"), &MediaPage::on_display_titles,
         config->get_display_photo_titles());
  toggle("ViewComment", _("_Comments"), "<Ctrl><Shift>C", _("Display the comment of each photo"),
         &MediaPage::on_display_comments, config->get_display_photo_comments());
  toggle("ViewRatings", _("_Ratings"), "<Ctrl><Shift>N", _("Display each photo's rating"),
         &MediaPage::on_display_ratings, config->get_display_photo_ratings());
  toggle("ViewTags", _("Ta_gs"), "<Ctrl><Shift>G", _("Display each photo's tags"), &MediaPage::on_display_tags,
         config->get_display_photo_tags());
}

void MediaPage::register_radio_actions(Gtk::ActionGroup& group) {
  bool ascending = true;
  MediaPageSortBy sort_by = MediaPageSortBy::EXPOSURE_DATE;
  get_config_photos_sort(ascending, sort_by);
  // Setting the groups to the stored values is no change of the user's.
  syncing_toggles_ = true;

  Gtk::RadioAction::Group by_group;
  auto add_by = [&](const char* name, std::string label, std::string tooltip, MediaPageSortBy value) {
    auto action = Gtk::RadioAction::create(by_group, name, label, tooltip);
    action->property_value() = static_cast<int>(value);
    group.add(action, [this, action] {
      if (action->get_active()) on_sort_changed();
    });
    return action;
  };
  sort_by_title_ = add_by("SortByTitle", _("By _Title"), _("Sort photos by title"), MediaPageSortBy::TITLE);
  add_by("SortByExposureDate", _("By Exposure _Date"), _("Sort photos by exposure date"), MediaPageSortBy::EXPOSURE_DATE);
  add_by("SortByRating", _("By _Rating"), _("Sort photos by rating"), MediaPageSortBy::RATING);
  sort_by_title_->set_current_value(static_cast<int>(sort_by));

  Gtk::RadioAction::Group order_group;
  sort_ascending_ = Gtk::RadioAction::create(order_group, "SortAscending", _("_Ascending"),
                                             _("Sort photos in an ascending order"));
  Photos::set_action_icon(sort_ascending_, "gtk-sort-ascending");
  sort_ascending_->property_value() = 0;
  auto descending = Gtk::RadioAction::create(order_group, "SortDescending", _("D_escending"),
                                             _("Sort photos in a descending order"));
  Photos::set_action_icon(descending, "gtk-sort-descending");
  descending->property_value() = 1;
  for (const Glib::RefPtr<Gtk::RadioAction>& action : {sort_ascending_, descending})
    group.add(action, [this, action] {
      if (action->get_active()) on_sort_changed();
    });
  sort_ascending_->set_current_value(ascending ? 0 : 1);
  syncing_toggles_ = false;
  CheckerboardPage::register_radio_actions(group);
}

bool MediaPage::toggle_active(const std::string& name) {
  auto toggle = Glib::RefPtr<Gtk::ToggleAction>::cast_dynamic(get_action(name));
  return toggle && toggle->get_active();
}

void MediaPage::set_toggle(const std::string& name, bool active) {
  auto toggle = Glib::RefPtr<Gtk::ToggleAction>::cast_dynamic(get_action(name));
  if (!toggle || toggle->get_active() == active) return;
  syncing_toggles_ = true;
  toggle->set_active(active);
  syncing_toggles_ = false;
}

// ---- Zoom ----

int MediaPage::get_thumb_size() {
  if (get_checkerboard_layout().get_scale() < 1) get_checkerboard_layout().set_scale(configured_scale());
  return get_checkerboard_layout().get_scale();
}

void MediaPage::set_thumb_size(int thumb_size) {
  if (thumb_size == get_thumb_size() || !is_in_view()) return;
  thumb_size = clamp_scale(thumb_size);
  get_checkerboard_layout().set_scale(thumb_size);
  auto view = get_view();
  view->freeze_notifications();
  view->set_property("thumbnail-size", thumb_size);
  view->thaw_notifications();
  set_action_sensitive("IncreaseSize", thumb_size < Thumbnail::MAX_SCALE);
  set_action_sensitive("DecreaseSize", thumb_size > Thumbnail::MIN_SCALE);
}

void MediaPage::increase_zoom_level() {
  if (connected_slider_)
    connected_slider_->increase_step();
  else
    set_thumb_size(clamp_scale(get_thumb_size() + MANUAL_STEPPING));
}

void MediaPage::decrease_zoom_level() {
  if (connected_slider_)
    connected_slider_->decrease_step();
  else
    set_thumb_size(clamp_scale(get_thumb_size() - MANUAL_STEPPING));
}

std::unique_ptr<MediaPageZoomSliderAssembly> MediaPage::create_zoom_slider_assembly() {
  return std::make_unique<MediaPageZoomSliderAssembly>();
}

void MediaPage::connect_slider(MediaPageZoomSliderAssembly& slider) {
  connected_slider_ = &slider;
  slider_connection_ = slider.signal_zoom_changed().connect([this] { on_zoom_changed(); });
  const int scale = configured_scale();
  slider.set_scale(scale);
  set_thumb_size(scale);
}

void MediaPage::disconnect_slider() {
  slider_connection_.disconnect();
  connected_slider_ = nullptr;
}

void MediaPage::on_zoom_changed() {
  if (!connected_slider_) return;
  set_thumb_size(connected_slider_->get_scale());
  ConfigFacade::get_instance()->set_photo_thumbnail_scale(connected_slider_->get_scale());
}

Gtk::ToolButton* MediaPage::create_sidebar_button() {
  auto* button = Gtk::make_managed<Gtk::ToolButton>();
  button->set_icon_name("pane-show-symbolic");
  button->set_label(_("Show info panel"));
  button->set_tooltip_text(_("Show info panel"));
  button->set_is_important(true);
  return button;
}

bool MediaPage::on_mousewheel_up(GdkEventScroll* event) {
  if (!(event->state & GDK_CONTROL_MASK)) return CheckerboardPage::on_mousewheel_up(event);
  increase_zoom_level();
  return true;
}

bool MediaPage::on_mousewheel_down(GdkEventScroll* event) {
  if (!(event->state & GDK_CONTROL_MASK)) return CheckerboardPage::on_mousewheel_down(event);
  decrease_zoom_level();
  return true;
}

bool MediaPage::on_app_key_pressed(GdkEventKey* event) {
  const char* raw = gdk_keyval_name(event->keyval);
  const std::string name = raw ? raw : "";
  auto is = [&](std::initializer_list<const char*> names) {
    return std::any_of(names.begin(), names.end(), [&](const char* n) { return name == n; });
  };
  if (is({"equal", "plus", "KP_Add"})) {
    activate_action("IncreaseSize");
  } else if (is({"minus", "underscore", "KP_Subtract"})) {
    activate_action("DecreaseSize");
  } else if (name == "period") {
    activate_action("IncreaseRating");
  } else if (name == "comma") {
    activate_action("DecreaseRating");
  } else if (name.size() == 1 && name[0] >= '0' && name[0] <= '5') {
    on_set_rating(Resources::int_to_rating(name[0] - '0'));
  } else if (name == "9") {
    activate_action("RateRejected");
  } else if (name == "slash") {
    activate_action("Flag");
  } else {
    static const char* const filters[] = {"parenleft", "parenright", "exclam", "at",
                                          "numbersign", "dollar", "percent", "asterisk"};
    for (int i = 0; i < 8; ++i)
      if (name == filters[i]) {
        if ((event->state & GDK_CONTROL_MASK))
          if (auto filter = get_search_view_filter()) {
            filter->set_rating_filter(static_cast<RatingFilter>(i + 1));
            filter->refresh();
          }
        return true;
      }
    return CheckerboardPage::on_app_key_pressed(event);
  }
  return true;
}

// ---- Actions ----

void MediaPage::update_actions(int selected_count, int count) {
  const bool has_selection = selected_count > 0;
  for (const char* name : {"Export", "RemoveFromLibrary", "MoveToTrash", "Rate"})
    set_action_sensitive(name, has_selection);
  set_action_sensitive("IncreaseSize", get_thumb_size() < Thumbnail::MAX_SCALE);
  set_action_sensitive("DecreaseSize", get_thumb_size() > Thumbnail::MIN_SCALE);
  update_rating_sensitivities();
  update_development_menu_item_sensitivity();
  update_flag_action(selected_count);
  CheckerboardPage::update_actions(selected_count, count);
}

void MediaPage::update_rating_sensitivities() {
  bool can_increase = false, can_decrease = false;
  for (const auto& media : selected_media(*get_view())) {
    can_increase |= rating_can_increase(media->get_rating());
    can_decrease |= rating_can_decrease(media->get_rating());
  }
  set_action_sensitive("IncreaseRating", can_increase);
  set_action_sensitive("DecreaseRating", can_decrease);
}

void MediaPage::update_flag_action(int selected_count) {
  set_action_sensitive("Flag", selected_count > 0);
  bool some_unflagged = false;
  for (const auto& media : selected_media(*get_view()))
    if (auto* flaggable = dynamic_cast<Flaggable*>(media.get()); flaggable && !flaggable->is_flagged())
      some_unflagged = true;
  if (auto action = get_action("Flag")) action->set_label(some_unflagged ? _("_Flag") : _("Un_flag"));
}

void MediaPage::on_new_event() {
  if (get_view()->get_selected_count() == 0) return;
  get_command_manager()->execute(std::make_shared<NewEventCommand>(selected_views(*get_view())));
}

void MediaPage::on_flag_unflag() {
  auto media = selected_media(*get_view());
  if (media.empty()) return;
  bool flag = false;
  for (const auto& m : media)
    if (auto* flaggable = dynamic_cast<Flaggable*>(m.get()); flaggable && !flaggable->is_flagged()) flag = true;
  get_command_manager()->execute(std::make_shared<FlagUnflagCommand>(media, flag));
}

void MediaPage::on_increase_rating() {
  if (get_view()->get_selected_count() == 0) return;
  get_command_manager()->execute(SetRatingCommand::new_inc_dec(selected_views(*get_view()), true));
  update_rating_sensitivities();
}

void MediaPage::on_decrease_rating() {
  if (get_view()->get_selected_count() == 0) return;
  get_command_manager()->execute(SetRatingCommand::new_inc_dec(selected_views(*get_view()), false));
  update_rating_sensitivities();
}

void MediaPage::on_set_rating(Rating rating) {
  if (get_view()->get_selected_count() == 0) return;
  get_command_manager()->execute(std::make_shared<SetRatingCommand>(selected_views(*get_view()), rating));
  update_rating_sensitivities();
}

void MediaPage::on_move_to_trash() {
  auto view = get_view();
  std::shared_ptr<CheckerboardItem> next;
  if (cursor) {
    const int index = view->index_of(*cursor);
    if (index >= 0 && index + 1 < view->get_count())
      next = std::dynamic_pointer_cast<CheckerboardItem>(view->get_at(index + 1));
  }
  if (view->get_selected_count() > 0)
    get_command_manager()->execute(std::make_shared<TrashUntrashPhotosCommand>(selected_media(*view), true));
  if (next && view->contains(*next)) set_cursor(next);
}

void MediaPage::on_remove_from_library() { remove_photos_from_library(selected_media(*get_view())); }

void MediaPage::update_development_menu_item_sensitivity() {
  if (get_view()->get_selected_count() == 0) {
    set_action_sensitive("RawDeveloper", false);
    return;
  }
  bool any_raw = false, in_house = false, camera = false;
  for (const auto& media : selected_media(*get_view())) {
    auto* photo = dynamic_cast<Photo*>(media.get());
    if (!photo || photo->get_master_file_format() != PhotoFileFormat::RAW) continue;
    any_raw = true;
    in_house |= photo->is_raw_developer_available(RawDeveloper::LUMBRA);
    camera |= photo->is_raw_developer_available(RawDeveloper::CAMERA) ||
              photo->is_raw_developer_available(RawDeveloper::EMBEDDED);
    if (in_house && camera) break;
  }
  set_action_sensitive("RawDeveloper", any_raw);
  if (any_raw) {
    set_action_sensitive("RawDeveloperLumbra", in_house);
    set_action_sensitive("RawDeveloperCamera", camera);
  }
}

void MediaPage::developer_changed(RawDeveloper developer) {
  if (get_view()->get_selected_count() == 0) return;
  DataViewList to_set;
  bool any_transformed = false;
  for (const auto& view : selected_views(*get_view())) {
    auto* photo = dynamic_cast<Photo*>(view->get_source().get());
    if (!photo || raw_developer_is_equivalent(photo->get_raw_developer(), developer)) continue;
    to_set.push_back(view);
    any_transformed |= photo->has_transformations();
  }
  if (any_transformed && !Dialogs::confirm_warn_developer_changed(static_cast<int>(to_set.size()))) return;
  get_command_manager()->execute(std::make_shared<SetRawDeveloperCommand>(to_set, developer));
  update_development_menu_item_sensitivity();
}

void MediaPage::on_play_video() {
  if (get_view()->get_selected_count() != 1) return;
  if (auto video = std::dynamic_pointer_cast<Video>(get_view()->get_selected_source_at(0))) play_video(*video);
}

void MediaPage::play_video(const Video& video) {
  try {
    Gio::AppInfo::launch_default_for_uri(video.get_file()->get_uri());
  } catch (const Glib::Error& error) {
    AppWindow::error_message(
        Halcyra::format(_("Lumbra was unable to play the selected video:\n%s"), error.what().c_str()));
  }
}

// ---- Display ----

void MediaPage::set_display_titles(bool display) {
  CheckerboardPage::set_display_titles(display);
  set_toggle("ViewTitle", display);
}

void MediaPage::set_display_comments(bool display) {
  CheckerboardPage::set_display_comments(display);
  set_toggle("ViewComment", display);
}

void MediaPage::set_display_ratings(bool display) {
  auto view = get_view();
  view->freeze_notifications();
  view->set_property("show-ratings", display);
  view->thaw_notifications();
  set_toggle("ViewRatings", display);
}

void MediaPage::set_display_tags(bool display) {
  auto view = get_view();
  view->freeze_notifications();
  view->set_property("show-subtitles", display);
  view->thaw_notifications();
  set_toggle("ViewTags", display);
}

void MediaPage::on_display_titles(bool active) {
  set_display_titles(active);
  ConfigFacade::get_instance()->set_display_photo_titles(active);
}

void MediaPage::on_display_comments(bool active) {
  set_display_comments(active);
  ConfigFacade::get_instance()->set_display_photo_comments(active);
}

void MediaPage::on_display_ratings(bool active) {
  set_display_ratings(active);
  ConfigFacade::get_instance()->set_display_photo_ratings(active);
}

void MediaPage::on_display_tags(bool active) {
  set_display_tags(active);
  ConfigFacade::get_instance()->set_display_photo_tags(active);
}

void MediaPage::switched_to() {
  CheckerboardPage::switched_to();
  auto config = ConfigFacade::get_instance();
  auto view = get_view();
  view->freeze_notifications();
  set_display_titles(config->get_display_photo_titles());
  set_display_comments(config->get_display_photo_comments());
  set_display_ratings(config->get_display_photo_ratings());
  set_display_tags(config->get_display_photo_tags());
  view->thaw_notifications();
  sync_sort();
}

void MediaPage::switching_from() {
  disconnect_slider();
  CheckerboardPage::switching_from();
}

// ---- Sorting ----

MediaPageSortBy MediaPage::get_menu_sort_by() {
  get_action_group();
  return static_cast<MediaPageSortBy>(sort_by_title_->get_current_value());
}

void MediaPage::set_menu_sort_by(MediaPageSortBy sort_by) {
  get_action_group();
  sort_by_title_->set_current_value(static_cast<int>(sort_by));
}

bool MediaPage::get_menu_sort_order() {
  get_action_group();
  return sort_ascending_->get_current_value() == 0;
}

void MediaPage::set_menu_sort_order(bool ascending) {
  get_action_group();
  sort_ascending_->set_current_value(ascending ? 0 : 1);
}

std::string MediaPage::get_sortby_path(int sort_by) {
  switch (sort_by) {
    case 2:
      return "/MediaViewMenu/SortPhotos/SortByExposureDate";
    case 3:
      return "/MediaViewMenu/SortPhotos/SortByRating";
    default:
      if (sort_by != 1) HLOG_DEBUG("Unknown sort criteria: %d", sort_by);
      return "/MediaViewMenu/SortPhotos/SortByTitle";
  }
}

void MediaPage::install_comparator(MediaPageSortBy sort_by, bool ascending) {
  auto view = get_view();
  switch (sort_by) {
    case MediaPageSortBy::TITLE:
      view->set_comparator(ascending ? &Thumbnail::title_ascending_comparator : &Thumbnail::title_descending_comparator,
                           &Thumbnail::title_comparator_predicate);
      break;
    case MediaPageSortBy::EXPOSURE_DATE:
      view->set_comparator(ascending ? &Thumbnail::exposure_time_ascending_comparator
                                     : &Thumbnail::exposure_time_desending_comparator,
                           &Thumbnail::exposure_time_comparator_predicate);
      break;
    case MediaPageSortBy::RATING:
      view->set_comparator(ascending ? &Thumbnail::rating_ascending_comparator : &Thumbnail::rating_descending_comparator,
                           &Thumbnail::rating_comparator_predicate);
      break;
    default:
      HLOG_DEBUG("Unknown sort criteria: %d", static_cast<int>(sort_by));
      view->set_comparator(&Thumbnail::title_descending_comparator, &Thumbnail::title_comparator_predicate);
  }
}

void MediaPage::sync_sort() {
  bool ascending = true;
  MediaPageSortBy sort_by = MediaPageSortBy::EXPOSURE_DATE;
  get_config_photos_sort(ascending, sort_by);
  syncing_toggles_ = true;
  set_menu_sort_by(sort_by);
  set_menu_sort_order(ascending);
  syncing_toggles_ = false;
  install_comparator(sort_by, ascending);
}

void MediaPage::on_sort_changed() {
  if (syncing_toggles_) return;
  const MediaPageSortBy sort_by = get_menu_sort_by();
  const bool ascending = get_menu_sort_order();
  install_comparator(sort_by, ascending);
  set_config_photos_sort(ascending, sort_by);
}

std::shared_ptr<Thumbnail> MediaPage::create_thumbnail_for(const std::shared_ptr<MediaSource>& source) {
  return std::make_shared<Thumbnail>(source, get_thumb_size());
}
