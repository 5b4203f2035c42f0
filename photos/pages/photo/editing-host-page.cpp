/*
 * Shows one photo at a time with a toolbar for turning, editing, zooming and stepping to the
 * neighbours. Changes of photo go through replace_photo(), which selects the photo in the page's
 * view; get_photo() reads that selection back, so the selection decides which photo the other
 * methods work on. Pictures come from caches made for one canvas scaling: a ready one is shown at
 * once, otherwise a preview stands in until on_pixbuf_fetched() brings the full one. The
 * neighbours' reads start once the shown photo has its picture or is marked missing. The flags
 * photo_missing_ and pixbuf_dirty_ tie this together: the first picks the dimmed picture with a
 * message, the second says that the picture on screen must be fetched again.
 */
#include "photos/pages/photo/editing-host-page.h"

#include <gdkmm/general.h>
#include <glibmm/i18n-lib.h>
#include <glibmm/main.h>
#include <gtkmm/icontheme.h>
#include <gtkmm/stylecontext.h>

#include <algorithm>

#include "common/log.h"
#include "photos/core/view-collection.h"
#include "photos/editing/adjust-tool.h"
#include "photos/editing/crop-tool.h"
#include "photos/editing/redeye-tool.h"
#include "photos/editing/straighten-tool.h"
#include "photos/formats/jpeg-stream.h"
#include "photos/media/photo-view.h"
#include "photos/pages/photo/zoom-buffer.h"
#include "photos/pages/ui-resources.h"
#include "photos/photo/photo.h"
#include "photos/windows/fullscreen-window.h"

namespace {
// The tools the program's pages start; tests put their own in place.
std::map<EditingHostPage::Tool, EditingHostPage::ToolEntry>& tool_entries() {
  using Tool = EditingHostPage::Tool;
  // Built on the first call and kept for the life of the program, so an entry put in by set_tool()
  // holds for every page from then on.
  static std::map<Tool, EditingHostPage::ToolEntry> entries = {
      {Tool::CROP, {EditingTools::CropTool::factory, EditingTools::CropTool::is_available, {}}},
      {Tool::STRAIGHTEN, {EditingTools::StraightenTool::factory, EditingTools::StraightenTool::is_available, {}}},
      {Tool::REDEYE, {EditingTools::RedeyeTool::factory, EditingTools::RedeyeTool::is_available, {}}},
      {Tool::ADJUST, {EditingTools::AdjustTool::factory, EditingTools::AdjustTool::is_available,
                      [](EditingTools::EditingTool& tool) {
                        // The entry is handed a plain EditingTool, so the cast picks out the
                        // adjust tool; any other kind is left alone.
                        if (auto* adjust = dynamic_cast<EditingTools::AdjustTool*>(&tool)) adjust->enhance();
                      }}},
  };
  return entries;
}

// Asks the file system on each call, so it can block on a slow disk. A photo without a file object
// counts as not existing.
bool file_exists(Photo& photo) {
  auto file = photo.get_file();
  return file && file->query_exists();
}

// An icon-only tool button is read through the button inside it, which has no label of its own.
void name_for_screen_readers(Gtk::ToolButton& button, const std::string& name) {
  button.get_accessible()->set_name(name);
  // The child is borrowed from the button, not owned here, and is null for a button with nothing
  // inside.
  if (GtkWidget* inner = gtk_bin_get_child(GTK_BIN(button.gobj())))
    atk_object_set_name(gtk_widget_get_accessible(inner), name.c_str());
}

// An empty label leaves the button's label as it was.
void set_button(Gtk::ToolButton& button, const char* icon, const std::string& label, const std::string& tooltip) {
  button.set_icon_name(icon);
  if (!label.empty()) button.set_label(label);
  button.set_tooltip_text(tooltip);
}
}  // namespace

// Replaces the whole entry in place. Map entries do not move, so a reference got earlier from
// tool_entries_of() sees the new one.
void EditingHostPage::set_tool(Tool tool, ToolEntry entry) { tool_entries()[tool] = std::move(entry); }

void EditingHostPage::terminate() {
  // Reads still running are of no more use: they stop at their next rows instead of being waited for.
  jpeg_abandon_reads(true);
  PixbufCache::terminate();
  // Lowered only after the caches are shut down; left raised, it would make later reads give up as
  // well.
  jpeg_abandon_reads(false);
  ZoomBuffer::terminate_all();
}

// A tool with no entry gets an empty one added by the lookup, so the reference is valid but its
// functions are not callable.
const EditingHostPage::ToolEntry& EditingHostPage::tool_entries_of(Tool tool) { return tool_entries()[tool]; }

// The slider's adjustment runs from 0.0 to 1.1 with a page size of 0.1. GTK stops a value at upper
// less page size, so the highest value the user can reach is 1.1 - 0.1 = 1.0.
EditingHostPage::EditingHostPage(std::shared_ptr<DataCollection> sources, const std::string& name)
    : SinglePhotoPage(name, false), sources_(std::move(sources)),
      zoom_slider_(Gtk::Adjustment::create(0.0, 0.0, 1.1, 0.1, 0.1, 0.1), Gtk::ORIENTATION_HORIZONTAL) {
  connections_ += sources_->signal_items_altered().connect(sigc::mem_fun(*this, &EditingHostPage::on_photos_altered));
  // Adding, removing or reordering photos changes which ones are neighbours, so the reads are
  // chosen afresh. The string passed on only goes to the log.
  connections_ += get_view()->signal_contents_altered().connect(
      [this](const DataObjectList*, const DataObjectList*) { refresh_caches("on_view_contents_ordering_altered"); });
  connections_ += get_view()->signal_ordering_changed().connect(
      [this] { refresh_caches("on_view_contents_ordering_altered"); });
  connections_ += viewport.signal_size_allocate().connect([this](Gtk::Allocation&) { on_viewport_resized(); });
  build_toolbar();
}

// What could still call into the page is cut off first: its signal connections, then the zoom
// buffer, whose callback runs repaint() on this object, then the reads the caches have
// outstanding.
EditingHostPage::~EditingHostPage() {
  *alive_ = false;
  connections_.clear();
  tool_connections_.clear();
  fetched_connection_.disconnect();
  fullscreen_selection_connection_.disconnect();
  if (zoom_buffer_) zoom_buffer_->detach_repaint();
  if (cache_) cache_->cancel_all();
  if (master_cache_) master_cache_->cancel_all();
}

void EditingHostPage::build_toolbar() {
  // The tools' icons are the program's own, not the desktop theme's.
  UiResources::get_icon_theme_engine();
  Gtk::Toolbar* toolbar = get_toolbar();
  set_button(rotate_button, "object-rotate-right", _("Rotate"), _("Rotate the photos right (press Ctrl to rotate left)"));
  rotate_button.set_is_important(true);
  // ctrl_faces_ is read at the click, so one connection serves both directions and need not be
  // remade when the key goes down or up.
  connections_ += rotate_button.signal_clicked().connect([this] {
    if (ctrl_faces_)
      on_rotate_counterclockwise();
    else
      on_rotate_clockwise();
  });
  set_button(flip_button_, "object-flip-horizontal", _("Flip Horizontally"),
             _("Flip the image horizontally (press Ctrl to flip vertically)"));
  flip_button_.set_is_important(true);
  connections_ += flip_button_.signal_clicked().connect([this] {
    if (ctrl_faces_)
      on_flip_vertically();
    else
      on_flip_horizontally();
  });
  const struct {
    Gtk::ToggleToolButton* button;
    const char* icon;
    std::string label, tooltip;
    Tool tool;
  } tools[] = {
      {&crop_button_, "image-crop", _("Crop"), _("Crop the photo's size"), Tool::CROP},
      {&straighten_button_, "object-straighten", _("Straighten"), _("Straighten the photo"), Tool::STRAIGHTEN},
      {&redeye_button_, "image-red-eye", _("Red-eye"), _("Reduce or eliminate any red-eye effects in the photo"),
       Tool::REDEYE},
      {&adjust_button_, "image-adjust", _("Adjust"), _("Adjust the photo's color and tone"), Tool::ADJUST},
  };
  toolbar->append(rotate_button);
  toolbar->append(flip_button_);
  for (const auto& t : tools) {
    set_button(*t.button, t.icon, t.label, t.tooltip);
    t.button->set_is_important(true);
    // The handler outlives the local table, so it captures copies of the button pointer and the
    // tool, not a reference to the row.
    Gtk::ToggleToolButton* button = t.button;
    Tool tool = t.tool;
    connections_ += button->signal_toggled().connect([this, button, tool] { on_tool_button_toggled(*button, tool); });
    toolbar->append(*button);
  }
  set_button(enhance_button, "image-auto-adjust", _("Enhance"),
             _("Automatically improve the photo's appearance \n(Overwrites previous color adjustments)"));
  enhance_button.set_is_important(true);
  // Kept apart from connections_ so that set_enhance_quietly() can block this one handler.
  enhance_clicked_connection_ = enhance_button.signal_clicked().connect([this] { on_enhance(); });
  toolbar->append(enhance_button);
  // An expanding separator that is not drawn takes up the free width and pushes the zoom and
  // navigation controls to the far end.
  separator_.set_expand(true);
  separator_.set_draw(false);
  toolbar->append(separator_);

  zoom_original_image_.set_from_icon_name("zoom-original-symbolic", Gtk::ICON_SIZE_MENU);
  zoom_out_image_.set_from_icon_name("zoom-out-symbolic", Gtk::ICON_SIZE_MENU);
  zoom_in_image_.set_from_icon_name("zoom-in-symbolic", Gtk::ICON_SIZE_MENU);
  const struct {
    Gtk::EventBox* box;
    Gtk::Image* image;
    void (EditingHostPage::*snap)();
  } zooms[] = {{&zoom_original_box_, &zoom_original_image_, &EditingHostPage::snap_zoom_to_isomorphic},
               {&zoom_out_box_, &zoom_out_image_, &EditingHostPage::snap_zoom_to_min},
               {&zoom_in_box_, &zoom_in_image_, &EditingHostPage::snap_zoom_to_max}};
  for (const auto& z : zooms) {
    // The event box takes presses ahead of the image inside it, and having no visible window it
    // lets the toolbar's background show through.
    z.box->set_above_child(true);
    z.box->set_visible_window(false);
    z.box->add(*z.image);
    auto snap = z.snap;
    connections_ += z.box->signal_button_press_event().connect([this, snap](GdkEventButton*) {
      (this->*snap)();
      // Stops the press here, so nothing further up handles it as well.
      return true;
    });
  }
  zoom_slider_.set_draw_value(false);
  zoom_slider_.get_accessible()->set_name(_("Zoom"));
  zoom_slider_.set_size_request(120, -1);
  zoom_box_.pack_start(zoom_original_box_, false, false, 5);
  zoom_box_.pack_start(zoom_out_box_, false, false);
  zoom_box_.pack_start(zoom_slider_, false, false);
  zoom_box_.pack_start(zoom_in_box_, false, false);
  zoom_group_.add(zoom_box_);
  toolbar->append(zoom_group_);
  // Kept apart from connections_ so that set_slider_quietly() can block it while the page moves
  // the slider itself.
  slider_changed_connection_ =
      zoom_slider_.signal_value_changed().connect(sigc::mem_fun(*this, &EditingHostPage::on_zoom_slider_value_changed));
  // Connected with false, to run before the slider's own handling. Connected after it, a handler
  // might not be reached, since the slider itself can consume the event.
  connections_ += zoom_slider_.signal_button_press_event().connect(
      sigc::mem_fun(*this, &EditingHostPage::on_zoom_slider_drag_begin), false);
  connections_ += zoom_slider_.signal_button_release_event().connect(
      sigc::mem_fun(*this, &EditingHostPage::on_zoom_slider_drag_end), false);
  connections_ += zoom_slider_.signal_key_press_event().connect(
      sigc::mem_fun(*this, &EditingHostPage::on_zoom_slider_key_press), false);

  prev_button_.set_icon_name("go-previous-symbolic");
  prev_button_.set_tooltip_text(_("Previous photo"));
  name_for_screen_readers(prev_button_, _("Previous Photo"));
  connections_ += prev_button_.signal_clicked().connect([this] { on_previous_photo(); });
  toolbar->append(prev_button_);
  next_button_.set_icon_name("go-next-symbolic");
  next_button_.set_tooltip_text(_("Next photo"));
  name_for_screen_readers(next_button_, _("Next Photo"));
  connections_ += next_button_.signal_clicked().connect([this] { on_next_photo(); });
  toolbar->append(next_button_);
}

Gtk::ToggleToolButton& EditingHostPage::get_tool_button(Tool tool) {
  switch (tool) {
    case Tool::CROP:
      return crop_button_;
    case Tool::STRAIGHTEN:
      return straighten_button_;
    case Tool::REDEYE:
      return redeye_button_;
    case Tool::ADJUST:
      // Leaves the switch so that the return below serves ADJUST and every path gives a button.
      break;
  }
  return adjust_button_;
}

// Null when nothing is selected, and also when the selected source is not a Photo, so callers must
// test the result. More than one selected photo breaks the page's rule of one current photo, and
// g_error() ends the program.
std::shared_ptr<Photo> EditingHostPage::get_photo() const {
  const int selected = get_view()->get_selected_count();
  if (selected == 0) return nullptr;
  if (selected > 1) g_error("assertion 'get_view ().get_selected_count () == 1' failed");
  return std::dynamic_pointer_cast<Photo>(get_view()->get_selected_source_at(0));
}

// Expects a PhotoSource, as the cast gives null for anything else; display() keeps others out with
// its photos_only filter.
std::shared_ptr<DataView> EditingHostPage::create_photo_view(const std::shared_ptr<DataSource>& source) {
  return std::make_shared<PhotoView>(std::dynamic_pointer_cast<PhotoSource>(source));
}

void EditingHostPage::display_copy_of(const std::shared_ptr<ViewCollection>& controller,
                                      const std::shared_ptr<Photo>& starting_photo) {
  display(controller, starting_photo, false);
}

void EditingHostPage::display_mirror_of(const std::shared_ptr<ViewCollection>& controller,
                                        const std::shared_ptr<Photo>& starting_photo) {
  display(controller, starting_photo, true);
}

// The starting photo must already be in the controller, or the program ends. The page's view is
// refilled only for a controller that is neither that view nor the parent it was last filled from;
// otherwise the call just changes the photo. A mirror is set up with mirror(), a copy is filled
// once with copy_into().
void EditingHostPage::display(const std::shared_ptr<ViewCollection>& controller,
                              const std::shared_ptr<Photo>& starting_photo, bool mirror) {
  if (!controller->get_view_for_source(*starting_photo))
    g_error("assertion 'controller.get_view_for_source (starting_photo) != null' failed");
  if (controller != get_view() && controller != parent_view_) {
    get_view()->halt_mirroring();
    get_view()->clear();
    auto copy = [this](const std::shared_ptr<DataSource>& source) { return create_photo_view(source); };
    auto photos_only = [](DataSource& source) { return dynamic_cast<PhotoSource*>(&source) != nullptr; };
    if (mirror)
      get_view()->mirror(controller, copy, photos_only);
    else
      get_view()->copy_into(*controller, copy, photos_only);
    parent_view_ = controller;
  }
  replace_photo(starting_photo);
}

// Moves the slider without running on_zoom_slider_value_changed(), which would take the move for
// the user's.
void EditingHostPage::set_slider_quietly(double value) {
  slider_changed_connection_.block();
  zoom_slider_.set_value(value);
  slider_changed_connection_.unblock();
}

// Changing the button's state can emit its click signal, which would run on_enhance() when only
// the look of the button is to change; hence the block.
void EditingHostPage::set_enhance_quietly(bool active) {
  enhance_clicked_connection_.block();
  enhance_button.set_active(active);
  enhance_clicked_connection_.unblock();
}

// Sets the marks for the new photo before it is selected, so get_photo() still gives the old one
// here. A photo with a RAW master is taken as present at this point; replace_photo() tests its
// file afterwards and corrects the mark.
void EditingHostPage::photo_changing(const std::shared_ptr<Photo>& new_photo) {
  photo_missing_ = new_photo->get_master_file_format() == PhotoFileFormat::RAW ? false : !file_exists(*new_photo);
  // The damage text belongs to the photo being left and would otherwise be shown for the new one.
  photo_damage_.clear();
  update_enhance_action();
  update_ui(photo_missing_);
}

void EditingHostPage::update_ui(bool missing) {
  const bool sensitive = !missing;
  for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{&flip_button_, &rotate_button, &crop_button_,
                                                            &straighten_button_, &redeye_button_, &adjust_button_,
                                                            &enhance_button, &zoom_slider_})
    w->set_sensitive(sensitive);
  // The tool is closed whichever way the buttons go, so a caller cannot use this to refresh them
  // while keeping a tool open.
  deactivate_tool();
}

// With quick_only, a photo that has no quick preview gives an empty result instead of a slow one.
// A failure is logged and also gives empty, so callers need only test for null.
PixbufPtr EditingHostPage::preview_of(Photo& photo, bool quick_only) {
  if (quick_only && !photo.has_quick_preview()) return {};
  try {
    return photo.get_preview_pixbuf(get_canvas_scaling());
  } catch (const Glib::Error& e) {
    HLOG_WARNING("%s", e.what().c_str());
    return {};
  }
}

// Makes new_photo the current one. Asking for the photo already shown, when it is neither dirty
// nor missing, only renews the zoom buffer; if it is dirty or missing the whole replacement runs
// again, which is how switched_to() reloads a photo.
void EditingHostPage::replace_photo(const std::shared_ptr<Photo>& new_photo) {
  if (!new_photo) {
    g_critical("editing_host_page_replace_photo: assertion 'new_photo != NULL' failed");
    return;
  }
  std::shared_ptr<Photo> current = get_photo();
  if (current == new_photo && !pixbuf_dirty_ && !photo_missing_) {
    new_zoom_buffer(new_photo);
    return;
  }
  // Asked before anything is changed, so a refusal leaves the old photo, its tool and its zoom as
  // they were.
  if (current && current != new_photo && !confirm_replace_photo(current, new_photo)) return;
  deactivate_tool();
  std::shared_ptr<Photo> old_photo = current;

  set_slider_quietly(0.0);
  photo_changing(new_photo);

  auto view = get_view()->get_view_for_source(*new_photo);
  // The photo must be in the page's own view, since the selection there is what makes it current.
  if (!view) g_error("assertion 'view != null' failed");
  // Between these two calls nothing is selected and get_photo() gives null; after them it gives
  // the new photo. Steps that need the old one rely on the copy taken above.
  get_view()->unselect_all();
  get_view()->select_marked(*get_view()->mark(view));
  if (parent_view_) {
    parent_view_->unselect_all();
    // A photo that the parent's filter hides is not found here, and the parent is then left with
    // nothing selected.
    if (auto parent = parent_view_->get_view_for_source_filtered(*new_photo))
      parent_view_->select_marked(*parent_view_->mark(parent));
  }
  set_page_name(new_photo->get_name());
  // What a screen reader reads for the canvas is the new photo's, whatever the last one's was.
  update_canvas_message();
  swapped_ = {};
  // photo_changing may have set the mark already; a missing photo is shown dimmed either way.
  const bool missing = !file_exists(*new_photo);
  // Two cases need the dimmed picture. A RAW photo whose file is gone was marked present by
  // photo_changing(), so the marks differ and set_photo_missing() draws it. A JPEG whose file is
  // gone was marked missing already, so set_photo_missing() would return at once and the picture
  // is drawn directly.
  if (missing != photo_missing_)
    set_photo_missing(missing);
  else if (missing)
    show_dimmed_preview();

  pixbuf_dirty_ = true;
  // Makes the caches if there are none yet, so the code below can use both without testing them.
  // At an unchanged scaling it does nothing.
  rebuild_caches("replace_photo");

  if (old_photo) {
    // Reads the user moved away from are of no more use.
    auto new_neighbours = get_view()->get_extended_neighbors(*new_photo, Photo::TYPENAME);
    auto old_neighbours = get_view()->get_extended_neighbors(*old_photo, Photo::TYPENAME);
    old_neighbours.push_back(old_photo);
    // Drops only what the new photo's surroundings do not need. If neighbours reached two photos
    // each way, a step from photo 4 to 5 would compare 2, 3, 5, 6 and 4 with 3, 4, 6 and 7: 5 is
    // the new photo and is skipped, and only 2 is dropped.
    for (const auto& source : old_neighbours) {
      auto photo = std::dynamic_pointer_cast<Photo>(source);
      if (!photo || photo == new_photo) continue;
      if (std::find(new_neighbours.begin(), new_neighbours.end(), source) != new_neighbours.end()) continue;
      cache_->drop(*photo);
      master_cache_->drop(*photo);
    }
  }

  cancel_zoom();
  new_zoom_buffer(new_photo);

  if (PixbufPtr ready = cache_->get_ready_pixbuf(*new_photo)) {
    set_pixbuf(ready, new_photo->get_dimensions());
    pixbuf_dirty_ = false;
  } else if (!photo_missing_) {
    // The dimmed picture of a missing photo stays; anything else shows its preview until the full
    // image arrives.
    HLOG_DEBUG("Using progressive load for %s (%s)", new_photo->to_string().c_str(),
               get_canvas_scaling().to_string().c_str());
    // A preview only stands in (a library thumbnail can be gone from its cache): the full read
    // decides whether the file can be shown, and says so when it cannot.
    if (PixbufPtr preview = preview_of(*new_photo)) set_pixbuf(preview, new_photo->get_dimensions());
    cache_->prefetch(new_photo, BackgroundJob::HIGHEST);
    // Cleared although the read is still running, since on_pixbuf_fetched() will set its result.
    // For a missing photo with nothing ready the mark stays, so switched_to() tries that photo
    // again.
    pixbuf_dirty_ = false;
  }
  refresh_caches("replace_photo");
}

void EditingHostPage::show_unreadable(const std::shared_ptr<Photo>& photo, const Glib::Error& error) {
  // A file that is there but cannot be decoded is damaged, one that cannot be opened unreadable:
  // either is said so, and not taken for missing.
  const bool there = file_exists(*photo);
  photo_damage_.clear();
  if (there)
    photo_damage_ = Glib::ustring::compose(
        error.domain() == GDK_PIXBUF_ERROR ? _("Photo file damaged: %1") : _("Photo file cannot be read: %1"),
        error.what());
  // The damage text must be in place first, because set_photo_missing() puts the message together.
  // That call returns early when the photo was marked missing already, so the message is updated
  // again after it to bring in the new text.
  set_photo_missing(true);
  update_canvas_message();
  // The message is painted over what the page shows, which set_photo_missing may not redraw.
  repaint();
  if (!there) notify_photo_backing_missing(photo, true);
}

void EditingHostPage::rebuild_caches(const std::string& caller) {
  Scaling scaling = get_canvas_scaling();
  // A cache holds pictures for one scaling, so it is kept as long as the scaling is the same.
  // Callers can therefore call this freely on every resize or switch.
  if (cache_ && cache_->get_scaling().equals(scaling)) return;
  HLOG_DEBUG("Rebuild pixbuf caches: %s (%s)", caller.c_str(), scaling.to_string().c_str());
  if (cache_) {
    // Disconnected before the reads are cancelled, so that nothing from the old cache, made for
    // another size, reaches on_pixbuf_fetched().
    fetched_connection_.disconnect();
    cache_->cancel_all();
  }
  if (master_cache_) master_cache_->cancel_all();
  cache_ = PixbufCache::create(sources_, PixbufCache::PhotoType::BASELINE, scaling, CACHE_SIZE);
  // The page listens to the baseline cache only; a picture arriving in the master cache does not
  // redraw anything.
  fetched_connection_ = cache_->signal_fetched().connect(sigc::mem_fun(*this, &EditingHostPage::on_pixbuf_fetched));
  master_cache_ = PixbufCache::create(sources_, PixbufCache::PhotoType::MASTER, scaling, CACHE_SIZE,
                                      [](Photo& photo) { return photo.has_transformations() || photo.has_editable(); });
  refresh_caches(caller);
}

// Works in two rounds. While the shown photo has no picture, only that photo is asked for, and it
// is noted in awaiting_first_picture_; once the picture has come, read_neighbours_after_draw()
// calls this again and the neighbours are added. A missing photo has no picture to wait for and
// goes straight to the second round.
void EditingHostPage::refresh_caches(const std::string& caller) {
  std::shared_ptr<Photo> photo = get_photo();
  if (!photo || !cache_) {
    HLOG_DEBUG("Refresh pixbuf caches (%s): (no photo)", caller.c_str());
    return;
  }
  HLOG_DEBUG("Refresh pixbuf caches (%s): prefetching neighbors of %s", caller.c_str(), photo->to_string().c_str());
  PixbufCache::Batch baseline, master;
  baseline.emplace(BackgroundJob::HIGHEST, photo);
  master.emplace(BackgroundJob::LOW, photo);
  // The neighbours' reads would take the processors from the first read of the photo shown, or from
  // the work that holds them.
  if (neighbour_reads_held_ || (!photo_missing_ && !cache_->get_ready_pixbuf(*photo))) {
    // Not noted while reads are held: release_neighbour_reads() looks at the photo afresh and
    // decides then.
    if (!neighbour_reads_held_) awaiting_first_picture_ = photo;
    cache_->prefetch_batch(baseline);
    master_cache_->prefetch_batch(master);
    return;
  }
  std::shared_ptr<DataSource> next, previous;
  if (!get_view()->get_immediate_neighbors(*photo, next, previous, Photo::TYPENAME) || (!next && !previous)) return;
  for (const auto& source : get_view()->get_extended_neighbors(*photo, Photo::TYPENAME)) {
    auto neighbour = std::dynamic_pointer_cast<Photo>(source);
    if (!neighbour) continue;
    const bool adjacent = source == next || source == previous;
    // The photos one step away come before those further off, as they are the likeliest to be
    // shown next. Their masters come last of all.
    baseline.emplace(adjacent ? BackgroundJob::HIGH : BackgroundJob::NORMAL, neighbour);
    master.emplace(BackgroundJob::LOWEST, neighbour);
  }
  cache_->prefetch_batch(baseline);
  master_cache_->prefetch_batch(master);
}

void EditingHostPage::new_zoom_buffer(const std::shared_ptr<Photo>& photo) {
  PixbufPtr preview = cache_ ? cache_->get_ready_pixbuf(*photo) : PixbufPtr();
  if (!preview && !photo_missing_ && !photo->has_quick_preview()) {
    // The picture fetched for the page starts the buffer instead.
    if (zoom_buffer_) zoom_buffer_->detach_repaint();
    zoom_buffer_.reset();
    return;
  }
  if (!preview) preview = preview_of(*photo, false);
  if (!preview) {
    try {
      auto icon = Gtk::IconTheme::get_default()->load_icon("image-missing", 6, Gtk::ICON_LOOKUP_GENERIC_FALLBACK);
      Scaling scaling = get_canvas_scaling();
      preview = scaling.perform_on_pixbuf(icon->gobj(), GDK_INTERP_NEAREST, true);
    } catch (const Glib::Error& e) {
      HLOG_CRITICAL("%s", e.what().c_str());
    }
  }
  // Detached before it is let go, so that a buffer still held elsewhere cannot call repaint() on
  // this page.
  if (zoom_buffer_) zoom_buffer_->detach_repaint();
  zoom_buffer_.reset();
  if (preview) zoom_buffer_ = ZoomBuffer::create([this] { repaint(); }, photo, preview);
}

void EditingHostPage::on_pixbuf_fetched(const std::shared_ptr<Photo>& photo, const PixbufPtr& fetched,
                                        const std::exception_ptr& error) {
  // The user may have moved on while the read ran; a picture for another photo must not replace
  // the one shown.
  if (photo != get_photo()) return;
  if (fetched) {
    PixbufPtr pixbuf = fetched;
    // A buffer started from a preview is replaced by one made from the full picture.
    if (!zoom_buffer_ || zoom_buffer_->get_backing_photo() == photo) {
      if (zoom_buffer_) zoom_buffer_->detach_repaint();
      zoom_buffer_ = ZoomBuffer::create([this] { repaint(); }, photo, fetched);
    }
    Dimensions max_dim = photo->get_dimensions();
    // An open tool may have its own version of the photo, with its own dimensions. Both are taken
    // together, since the picture is placed by the size that goes with it; a null picture from the
    // tool leaves the fetched one in use.
    if (current_tool_) {
      try {
        Dimensions tool_dim;
        if (PixbufPtr tool_pixbuf = current_tool_->get_display_pixbuf(get_canvas_scaling(), photo, tool_dim)) {
          pixbuf = tool_pixbuf;
          max_dim = tool_dim;
        }
      } catch (const Glib::Error& e) {
        HLOG_WARNING("Unable to fetch tool pixbuf for %s: %s", photo->to_string().c_str(), e.what().c_str());
        set_photo_missing(true);
        return;
      }
    }
    set_pixbuf(pixbuf, max_dim);
    pixbuf_dirty_ = false;
    notify_photo_backing_missing(photo, false);
    // True only for the first picture that was waited for; later fetches of the same photo do not
    // start the neighbours' reads again.
    if (awaiting_first_picture_.lock() == photo) read_neighbours_after_draw();
  } else if (error) {
    // The cache has logged the failure.
    try {
      std::rethrow_exception(error);
    } catch (const Glib::Error& e) {
      show_unreadable(photo, e);
    } catch (...) {
      set_photo_missing(true);
      notify_photo_backing_missing(photo, true);
    }
    if (awaiting_first_picture_.lock() == photo) {
      awaiting_first_picture_.reset();
      // The photo is marked missing by now, so refresh_caches() no longer waits for its picture
      // and one bad file does not hold up its neighbours.
      refresh_caches("on_pixbuf_fetched");
    }
  }
}

// Stops reads other than the shown photo's until release_neighbour_reads() is called. The pending
// idle callback and the awaited photo are cleared too, as either would lead back to reading the
// neighbours.
void EditingHostPage::hold_neighbour_reads() {
  neighbour_reads_held_ = true;
  neighbours_idle_.disconnect();
  awaiting_first_picture_.reset();
  const std::shared_ptr<Photo> photo = get_photo();
  for (const auto& cache : {cache_, master_cache_})
    if (cache) cache->stop_reads_except(photo.get());
}

// Does nothing unless reads are held, so an extra call is harmless. If the shown photo still lacks
// its picture, its arrival will start the neighbours; otherwise they start after the next draw.
void EditingHostPage::release_neighbour_reads() {
  if (!neighbour_reads_held_) return;
  neighbour_reads_held_ = false;
  const std::shared_ptr<Photo> photo = get_photo();
  if (!photo || !cache_) return;
  if (!photo_missing_ && !cache_->get_ready_pixbuf(*photo))
    awaiting_first_picture_ = photo;
  else
    read_neighbours_after_draw();
}

// Kept in neighbours_idle_ so that hold_neighbour_reads() can cancel it before it runs. Returning
// false makes it run once.
void EditingHostPage::read_neighbours_after_draw() {
  awaiting_first_picture_.reset();
  // Below the toolkit's redraw: the picture just set is drawn first.
  neighbours_idle_ = Glib::signal_idle().connect(
      [this] {
        refresh_caches("first picture drawn");
        return false;
      },
      Glib::PRIORITY_DEFAULT_IDLE);
}

// Takes the open tool's picture first, then the cache's ready one. When there is neither, it asks
// for a read and leaves pixbuf_dirty_ set, and on_pixbuf_fetched() finishes the work.
void EditingHostPage::update_pixbuf() {
  std::shared_ptr<Photo> photo = get_photo();
  if (!photo) return;
  Dimensions max_dim = photo->get_dimensions();
  PixbufPtr pixbuf;
  if (current_tool_) {
    try {
      Dimensions tool_dim;
      pixbuf = current_tool_->get_display_pixbuf(get_canvas_scaling(), photo, tool_dim);
      if (pixbuf) max_dim = tool_dim;
    } catch (const Glib::Error& e) {
      HLOG_WARNING("%s", e.what().c_str());
      set_photo_missing(true);
    }
  }
  if (!pixbuf && !photo_missing_) {
    pixbuf = cache_ ? cache_->get_ready_pixbuf(*photo) : PixbufPtr();
    if (!pixbuf) {
      if (cache_) cache_->prefetch(photo, BackgroundJob::NORMAL);
      return;
    }
  }
  // A missing photo keeps its dimmed picture. That also covers a tool failure just above, which
  // marks the photo missing.
  if (!photo_missing_ && pixbuf) set_pixbuf(pixbuf, max_dim);
  pixbuf_dirty_ = false;
}

void EditingHostPage::schedule_pixbuf_update() {
  std::weak_ptr<bool> alive = alive_;
  pixbuf_update_idle_ = Glib::signal_idle().connect(
      [this, alive] {
        // The weak pointer is empty once the page has released alive_, so a callback that comes
        // later does not touch the page.
        if (alive.lock()) update_pixbuf();
        return false;
      },
      200);
}

// Other photos' changes are ignored here. The current one is only marked dirty, not redrawn: the
// mark makes a later replace_photo() of the same photo load it anew.
void EditingHostPage::on_photos_altered(const AlterationMap& map) {
  std::shared_ptr<Photo> photo = get_photo();
  if (!photo || !map.count(photo)) return;
  pixbuf_dirty_ = true;
  if (photo->has_transformations()) {
    // The unedited original at hand for the Shift view.
    std::weak_ptr<Photo> weak = photo;
    master_fetch_idle_ = Glib::signal_idle().connect(
        [this, weak] {
          if (auto p = weak.lock(); p && master_cache_) master_cache_->prefetch(p, BackgroundJob::LOW);
          return false;
        },
        200);
  }
  update_actions(get_view()->get_selected_count(), get_view()->get_count());
}

void EditingHostPage::on_viewport_resized() {
  // The caches are rebuilt first, so that update_pixbuf() looks for a picture of the new size. A
  // fresh cache has none ready yet, so the usual result is a read, with the old picture staying up
  // until it arrives.
  rebuild_caches("on_viewport_resized");
  pixbuf_dirty_ = true;
  update_pixbuf();
}

void EditingHostPage::on_resize_finished(const Gdk::Rectangle&) {
  rebuild_caches("on_resize_finished");
  pixbuf_dirty_ = true;
  update_pixbuf();
}

void EditingHostPage::on_realize() {
  SinglePhotoPage::on_realize();
  rebuild_caches("realize");
}

namespace {
// About a frame: a read that ends within it makes the window's first frame show the photo, where
// not waiting draws an empty canvas and the photo a frame later.
std::chrono::milliseconds first_picture_wait{20};
}  // namespace

// Applies to every page mapped afterwards, as the wait is shared by the whole program.
void EditingHostPage::set_first_picture_wait(std::chrono::milliseconds wait) { first_picture_wait = wait; }

void EditingHostPage::on_map() {
  SinglePhotoPage::on_map();
  // Laid out, the page has asked for its photo; a preview would stand in meanwhile.
  auto photo = awaiting_first_picture_.lock();
  // Waits only when the canvas is empty and the awaited photo is still the current one. The limit
  // is a point in time, 20 ms from now unless it was changed, on the steady clock so that a change
  // of the system time cannot stretch it.
  if (photo && photo == get_photo() && cache_ && !get_unscaled_pixbuf())
    cache_->deliver_by(*photo, std::chrono::steady_clock::now() + first_picture_wait);
}

// Goes to the nearest Photo in the given direction, passing over views whose source is something
// else. The search ends where it began, so a view that wraps around cannot keep it looping, and a
// lone photo stays as it is.
void EditingHostPage::walk(bool forward) {
  deactivate_tool();
  std::shared_ptr<Photo> photo = get_photo();
  if (!photo) return;
  auto start = get_view()->get_view_for_source(*photo);
  if (!start) return;
  for (auto view = forward ? get_view()->get_next(*start) : get_view()->get_previous(*start);
       view && view != start; view = forward ? get_view()->get_next(*view) : get_view()->get_previous(*view)) {
    if (auto next = std::dynamic_pointer_cast<Photo>(view->get_source())) {
      if (next != photo) replace_photo(next);
      return;
    }
  }
}

void EditingHostPage::on_previous_photo() { walk(false); }
void EditingHostPage::on_next_photo() { walk(true); }

// Acts only on a change of the mark, so callers that need the message or picture redrawn for an
// unchanged mark must do it themselves.
void EditingHostPage::set_photo_missing(bool missing) {
  if (photo_missing_ == missing) return;
  photo_missing_ = missing;
  // The text explains a photo that cannot be shown, so it goes as soon as the photo can be.
  if (!missing) photo_damage_.clear();
  update_canvas_message();
  std::shared_ptr<Photo> photo = get_photo();
  if (!photo) return;
  update_ui(missing);
  if (missing) show_dimmed_preview();
}

// Empty when the photo can be shown. For one that cannot, the damage text comes before the
// missing-file message, as it is set only when the file is there.
std::string EditingHostPage::canvas_message() const {
  std::shared_ptr<Photo> photo = get_photo();
  if (!photo_missing_ || !photo) return {};
  if (!photo_damage_.empty()) return photo_damage_;
  return Glib::ustring::compose(_("Photo source file missing: %1"), photo->get_file()->get_path());
}

// A screen reader names the canvas by the message painted over the photo, or else by the photo.
void EditingHostPage::update_canvas_message() {
  std::string name = canvas_message();
  if (name.empty())
    if (std::shared_ptr<Photo> photo = get_photo()) name = photo->get_name();
  canvas.get_accessible()->set_name(name);
}

void EditingHostPage::show_dimmed_preview() {
  std::shared_ptr<Photo> photo = get_photo();
  if (!photo) return;
  PixbufPtr preview = preview_of(*photo, false);
  if (!preview) {
    // No picture of the photo to dim: the one of the photo before it goes, the message stays alone.
    blank_display();
    repaint();
    return;
  }
  const int w = gdk_pixbuf_get_width(preview.get()), h = gdk_pixbuf_get_height(preview.get());
  // Blends the preview at its own size over a checkerboard whose two colours are both black. At an
  // opacity of 100 out of 255 a white pixel of 255 comes out near 100, about two fifths as bright.
  // The result is a new pixbuf, which adopt() takes over without adding a reference.
  PixbufPtr dimmed = PixbufPtr::adopt(
      gdk_pixbuf_composite_color_simple(preview.get(), w, h, GDK_INTERP_NEAREST, 100, 2, 0, 0));
  set_pixbuf(dimmed, photo->get_dimensions());
}

// An open tool paints everything itself. A missing photo gets the background, the dimmed picture
// if there is one, and its message on top. Otherwise the base class paints the photo and the
// corner marks follow.
void EditingHostPage::paint(const Cairo::RefPtr<Cairo::Context>& ctx, const Dimensions& ctx_dim) {
  if (current_tool_) {
    current_tool_->paint(ctx);
    return;
  }
  std::shared_ptr<Photo> photo = get_photo();
  if (photo_missing_ && photo) {
    paint_background(ctx, ctx_dim.width, ctx_dim.height);
    SinglePhotoPage::paint(ctx, ctx_dim);
    auto layout = canvas.create_pango_layout(canvas_message());
    int tw = 0, th = 0;
    layout->get_pixel_size(tw, th);
    // Centred, but never starting left of the page: with a width of 800, text 300 wide starts at
    // 250, and text 900 wide starts at 0 instead of -50, so its beginning can still be read.
    const int x = std::max((get_allocated_width() - tw) / 2, 0);
    const int y = std::max((get_allocated_height() - th) / 2, 0);
    // White over the dimmed picture; over the bare page the theme's text colour, as white vanished
    // on a light page.
    auto style = canvas.get_style_context();
    ctx->save();
    if (get_unscaled_pixbuf())
      ctx->set_source_rgb(1, 1, 1);
    else
      Gdk::Cairo::set_source_rgba(ctx, style->get_color(style->get_state()));
    ctx->move_to(x, y);
    layout->show_in_cairo_context(ctx);
    ctx->restore();
    return;
  }
  SinglePhotoPage::paint(ctx, ctx_dim);
  // The marks are placed by the picture's position at the default zoom, so they are left out while
  // zoomed in.
  if (!zoom_state().is_default()) return;
  const GdkRectangle& p = get_scaled_pixbuf_position();
  auto draw = [&](const PixbufPtr& trinket, auto place) {
    if (!trinket) return;
    const int tw = gdk_pixbuf_get_width(trinket.get()), th = gdk_pixbuf_get_height(trinket.get());
    auto [x, y] = place(tw, th);
    // Wrapped with an extra reference, so the wrapper's release does not take away the one that
    // trinket holds.
    Gdk::Cairo::set_source_pixbuf(ctx, Glib::wrap(trinket.get(), true), x, y);
    ctx->paint();
  };
  // Each mark sits one pixel inside its corner. For a picture at y 10 and 400 high, a mark 16 high
  // goes at 10 + 400 - 16 - 1 = 393.
  draw(get_bottom_left_trinket(TRINKET_SIZE), [&](int, int th) { return std::pair(p.x + 1, p.y + p.height - th - 1); });
  draw(get_top_left_trinket(TRINKET_SIZE), [&](int, int) { return std::pair(p.x + 1, p.y + 1); });
  draw(get_top_right_trinket(TRINKET_SIZE), [&](int tw, int) { return std::pair(p.x + p.width - tw - 1, p.y + 1); });
  draw(get_bottom_right_trinket(TRINKET_SIZE),
       [&](int tw, int th) { return std::pair(p.x + p.width - tw - 1, p.y + p.height - th - 1); });
}

void EditingHostPage::set_container(PageWindow& container) {
  SinglePhotoPage::set_container(container);
}

void EditingHostPage::switched_to() {
  SinglePhotoPage::switched_to();
  rebuild_caches("switched_to");
  // With the mark set, replace_photo() does not take its short way out for the same photo and
  // loads it again.
  if (std::shared_ptr<Photo> photo = get_photo(); photo && pixbuf_dirty_) replace_photo(photo);
}

void EditingHostPage::switching_from() {
  SinglePhotoPage::switching_from();
  cancel_zoom();
  end_pan();
  deactivate_tool();
  // Read before the view is cleared, since clearing takes the selection away and get_photo() would
  // then give null. The parent is left with the photo last seen here selected.
  std::shared_ptr<Photo> photo = get_photo();
  if (photo && parent_view_) {
    if (auto view = parent_view_->get_view_for_source(*photo)) parent_view_->select_marked(*parent_view_->mark(view));
  }
  // Forgetting the parent makes the next display() fill the view again, even when it is given the
  // same controller.
  parent_view_.reset();
  get_view()->halt_mirroring();
  get_view()->clear();
}

void EditingHostPage::switching_to_fullscreen(FullscreenWindow& fullscreen) {
  SinglePhotoPage::switching_to_fullscreen(fullscreen);
  deactivate_tool();
  cancel_zoom();
  end_pan();
  Page* page = fullscreen.get_current_page();
  if (!page) return;
  std::shared_ptr<ViewCollection> view = page->get_view();
  // Follows the fullscreen page's selection, so this page is already on the same photo when the
  // user comes back. The handler holds the view, which therefore lives at least until the
  // connection is cut in returning_from_fullscreen() or the destructor.
  fullscreen_selection_connection_ = view->signal_items_selected().connect([this, view](const DataViewList&) {
    // Replacing a photo clears the selection before setting the new one, so an empty selection is
    // passed over.
    if (view->get_selected_count() == 0) return;
    auto photo = std::dynamic_pointer_cast<Photo>(view->get_selected_source_at(0));
    // The page's own replacement selects too.
    if (photo && photo != get_photo()) replace_photo(photo);
  });
}

void EditingHostPage::returning_from_fullscreen(FullscreenWindow& fullscreen) {
  SinglePhotoPage::returning_from_fullscreen(fullscreen);
  repaint();
  fullscreen_selection_connection_.disconnect();
}
