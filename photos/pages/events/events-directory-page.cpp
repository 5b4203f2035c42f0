/*
 * Shows events as a grid of tiles, each with a square crop of its key photo, a title with media
 * count and dates, and a comment. The directory page watches the global event collection through a
 * manager, which decides what belongs on the page and makes the tiles; the pages for a year or
 * month differ from the full one mainly in that manager. A tile holds a blank of the right size
 * until it is exposed and drops its picture again when unexposed. Renames and merges run as
 * commands of the command manager, while opening an event goes through EventsNavigation.
 */
#include "photos/pages/events/events-directory-page.h"

#include <glib/gi18n-lib.h>
#include <glibmm/markup.h>

#include <algorithm>

#include "common/log.h"
#include "common/printf.h"
#include "photos/commands/command-manager.h"
#include "photos/commands/event-commands.h"
#include "photos/config/config-facade.h"
#include "photos/dialogs/text-entry-dialog.h"
#include "photos/imaging/scaling.h"
#include "photos/media/event-source-collection.h"
#include "photos/media/event.h"
#include "photos/pages/collection/library-navigation.h"
#include "photos/pages/events/event-page.h"
#include "photos/pages/events/events-navigation.h"
#include "photos/pages/media/media-page.h"
#include "photos/pages/ui-resources.h"
#include "photos/photo/photo.h"
#include "photos/video/video.h"

namespace {

// Used both to compute the crop and to fetch the pixels; the two must use the same scaling, or the
// rectangle would not fit the picture.
const Scaling& tile_scaling() {
  static const Scaling scaling =
      Scaling::to_fill_viewport(Dimensions(EventDirectoryItem::CROPPED_SCALE, EventDirectoryItem::CROPPED_SCALE));
  return scaling;
}

// The crop of the key photo; its preview unless that is far larger than the square (a panorama),
// then the photo itself at the tile scaling.
PixbufPtr get_center_square(MediaSource& media, const GdkRectangle& rect) {
  PixbufPtr pixbuf = media.get_preview_pixbuf(tile_scaling());
  if (pixbuf && (gdk_pixbuf_get_width(pixbuf.get()) > rect.width * 2 ||
                 gdk_pixbuf_get_height(pixbuf.get()) > rect.height * 2))
    if (auto* photo = dynamic_cast<Photo*>(&media)) pixbuf = photo->get_pixbuf(tile_scaling());
  if (!pixbuf) return {};
  const int width = gdk_pixbuf_get_width(pixbuf.get()), height = gdk_pixbuf_get_height(pixbuf.get());
  // The rectangle comes from the media's dimensions and the pixbuf may differ from them, while
  // gdk_pixbuf_new_subpixbuf needs a region inside its source. With x 25 and width 100 on a pixbuf
  // 120 wide, the width becomes 95.
  const int x = std::clamp(rect.x, 0, width), y = std::clamp(rect.y, 0, height);
  const int w = std::clamp(rect.width, 0, width - x), h = std::clamp(rect.height, 0, height - y);
  if (w <= 0 || h <= 0) return {};
  // The result shares the pixels of the larger pixbuf and keeps it alive; nothing is copied.
  return PixbufPtr::adopt(gdk_pixbuf_new_subpixbuf(pixbuf.get(), x, y, w, h));
}

// The value is that of the active member of the radio group, whichever member is asked; 0 stands
// for ascending.
bool is_ascending(const Glib::RefPtr<Gtk::RadioAction>& action) { return action->get_current_value() == 0; }

}  // namespace

namespace EventsCalendar {

// The fields keep the C convention: tm_year counts from 1900 and tm_mon from 0, so March 2020 is
// 120 and 2. The year and month pages compare these raw values.
std::tm local_time(int64_t seconds) {
  const time_t t = static_cast<time_t>(seconds);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

std::string format(const char* format, const std::tm& time) {
  char buffer[64];
  // strftime returns 0 when the text does not fit, and the buffer is then undefined; building the
  // string from n gives an empty one in that case.
  const size_t n = strftime(buffer, sizeof(buffer), format, &time);
  return std::string(buffer, n);
}

}  // namespace EventsCalendar

// Tiles.

EventDirectoryItem::EventDirectoryItem(const std::shared_ptr<Event>& event)
    : CheckerboardItem(event, Dimensions(CROPPED_SCALE, CROPPED_SCALE), get_formatted_title(*event),
                       event->get_comment(), true, PANGO_ALIGN_CENTER),
      event_(event) {
  // Without a key photo rect_ keeps its initial value. The tile starts as a blank of the crop's
  // size, and the picture is fetched in exposed().
  if (auto key = event_->get_primary_source()) rect_ = get_center_square_rect(*key);
  clear_image(Dimensions(rect_.width, rect_.height));
  // The signal covers every event. The comment is refreshed at each one, the title only when this
  // tile's event is among the altered.
  altered_ = Event::global()->signal_items_altered().connect([this](const AlterationMap& altered) {
    update_comment();
    if (altered.count(event_)) set_title(get_formatted_title(*event_), true, PANGO_ALIGN_CENTER);
  });
}

EventDirectoryItem::~EventDirectoryItem() = default;

// Centres the square in the scaled picture. If CROPPED_SCALE were 100, a picture scaled to 150 by
// 100 would give x 25 and y 0. A side shorter than the square gives offset 0, and
// get_center_square() then trims the width or height.
GdkRectangle EventDirectoryItem::get_center_square_rect(MediaSource& media) {
  const Dimensions scaled = tile_scaling().get_scaled_dimensions(media.get_dimensions());
  const int w = scaled.width, h = scaled.height;
  return {std::clamp(w - CROPPED_SCALE, 0, w) / 2, std::clamp(h - CROPPED_SCALE, 0, h) / 2, CROPPED_SCALE,
          CROPPED_SCALE};
}

// Builds Pango markup of two or three lines. The kinds of media choose the wording and ngettext
// the plural: a count of 3 with both kinds reads "3 Photos/Videos", a count of 1 with just a video
// "1 Video". An event with neither kind is worded as photos.
std::string EventDirectoryItem::get_formatted_title(Event& event) {
  const int count = event.get_media_count();
  const bool videos = event.contains_media_type(Video::TYPENAME);
  const bool photos = event.contains_media_type(Photo::TYPENAME);
  std::string count_line;
  if (photos && videos)
    count_line = Halcyra::format(ngettext("%d Photo/Video", "%d Photos/Videos", count), count);
  else if (videos)
    count_line = Halcyra::format(ngettext("%d Video", "%d Videos", count), count);
  else
    count_line = Halcyra::format(ngettext("%d Photo", "%d Photos", count), count);
  // Escaped because an ampersand or angle bracket in the name would otherwise be read as markup.
  const std::string name = Glib::Markup::escape_text(event.get_name());
  const auto dates = event.get_formatted_daterange();
  // The date line is left out when there is none or when the event's name is already that same
  // text.
  if (dates && *dates != event.get_name()) return "<b>" + name + "</b>\n" + count_line + "\n" + *dates;
  return "<b>" + name + "</b>\n" + count_line;
}

// Turns the title's markup into plain text and its line breaks into commas, so a tile reads like
// "Picnic, 3 Photos". If the markup cannot be parsed, it is returned as it is.
std::string EventDirectoryItem::get_accessible_name() const {
  const std::string markup = get_title();
  char* text = nullptr;
  if (!pango_parse_markup(markup.c_str(), -1, 0, nullptr, &text, nullptr, nullptr)) return markup;
  std::string name;
  // Going byte by byte keeps UTF-8 text whole, since a line break byte never occurs inside a
  // longer character.
  for (const char* c = text; *c; ++c) name += *c == '\n' ? std::string(", ") : std::string(1, *c);
  g_free(text);
  return name;
}

void EventDirectoryItem::set_cropped_image() {
  auto key = event_->get_primary_source();
  // Without a key photo, without a pixbuf or after an error that is logged below, the tile keeps
  // the image it has.
  if (!key) return;
  try {
    if (PixbufPtr image = get_center_square(*key, rect_)) set_image(image);
  } catch (const Glib::Error& error) {
    HLOG_CRITICAL("Unable to fetch preview for %s: %s", event_->to_string().c_str(), error.what().c_str());
  }
}

void EventDirectoryItem::update_comment() {
  const auto comment = event_->get_comment();
  if (!comment || comment->empty())
    clear_comment();
  else
    set_comment(*comment, false, PANGO_ALIGN_LEFT);
}

void EventDirectoryItem::exposed() {
  // Stops a second call from fetching the picture again. The test has to come before the base
  // class method, which runs last.
  if (is_exposed()) return;
  set_cropped_image();
  update_comment();
  CheckerboardItem::exposed();
}

void EventDirectoryItem::unexposed() {
  if (!is_exposed()) return;
  // The blank has the size of the crop, so the tile keeps its place in the layout while its
  // picture is dropped.
  clear_image(Dimensions(rect_.width, rect_.height));
  CheckerboardItem::unexposed();
}

void EventDirectoryItem::notify_thumbnail_altered() {
  // The key photo may now be another one with other proportions, so the crop is computed before
  // either branch uses it.
  if (auto key = event_->get_primary_source()) rect_ = get_center_square_rect(*key);
  if (is_exposed())
    set_cropped_image();
  else
    clear_image(Dimensions(rect_.width, rect_.height));
  CheckerboardItem::notify_thumbnail_altered();
}

// Filter and manager.

bool EventsDirectorySearchViewFilter::predicate(DataView& view) {
  auto* event = dynamic_cast<Event*>(view.get_source().get());
  if (!event) HLOG_FATAL("assertion failed: (view.get_source() is Event)");
  if (!has_search_filter()) return true;
  const auto keywords = event->get_indexable_keywords();
  if (!keywords || keywords->empty()) return false;
  for (const std::string& word : get_search_filter_words())
    if (keywords->find(word) == std::string::npos) return false;
  return true;
}

std::shared_ptr<DataView> EventDirectoryManager::create_view(const std::shared_ptr<DataSource>& source) {
  auto event = std::dynamic_pointer_cast<Event>(source);
  return event ? std::make_shared<EventDirectoryItem>(event) : nullptr;
}

namespace {

// Narrows the directory to the events of one year or month. The year and month are in the units of
// std::tm, as the page's constructor passes them.
class SubEventDirectoryManager : public EventDirectoryManager {
 public:
  SubEventDirectoryManager(SubEventsDirectoryPage::DirectoryType type, int year, int month)
      : type_(type), year_(year), month_(month) {}
  bool include_in_view(DataSource& source) override {
    auto* event = dynamic_cast<Event*>(&source);
    if (!event || !EventDirectoryManager::include_in_view(source)) return false;
    // The start time is read in the local time zone, so an event close to midnight at New Year can
    // fall in a different year elsewhere.
    const std::tm tm = EventsCalendar::local_time(event->get_start_time());
    if (tm.tm_year != year_) return false;
    // MONTH compares both values, the other types just the year: year 119 with month 6 takes in
    // the events of July 2019.
    return type_ != SubEventsDirectoryPage::DirectoryType::MONTH || tm.tm_mon == month_;
  }

 private:
  SubEventsDirectoryPage::DirectoryType type_;
  int year_;
  int month_;
};

}  // namespace

// Pages.

EventsDirectoryPage::EventsDirectoryPage(const std::string& page_name, std::shared_ptr<EventDirectoryManager> manager,
                                         const std::optional<DataObjectList>& initial_events)
    : CheckerboardPage(page_name), view_manager_(std::move(manager)) {
  EventsUi::ensure_registered();
  // The comparator is in place before the view receives its events below.
  set_sort_ascending(ConfigFacade::get_instance()->get_events_sort_ascending());
  auto view = get_view();
  DataObjectList initial;
  // A list handed in is taken as it stands; without one, the manager's filter picks from all
  // events.
  if (initial_events) {
    initial = *initial_events;
  } else {
    for (const auto& object : Event::global()->get_all())
      if (auto* source = dynamic_cast<DataSource*>(object.get()); source && view_manager_->include_in_view(*source))
        initial.push_back(object);
  }
  // No alteration is named here, unlike on the page of media without event.
  view->monitor_source_collection(Event::global(), view_manager_, nullptr, initial);
  view->set_property("show-comments", ConfigFacade::get_instance()->get_display_event_comments());
  init_item_context_menu("/EventsDirectoryContextMenu");
  init_page_context_menu("/EventsDirectoryViewMenu");
}

// The sort handler captures this and the event collection is global, so both ties are cut before
// the page goes.
EventsDirectoryPage::~EventsDirectoryPage() {
  sort_changed_.disconnect();
  get_view()->halt_all_monitoring();
}

// Limits sorting again to changes of an event's time; a new name or comment does not affect the
// order.
bool EventsDirectoryPage::event_comparator_predicate(const DataObject&, const Alteration& alteration) {
  return alteration.has_detail("metadata", "time");
}

// Orders by the difference of the start times in seconds. For starts of 100 and 250 the ascending
// comparator gives -150, which puts the first one ahead, and the descending one gives 150. A view
// without an event counts as time 0.
void EventsDirectoryPage::set_sort_ascending(bool ascending) {
  auto start = [](const DataObject& object) {
    auto* event = dynamic_cast<Event*>(static_cast<const DataView&>(object).get_source().get());
    return event ? event->get_start_time() : int64_t(0);
  };
  if (ascending)
    get_view()->set_comparator([start](const DataObject& a, const DataObject& b) { return start(a) - start(b); },
                               event_comparator_predicate);
  else
    get_view()->set_comparator([start](const DataObject& a, const DataObject& b) { return start(b) - start(a); },
                               event_comparator_predicate);
}

Gtk::Toolbar* EventsDirectoryPage::get_toolbar() {
  // The merge button doubles as the sign that the toolbar is filled; without this test each call
  // would append the items again.
  if (merge_button_) return CheckerboardPage::get_toolbar();
  Gtk::Toolbar* toolbar = CheckerboardPage::get_toolbar();
  if (!toolbar) return nullptr;
  merge_button_ = std::make_unique<Gtk::ToolButton>();
  // The program's own icon, not the desktop theme's.
  UiResources::get_icon_theme_engine();
  merge_button_->set_icon_name("object-merge");
  // The button takes its label, sensitivity and click from the action, so update_actions() governs
  // it too.
  if (auto action = get_action("Merge")) gtk_activatable_set_related_action(GTK_ACTIVATABLE(merge_button_->gobj()), action->gobj());
  toolbar->append(*merge_button_);
  separator_ = std::make_unique<Gtk::SeparatorToolItem>();
  // An expanding separator that is not drawn pushes the items after it to the far end.
  separator_->set_expand(true);
  separator_->set_draw(false);
  toolbar->append(*separator_);
  drawn_separator_ = std::make_unique<Gtk::SeparatorToolItem>();
  toolbar->append(*drawn_separator_);
  // The page takes ownership of the new button; show_sidebar_button merely points to it.
  sidebar_button_.reset(MediaPage::create_sidebar_button());
  show_sidebar_button = sidebar_button_.get();
  sidebar_button_->signal_clicked().connect([this] {
    const auto& navigation = LibraryNavigation::get();
    if (!navigation.is_metadata_sidebar_visible || !navigation.set_metadata_sidebar_visible) return;
    navigation.set_metadata_sidebar_visible(!navigation.is_metadata_sidebar_visible());
    // Visibility is asked again after the change, so the action follows what the window really
    // shows. The argument is true when the sidebar is hidden.
    update_sidebar_action(!navigation.is_metadata_sidebar_visible());
  });
  toolbar->append(*sidebar_button_);
  const auto& navigation = LibraryNavigation::get();
  // An unset callback counts as a hidden sidebar.
  update_sidebar_action(!(navigation.is_metadata_sidebar_visible && navigation.is_metadata_sidebar_visible()));
  return toolbar;
}

void EventsDirectoryPage::init_collect_ui_filenames(std::vector<std::string>& files) {
  files.push_back("events_directory.ui");
  CheckerboardPage::init_collect_ui_filenames(files);
}

void EventsDirectoryPage::init_collect_action_entries(std::vector<ActionEntry>& entries) {
  CheckerboardPage::init_collect_action_entries(entries);
  entries.push_back({"Rename", "", _("Re_name Event..."), "F2", "", [this] { on_rename(); }});
  entries.push_back({"Merge", "object-merge", _("_Merge Events"), "", _("Combine events into a single event"),
                     [this] { on_merge(); }});
}

void EventsDirectoryPage::init_collect_toggle_action_entries(std::vector<ToggleActionEntry>& entries) {
  CheckerboardPage::init_collect_toggle_action_entries(entries);
  ToggleActionEntry comments;
  comments.name = "ViewComment";
  comments.label = _("_Comments");
  comments.accelerator = "<Ctrl><Shift>C";
  comments.tooltip = _("Display the comment of each event");
  comments.active = ConfigFacade::get_instance()->get_display_event_comments();
  comments.activate = [this] {
    // Looked up when the user toggles, since this entry is filled in before the action is made
    // from it. The new state goes to the view first and then to the settings.
    auto toggle = Glib::RefPtr<Gtk::ToggleAction>::cast_dynamic(get_action("ViewComment"));
    if (!toggle) return;
    set_display_comments(toggle->get_active());
    ConfigFacade::get_instance()->set_display_event_comments(toggle->get_active());
  };
  entries.push_back(comments);
}

void EventsDirectoryPage::init_actions(int selected_count, int count) {
  CheckerboardPage::init_actions(selected_count, count);
  auto sort = Glib::RefPtr<Gtk::RadioAction>::cast_dynamic(get_common_action("CommonSortEventsAscending"));
  if (!sort) HLOG_FATAL("assertion failed: (CommonSortEventsAscending is a radio action)");
  // GTK emits this signal on every member of a radio group, so connecting to the ascending one
  // catches a change to descending as well. The connection is kept for the destructor.
  sort_changed_ = sort->signal_changed().connect(
      [this](const Glib::RefPtr<Gtk::RadioAction>& current) { set_sort_ascending(is_ascending(current)); });
}

// The limits match the tests in on_merge() and on_rename(): two or more events to merge, exactly
// one to rename. An important action shows its label beside the icon when the toolbar style allows
// it.
void EventsDirectoryPage::update_actions(int selected_count, int count) {
  set_action_sensitive("Merge", selected_count > 1);
  set_action_important("Merge", true);
  set_action_sensitive("Rename", selected_count == 1);
  CheckerboardPage::update_actions(selected_count, count);
}

std::string EventsDirectoryPage::get_view_empty_message() { return _("No events"); }

std::string EventsDirectoryPage::get_filter_no_match_message() { return _("No events found"); }

void EventsDirectoryPage::on_item_activated(CheckerboardItem& item, Activator, const KeyboardModifiers&) {
  auto* tile = dynamic_cast<EventDirectoryItem*>(&item);
  if (!tile) return;
  // The way an item was activated makes no difference; without a callback nothing happens.
  if (const auto& to_event = EventsNavigation::get().switch_to_event) to_event(tile->get_event());
}

void EventsDirectoryPage::on_rename() {
  auto view = get_view();
  if (view->get_selected_count() != 1) return;
  auto* tile = dynamic_cast<EventDirectoryItem*>(view->get_selected().front().get());
  if (!tile) return;
  // The dialog starts from the raw name, not from get_name(), which the tile shows.
  EventRenameDialog dialog(tile->get_event()->get_raw_name());
  const auto name = dialog.execute();
  // No name means that the dialog gave no result, and the event stays as it is; an empty name is
  // still passed on.
  if (!name) return;
  if (auto manager = get_command_manager())
    manager->execute(std::make_shared<RenameEventCommand>(*tile->get_event(), *name));
}

void EventsDirectoryPage::on_merge() {
  auto view = get_view();
  if (view->get_selected_count() <= 1) return;
  DataViewList selected;
  // The cast relies on the view holding nothing but DataView objects. The list shares ownership of
  // the selected tiles with the command.
  for (const auto& object : view->get_selected()) selected.push_back(std::static_pointer_cast<DataView>(object));
  if (auto manager = get_command_manager()) manager->execute(std::make_shared<MergeEventsCommand>(selected));
}

// Hands over all events, so the manager's filter is not run for the first filling.
MasterEventsDirectoryPage::MasterEventsDirectoryPage()
    : EventsDirectoryPage(_("Events"), std::make_shared<EventDirectoryManager>(), Event::global()->get_all()) {}

namespace {

// The strftime patterns are themselves translatable, so a language can adapt them. A tm_year of
// 120 gives "2020", and a month page bears the full month name in the current locale, without its
// year.
std::string sub_page_name(SubEventsDirectoryPage::DirectoryType type, const std::tm& time) {
  switch (type) {
    case SubEventsDirectoryPage::DirectoryType::UNDATED:
      return _("Undated");
    case SubEventsDirectoryPage::DirectoryType::YEAR:
      return EventsCalendar::format(_("%Y"), time);
    case SubEventsDirectoryPage::DirectoryType::MONTH:
      break;
  }
  return EventsCalendar::format(_("%B"), time);
}

}  // namespace

// The manager is built from the constructor's arguments because the base class is initialised
// before type_, year_ and month_. Passing no list makes the base select the events through that
// manager. The month is set to 0 for types that do not compare it.
SubEventsDirectoryPage::SubEventsDirectoryPage(DirectoryType type, const std::tm& time)
    : EventsDirectoryPage(sub_page_name(type, time),
                          std::make_shared<SubEventDirectoryManager>(type, time.tm_year,
                                                                     type == DirectoryType::MONTH ? time.tm_mon : 0),
                          std::nullopt),
      type_(type),
      year_(time.tm_year),
      month_(type == DirectoryType::MONTH ? time.tm_mon : 0) {}
