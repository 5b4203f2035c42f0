/*
 * Runs a grid page of photo and video tiles: it offers the commands that work on the selection,
 * builds the toolbar and context menu, and starts slideshows, editors and exports. Handlers read
 * the selection from the page's view when they run, and most edits go through the command manager
 * as one command over the selected views. Sensitivity is worked out in update_actions when the
 * selection or contents change, and partly again when a selected photo's image alters. Welcome
 * page, sidebar and photo page are reached through the LibraryNavigation hooks, which may be unset
 * and are tested before use. The Enhance toggle, its menu label and its click handler share state,
 * so update_enhance_toggled blocks the handler while it moves the button.
 */
#include "photos/pages/collection/collection-page.h"

#include <gdk/gdkkeysyms.h>
#include <glib/gi18n-lib.h>
#include <gtkmm/menu.h>
#include <gtkmm/separatortoolitem.h>
#include <gtkmm/toolbar.h>

#include <algorithm>
#include <set>

#include "common/log.h"
#include "common/printf.h"
#include "photos/commands/command-manager.h"
#include "photos/commands/media-property-commands.h"
#include "photos/commands/photo-transformation-commands.h"
#include "photos/config/config-facade.h"
#include "photos/dialogs/adjust-date-time-dialog.h"
#include "photos/dialogs/dialogs.h"
#include "photos/export-dialog/export-dialog.h"
#include "photos/export-dialog/export-ui.h"
#include "photos/export/exporter-ui.h"
#include "photos/export/exporter.h"
#include "photos/formats/photo-file-format.h"
#include "photos/library-photo/library-photo-source-collection.h"
#include "photos/library-photo/library-photo.h"
#include "photos/pages/collection/library-navigation.h"
#include "photos/pages/collection/photo-actions.h"
#include "photos/pages/injection-group.h"
#include "photos/pages/slideshow/slideshow-page.h"
#include "photos/imaging/pixel-transformation-bundle.h"
#include "photos/plugins/publishing/publishing-dialog.h"
#include "photos/printing/print-manager.h"
#include "photos/util/resources.h"
#include "photos/video/video.h"
#include "photos/windows/app-window.h"
#include "photos/core/detail/cast.h"

namespace {

// Keeps the order of the selection and drops objects that are not views. The edit commands take
// views rather than sources, so their handlers pass this list on.
DataViewList selected_views(ViewCollection& view) {
  DataViewList list;
  for (const auto& object : view.get_selected())
    if (auto v = std::dynamic_pointer_cast<DataView>(object)) list.push_back(v);
  return list;
}

// Filters by run-time type and keeps the order. Asked for Photo, a selection of photo, video,
// photo gives the two photos; a selection of videos alone gives an empty list, which callers must
// expect.
template <class T>
std::vector<std::shared_ptr<T>> sources_of(const std::vector<std::shared_ptr<DataSource>>& sources) {
  std::vector<std::shared_ptr<T>> list;
  for (const auto& source : sources)
    if (auto s = std::dynamic_pointer_cast<T>(source)) list.push_back(s);
  return list;
}

// Reads the whole view, selected or not. The slideshow falls back on it when nothing is selected.
std::vector<std::shared_ptr<DataSource>> all_sources(ViewCollection& view) {
  std::vector<std::shared_ptr<DataSource>> list;
  for (const auto& object : view.get_all())
    if (auto v = std::dynamic_pointer_cast<DataView>(object)) list.push_back(v->get_source());
  return list;
}

// Judged by the format of the master file, so a RAW photo counts as RAW even when it also has an
// edited copy.
bool is_raw(const Photo& photo) { return photo.get_master_file_format() == PhotoFileFormat::RAW; }

}  // namespace

// The cast is unchecked: the sources this manager is given must be media sources. The page makes
// the tile itself, so thumbnail creation stays in one place.
std::shared_ptr<DataView> CollectionViewManager::create_view(const std::shared_ptr<DataSource>& source) {
  return page_->create_thumbnail(std::static_pointer_cast<MediaSource>(source));
}

// The page listens to its own view. Altered items refresh the actions that depend on image state,
// while new contents and changed visibility each check again whether the welcome page must go.
CollectionPage::CollectionPage(const std::string& page_name) : MediaPage(page_name) {
  connections_ += get_view()->signal_items_altered().connect([this](const AlterationMap& map) { on_photos_altered(map); });
  connections_ += get_view()->signal_contents_altered().connect(
      [this](const DataObjectList*, const DataObjectList*) { hide_welcome_when_filled(); });
  connections_ +=
      get_view()->signal_items_visibility_changed().connect([this](const auto&) { hide_welcome_when_filled(); });
  init_item_context_menu("/CollectionContextMenu");
  init_toolbar("/CollectionToolbar");
  show_all();
}

void CollectionPage::switched_to() {
  MediaPage::switched_to();
  // Items may have arrived while the page was out of view, when hide_welcome_when_filled did
  // nothing because is_in_view() was false, so the check is repeated here, after the base has
  // switched.
  hide_welcome_when_filled();
}

void CollectionPage::ready() {
  MediaPage::ready();
  // Back from the photo page, keys go to the grid again, not to the hidden page left.
  grab_focus();
}

// Does nothing unless the hook is set, this page is the one in view and it holds at least one
// item. Without the in-view test, a hidden page that fills up would remove the welcome page shown
// for another one.
void CollectionPage::hide_welcome_when_filled() {
  const auto& toggle = LibraryNavigation::get().toggle_welcome_page;
  if (toggle && is_in_view() && get_view()->get_count() > 0) toggle(false, "", "", false);
}

// The click handler captures this, so it is cut off, along with the slider, before the members it
// would use are destroyed.
CollectionPage::~CollectionPage() {
  enhance_clicked_.disconnect();
  disconnect_slider();
}

void CollectionPage::init_collect_ui_filenames(std::vector<std::string>& files) {
  MediaPage::init_collect_ui_filenames(files);
  files.push_back("collection.ui");
}

void CollectionPage::init_collect_action_entries(std::vector<ActionEntry>& entries) {
  MediaPage::init_collect_action_entries(entries);
  using PhotoActions::entry;
  entries.push_back(entry("Print", [this] { on_print(); }));
  entries.push_back(entry("Publish", [this] { on_publish(); }));
  entries.push_back(entry("RotateClockwise", [this] { on_rotate_clockwise(); }));
  entries.push_back(entry("RotateCounterclockwise", [this] { on_rotate_counterclockwise(); }));
  entries.push_back({"FlipHorizontally", "object-flip-horizontal", _("Flip Hori_zontally"), "",
                     _("Flip the image horizontally (press Ctrl to flip vertically)"),
                     [this] { on_flip_horizontally(); }});
  entries.push_back({"FlipVertically", "object-flip-vertical", _("Flip Verti_cally"), "",
                     _("Flip the image vertically"), [this] { on_flip_vertically(); }});
  entries.push_back(entry("CopyColorAdjustments", [this] { on_copy_adjustments(); }));
  entries.push_back(entry("PasteColorAdjustments", [this] { on_paste_adjustments(); }));
  entries.push_back(entry("Revert", [this] { on_revert(); }));
  entries.push_back({"Duplicate", "", _("_Duplicate"), "<Ctrl>D", _("Make a duplicate of the photo"),
                     [this] { on_duplicate_photo(); }});
  entries.push_back(entry("AdjustDateTime", [this] { on_adjust_date_time(); }));
  // These two have no handler of their own: they open submenus, which get_item_context_menu fills
  // just before the menu is shown.
  entries.push_back(entry("OpenWith", nullptr));
  entries.push_back(entry("OpenWithRaw", nullptr));
  entries.push_back(entry("Enhance", [this] { on_enhance(); }));
  entries.push_back(entry("Slideshow", [this] { on_slideshow(); }));
}

void CollectionPage::init_collect_injection_groups(InjectionGroups& groups) {
  MediaPage::init_collect_injection_groups(groups);
  auto edit = std::make_shared<InjectionGroup>("/CollectionContextMenu/EditExtrasPlaceholder");
  edit->add_menu_item("Duplicate", "Duplicate");
  groups.push_back(edit);
  auto view = std::make_shared<InjectionGroup>("/MediaViewMenu/ViewExtrasFullscreenSlideshowPlaceholder");
  view->add_menu_item("Fullscreen", "CommonFullscreen");
  groups.push_back(view);
}

void CollectionPage::init_actions(int selected_count, int count) {
  MediaPage::init_actions(selected_count, count);
  // Both directions carry the same short label because one toolbar button stands for either,
  // depending on whether Ctrl is held.
  set_action_short_label("RotateClockwise", _("Rotate"));
  set_action_short_label("RotateCounterclockwise", _("Rotate"));
  set_action_short_label("Publish", _("Publish"));
  for (const char* name : {"RotateClockwise", "RotateCounterclockwise", "Enhance", "Publish"})
    set_action_important(name, true);
}

// ---- Toolbar ----

Gtk::Toolbar* CollectionPage::get_toolbar() {
  // The Enhance button doubles as the mark that the toolbar has been built, so later calls add
  // nothing twice. If the base returns no toolbar, nothing is created and the next call tries
  // again.
  if (enhance_button_) return MediaPage::get_toolbar();
  Gtk::Toolbar* toolbar = MediaPage::get_toolbar();
  if (!toolbar) return nullptr;

  enhance_button_ = std::make_unique<Gtk::ToggleToolButton>();
  enhance_button_->set_icon_name("image-auto-adjust");
  enhance_button_->set_label(_("Enhance"));
  enhance_button_->set_tooltip_text(
      _("Automatically improve the photo's appearance \n(Overwrites previous color adjustments)"));
  enhance_button_->set_is_important(true);
  // The connection is kept so that update_enhance_toggled can block it and the destructor can cut
  // it.
  enhance_clicked_ = enhance_button_->signal_clicked().connect([this] { on_enhance(); });
  // update_actions skips the button while it does not exist, so its first sensitivity is worked
  // out here by the same rule: something selected and no video among it.
  enhance_button_->set_sensitive(get_view()->get_selected_count() > 0 && !selection_has_video());
  toolbar->insert(*enhance_button_, 2);

  // An undrawn separator that expands takes up the free space and pushes what is appended after it
  // to the far end of the toolbar.
  auto separator = std::make_unique<Gtk::SeparatorToolItem>();
  separator->set_draw(false);
  separator->set_expand(true);
  toolbar->append(*separator);
  // The toolbar only holds the widget by reference, so the page keeps ownership here. Left in the
  // local pointer, the separator would be destroyed at the end of this method and vanish from the
  // toolbar.
  toolbar_items_.push_back(std::move(separator));
  auto drawn = std::make_unique<Gtk::SeparatorToolItem>();
  toolbar->append(*drawn);
  toolbar_items_.push_back(std::move(drawn));

  zoom_slider_ = create_zoom_slider_assembly();
  connect_slider(*zoom_slider_);
  toolbar->append(*zoom_slider_);

  slideshow_button_ = std::make_unique<Gtk::ToolButton>();
  slideshow_button_->set_icon_name("media-playback-start");
  slideshow_button_->set_label(_("S_lideshow"));
  slideshow_button_->set_use_underline(true);
  slideshow_button_->set_tooltip_text(_("Play a slideshow"));
  slideshow_button_->signal_clicked().connect([this] { on_slideshow(); });
  // Inserted at the front after the others, so it shifts them by one: Enhance, put at index 2
  // above, ends at index 3. Changing the order of these inserts changes the layout.
  toolbar->insert(*slideshow_button_, 0);

  show_sidebar_button = create_sidebar_button();
  show_sidebar_button->signal_clicked().connect([this] { on_show_sidebar(); });
  toolbar->append(*show_sidebar_button);
  const auto& navigation = LibraryNavigation::get();
  // The argument is true when the sidebar is hidden, which is also how it counts when the hook is
  // unset.
  update_sidebar_action(!(navigation.is_metadata_sidebar_visible && navigation.is_metadata_sidebar_visible()));
  return toolbar;
}

void CollectionPage::on_show_sidebar() {
  const auto& navigation = LibraryNavigation::get();
  const bool visible = navigation.is_metadata_sidebar_visible && navigation.is_metadata_sidebar_visible();
  if (navigation.set_metadata_sidebar_visible) navigation.set_metadata_sidebar_visible(!visible);
  // Passes the visibility from before the toggle, which is the negation of the new one and so
  // matches the meaning used in get_toolbar: a sidebar just opened passes false.
  update_sidebar_action(visible);
}

// Relating the button to another action makes it take over that action's look, sensitivity and
// click. A missing widget or action leaves the button as it was.
void CollectionPage::bind_toolbar_item(const std::string& path, const std::string& action) {
  auto* button = dynamic_cast<Gtk::ToolButton*>(get_page_ui_widget(path));
  auto a = get_action(action);
  if (button && a) gtk_activatable_set_related_action(GTK_ACTIVATABLE(button->gobj()), a->gobj());
}

// While Ctrl is down the rotate and flip buttons stand for the opposite actions; on_ctrl_released
// puts them back. The two methods must name the same buttons, or one would stay on its Ctrl
// action.
bool CollectionPage::on_ctrl_pressed(GdkEventKey* event) {
  bind_toolbar_item("/CollectionToolbar/ToolRotate", "RotateCounterclockwise");
  bind_toolbar_item("/CollectionToolbar/ToolFlip", "FlipVertically");
  return MediaPage::on_ctrl_pressed(event);
}

bool CollectionPage::on_ctrl_released(GdkEventKey* event) {
  bind_toolbar_item("/CollectionToolbar/ToolRotate", "RotateClockwise");
  bind_toolbar_item("/CollectionToolbar/ToolFlip", "FlipHorizontally");
  return MediaPage::on_ctrl_released(event);
}

bool CollectionPage::on_app_key_pressed(GdkEventKey* event) {
  // GDK gives null for a key value without a name, and a std::string must not be built from null.
  // The empty name matches none of the keys below and falls through to the base.
  const char* raw = gdk_keyval_name(event->keyval);
  const std::string name = raw ? raw : "";
  static const std::set<std::string> scroll_keys = {"Page_Up", "KP_Page_Up", "Page_Down", "KP_Page_Down",
                                                    "Home",    "KP_Home",    "End",       "KP_End"};
  if (scroll_keys.count(name)) {
    // The scrolled grid scrolls by its own key bindings.
    gboolean handled = false;
    // The signal is sent to the page's own widget. Its answer is not looked at: the key counts as
    // handled even if the grid could not scroll further.
    g_signal_emit_by_name(gobj(), "key-press-event", event, &handled);
    return true;
  }
  if (name == "bracketright") {
    activate_action("RotateClockwise");
    return true;
  }
  if (name == "bracketleft") {
    activate_action("RotateCounterclockwise");
    return true;
  }
  return MediaPage::on_app_key_pressed(event);
}

// ---- Sensitivity ----

bool CollectionPage::selection_has_video() {
  for (const auto& source : get_view()->get_selected_sources())
    if (std::dynamic_pointer_cast<Video>(source)) return true;
  return false;
}

// Looks at the whole page, not the selection, and stops at the first photo. A page of videos alone
// is walked to its end.
bool CollectionPage::page_has_photo() {
  for (const auto& object : get_view()->get_all())
    if (auto* view = PhotosCoreDetail::cast<DataView>(object.get());
        view && PhotosCoreDetail::cast<Photo>(view->get_source().get()))
      return true;
  return false;
}

// One photo with transformations or an edited copy is enough. Revert therefore stays available for
// a mixed selection of changed and unchanged photos.
bool CollectionPage::can_revert_selected() {
  for (const auto& source : get_view()->get_selected_sources())
    if (auto photo = std::dynamic_pointer_cast<LibraryPhoto>(source);
        photo && (photo->has_transformations() || photo->has_editable()))
      return true;
  return false;
}

// One video in the selection turns off the photo edits for all of it. With two photos and a video,
// edits is false, so rotating, enhancing, duplicating and printing go insensitive, while
// publishing and adjusting the date stay available.
void CollectionPage::update_actions(int selected_count, int count) {
  MediaPage::update_actions(selected_count, count);
  const bool has_selected = selected_count > 0;
  const bool one_selected = selected_count == 1;
  const bool has_video = selection_has_video();
  // Index 0 exists only when something is selected. With no selection first is null, so both casts
  // below give null and primary_is_video is false.
  auto first = has_selected ? get_view()->get_selected_source_at(0) : nullptr;
  const bool primary_is_video = std::dynamic_pointer_cast<Video>(first) != nullptr;
  auto first_photo = std::dynamic_pointer_cast<Photo>(first);
  const bool edits = has_selected && !has_video;

  set_action_sensitive("Duplicate", edits);
  set_action_visible("OpenWith", !primary_is_video);
  set_action_sensitive("OpenWith", one_selected && !primary_is_video);
  set_action_visible("OpenWithRaw", one_selected && !primary_is_video && first_photo && is_raw(*first_photo));
  set_action_sensitive("Revert", !has_video && can_revert_selected());
  set_action_sensitive("Enhance", edits);
  set_action_sensitive("CopyColorAdjustments",
                       one_selected && !has_video && first_photo && first_photo->has_color_adjustments());
  // The copied adjustments are held statically by the bundle class, not by this page, so a copy
  // made elsewhere enables pasting here.
  set_action_sensitive("PasteColorAdjustments",
                       edits && PixelTransformationBundle::get_copied_color_adjustments() != nullptr);
  for (const char* name : {"RotateClockwise", "RotateCounterclockwise", "FlipHorizontally", "FlipVertically"})
    set_action_sensitive(name, edits);
  set_action_sensitive("AdjustDateTime", has_selected);
  set_action_sensitive("NewEvent", has_selected);
  // Needs a photo anywhere on the page, not in the selection. With nothing selected,
  // primary_is_video is false and a page holding a photo can still play.
  set_action_sensitive("Slideshow", page_has_photo() && !primary_is_video);
  set_action_sensitive("Print", edits);
  set_action_sensitive("Publish", has_selected);
  if (enhance_button_) enhance_button_->set_sensitive(edits);
  update_enhance_toggled();
}

// The toggle is on only if every selected photo is enhanced. With three photos of which one is
// not, the loop stops at that one and the state is off. Videos are skipped, and met keeps a
// selection without photos from counting as enhanced.
void CollectionPage::update_enhance_toggled() {
  bool met = false, enhanced = true;
  for (const auto& source : get_view()->get_selected_sources()) {
    auto photo = std::dynamic_pointer_cast<Photo>(source);
    if (!photo) continue;
    met = true;
    if (!photo->is_enhanced()) {
      enhanced = false;
      break;
    }
  }
  const bool state = met && enhanced;
  if (enhance_button_) {
    // Moving the toggle must not run the command its click runs.
    enhance_clicked_.block();
    enhance_button_->set_active(state);
    enhance_clicked_.unblock();
  }
  auto action = get_action("Enhance");
  // g_error ends the program, so the Enhance action must be registered before the first call.
  if (!action) g_error("assertion 'action != null' failed");
  action->set_label(state ? _("Revert _Enhancement") : _("_Enhance"));
}

// Unselected items and alterations without the image subject are passed over. One matching photo
// is enough to stop at, because Revert and the Enhance toggle are worked out from the whole
// selection, not from that photo.
void CollectionPage::on_photos_altered(const AlterationMap& altered) {
  for (const auto& [object, alteration] : altered) {
    auto view = std::dynamic_pointer_cast<DataView>(object);
    if (!view || !view->is_selected() || !alteration->has_subject("image")) continue;
    auto photo = std::dynamic_pointer_cast<LibraryPhoto>(view->get_source());
    if (!photo) continue;
    set_action_sensitive("Revert", can_revert_selected());
    set_action_sensitive("CopyColorAdjustments", photo->has_color_adjustments());
    update_enhance_toggled();
    break;
  }
}

// ---- Commands ----

void CollectionPage::rotate(Rotation rotation, const std::string& name, const std::string& explanation,
                            const std::string& progress, const std::string& undo_progress) {
  // The single path for both rotations and both flips. The whole selection goes into one command
  // with its own progress texts for doing and undoing, so it is undone as one step.
  if (get_view()->get_selected_count() == 0) return;
  get_command_manager()->execute(std::make_shared<RotateMultipleCommand>(selected_views(*get_view()), rotation, name,
                                                                         explanation, progress, undo_progress));
}

void CollectionPage::on_rotate_clockwise() {
  rotate(Rotation::CLOCKWISE, _("Rotate Right"), _("Rotate the photos right (press Ctrl to rotate left)"),
         _("Rotating"), _("Undoing Rotate"));
}
void CollectionPage::on_rotate_counterclockwise() {
  rotate(Rotation::COUNTERCLOCKWISE, _("Rotate Left"), _("Rotate the photos left"), _("Rotating"),
         _("Undoing Rotate"));
}
void CollectionPage::on_flip_horizontally() {
  rotate(Rotation::MIRROR, _("Flip Horizontally"), "", _("Flipping Horizontally"), _("Undoing Flip Horizontally"));
}
void CollectionPage::on_flip_vertically() {
  rotate(Rotation::UPSIDE_DOWN, _("Flip Vertically"), "", _("Flipping Vertically"), _("Undoing Flip Vertically"));
}

// Enhancing goes before reverting, in line with what the toggle shows. Of three photos with two
// enhanced, the first click enhances just the third; the next finds all three enhanced and takes
// the enhancement off them all.
void CollectionPage::on_enhance() {
  DataViewList not_enhanced, enhanced;
  for (const auto& view : selected_views(*get_view())) {
    auto photo = std::dynamic_pointer_cast<Photo>(view->get_source());
    if (!photo) continue;
    (photo->is_enhanced() ? enhanced : not_enhanced).push_back(view);
  }
  if (!not_enhanced.empty())
    get_command_manager()->execute(std::make_shared<EnhanceMultipleCommand>(not_enhanced));
  else if (!enhanced.empty())
    get_command_manager()->execute(std::make_shared<UnEnhanceMultipleCommand>(enhanced));
  else
    return;
  // A click flips the toggle button by itself, so it is set again here from the real state of the
  // photos. The handler is blocked meanwhile, so this does not run the command again.
  update_enhance_toggled();
}

void CollectionPage::on_revert() {
  if (get_view()->get_selected_count() == 0) return;
  auto photos = sources_of<LibraryPhoto>(get_view()->get_selected_sources());
  // Edited copies made outside need the user's consent, asked once for the whole selection. A
  // refusal leaves before anything has been reverted, transformations included.
  if (std::any_of(photos.begin(), photos.end(), [](const auto& p) { return p->has_editable(); })) {
    // A vector of LibraryPhoto pointers does not convert to one of Photo pointers, so the dialog
    // gets a new vector built element by element.
    std::vector<std::shared_ptr<Photo>> asked(photos.begin(), photos.end());
    if (!revert_editable_dialog(AppWindow::get_instance(), asked)) return;
    for (const auto& photo : photos) photo->revert_to_master(true);
  }
  get_command_manager()->execute(std::make_shared<RevertMultipleCommand>(selected_views(*get_view())));
}

void CollectionPage::on_duplicate_photo() {
  if (get_view()->get_selected_count() == 0) return;
  get_command_manager()->execute(std::make_shared<DuplicateMultiplePhotosCommand>(selected_views(*get_view())));
}

void CollectionPage::on_adjust_date_time() {
  const auto sources = get_view()->get_selected_sources();
  if (sources.empty()) return;
  // only_videos starts true and falls at the first item that is not a video; the empty selection
  // has already returned. One photo and two videos give has_videos true and only_videos false.
  bool has_videos = false, only_videos = true;
  for (const auto& source : sources) {
    if (std::dynamic_pointer_cast<Video>(source))
      has_videos = true;
    else
      only_videos = false;
  }
  auto first = std::dynamic_pointer_cast<MediaSource>(sources.front());
  if (!first) return;
  // The dialog works from the first selected item and the number of items; the shift it returns is
  // then applied to all selected views by one command.
  AdjustDateTimeDialog dialog(*first, static_cast<int>(sources.size()), true, has_videos, only_videos);
  const auto result = dialog.execute();
  if (!result.applied) return;
  get_command_manager()->execute(std::make_shared<AdjustDateTimePhotosCommand>(
      selected_views(*get_view()), result.time_shift, result.keep_relativity, result.modify_originals));
}

void CollectionPage::on_copy_adjustments() {
  if (get_view()->get_selected_count() != 1) return;
  auto photo = std::dynamic_pointer_cast<Photo>(get_view()->get_selected_source_at(0));
  if (!photo) return;
  auto adjustments = photo->get_color_adjustments();
  // Stores a copy rather than the photo's own object. A photo without adjustments stores null,
  // which on_paste_adjustments takes as nothing to paste.
  PixelTransformationBundle::set_copied_color_adjustments(adjustments ? adjustments->copy() : nullptr);
  set_action_sensitive("PasteColorAdjustments", true);
}

void CollectionPage::on_paste_adjustments() {
  auto copied = PixelTransformationBundle::get_copied_color_adjustments();
  if (!copied || get_view()->get_selected_count() == 0) return;
  get_command_manager()->execute(std::make_shared<AdjustColorsMultipleCommand>(
      selected_views(*get_view()), *copied, _("Paste Color Adjustments"),
      _("Apply copied color adjustments to the selected photos")));
}

void CollectionPage::on_publish() {
  if (get_view()->get_selected_count() == 0) return;
  PublishingUI::PublishingDialog::go(sources_of<MediaSource>(get_view()->get_selected_sources()));
}

void CollectionPage::on_print() {
  if (get_view()->get_selected_count() == 0) return;
  PrintManager::get_instance()->spool_photo(sources_of<Photo>(get_view()->get_selected_sources()));
}

void CollectionPage::on_slideshow() {
  if (get_view()->get_count() == 0) return;
  // A selection narrows the choice of the first photo; otherwise the page's first photo starts the
  // show. The slideshow page is handed the whole view, not this list. A selection of videos alone
  // gives an empty list and nothing happens.
  auto photos = get_view()->get_selected_count() > 0 ? sources_of<LibraryPhoto>(get_view()->get_selected_sources())
                                                     : sources_of<LibraryPhoto>(all_sources(*get_view()));
  if (photos.empty()) return;
  // The starting photo must have a thumbnail in this view; g_error ends the program if it has
  // none.
  if (!std::dynamic_pointer_cast<Thumbnail>(get_view()->get_view_for_source(*photos.front())))
    g_error("assertion 'thumbnail != null' failed");
  if (auto* window = AppWindow::get_instance())
    window->go_fullscreen(std::make_unique<SlideshowPage>(LibraryPhoto::global(), get_view(), photos.front()));
}

// ---- Activation and outside editors ----

void CollectionPage::on_item_activated(CheckerboardItem& item, Activator activator,
                                       const KeyboardModifiers& modifiers) {
  // Other kinds of checkerboard item are ignored.
  auto* thumbnail = dynamic_cast<Thumbnail*>(&item);
  if (!thumbnail) return;
  auto source = thumbnail->get_media_source();
  // The tile activated, not the selection: a plain click activates a tile without selecting it.
  if (auto video = std::dynamic_pointer_cast<Video>(source)) {
    play_video(*video);
    return;
  }
  auto photo = std::dynamic_pointer_cast<LibraryPhoto>(source);
  if (!photo) return;
  HLOG_DEBUG("activating %s", photo->to_string().c_str());
  // Super with the mouse opens the outside editor; any other mouse activation opens the photo
  // page, even with Ctrl or Shift held. From the keyboard the photo page opens only without Ctrl
  // and Shift.
  if (activator == Activator::MOUSE && modifiers.super_pressed) {
    on_open_with(ConfigFacade::get_instance()->get_external_photo_app());
  } else if (activator == Activator::MOUSE || (!modifiers.shift_pressed && !modifiers.ctrl_pressed)) {
    if (const auto& open = LibraryNavigation::get().switch_to_photo_page) open(*this, photo);
  }
}

void CollectionPage::on_open_with(const std::string& command_line) {
  if (get_view()->get_selected_count() != 1) return;
  auto photo = std::dynamic_pointer_cast<Photo>(get_view()->get_selected_source_at(0));
  if (!photo) return;
  auto* window = get_page_window();
  // The page may have no window, so each use is tested. The cursor is set back both after success
  // and before the error dialog, which would otherwise appear under a busy cursor.
  if (window) window->set_busy_cursor();
  try {
    photo->open_with_external_editor(command_line, *ConfigFacade::get_instance());
  } catch (const Glib::Error& error) {
    if (window) window->set_normal_cursor();
    open_external_editor_error_dialog(error, *photo);
    return;
  }
  if (window) window->set_normal_cursor();
}

void CollectionPage::on_open_with_raw(const std::string& command_line) {
  if (get_view()->get_selected_count() != 1) return;
  auto photo = std::dynamic_pointer_cast<Photo>(get_view()->get_selected_source_at(0));
  // The action is for RAW masters only, and this repeats the test that update_actions uses for
  // showing it.
  if (!photo || !is_raw(*photo)) return;
  auto* window = get_page_window();
  if (window) window->set_busy_cursor();
  try {
    photo->open_with_raw_external_editor(command_line, *ConfigFacade::get_instance());
  } catch (const Glib::Error& error) {
    if (window) window->set_normal_cursor();
    AppWindow::error_message(Resources::launch_editor_failed(error.what()));
    return;
  }
  if (window) window->set_normal_cursor();
}

void CollectionPage::populate_external_app_menu(Gtk::MenuItem& item, Gtk::Menu& menu, bool raw) {
  // The callback captures raw by value because it runs when a menu item is chosen, long after this
  // method has returned.
  PhotoActions::populate_open_with(item, menu, raw, [this, raw](const std::string& command_line) {
    if (raw)
      on_open_with_raw(command_line);
    else
      on_open_with(command_line);
  });
}

Gtk::Menu* CollectionPage::get_item_context_menu() {
  auto* menu = dynamic_cast<Gtk::Menu*>(get_page_ui_widget("/CollectionContextMenu"));
  if (!menu) g_error("assertion 'menu != null' failed");
  if (auto* open_with = dynamic_cast<Gtk::MenuItem*>(get_page_ui_widget("/CollectionContextMenu/OpenWith"))) {
    // The list of editors is filled again each time the menu is asked for.
    if (auto* submenu = open_with->get_submenu()) populate_external_app_menu(*open_with, *submenu, false);
    open_with->show();
  }
  // Index 0 may be read only with something selected. Without a selection first is null and the
  // RAW part is skipped.
  auto first = get_view()->get_selected_count() > 0
                   ? std::dynamic_pointer_cast<Photo>(get_view()->get_selected_source_at(0))
                   : nullptr;
  if (first && is_raw(*first))
    if (auto* open_raw = dynamic_cast<Gtk::MenuItem*>(get_page_ui_widget("/CollectionContextMenu/OpenWithRaw"))) {
      if (auto* submenu = open_raw->get_submenu()) populate_external_app_menu(*open_raw, *submenu, true);
      open_raw->show();
    }
  update_rating_sensitivities();
  // Shows the whole menu.
  page_populate_brokkar_menu(*this, *menu, "/CollectionContextMenu/BrokkarPlaceholder");
  // Showing the whole menu shows the items of hidden actions too: the RAW editors are for RAW photos.
  if (auto* raw_item = get_page_ui_widget("/CollectionContextMenu/OpenWithRaw"))
    raw_item->set_visible(first && is_raw(*first) && get_view()->get_selected_count() == 1);
  return menu;
}

std::string CollectionPage::get_view_empty_message() {
  // The counterpart of hide_welcome_when_filled: an empty page asks for the welcome page. The
  // message is returned even when the hook is unset or answers false, so the page has a text to
  // show either way.
  const auto& toggle = LibraryNavigation::get().toggle_welcome_page;
  if (!toggle || !toggle(true, "", _("No photos/videos"), false))
    HLOG_WARNING("Application window is not a library window");
  return _("No photos/videos");
}

// ---- Export ----

void CollectionPage::on_export() {
  // A set exporter_ means an export to a folder is still running, so a second request is ignored
  // until done clears it.
  if (exporter_ || get_view()->get_selected_count() == 0) return;
  std::vector<std::shared_ptr<MediaSource>> list = sources_of<MediaSource>(get_view()->get_selected_sources());
  const bool has_photos = std::any_of(list.begin(), list.end(), [](const auto& m) {
    return std::dynamic_pointer_cast<Photo>(m) != nullptr;
  });
  const bool has_videos = selection_has_video();
  // Clearing the pointer is what allows the next export. It captures this, as the exporter belongs
  // to the page.
  auto done = [this](Exporter&, bool) { exporter_.reset(); };

  if (!has_photos) {
    // Videos are copied as they are: a folder, then the files.
    auto folder = ExportUI::choose_dir(_("Export Videos"));
    if (!folder) return;
    exporter_ = ExporterUI::create(
        Exporter::create(list, folder, Scaling::for_original(), ExportFormatParameters::unmodified()));
    exporter_->run_export(done);
    return;
  }

  std::string title;
  if (list.size() == 1)
    title = has_videos ? _("Export Photo/Video") : _("Export Photo");
  else
    title = has_videos ? _("Export Photos/Videos") : _("Export Photos");
  ExportFormatParameters parameters = has_videos ? ExportFormatParameters::current() : ExportFormatParameters::last();
  // The dialog fills in scale, constraint and parameters through references, so they are read only
  // after it has been accepted.
  int scale = 0;
  ScaleConstraint constraint = ScaleConstraint::ORIGINAL;
  ExportDialog dialog(title);
  if (!dialog.execute(scale, constraint, parameters)) return;
  // The dialog lives until the method returns, so without this it would stay on screen behind the
  // file chooser and during the export.
  dialog.hide();
  const Scaling scaling = Scaling::for_constraint(constraint, scale, false);

  if (list.size() == 1) {
    // The list has one entry and holds at least one photo, so that entry is the photo and the cast
    // cannot give null.
    auto photo = std::dynamic_pointer_cast<Photo>(list.front());
    auto file = ExportUI::choose_file(photo_get_export_basename_for_parameters(*photo, parameters));
    if (!file) return;
    auto* window = get_page_window();
    // A single photo is written right here, in the calling thread, without exporter_; the cursor
    // shows the wait and is set back on both ways out.
    if (window) window->set_busy_cursor();
    try {
      photo->export_to(file, scaling, parameters.quality, photo_get_export_format_for_parameters(*photo, parameters),
                       parameters.mode == ExportFormatMode::UNMODIFIED, parameters.export_metadata);
    } catch (const Glib::Error& error) {
      if (window) window->set_normal_cursor();
      export_error_dialog(photo->get_file(), error, false);
      return;
    }
    if (window) window->set_normal_cursor();
    return;
  }

  auto folder = ExportUI::choose_dir(title);
  if (!folder) return;
  // Created only once a folder is chosen, so a cancelled dialog leaves exporter_ empty and the
  // next export is not blocked.
  exporter_ = ExporterUI::create(Exporter::create(list, folder, scaling, parameters, false));
  exporter_->run_export(done);
}
