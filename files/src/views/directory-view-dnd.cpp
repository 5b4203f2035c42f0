// Drag and drop of the folder views: the selection dragged out, files, web links and direct saves
// dropped on the folder or on a folder item in it. What a drop does is the core's drop handler's.
#include <glib/gi18n-lib.h>
#include <gtk/gtk.h>
#include <gtkmm/adjustment.h>

#include <algorithm>

#include "common/log.h"
#include "common/time-scale.h"
#include "files/src/views/abstract-directory-view.h"
#include "platform/files-core/core/eel-file-list.h"
#include "platform/files-core/gtk/eel-stock-dialogs.h"
#include "platform/files-core/gtk/vindle-dnd-handler.h"

namespace FM {
namespace {

// This is a lower priority than ordinary idle work at 200, so the drag timers give way to input,
// drawing and idle callbacks when the main loop is busy.
constexpr int TIMER_PRIORITY = 300;
constexpr unsigned AUTOSCROLL_TICK_MS = 50;
// How near an edge the pointer must be for the view to scroll.
constexpr int AUTOSCROLL_EDGE = 40;

// These values are registered with the targets below and come back as the info argument of
// on_drag_data_received, where they choose the handler. A table entry and its case there must
// therefore change together.
enum TargetInfo : guint { TEXT_PLAIN = 0, TEXT_URI_LIST = 1, XDND_DIRECT_SAVE = 2, NETSCAPE_URL = 3 };

// The list of URIs appears twice because one flag admits only drags from this application and the
// other only drags from outside. Direct saves and web links are accepted from other applications
// alone.
const GtkTargetEntry DROP_TARGETS[] = {
    {const_cast<gchar*>("text/uri-list"), GTK_TARGET_SAME_APP, TEXT_URI_LIST},
    {const_cast<gchar*>("text/uri-list"), GTK_TARGET_OTHER_APP, TEXT_URI_LIST},
    {const_cast<gchar*>("XdndDirectSave0"), GTK_TARGET_OTHER_APP, XDND_DIRECT_SAVE},
    {const_cast<gchar*>("_NETSCAPE_URL"), GTK_TARGET_OTHER_APP, NETSCAPE_URL},
};

const GtkTargetEntry SOURCE_TARGETS[] = {
    {const_cast<gchar*>("text/plain"), GTK_TARGET_SAME_APP, TEXT_PLAIN},
    {const_cast<gchar*>("text/uri-list"), GTK_TARGET_SAME_APP, TEXT_URI_LIST},
};

// One handler shared by every view.
Vindle::DndHandler& dnd_handler() {
  static Vindle::DndHandler* handler = new Vindle::DndHandler();
  return *handler;
}

// The absence of a target gives an empty string, which equals none of the names compared with it.
// The name GDK returns is a new allocation and is freed here.
std::string target_name(GdkAtom atom) {
  if (atom == GDK_NONE) return {};
  gchar* name = gdk_atom_name(atom);
  std::string out = name ? name : "";
  g_free(name);
  return out;
}

// A null file gives an empty string, so two files can be compared by URI in on_drag_motion even
// when one or both are missing.
std::string uri_of(const Glib::RefPtr<GOF::File>& file) { return file ? file->get_uri() : std::string(); }

}  // namespace

void AbstractDirectoryView::connect_drag_drop_signals(Gtk::Widget& widget) {
  GtkWidget* w = widget.gobj();
  // Only the default motion handling is requested. GTK therefore neither fetches the data at the
  // drop nor finishes the drag, and on_drag_drop and on_drag_data_received must do both
  // themselves.
  gtk_drag_dest_set(w, GTK_DEST_DEFAULT_MOTION, DROP_TARGETS, G_N_ELEMENTS(DROP_TARGETS),
                    static_cast<GdkDragAction>(GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK | GDK_ACTION_ASK));
  gtk_drag_source_set(w, GDK_BUTTON1_MASK, SOURCE_TARGETS, G_N_ELEMENTS(SOURCE_TARGETS),
                      static_cast<GdkDragAction>(GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK));
  // The false argument connects each handler before the widget's class handler. That order is what
  // lets a handler here stop the emission and keep the tree or icon view from acting on the drag
  // as well.
  own(widget.signal_drag_drop().connect(sigc::mem_fun(*this, &AbstractDirectoryView::on_drag_drop), false));
  own(widget.signal_drag_data_received().connect(
      sigc::mem_fun(*this, &AbstractDirectoryView::on_drag_data_received), false));
  own(widget.signal_drag_leave().connect(sigc::mem_fun(*this, &AbstractDirectoryView::on_drag_leave), false));
  own(widget.signal_drag_motion().connect(sigc::mem_fun(*this, &AbstractDirectoryView::on_drag_motion), false));
  own(widget.signal_drag_begin().connect(sigc::mem_fun(*this, &AbstractDirectoryView::on_drag_begin), false));
  own(widget.signal_drag_data_get().connect(sigc::mem_fun(*this, &AbstractDirectoryView::on_drag_data_get), false));
  // The moved files are removed by the file operation, not by the view.
  own(widget.signal_drag_data_delete().connect(
      [w](const Glib::RefPtr<Gdk::DragContext>&) { g_signal_stop_emission_by_name(w, "drag-data-delete"); },
      false));
  own(widget.signal_drag_end().connect(sigc::mem_fun(*this, &AbstractDirectoryView::on_drag_end), false));
}

// GTK keeps the record of a drag source on the widget under this key and passes it as user data to
// its own event handlers. Matching on that data blocks just those handlers and leaves the view's
// own connected. The dnd_disabled flag also tells on_view_button_press_event that a press is
// already being handled.
void AbstractDirectoryView::block_drag_and_drop() {
  if (!view_) return;
  drag_site_data_ = g_object_get_data(G_OBJECT(view_->gobj()), "gtk-site-data");
  if (drag_site_data_)
    g_signal_handlers_block_matched(view_->gobj(), G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, drag_site_data_);
  dnd_disabled = true;
}

void AbstractDirectoryView::unblock_drag_and_drop() {
  if (view_ && drag_site_data_)
    g_signal_handlers_unblock_matched(view_->gobj(), G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, drag_site_data_);
  drag_site_data_ = nullptr;
  dnd_disabled = false;
}

// Returns the item under the pointer when it can take a drop, meaning a folder or an executable.
// Over a plain document or empty space the path is cleared and the shown folder is returned, so a
// drop on a text file lands beside it. The path and the file thus always agree: no path means the
// folder itself.
Glib::RefPtr<GOF::File> AbstractDirectoryView::get_drop_target_file(int x, int y,
                                                                     std::optional<Gtk::TreeModel::Path>& path) {
  path = get_path_at_pos(x, y);
  if (path) {
    auto file = file_at(*path);
    if (file && (file->is_folder() || file->is_executable())) return file;
  }
  path.reset();
  auto dir = directory();
  return dir ? dir->get_file() : Glib::RefPtr<GOF::File>();
}

// ---- Over the view --------------------------------------------------------------------------------

bool AbstractDirectoryView::on_drag_motion(const Glib::RefPtr<Gdk::DragContext>& ctx, int x, int y, guint time) {
  GdkDragContext* context = ctx->gobj();
  GtkWidget* w = view_->gobj();
  std::optional<Gtk::TreeModel::Path> path;
  // For a list of URIs the first motion only asks for the data and returns; on_drag_data_received
  // sets drop_data_ready_, and a later motion can then judge the drop. Direct saves and web links
  // need no data for that, so they are judged here at once and only a writable folder is accepted.
  if (!drop_data_ready_) {
    GdkAtom target = gtk_drag_dest_find_target(w, context, nullptr);
    current_target_type_ = target_name(target);
    if (current_target_type_ != "XdndDirectSave0" && current_target_type_ != "_NETSCAPE_URL") {
      if (target != GDK_NONE) gtk_drag_get_data(w, context, target, time);
      return false;
    }
    auto file = get_drop_target_file(x, y, path);
    if (!file || !file->is_folder() || !file->is_writable()) return false;
    icon_renderer->property_drop_file() = file;
    highlight_path(path);
    drop_data_ready_ = true;
  }
  auto file = get_drop_target_file(x, y, path);
  gdk_drag_status(context, GDK_ACTION_MOVE, time);
  // Motion events arrive in quick succession, so the answer is worked out again only when the
  // target changes. Moving between two documents in the same folder keeps the target, which is
  // that folder.
  if (uri_of(file) != uri_of(current_drop_target_)) {
    // Leaving a folder before its pause is over must cancel the opening, or the view would change
    // to a folder the pointer has already left.
    drag_enter_timer_.disconnect();
    current_drop_target_ = file;
    current_suggested_action_ = current_actions_ = GDK_ACTION_DEFAULT;
    if (file) {
      if (current_target_type_ == "XdndDirectSave0")
        current_suggested_action_ = current_actions_ = GDK_ACTION_COPY;
      else
        current_suggested_action_ = drop_answers_.accepts_drop(
            G_OBJECT(context), file, drop_file_list_, gdk_drag_context_get_actions(context),
            gdk_drag_context_get_suggested_action(context), &current_actions_);
    }
    // GDK_ACTION_DEFAULT is 1 and GDK_ACTION_COPY is 2, so the comparison is true for every real
    // action and false for both "default" and no action at all.
    const bool highlight = current_suggested_action_ > GDK_ACTION_DEFAULT;
    if (highlight != drop_highlight_) {
      drop_highlight_ = highlight;
      if (highlight)
        gtk_drag_highlight(GTK_WIDGET(gobj()));
      else
        gtk_drag_unhighlight(GTK_WIDGET(gobj()));
      queue_draw();
    }
    icon_renderer->property_drop_file() = highlight ? file : Glib::RefPtr<GOF::File>();
    highlight_path(highlight ? path : std::nullopt);

    // A folder held under a drag that started here opens after a pause.
    auto dir = directory();
    // Opening needs a target other than the shown folder and not itself being dragged. The list is
    // filled only by on_drag_begin, so a drag from another program never opens a folder this way.
    bool dragged = false;
    for (const auto& f : drag_file_list_) dragged = dragged || f == file;
    if (file && file->is_folder() && dir && file->get_uri() != dir->get_file()->get_uri() && !drag_file_list_.empty() &&
        !dragged) {
      auto location = file->get_location();
      drag_enter_timer_ = Glib::signal_timeout().connect(
          [this, location] {
            path_change_request_.emit(location, OPEN_DEFAULT, false);
            return false;
          },
          Halcyra::scaled_ms(drag_enter_delay), TIMER_PRIORITY);
    }
  }
  // One timer serves the whole stay over the view. The lambda holds a bare pointer to the context,
  // so a reference is taken first and handed to autoscroll_context_, whose deleter gives it back.
  if (!autoscroll_timer_.connected()) {
    g_object_ref(context);
    autoscroll_timer_ = Glib::signal_timeout().connect(
        [this, context] { return on_autoscroll_tick(context); }, Halcyra::scaled_ms(AUTOSCROLL_TICK_MS),
        TIMER_PRIORITY);
    // The context lives as long as the timer.
    autoscroll_context_.reset(context, [](GdkDragContext* c) { g_object_unref(c); });
  }
  // The status names one action, the one a drop here takes; a set of several (or default) would be
  // read as a refusal, and the drop would never come.
  gdk_drag_status(context,
                  static_cast<GdkDragAction>(current_suggested_action_ > GDK_ACTION_DEFAULT ? current_suggested_action_ : 0),
                  time);
  return true;
}

// Ticks go on while the pointer rests, when no motion events arrive, so the position is read from
// the device. A missing window or device skips the tick but keeps the timer.
bool AbstractDirectoryView::on_autoscroll_tick(GdkDragContext* context) {
  if (!view_ || !view_->get_window()) return true;
  GdkDevice* device = gdk_drag_context_get_device(context);
  GdkWindow* window_of_view = view_->get_window()->gobj();
  if (!device) return true;
  int x = 0, y = 0;
  gdk_window_get_device_position(window_of_view, device, &x, &y, nullptr);
  auto scroll = [](const Glib::RefPtr<Gtk::Adjustment>& adjustment, int p, int s) {
    if (!adjustment) return;
    // In a view 600 high, a pointer at 10 gives -30 and scrolls back by 60; at 300 it gives 0 and
    // nothing moves; at 590 it gives 30 and scrolls on by 60. The closer to the edge, the faster.
    // The clamp stops at the first and last page.
    int d = p - AUTOSCROLL_EDGE;
    if (d > 0) d = std::max(0, p - s + AUTOSCROLL_EDGE);
    if (d == 0) return;
    const double value = std::clamp(adjustment->get_value() + 2.0 * d, adjustment->get_lower(),
                                    adjustment->get_upper() - adjustment->get_page_size());
    adjustment->set_value(value);
  };
  scroll(get_vadjustment(), y, gdk_window_get_height(window_of_view));
  scroll(get_hadjustment(), x, gdk_window_get_width(window_of_view));
  return true;
}

void AbstractDirectoryView::on_drag_data_received(const Glib::RefPtr<Gdk::DragContext>& ctx, int x, int y,
                                                  const Gtk::SelectionData& data, guint info, guint time) {
  GdkDragContext* context = ctx->gobj();
  // The widget's own handler wants a model it can drop rows into; the drop is all ours.
  g_signal_stop_emission_by_name(view_->gobj(), "drag-data-received");
  // This runs for data asked for by the motion and again for the drop's own data, since the leave
  // before the drop has emptied the list and cleared the flag.
  if (!drop_data_ready_) {
    std::string text;
    if (Vindle::DndHandler::selection_data_is_uri_list(data, info, text)) {
      drop_file_list_ = Eel::g_file_list_new_from_string(text);
      drop_data_ready_ = true;
    }
  }
  // Data asked for during the motion only feeds the feedback.
  if (!drop_occurred_) return;
  // Cleared before anything else, so that data arriving later is again treated as mere feedback
  // and one drop is carried out once.
  drop_occurred_ = false;
  // The leave that comes just before every drop cleared what the motion found: the drop's own
  // place and data say it again.
  std::optional<Gtk::TreeModel::Path> path;
  current_drop_target_ = get_drop_target_file(x, y, path);
  current_suggested_action_ = current_actions_ = GDK_ACTION_DEFAULT;
  if (current_drop_target_) {
    const bool writable_folder = current_drop_target_->is_folder() && current_drop_target_->is_writable();
    // A direct save or a web link creates a new file, so it needs a writable folder and is always
    // a copy. For a list of URIs the target itself decides from the files and the actions offered.
    if (info == XDND_DIRECT_SAVE || info == NETSCAPE_URL) {
      if (writable_folder) current_suggested_action_ = current_actions_ = GDK_ACTION_COPY;
    } else
      current_suggested_action_ = current_drop_target_->accepts_drop(
          drop_file_list_, gdk_drag_context_get_actions(context), gdk_drag_context_get_suggested_action(context),
          &current_actions_);
  }
  bool success = false;
  if (current_suggested_action_ != GDK_ACTION_DEFAULT) {
    switch (info) {
      case XDND_DIRECT_SAVE: success = dnd_handler().handle_xdnddirectsave(context, current_drop_target_, data); break;
      case NETSCAPE_URL: success = dnd_handler().handle_netscape_url(context, current_drop_target_, data); break;
      case TEXT_URI_LIST:
        if (current_suggested_action_ == GDK_ACTION_COPY || current_suggested_action_ == GDK_ACTION_MOVE ||
            current_suggested_action_ == GDK_ACTION_LINK) {
          // The old selection is dropped and select_added_files raised before the operation is
          // started, so both are in place when the first new file appears.
          if (!get_selected_paths().empty()) unselect_all();
          select_added_files = true;
          success = true;
          Halcyra::spawn(dnd_handler().handle_file_drag_actions(
                             view_, window.get_toplevel(), context, current_drop_target_, drop_file_list_,
                             current_actions_, static_cast<GdkDragAction>(current_suggested_action_), time),
                         "drop files");
        }
        break;
      default: break;
    }
  }
  // Success means that the drop was taken; the spawned file operation may still be running. The
  // third argument is FALSE so that the source is not asked to delete anything, even for a move.
  gtk_drag_finish(context, success, FALSE, time);
  clean_up_drop();
}

bool AbstractDirectoryView::on_drag_drop(const Glib::RefPtr<Gdk::DragContext>& ctx, int x, int y, guint time) {
  GdkDragContext* context = ctx->gobj();
  GdkAtom target = gtk_drag_dest_find_target(view_->gobj(), context, nullptr);
  if (target == GDK_NONE) return false;
  if (target_name(target) == "XdndDirectSave0") {
    std::optional<Gtk::TreeModel::Path> path;
    auto file = get_drop_target_file(x, y, path);
    if (!file) return false;
    // The name comes from the other program: only a plain name inside the target folder is taken.
    auto uri = Vindle::DndHandler::direct_save_uri(context, file);
    if (!uri) {
      Eel::show_error_dialog(_("Cannot drop this file"), _("Invalid file name provided"), window.get_toplevel());
      return false;
    }
    Vindle::DndHandler::set_source_uri(context, *uri);
  }
  // Raised before the request: on_drag_data_received takes data that arrives without this flag as
  // feedback only and would drop nothing.
  drop_occurred_ = true;
  gtk_drag_get_data(view_->gobj(), context, target, time);
  return true;
}

void AbstractDirectoryView::clean_up_drop() {
  icon_renderer->property_drop_file() = Glib::RefPtr<GOF::File>();
  // The timer is disconnected before the context is released, because its callback uses the
  // context through a bare pointer.
  autoscroll_timer_.disconnect();
  autoscroll_context_.reset();
  drag_enter_timer_.disconnect();
  if (drop_highlight_) {
    drop_highlight_ = false;
    gtk_drag_unhighlight(GTK_WIDGET(gobj()));
    queue_draw();
  }
  if (drop_data_ready_) {
    drop_file_list_.clear();
    drop_data_ready_ = false;
  }
  highlight_path(std::nullopt);
}

void AbstractDirectoryView::on_drag_leave(const Glib::RefPtr<Gdk::DragContext>&, guint) {
  // A drop follows its leave: the data it waits for still needs the target found during the motion.
  if (!drop_occurred_) current_drop_target_.reset();
  clean_up_drop();
}

// ---- Out of the view ------------------------------------------------------------------------------

void AbstractDirectoryView::on_drag_begin(const Glib::RefPtr<Gdk::DragContext>& ctx) {
  drag_has_begun_ = true;
  activate_on_release = false;
  drag_file_list_ = selected_files;
  GdkPixbuf* icon = drag_file_list_.empty() ? nullptr : drag_file_list_.front()->get_icon_pixbuf();
  if (icon)
    gtk_drag_set_icon_pixbuf(ctx->gobj(), icon, 0, 0);
  else
    gtk_drag_set_icon_name(ctx->gobj(), "stock-file", 0, 0);
}

void AbstractDirectoryView::on_drag_data_get(const Glib::RefPtr<Gdk::DragContext>&, Gtk::SelectionData& data, guint,
                                             guint) {
  std::string text;
  // Each URI ends in a carriage return and a line feed, as the URI list format wants, the last one
  // included. The same text is sent whichever target was requested.
  for (const auto& file : drag_file_list_) text += file->get_target_location()->get_uri() + "\r\n";
  gtk_selection_data_set(data.gobj(), gtk_selection_data_get_target(data.gobj()), 8,
                         reinterpret_cast<const guchar*>(text.data()), static_cast<gint>(text.size()));
}

// This ends a drag that began here, whether or not it was dropped. Emptying drag_file_list_
// matters beyond tidiness: while it is filled, a held folder may open in on_drag_motion.
void AbstractDirectoryView::on_drag_end(const Glib::RefPtr<Gdk::DragContext>&) {
  autoscroll_timer_.disconnect();
  autoscroll_context_.reset();
  drag_file_list_.clear();
  current_drop_target_.reset();
  current_actions_ = current_suggested_action_ = GDK_ACTION_DEFAULT;
  drag_has_begun_ = false;
  drop_occurred_ = false;
}

// ---- The secondary-button drag timer --------------------------------------------------------------

void AbstractDirectoryView::start_drag_timer(GdkEventButton* event) {
  cancel_drag_timer();
  if (!view_) return;
  drag_event_ = gdk_event_copy(reinterpret_cast<GdkEvent*>(event));
  drag_button_ = event->button;
  auto finish = [this] {
    // Button and event are taken out first, since cancel_drag_timer frees the stored event. The
    // motion handler below does the same.
    const guint button = drag_button_;
    GdkEvent* copy = drag_event_ ? gdk_event_copy(drag_event_) : nullptr;
    cancel_drag_timer();
    if (button == 3) show_context_menu(copy ? &copy->button : nullptr);
    if (copy) gdk_event_free(copy);
  };
  drag_timer_release_ = view_->signal_button_release_event().connect(
      [finish](GdkEventButton*) {
        finish();
        return true;
      },
      false);
  drag_timer_motion_ = view_->signal_motion_notify_event().connect(
      [this](GdkEventMotion* motion) {
        if (!gtk_drag_check_threshold(view_->gobj(), drag_x_, drag_y_, static_cast<int>(motion->x),
                                      static_cast<int>(motion->y)))
          return true;
        GdkEvent* start = gdk_event_copy(drag_event_);
        const guint button = drag_button_;
        cancel_drag_timer();
        activate_on_release = false;
        int actions = GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK;
        if (button == 3) actions |= GDK_ACTION_ASK;
        GtkTargetList* targets = gtk_target_list_new(SOURCE_TARGETS, G_N_ELEMENTS(SOURCE_TARGETS));
        // The coordinates of -1 let GTK take the starting point from the event, which is the
        // original press and not the present motion.
        gtk_drag_begin_with_coordinates(view_->gobj(), targets, static_cast<GdkDragAction>(actions),
                                        static_cast<gint>(button), start, -1, -1);
        gtk_target_list_unref(targets);
        gdk_event_free(start);
        return true;
      },
      false);
  drag_timer_ = Glib::signal_timeout().connect(
      [finish] {
        finish();
        return false;
      },
      Halcyra::scaled_ms(drag_delay), TIMER_PRIORITY);
}

// Can be called at any time, also when nothing is pending: the pointer is cleared after freeing,
// so a second call does not free it twice.
void AbstractDirectoryView::cancel_drag_timer() {
  drag_timer_release_.disconnect();
  drag_timer_motion_.disconnect();
  drag_timer_.disconnect();
  if (drag_event_) {
    gdk_event_free(drag_event_);
    drag_event_ = nullptr;
  }
}

}  // namespace FM
