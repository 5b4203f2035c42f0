/*
 * Connects the library window, commands, dialogs and caches to the hooks that pages, slideshow,
 * printing and the metadata pane call. install fills process-wide tables of functions and
 * registers three factories, so it has to run before those hooks are used. The window is looked up
 * inside the functions at each call, so install itself needs no window, and a navigation call made
 * without one does nothing or answers false. The command hooks build commands and leave executing
 * them to the caller.
 */
#include "photos/library/library-joins.h"

#include "photos/commands/event-commands.h"
#include "photos/commands/media-property-commands.h"
#include "photos/commands/photo-transformation-commands.h"
#include "photos/commands/tag-commands.h"
#include "photos/dialogs/adjust-date-time-dialog.h"
#include "photos/dialogs/dialogs.h"
#include "photos/dialogs/progress-dialog.h"
#include "photos/library/library-window.h"
#include "photos/media/media-source.h"
#include "photos/metadata-pane/library-properties.h"
#include "photos/model/hierarchical-tag-utilities.h"
#include "photos/pages/checkerboard/checkerboard-page.h"
#include "photos/pages/collection/library-navigation.h"
#include "photos/pages/events/event-page.h"
#include "photos/pages/events/events-navigation.h"
#include "photos/pages/photo/photo-page-commands.h"
#include "photos/pages/photo/pixbuf-cache.h"
#include "photos/pages/slideshow/slideshow-images.h"
#include "photos/photo/photo.h"
#include "photos/printing/print-manager.h"
#include "photos/windows/app-window.h"

namespace {

// Adapts a PixbufCache of baseline photos to the interface the slideshow uses. The numeric value
// of a Priority is passed on as the cache's own priority, so the two scales have to stay in step
// when either one changes.
class CachedSlideshowImages : public SlideshowImages {
 public:
  CachedSlideshowImages(const std::shared_ptr<SourceCollection>& sources, const Scaling& scaling, int max_count)
      : cache_(PixbufCache::create(sources, PixbufCache::PhotoType::BASELINE, scaling, max_count)) {}
  PixbufPtr fetch(const std::shared_ptr<Photo>& photo) override { return cache_->fetch(photo); }
  void prefetch(const std::shared_ptr<Photo>& photo, Priority priority, bool force) override {
    cache_->prefetch(photo, static_cast<int>(priority), force);
  }
  void prefetch_many(const std::vector<std::shared_ptr<Photo>>& photos, Priority priority, bool force) override {
    cache_->prefetch_many(photos, static_cast<int>(priority), force);
  }

 private:
  std::shared_ptr<PixbufCache> cache_;
};

// Lets printing report progress without knowing the dialog class. The dialog is a member, so it
// lives exactly as long as this wrapper.
class PrintProgressDialog : public PrintProgress {
 public:
  PrintProgressDialog(Gtk::Window* parent, const std::string& text, const Glib::RefPtr<Gio::Cancellable>& cancellable)
      : dialog_(parent, text, cancellable) {}
  void set_status(const std::string& text) override { dialog_.set_status(text); }
  void monitor(uint64_t count, uint64_t total) override { dialog_.monitor(count, total, false); }
  void close() override { dialog_.close(); }

 private:
  ProgressDialog dialog_;
};

// True when the description is a T made for this very photo. Photos are compared by address, so a
// command for another photo object does not match, and neither does a command of another type.
template <class T>
bool command_of(const CommandDescription& description, const Photo& photo) {
  auto* command = dynamic_cast<const T*>(&description);
  return command && command->get_source().get() == &photo;
}

void install_navigation() {
  auto& navigation = LibraryNavigation::get();
  navigation.switch_to_photo_page = [](CheckerboardPage& page, const std::shared_ptr<Photo>& photo) {
    if (auto* window = LibraryWindow::get_app()) window->switch_to_photo_page(page, photo);
  };
  navigation.switch_to_page = [](Page& page) {
    if (auto* window = LibraryWindow::get_app()) window->switch_to_page(page);
  };
  navigation.switch_to_library_page = [] {
    if (auto* window = LibraryWindow::get_app()) window->switch_to_library_page();
  };
  navigation.is_metadata_sidebar_visible = [] {
    // No window counts as a hidden sidebar.
    auto* window = LibraryWindow::get_app();
    return window && window->is_metadata_sidebar_visible();
  };
  navigation.set_metadata_sidebar_visible = [](bool visible) {
    if (auto* window = LibraryWindow::get_app()) window->set_metadata_sidebar_visible(visible);
  };
  navigation.toggle_welcome_page = [](bool show, const std::string& title, const std::string& subtitle,
                                      bool import_items) {
    auto* window = LibraryWindow::get_app();
    if (window) window->toggle_welcome_page(show, title, subtitle, import_items);
    // The result tells the caller whether a window was there to take the request, not whether the
    // page is now shown; the empty photo pages log a warning on false.
    return window != nullptr;
  };
  navigation.set_page_switching_enabled = [](bool enabled) {
    if (auto* window = LibraryWindow::get_app()) window->set_page_switching_enabled(enabled);
  };
  navigation.is_library_window = [] { return LibraryWindow::get_app() != nullptr; };
}

void install_events_navigation() {
  auto& events = EventsNavigation::get();
  events.switch_to_event_directory = [] {
    if (auto* window = LibraryWindow::get_app()) window->switch_to_event_directory();
  };
  events.switch_to_event = [](const std::shared_ptr<Event>& event) {
    // Both the window and the event may be missing, and the event is dereferenced, so each is
    // checked first.
    if (auto* window = LibraryWindow::get_app(); window && event) window->switch_to_event(*event);
  };
  events.rename_event_in_sidebar = [](const std::shared_ptr<Event>& event) {
    if (auto* window = LibraryWindow::get_app(); window && event) window->rename_event_in_sidebar(*event);
  };
  auto& commands = EventCommandNavigation::get();
  commands.current_page = [] {
    EventCommandNavigation::CurrentPage current;
    if (auto* window = LibraryWindow::get_app())
      if (auto* page = dynamic_cast<EventPage*>(window->get_current_page())) current = {true, page->get_event()};
    return current;
  };
  // Copies the function assigned above, so this line must stay after that assignment; replacing
  // the one in events later would not change this copy.
  commands.switch_to_event = events.switch_to_event;
}

void install_photo_commands() {
  auto& commands = PhotoPageCommands::get();
  commands.rotate = [](const std::shared_ptr<Photo>& photo, Rotation rotation, const std::string& name,
                       const std::string& description) {
    return std::make_shared<RotateSingleCommand>(photo, rotation, name, description);
  };
  commands.revert = [](const std::shared_ptr<Photo>& photo) { return std::make_shared<RevertSingleCommand>(photo); };
  commands.enhance = [](const std::shared_ptr<Photo>& photo) { return std::make_shared<EnhanceSingleCommand>(photo); };
  commands.unenhance = [](const std::shared_ptr<Photo>& photo) {
    return std::make_shared<UnEnhanceSingleCommand>(photo);
  };
  // The same template serves both questions; the type argument decides which command counts, so an
  // enhance never passes for an unenhance.
  commands.is_enhance_of = command_of<EnhanceSingleCommand>;
  commands.is_unenhance_of = command_of<UnEnhanceSingleCommand>;
  commands.adjust_date_time = [](const std::shared_ptr<Photo>& photo,
                                 const PhotoPageCommands::DateTimeShift& shift) -> std::shared_ptr<Command> {
    auto media = std::dynamic_pointer_cast<MediaSource>(photo);
    // A photo that is not a MediaSource, or a null one, gives a null command, so callers must
    // check the result before executing it.
    if (!media) return nullptr;
    return std::make_shared<AdjustDateTimePhotoCommand>(media, shift.time_shift, shift.modify_originals);
  };
  commands.adjust_colors = [](const std::shared_ptr<Photo>& photo, std::shared_ptr<PixelTransformationBundle> bundle,
                              const std::string& name, const std::string& description) {
    // The bundle is dereferenced without a check, so callers have to pass one.
    return std::make_shared<AdjustColorsSingleCommand>(photo, *bundle, name, description);
  };
  commands.confirm_revert_editable = [](const std::shared_ptr<Photo>& photo) {
    return revert_editable_dialog(AppWindow::get_instance(), {photo});
  };
  // First half of a pair: it asks the user and returns the shift, and adjust_date_time above turns
  // that same shift into a command. Nothing is changed on the photo here.
  commands.ask_date_time = [](const std::shared_ptr<Photo>& photo,
                              bool show_options) -> std::optional<PhotoPageCommands::DateTimeShift> {
    auto* media = dynamic_cast<MediaSource*>(photo.get());
    if (!media) return std::nullopt;
    AdjustDateTimeDialog dialog(*media, 1, show_options, false, false);
    const auto result = dialog.execute();
    // An empty result means the dialog was not applied, which callers can tell apart from an
    // applied shift of zero.
    if (!result.applied) return std::nullopt;
    return PhotoPageCommands::DateTimeShift{result.time_shift, result.modify_originals};
  };
}

}  // namespace

namespace LibraryJoins {

// Calling it again assigns the same functions once more. The three helpers write to separate
// tables, apart from the event commands, which are filled together with the events navigation they
// copy from.
void install() {
  install_navigation();
  install_events_navigation();
  install_photo_commands();
  LibraryProperties::set_tag_command_factory(
      [](const std::shared_ptr<MediaSource>& media, const std::vector<std::string>& paths) -> std::shared_ptr<Command> {
        // A tag is made only under parents that exist, so a new path is made top down.
        Tag::TagList tags;
        for (const auto& path : paths) {
          // For a tag c under b under a, the tags a and b are looked up or made here, but their
          // results are dropped: the list for the command receives just c.
          for (const auto& parent : HierarchicalTagUtilities::enumerate_parent_paths(path)) Tag::for_path(parent);
          // A path that yields no tag is left out and the rest go on. The tags come into being
          // here, when the command is built, and not when it is executed.
          if (auto tag = Tag::for_path(path)) tags.push_back(tag);
        }
        // One command carries the whole list, so several paths make a single step for the
        // command's user.
        return std::make_shared<ModifyTagsCommand>(media, tags);
      });
  SlideshowImages::set_factory(
      [](const std::shared_ptr<SourceCollection>& sources, const Scaling& scaling, int max_count) {
        // The caller owns the returned object, and with it a cache created for this one request.
        return std::make_unique<CachedSlideshowImages>(sources, scaling, max_count);
      });
  PrintManager::set_progress_factory(
      [](Gtk::Window* parent, const std::string& text, const Glib::RefPtr<Gio::Cancellable>& cancellable) {
        return std::make_unique<PrintProgressDialog>(parent, text, cancellable);
      });
}

}  // namespace LibraryJoins
