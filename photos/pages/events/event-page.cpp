/*
 * Shows the media of a single event on one page and the media that belong to no event on another.
 * The event page lets the event itself feed its view, while the page without event watches the
 * photo and video collections through a filter on the event id. Both read and write the same
 * stored sort order, so a choice made on one also applies to the other when it next reads it.
 * Steps that concern the window, such as going back to the events or renaming in the sidebar, go
 * through the callbacks of EventsNavigation and do nothing while these are unset.
 */
#include "photos/pages/events/event-page.h"

#include <glib/gi18n-lib.h>
#include <gtkmm/box.h>

#include <algorithm>

#include "photos/config/config-facade.h"
#include "photos/core/alteration.h"
#include "photos/library-photo/library-photo-source-collection.h"
#include "photos/library-photo/library-photo.h"
#include "photos/media/event-source-collection.h"
#include "photos/media/event.h"
#include "photos/pages/events/events-navigation.h"
#include "photos/video/video-source-collection.h"

extern "C" GResource* photos_events_ui_get_resource(void);

// Called for its effect; the returned resource is not needed. Both page constructors call it.
void EventsUi::ensure_registered() { (void)photos_events_ui_get_resource(); }

EventsNavigation& EventsNavigation::get() {
  static EventsNavigation navigation;
  return navigation;
}

namespace {

// The stored number is clamped to the enum's range before the cast, so a setting outside it
// becomes the nearest valid sort order: a number above MAX is read as MAX.
void read_event_photos_sort(bool& ascending, MediaPageSortBy& sort_by) {
  const auto state = ConfigFacade::get_instance()->get_event_photos_sort();
  ascending = state.ascending;
  sort_by = static_cast<MediaPageSortBy>(
      std::clamp(state.sort_by, static_cast<int>(MediaPageSortBy::MIN), static_cast<int>(MediaPageSortBy::MAX)));
}

void write_event_photos_sort(bool ascending, MediaPageSortBy sort_by) {
  ConfigFacade::get_instance()->set_event_photos_sort(ascending, static_cast<int>(sort_by));
}

// Media whose event changed are tested again.
const Alteration::Ptr& event_alteration() {
  static const Alteration::Ptr alteration = Alteration::create("metadata", "event");
  return alteration;
}

class NoEventViewManager : public CollectionViewManager {
 public:
  using CollectionViewManager::CollectionViewManager;
  // The event id is tested first, then the base class has its say; a source that is not media is
  // left out.
  bool include_in_view(DataSource& source) override {
    auto* media = dynamic_cast<MediaSource*>(&source);
    return media && !media->get_event_id().is_valid() && CollectionViewManager::include_in_view(source);
  }
};

}  // namespace

EventPage::EventPage(const std::shared_ptr<Event>& event) : CollectionPage(event->get_name()), event_(event) {
  EventsUi::ensure_registered();
  // The event supplies the sources and the callback turns each one into a thumbnail, or null if it
  // is not media.
  event_->mirror_photos(*get_view(), [this](const std::shared_ptr<DataSource>& source) -> std::shared_ptr<DataView> {
    auto media = std::dynamic_pointer_cast<MediaSource>(source);
    return media ? create_thumbnail(media) : nullptr;
  });
  init_page_sidebar_menu("/EventContextMenu");
  // The signal covers every event, hence the lookup of the page's own. Any alteration of it sets
  // the name again, even if the name is the same.
  connections_ += Event::global()->signal_items_altered().connect([this](const AlterationMap& altered) {
    if (altered.count(event_)) set_page_name(event_->get_name());
  });
}

// The signal handler captures this, so it is disconnected before the page goes. Mirroring stops
// while the view and event_ still exist, as members are destroyed after this body.
EventPage::~EventPage() {
  connections_.clear();
  get_view()->halt_mirroring();
}

// The page owns the button and the box merely shows it. Another call replaces back_button_, which
// destroys the button made before.
Gtk::Widget* EventPage::get_header_buttons() {
  auto* box = dynamic_cast<Gtk::Box*>(CollectionPage::get_header_buttons());
  if (!box) return nullptr;
  back_button_ = std::make_unique<Gtk::Button>(_("All Events"));
  back_button_->get_style_context()->add_class("back-button");
  back_button_->set_can_focus(false);
  back_button_->set_valign(Gtk::ALIGN_CENTER);
  back_button_->set_vexpand(false);
  back_button_->signal_clicked().connect([] {
    // Looked up at the click, so the window may install the callback after the header is built.
    if (const auto& to_directory = EventsNavigation::get().switch_to_event_directory) to_directory();
  });
  box->pack_start(*back_button_, true, true, 0);
  return box;
}

void EventPage::init_collect_ui_filenames(std::vector<std::string>& files) {
  CollectionPage::init_collect_ui_filenames(files);
  files.push_back("event.ui");
}

void EventPage::init_collect_action_entries(std::vector<ActionEntry>& entries) {
  CollectionPage::init_collect_action_entries(entries);
  entries.push_back({"MakePrimary", "", _("Make _Key Photo for Event"), "", "", [this] { on_make_primary(); }});
  entries.push_back({"Rename", "", _("Re_name Event..."), "", "", [this] {
                       if (const auto& rename = EventsNavigation::get().rename_event_in_sidebar) rename(event_);
                     }});
}

void EventPage::on_make_primary() {
  auto view = get_view();
  // The action is insensitive unless one item is selected, but the count is tested here too
  // because front() needs a list that is not empty.
  if (view->get_selected_count() != 1) return;
  auto selected = view->get_selected();
  auto source = std::dynamic_pointer_cast<MediaSource>(static_cast<DataView&>(*selected.front()).get_source());
  if (source) event_->set_primary_source(source);
}

void EventPage::update_actions(int selected_count, int count) {
  set_action_sensitive("MakePrimary", selected_count == 1);
  // The page's own event is the one shown: there is nothing to jump to.
  if (auto jump = get_common_action("CommonJumpToEvent", false)) jump->set_visible(false);
  CollectionPage::update_actions(selected_count, count);
}

bool EventPage::on_app_key_pressed(GdkEventKey* event) {
  const char* name = gdk_keyval_name(event->keyval);
  // F2 is swallowed unless exactly one item is selected: with none or three selected the key ends
  // here, with one it goes on to the base class. The name is null for a key GDK does not know.
  if (name && std::string(name) == "F2" && get_view()->get_selected_count() != 1) return true;
  return CollectionPage::on_app_key_pressed(event);
}

void EventPage::get_config_photos_sort(bool& ascending, MediaPageSortBy& sort_by) {
  read_event_photos_sort(ascending, sort_by);
}

void EventPage::set_config_photos_sort(bool ascending, MediaPageSortBy sort_by) {
  write_event_photos_sort(ascending, sort_by);
}

NoEventPage::NoEventPage() : CollectionPage(_("No Event")) {
  EventsUi::ensure_registered();
  // The casts give both collections the common type that the list needs. Each gets a manager and a
  // watch of its own on the same view.
  for (const std::shared_ptr<SourceCollection>& collection :
       {std::static_pointer_cast<SourceCollection>(LibraryPhoto::global()),
        std::static_pointer_cast<SourceCollection>(VideoSourceCollection::global())}) {
    if (!collection) continue;
    auto manager = std::make_shared<NoEventViewManager>(*this);
    DataObjectList initial;
    // The media already there pass the same filter that the manager applies in the watch.
    for (const auto& object : collection->get_all())
      if (auto* source = dynamic_cast<DataSource*>(object.get()); source && manager->include_in_view(*source))
        initial.push_back(object);
    // With event_alteration(), media given an event can leave the page and media that lose theirs
    // can join it.
    get_view()->monitor_source_collection(collection, manager, event_alteration(), initial);
  }
}

void NoEventPage::get_config_photos_sort(bool& ascending, MediaPageSortBy& sort_by) {
  read_event_photos_sort(ascending, sort_by);
}

void NoEventPage::set_config_photos_sort(bool ascending, MediaPageSortBy sort_by) {
  write_event_photos_sort(ascending, sort_by);
}
