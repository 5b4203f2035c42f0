// The road of an edit on the photo page: a toolbar toggle starts a tool on a canvas over the page,
// the tool gets the page's input and painting, and its result is shown at once and run as a command.
#include <glibmm/main.h>

#include "common/log.h"
#include "photos/commands/command-manager.h"
#include "photos/core/view-collection.h"
#include "photos/pages/photo/editing-host-page.h"
#include "photos/photo/photo.h"
#include "photos/windows/app-window.h"
#include "photos/windows/fullscreen-window.h"

// Starts, hosts and ends an editing tool on the photo page. A pressed toggle creates the tool,
// wires its signals and passes it to activate_tool, which saves the zoom, shows the tool's own
// picture and gives the tool a canvas over the page. While current_tool_ is set, input, new
// surfaces and new pictures go on to that tool. Apply, cancel and abort meet in deactivate_tool,
// which settles the picture before it runs a command. current_editing_toggle_ must be set before a
// tool is activated and until it has been deactivated, since the signal handlers assert on it.
class EditingHostPage::HostCanvas : public EditingTools::PhotoCanvas {
 public:
  // The context, surface size, scaled picture and position are read once, here. Later changes
  // arrive through new_surface and updated_pixbuf, so activate_tool builds the canvas after
  // set_pixbuf has put up the tool's picture.
  HostCanvas(EditingHostPage& page, Gtk::Window& container, std::shared_ptr<Photo> photo)
      : PhotoCanvas(container, page.canvas.get_window(), std::move(photo), page.get_cairo_context(),
                    page.get_surface_dim(), page.get_scaled_pixbuf(), page.get_scaled_pixbuf_position()),
        page_(page) {}
  void repaint() override { page_.repaint(); }
  Glib::RefPtr<Gtk::StyleContext> get_style_context() override { return page_.canvas.get_style_context(); }

 private:
  // A plain reference, so the canvas must not outlive the page.
  EditingHostPage& page_;
};

void EditingHostPage::on_tool_button_toggled(Gtk::ToggleToolButton& toggle, Tool tool) {
  if (!toggle.get_active()) {
    // Remembered first because deactivate_tool clears current_editing_toggle_.
    Gtk::ToggleToolButton* was_current = current_editing_toggle_;
    deactivate_tool();
    if (&toggle == was_current) restore_cursor_hiding();
    return;
  }
  // The old tool ends while current_editing_toggle_ still names its own button, so
  // on_tool_deactivated pops that one out and not the button just pressed.
  deactivate_tool();
  suspend_cursor_hiding();
  current_editing_toggle_ = &toggle;
  const ToolEntry& entry = tool_entries_of(tool);
  std::shared_ptr<EditingTools::EditingTool> created = entry.factory ? entry.factory() : nullptr;
  if (!created) {
    HLOG_WARNING("No editing tool is installed for this button");
    current_editing_toggle_ = nullptr;
    toggle.set_active(false);
    return;
  }
  auto* raw = created.get();
  // The connections are gathered so that deactivate_tool can cut them together; a finished tool
  // then no longer reaches the page.
  tool_connections_ += raw->signal_activated().connect([this] { on_tool_activated(); });
  tool_connections_ += raw->signal_deactivated().connect([this] { on_tool_deactivated(); });
  tool_connections_ += raw->signal_applied().connect(
      [this](std::shared_ptr<Command> command, PixbufPtr pixbuf, Dimensions dim, bool needs_improvement) {
        deactivate_tool(std::move(command), std::move(pixbuf), dim, needs_improvement);
      });
  // A cancel passes no picture, so deactivate_tool puts back the one kept by activate_tool. The
  // zoom saved there returns after it.
  tool_connections_ += raw->signal_cancelled().connect([this] {
    deactivate_tool();
    update_enhance_action();
    restore_zoom_state();
    repaint();
  });
  tool_connections_ += raw->signal_aborted().connect([this] {
    deactivate_tool();
    set_photo_missing(true);
  });
  activate_tool(created);
  // The button is tested again because activate_tool pops it out when it fails.
  if (&toggle == &adjust_button_ && toggle.get_active()) set_enhance_quietly(false);
}

void EditingHostPage::activate_tool(const std::shared_ptr<EditingTools::EditingTool>& tool) {
  // Saved before cancel_zoom, which sets the slider to 0; in the other order a cancelled tool
  // would return to an unzoomed page.
  save_zoom_state();
  cancel_zoom();
  // on_tool_button_toggled has already ended an earlier tool, so on that path this returns at
  // once. With a tool still current it would clear the new tool's connections and toggle as well.
  deactivate_tool();
  // The picture to return to on cancel. updated_pixbuf can drop it once a tool is current, which
  // is why current_tool_ is set only after the set_pixbuf below.
  cancel_editing_pixbuf_ = get_unscaled_pixbuf();
  std::shared_ptr<Photo> photo = get_photo();
  Dimensions max_dim;
  PixbufPtr display;
  try {
    display = tool->get_display_pixbuf(get_canvas_scaling(), photo, max_dim);
  } catch (const Glib::Error& e) {
    HLOG_WARNING("%s", e.what().c_str());
    set_photo_missing(true);
    if (!current_editing_toggle_) g_error("assertion 'current_editing_toggle != null' failed");
    Gtk::ToggleToolButton* toggle = current_editing_toggle_;
    // The button pops back out without another round of deactivation.
    tool_connections_.clear();
    current_editing_toggle_ = nullptr;
    toggle->set_active(false);
    return;
  }
  if (display) set_pixbuf(display, max_dim);
  PageWindow* container = get_container();
  if (!container || !photo || !get_cairo_context()) {
    HLOG_WARNING("The editing tool has no photo shown to work on");
    tool_connections_.clear();
    Gtk::ToggleToolButton* toggle = current_editing_toggle_;
    current_editing_toggle_ = nullptr;
    if (toggle) toggle->set_active(false);
    return;
  }
  auto host_canvas = std::make_shared<HostCanvas>(*this, *container, photo);
  current_tool_ = tool;
  tool->activate(host_canvas);
  place_tool_window();
  repaint();
}

void EditingHostPage::on_tool_activated() {
  if (!current_editing_toggle_) g_error("assertion 'current_editing_toggle != null' failed");
  // An insensitive slider also stops zooming with Ctrl and the wheel, as the wheel handlers check
  // it.
  zoom_slider_.set_sensitive(false);
  current_editing_toggle_->set_active(true);
}

void EditingHostPage::on_tool_deactivated() {
  if (!current_editing_toggle_) g_error("assertion 'current_editing_toggle != null' failed");
  zoom_slider_.set_sensitive(true);
  current_editing_toggle_->set_active(false);
}

void EditingHostPage::deactivate_tool(std::shared_ptr<Command> command, PixbufPtr new_pixbuf, Dimensions new_max_dim,
                                      bool needs_improvement) {
  if (!current_tool_) return;
  // Emptying current_tool_ first makes a nested call, set off by the tool's own signals, return at
  // once. The local pointer keeps the tool alive until this method ends.
  std::shared_ptr<EditingTools::EditingTool> tool = std::move(current_tool_);
  current_tool_.reset();
  if (EditingTools::EditingToolWindow* window = tool->get_tool_window(); window && window->has_user_moved()) {
    int x = 0, y = 0;
    window->get_position(x, y);
    tool_window_locations_[tool->name + "_x"] = x;
    tool_window_locations_[tool->name + "_y"] = y;
  }
  // The connections and the toggle are cleared after this call, because on_tool_deactivated needs
  // both.
  tool->deactivate();
  tool_connections_.clear();
  current_editing_toggle_ = nullptr;

  PixbufPtr pixbuf;
  Dimensions dim;
  bool improve = false;
  if (new_pixbuf) {
    pixbuf = new_pixbuf;
    dim = new_max_dim;
    improve = needs_improvement;
  } else if (cancel_editing_pixbuf_) {
    pixbuf = cancel_editing_pixbuf_;
    dim = Dimensions::for_pixbuf(pixbuf.get());
  }
  if (pixbuf) {
    set_pixbuf(pixbuf, dim);
    cancel_editing_pixbuf_ = {};
    if (improve) {
      // The tool's result is shown now, and marking it dirty has a better picture fetched in its
      // place.
      pixbuf_dirty_ = true;
      schedule_pixbuf_update();
    }
  } else {
    // Neither picture is at hand, for instance when updated_pixbuf dropped the kept one, so the
    // page must fetch it anew.
    pixbuf_dirty_ = true;
    schedule_pixbuf_update();
  }
  // The picture is on screen before the command changes the photo.
  if (command) get_command_manager()->execute(command);
}

void EditingHostPage::place_tool_window() {
  if (!current_tool_) return;
  EditingTools::EditingToolWindow* window = current_tool_->get_tool_window();
  if (!window) return;
  // Hidden children ask for no space, so they are made visible before the size is measured; the
  // window itself is hidden again until it has been moved.
  window->show_all();
  window->hide();
  // A window never shown yet has no allocation worth reading: its natural size is what it will take.
  Gtk::Requisition minimum, natural;
  window->get_preferred_size(minimum, natural);
  const int tw = std::max(window->get_allocated_width(), natural.width);
  const int th = std::max(window->get_allocated_height(), natural.height);
  PageWindow* container = get_container();
  auto screen = container->get_screen();
  const int sw = screen->get_width(), sh = screen->get_height();
  int x = 0, y = 0;
  auto x_it = tool_window_locations_.find(current_tool_->name + "_x");
  auto y_it = tool_window_locations_.find(current_tool_->name + "_y");
  if (x_it != tool_window_locations_.end() && y_it != tool_window_locations_.end()) {
    x = x_it->second;
    y = y_it->second;
  } else if (container == AppWindow::get_instance()) {
    int rx = 0, ry = 0;
    if (container->get_window()) container->get_window()->get_root_origin(rx, ry);
    Gtk::Allocation a = viewport.get_allocation();
    x = rx + a.get_x() + a.get_width() / 2;
    if (is_direct_edit_page()) x -= tw / 2;
    // Three quarters of the window lie over the viewport and the rest hangs below it. With the
    // viewport's bottom at 800 and a height of 100, y is 725 and the window ends at 825.
    y = ry + a.get_y() + a.get_height() - (th / 4) * 3;
  } else {
    if (!dynamic_cast<FullscreenWindow*>(container)) g_error("assertion 'get_container () is FullscreenWindow' failed");
    Gtk::Toolbar* toolbar = get_toolbar();
    const int tbh = toolbar ? toolbar->get_allocated_height() : 0;
    // The window sits 8 pixels above the toolbar: on a screen 1080 high, with a toolbar of 60 and
    // a window of 100, y is 912.
    y = sh - tbh - th - 8;
    x = current_editing_toggle_ == &adjust_button_ ? sw * 3 / 4 : (sw - tw) / 2;
  }
  // The right and bottom edges are fitted first and the left and top last, so a window larger than
  // the screen keeps its top left corner visible. With sw 1000 and tw 1200, x becomes -200 and
  // then 0.
  x = std::min(x, sw - tw);
  if (x < 0) x = 0;
  y = std::min(y, sh - th);
  if (y < 0) y = 0;
  window->move(x, y);
  window->show_all();
  window->present();
}

void EditingHostPage::on_move(const Gdk::Rectangle& rect) {
  if (current_tool_ && current_tool_->get_tool_window() && !current_tool_->get_tool_window()->has_user_moved())
    place_tool_window();
  SinglePhotoPage::on_move(rect);
}

void EditingHostPage::on_move_finished(const Gdk::Rectangle& rect) {
  // The remembered places are screen positions and do not follow the container, so they are
  // forgotten once it has moved.
  tool_window_locations_.clear();
  SinglePhotoPage::on_move_finished(rect);
}

void EditingHostPage::on_resize(const Gdk::Rectangle& rect) {
  SinglePhotoPage::on_resize(rect);
  if (current_tool_ && current_tool_->get_tool_window() && !current_tool_->get_tool_window()->has_user_moved())
    place_tool_window();
}

void EditingHostPage::new_surface(const Cairo::RefPtr<Cairo::Context>& ctx, const Dimensions& dim) {
  if (current_tool_ && current_tool_->canvas) current_tool_->canvas->set_surface(ctx, dim);
}

void EditingHostPage::updated_pixbuf(const PixbufPtr& pixbuf, UpdateReason reason, const Dimensions& old_dim) {
  if (!current_tool_ || !current_tool_->canvas) return;
  // A mere quality improvement leaves the tool's canvas and the kept picture alone. After any
  // other change a cancel finds no kept picture, and deactivate_tool schedules a fetch.
  if (reason != UpdateReason::QUALITY_IMPROVEMENT) {
    current_tool_->canvas->resized_pixbuf(old_dim, pixbuf, get_scaled_pixbuf_position());
    cancel_editing_pixbuf_ = {};
  }
}

bool EditingHostPage::on_leave_notify_event() {
  if (current_tool_) return current_tool_->on_leave_notify_event();
  return SinglePhotoPage::on_leave_notify_event();
}

void EditingHostPage::update_actions(int selected_count, int count) {
  const bool several = get_view()->get_sources_of_type_count<Photo>() > 1;
  prev_button_.set_sensitive(several);
  next_button_.set_sensitive(several);
  std::shared_ptr<Photo> photo = get_photo();
  if (photo) {
    Scaling scaling = get_canvas_scaling();
    auto available = [&](Tool tool) {
      const auto& entry = tool_entries_of(tool);
      // A tool without an installed check counts as unavailable, and the check is not asked about
      // a missing photo.
      return !photo_missing_ && entry.is_available && entry.is_available(*photo, scaling);
    };
    rotate_button.set_sensitive(!photo_missing_ && photo->check_can_rotate() && is_rotate_available(*photo));
    crop_button_.set_sensitive(available(Tool::CROP));
    redeye_button_.set_sensitive(available(Tool::REDEYE));
    adjust_button_.set_sensitive(available(Tool::ADJUST));
    straighten_button_.set_sensitive(available(Tool::STRAIGHTEN));
    enhance_button.set_sensitive(!photo_missing_ && is_enhance_available(*photo));
    // The menu's actions judge by the photo's own size, whatever the zoom.
    const Scaling original = Scaling::for_original();
    for (auto [action, tool] : {std::pair("Crop", Tool::CROP), std::pair("RedEye", Tool::REDEYE)}) {
      const auto& entry = tool_entries_of(tool);
      set_action_sensitive(action, !photo_missing_ && entry.is_available && entry.is_available(*photo, original));
    }
  } else {
    for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{&rotate_button, &crop_button_, &redeye_button_,
                                                              &adjust_button_, &straighten_button_, &enhance_button})
      w->set_sensitive(false);
  }
  SinglePhotoPage::update_actions(selected_count, count);
}
