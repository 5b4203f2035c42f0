/*
 * Adds name completion, a context menu and file drops to the basic breadcrumbs. For completion,
 * completion_needed lists the parent folder of the typed path in batches, on_file_loaded narrows
 * the grey offer with each matching name, and listing_ended settles the spelling and serves a Tab
 * that came early. A long or right press on an element opens a menu to which the sibling folders
 * are added once their parent has loaded. A drop runs through motion, drop and received data, and
 * ends in a coroutine that can outlive the entry. Work still pending is cut off by cancellables,
 * disconnected handlers or a weak pointer.
 */
#include "files/libwidgets/chrome/breadcrumbs-entry.h"

#include <gdk/gdkkeysyms.h>
#include <glib/gi18n-lib.h>
#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/separatormenuitem.h>

#include <algorithm>
#include <utility>

#include "common/time-scale.h"
#include "files/libwidgets/mime-actions.h"
#include "platform/files-core/core/file-utils.h"
#include "platform/files-core/core/gof-preferences.h"

namespace Vindle::View::Chrome {

namespace {

// The name must be longer than the prefix, as an equal one leaves nothing to complete. Only ASCII
// letters are compared without case: "do" matches "Documents", but an accented capital does not
// match its small form.
bool ascii_starts_with(const std::string& name, const std::string& prefix) {
  return prefix.size() < name.size() && g_ascii_strncasecmp(name.c_str(), prefix.c_str(), prefix.size()) == 0;
}

// The longest common beginning of two texts, never ending inside a character.
std::string common_start(const std::string& a, const std::string& b) {
  // Counts equal bytes, then steps back to the start of a character. "é" (C3 A9) and "è" (C3 A8)
  // share the byte C3; since A9 is a continuation byte, n goes from 1 back to 0.
  size_t n = 0;
  while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
  while (n > 0 && n < a.size() && (static_cast<unsigned char>(a[n]) & 0xC0) == 0x80) --n;
  return a.substr(0, n);
}

// `text` read against `base` when it is relative.
std::string sanitized_against(const std::string& text, const std::string& base) {
  if (!text.empty() && text[0] != '/' && text[0] != '~' && text.find("://") == std::string::npos &&
      !base.empty())
    return Zilm::FileUtils::sanitize_path(base + "/" + text);
  return Zilm::FileUtils::sanitize_path(text);
}

}  // namespace

// drop_files holds a weak pointer made from alive_, which tells it whether the entry still exists.
BreadcrumbsEntry::BreadcrumbsEntry() : alive_(std::make_shared<BreadcrumbsEntry*>(this)) {
  // Only the default motion handling is asked for, so the handlers below must fetch the data and
  // finish the drag themselves. The last 0 is the info number that on_drag_data_received checks.
  drag_dest_set({Gtk::TargetEntry("text/uri-list", Gtk::TargetFlags(0), 0)}, Gtk::DEST_DEFAULT_MOTION,
                Gdk::ACTION_COPY | Gdk::ACTION_MOVE | Gdk::ACTION_LINK | Gdk::ACTION_ASK);
}

DndHandler& BreadcrumbsEntry::dnd_handler() {
  // One handler serves all entries and outlives each of them, which a drop still in progress
  // relies on.
  static DndHandler handler;
  return handler;
}

// The timeout, the folder's signal and the listing callbacks all capture this, so they are cut off
// before the members go.
BreadcrumbsEntry::~BreadcrumbsEntry() {
  stop_long_press();
  menu_dir_handler_.disconnect();
  if (menu_dir_) menu_dir_->cancel();
  cancel_completion_dir();
}

void BreadcrumbsEntry::reset() {
  BasicBreadcrumbsEntry::reset();
  clear_completion();
  cancel_completion_dir();
}

// The rest is remembered even if the placeholder already shows it. When the placeholder does
// change, the cursor goes to the end of the text, where the ghost text begins.
void BreadcrumbsEntry::set_completion_text(const std::string& text) {
  completion_text_ = text;
  if (placeholder_ != text) {
    set_placeholder(text);
    set_position(-1);
  }
}

// The cancellable is cancelled before it is let go: callbacks on their way hold their own
// reference and see from it that they must not touch the entry.
void BreadcrumbsEntry::cancel_completion_dir() {
  if (completion_cancellable_) completion_cancellable_->cancel();
  completion_cancellable_.reset();
  completion_dir_.reset();
  listing_ = complete_when_listed_ = false;
}

// Starts a completion for the present text. "/home/me/Do" gives the typed name "Do" and lists
// "/home/me"; a text ending in a slash has no name to complete and clears the offer.
void BreadcrumbsEntry::completion_needed() {
  const std::string text = get_text();
  // A waiting Tab belonged to the former text.
  complete_when_listed_ = false;
  if (text.empty()) return;
  typed_name_.clear();
  const auto slash = text.rfind('/');
  if (slash != std::string::npos) typed_name_ = text.substr(slash + 1);
  if (typed_name_.empty()) {
    clear_completion();
    return;
  }
  auto file = Zilm::FileUtils::get_file_for_path(sanitized_against(text, current_path_));
  if (!file) return;
  // Forgets the matches of the last listing, or the first name of the new one would be taken for a
  // further match.
  match_found_ = false;
  multiple_matches_ = false;
  auto parent = file->get_parent();
  // The root has no parent to list.
  if (!parent) return;
  // The same folder is listed again, from the start.
  if (completion_dir_ && completion_dir_->equal(parent)) clear_completion();
  list_completion_dir(parent);
}

void BreadcrumbsEntry::list_completion_dir(const Glib::RefPtr<Gio::File>& folder) {
  if (completion_cancellable_) completion_cancellable_->cancel();
  completion_dir_ = folder;
  listing_ = true;
  // Each listing gets its own cancellable, which its callbacks keep. A late result of a replaced
  // listing then checks the cancelled one, not the member, which by then belongs to the new
  // listing.
  auto cancellable = completion_cancellable_ = Gio::Cancellable::create();
  folder->enumerate_children_async(
      [this, folder, cancellable](Glib::RefPtr<Gio::AsyncResult>& result) {
        // A cancelled listing's entry may be gone: nothing of it is touched then.
        if (cancellable->is_cancelled()) return;
        try {
          read_completion_names(folder->enumerate_children_finish(result));
        } catch (const Glib::Error&) {
          // A folder that cannot be listed completes nothing.
          listing_ = complete_when_listed_ = false;
        }
      },
      cancellable, "standard::display-name,standard::is-hidden");
}

// Reads one batch of up to 100 names and asks for the next from its callback; an empty batch marks
// the end. The captured enumerator stays alive until then.
void BreadcrumbsEntry::read_completion_names(const Glib::RefPtr<Gio::FileEnumerator>& children) {
  auto cancellable = completion_cancellable_;
  children->next_files_async(
      [this, children, cancellable](Glib::RefPtr<Gio::AsyncResult>& result) {
        if (cancellable->is_cancelled()) return;
        try {
          auto infos = children->next_files_finish(result);
          if (infos.empty()) {
            listing_ended();
            return;
          }
          const bool hidden_shown = GOF::Preferences::get_default()->get_show_hidden_files();
          for (const auto& info : infos)
            if (hidden_shown || !info->is_hidden()) on_file_loaded(info->get_display_name());
          read_completion_names(children);
        } catch (const Glib::Error&) {
          // An error halfway ends the listing with the names read so far, so a waiting Tab is
          // still answered.
          listing_ended();
        }
      },
      cancellable, 100);
}

// With "D" typed, "Documents" offers "ocuments"; "Downloads" then cuts the offer to the common "o"
// and marks several matches. From then on single_candidate_ keeps the first name but is no longer
// used.
void BreadcrumbsEntry::on_file_loaded(const std::string& name) {
  const std::string& typed = typed_name_;
  if (!ascii_starts_with(name, typed)) return;
  const std::string rest = name.substr(typed.size());
  if (!match_found_) {
    set_completion_text(rest);
    match_found_ = true;
  } else {
    set_completion_text(common_start(completion_text_, rest));
    multiple_matches_ = true;
  }
  if (!multiple_matches_) single_candidate_ = name;
}

// The typed part takes the spelling of the one candidate only once the listing has shown it is the
// only one: rewritten on the first of several, a path typed in its own case would lead elsewhere.
void BreadcrumbsEntry::listing_ended() {
  // Cleared before the text is changed below, so that listing_ being set again there means the new
  // text has started its own listing.
  listing_ = false;
  const bool complete_now = std::exchange(complete_when_listed_, false);
  const std::string text = get_text();
  const std::string& typed = typed_name_;
  // The size checks keep the subtraction below from wrapping around, should the text have become
  // shorter than the typed name.
  if (match_found_ && !multiple_matches_ && !text.empty() && text.size() >= typed.size() &&
      single_candidate_.size() >= typed.size()) {
    // "/home/me/do" with the one candidate "Documents" becomes "/home/me/Do".
    const std::string respelled =
        text.substr(0, text.size() - typed.size()) + single_candidate_.substr(0, typed.size());
    // Setting an unchanged text is avoided. The listing of a respelled text finds nothing more to
    // change here, so the respelling does not repeat.
    if (respelled != text) {
      set_entry_text(respelled);
      // The new text is listed again; the Tab waits for that listing.
      if (complete_now && listing_) {
        complete_when_listed_ = true;
        return;
      }
    }
  }
  if (complete_now) complete();
}

// With several matches only their common part is added, "/home/me/D" becoming "/home/me/Do", and
// the user types on. A single match makes a finished path, which is resolved against the current
// one and cleaned, and the offer is then withdrawn.
void BreadcrumbsEntry::complete() {
  if (completion_text_.empty()) return;
  const std::string text = get_text() + completion_text_;
  if (multiple_matches_) {
    set_entry_text(text);
    return;
  }
  const std::string clean = sanitized_against(text, current_path_);
  if (!clean.empty()) set_entry_text(clean);
  clear_completion();
}

bool BreadcrumbsEntry::on_key_press_event(GdkEventKey* event) {
  // Tab is consumed even if there is nothing to complete, so it does not move the focus out of the
  // entry.
  if (event->keyval == GDK_KEY_Tab || event->keyval == GDK_KEY_KP_Tab) {
    // What is offered is taken; with nothing offered yet, or an offer whose typed part is still to
    // take the candidate's spelling, the Tab waits for the listing to end.
    const bool respell_due = match_found_ && !multiple_matches_ &&
                             single_candidate_.compare(0, typed_name_.size(), typed_name_) != 0;
    if (listing_ && (completion_text_.empty() || respell_due))
      complete_when_listed_ = true;
    else
      complete();
    return true;
  }
  return BasicBreadcrumbsEntry::on_key_press_event(event);
}

bool BreadcrumbsEntry::on_focus_in_event(GdkEventFocus* event) {
  set_entry_text(get_breadcrumbs_path());
  return BasicBreadcrumbsEntry::on_focus_in_event(event);
}

// reset has already put the entry back, so this goes straight to Gtk::Entry and passes over the
// basic entry's own handler.
bool BreadcrumbsEntry::on_focus_out_event(GdkEventFocus* event) {
  reset();
  return Gtk::Entry::on_focus_out_event(event);
}

void BreadcrumbsEntry::set_primary_icon_name(const std::string& name) {
  if (name.empty())
    hide_primary_icon();
  else
    set_icon_from_icon_name(name, Gtk::ENTRY_ICON_PRIMARY);
}

void BreadcrumbsEntry::hide_primary_icon() {
  // A null pixbuf makes GTK remove the icon.
  gtk_entry_set_icon_from_pixbuf(gobj(), GTK_ENTRY_ICON_PRIMARY, nullptr);
}

void BreadcrumbsEntry::stop_long_press() { long_press_.disconnect(); }

// Presses on an icon, or while the entry has the focus, are ordinary text entry events. Otherwise
// the middle and right buttons act at once, while the primary one waits: its release opens the
// element unless the long press menu comes first.
bool BreadcrumbsEntry::on_button_press_event(GdkEventButton* event) {
  if (icon_event(event)) return Gtk::Entry::on_button_press_event(event);
  reset_elements_states();
  auto element = get_element_from_coordinates(int(event->x), int(event->y));
  if (!element) return true;
  element->pressed = true;
  queue_draw();
  switch (event->button) {
    case 1:
      if (!long_press_.connected()) {
        // GTK's event is valid only during this handler, but the timeout needs it later; the copy
        // is freed along with the last lambda that holds it.
        auto copy = std::shared_ptr<GdkEvent>(gdk_event_copy(reinterpret_cast<GdkEvent*>(event)), gdk_event_free);
        long_press_ = Glib::signal_timeout().connect(
            [this, copy, element] {
              load_right_click_menu(&copy->button, element);
              // Returning false makes the timeout fire once.
              return false;
            },
            Halcyra::scaled_ms(long_press_ms));
      }
      break;
    case 2:
      signal_activate_path().emit(get_path_from_element(element.get()), OpenFlag::NEW_TAB);
      break;
    case 3:
      load_right_click_menu(event, element);
      break;
    default:
      break;
  }
  return true;
}

// Ends a pending long press whichever button is released. Releases during a drag with known files
// are swallowed, as are those of the other buttons, which did their work on the press.
bool BreadcrumbsEntry::on_button_release_event(GdkEventButton* event) {
  stop_long_press();
  if (!drop_file_list_.empty()) return true;
  if (event->button != 1) return true;
  return BasicBreadcrumbsEntry::on_button_release_event(event);
}

void BreadcrumbsEntry::load_right_click_menu(const GdkEventButton* event, const Element& element) {
  const std::string path = get_path_from_element(element.get());
  auto location = Zilm::FileUtils::get_file_for_path(path);
  auto parent = Zilm::FileUtils::get_file_for_path(Zilm::FileUtils::get_parent_path_from_path(path));

  const auto pad = get_style_context()->get_padding(get_style_context()->get_state());
  // x_root - x is the screen position of the event's window. An element at 40, pressed at x 50 and
  // x_root 350, gives 40 + 300 = 340, then 328 after the shift of 12, which is left out when it
  // would pass the left edge.
  menu_x_ = element->x + (event->x_root - event->x);
  if (element->x - 12 >= 0) menu_x_ -= 12;
  menu_y_ = (event->y_root - event->y) + get_allocated_height() - pad.get_bottom() - pad.get_top();

  // Cuts off the folder of an earlier menu first, or its siblings would be added to the new one.
  menu_dir_handler_.disconnect();
  if (menu_dir_) menu_dir_->cancel();
  menu_dir_.reset();
  menu_complete_ = false;
  menu_ = std::make_unique<Gtk::Menu>();
  menu_->attach_to_widget(*this);
  g_signal_connect_swapped(menu_->gobj(), "cancel", G_CALLBACK(+[](BreadcrumbsEntry* self) { self->reset_elements_states(); }), this);
  menu_->signal_deactivate().connect([this] { reset_elements_states(); });

  auto add_item = [this](const Glib::ustring& label, std::function<void()> activate) {
    auto* item = Gtk::manage(new Gtk::MenuItem(label));
    item->signal_activate().connect(std::move(activate));
    menu_->append(*item);
    return item;
  };
  // The entries for opening are offered only for a folder that exists; the sibling folders below
  // do not depend on it.
  if (location && location->query_exists()) {
    const std::string uri = location->get_uri();
    add_item(_("Open in New Tab"), [this, uri] { signal_activate_path().emit(uri, OpenFlag::NEW_TAB); });
    add_item(_("Open in New Window"), [this, uri] { signal_activate_path().emit(uri, OpenFlag::NEW_WINDOW); });
    menu_->append(*Gtk::manage(new Gtk::SeparatorMenuItem()));
    // Used to keep this program out of its own "Open with" list.
    const std::string own = g_get_prgname() ? g_get_prgname() : "";
    auto apps = MimeActions::get_applications_for_folder(GOF::File::get(location));
    apps.erase(std::remove_if(apps.begin(), apps.end(),
                              [&](const Glib::RefPtr<Gio::AppInfo>& app) {
                                return !app || app->get_executable() == own;
                              }),
               apps.end());
    if (!apps.empty()) {
      auto* open_with = add_item(_("Open with"), [] {});
      auto* submenu = Gtk::manage(new Gtk::Menu());
      for (const auto& app : apps) {
        auto* item = Gtk::manage(new Gtk::MenuItem());
        auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 6));
        auto icon = app->get_icon();
        auto* image = icon ? Gtk::manage(new Gtk::Image(icon, Gtk::ICON_SIZE_MENU))
                           : Gtk::manage(new Gtk::Image("application-x-executable", Gtk::ICON_SIZE_MENU));
        box->pack_start(*image, false, false);
        box->pack_start(*Gtk::manage(new Gtk::Label(app->get_name())), false, false);
        item->add(*box);
        item->signal_activate().connect([this, location, app] { open_with_request_.emit(location, app); });
        submenu->append(*item);
      }
      submenu->append(*Gtk::manage(new Gtk::SeparatorMenuItem()));
      auto* other = Gtk::manage(new Gtk::MenuItem(_("Open in Other Application…")));
      // An empty application tells the receiver that none was picked yet.
      other->signal_activate().connect([this, location] { open_with_request_.emit(location, {}); });
      submenu->append(*other);
      open_with->set_submenu(*submenu);
    }
  } else {
    g_warning("load_right_click_menu: loc != NULL");
  }

  if (parent) {
    menu_dir_ = GOF::DirectoryAsync::from_gfile(parent);
    menu_dir_handler_ = menu_dir_->signal_done_loading().connect([this] { add_sibling_folders(); });
  } else {
    g_warning("Root directory null for %s", path.c_str());
  }

  menu_->show_all();
  int ox = 0, oy = 0;
  // popup_at_rect takes coordinates relative to the window, so the window's origin is taken off
  // the screen position again.
  get_window()->get_origin(ox, oy);
  Gdk::Rectangle at(int(menu_x_) - ox, int(menu_y_) - oy, 1, 1);
  menu_->popup_at_rect(get_window(), at, Gdk::GRAVITY_NORTH_WEST, Gdk::GRAVITY_NORTH_WEST,
                       reinterpret_cast<const GdkEvent*>(event));
  // Loading starts last, with the menu built and the handler connected: a folder that is ready at
  // once still finds both, and a slow one does not hold up the menu.
  if (menu_dir_) menu_dir_->init();
}

void BreadcrumbsEntry::add_sibling_folders() {
  // Own reference, so the folder stays valid through the cancel and disconnect below.
  auto dir = menu_dir_;
  if (!dir || !menu_) return;
  if (dir->get_can_load()) {
    const auto folders = dir->get_sorted_dirs();
    if (!folders.empty()) menu_->append(*Gtk::manage(new Gtk::SeparatorMenuItem()));
    for (const auto& folder : folders) {
      const std::string uri = folder->get_uri();
      auto* item = Gtk::manage(new Gtk::MenuItem(folder->get_display_name()));
      item->signal_activate().connect([this, uri] { signal_activate_path().emit(uri, OpenFlag::DEFAULT); });
      menu_->append(*item);
    }
  }
  // The menu may be open already; items added later stay hidden until shown.
  menu_->show_all();
  dir->cancel();
  // The siblings are added once; a further load of the folder would append them a second time.
  menu_dir_handler_.disconnect();
  menu_complete_ = true;
}

}  // namespace Vindle::View::Chrome

namespace Vindle::View::Chrome {

Glib::RefPtr<GOF::File> BreadcrumbsEntry::get_target_location(int x, int y) {
  auto element = get_element_from_coordinates(x, y);
  if (!element) return {};
  // Takes plain paths as well as URIs, and an element's path can be either.
  auto file = GOF::File::get(Gio::File::create_for_commandline_arg(get_path_from_element(element.get())));
  file->ensure_query_info();
  return file;
}

bool BreadcrumbsEntry::on_drag_motion(const Glib::RefPtr<Gdk::DragContext>& context, int x, int y, guint time) {
  // The data arrives later through on_drag_data_received. Until then the file list is empty, and
  // the motion just repeats the source's suggested action.
  if (!drop_data_ready_ && drag_dest_find_target(context) != "NONE") drag_get_data(context, "text/uri-list", time);
  drag_unhighlight();
  // Leaves at most one element pressed, the one under the pointer; on_drag_leave counts on that.
  for (const auto& e : elements_) e->pressed = false;
  suggested_action_ = GdkDragAction(context->get_suggested_action());
  auto element = get_element_from_coordinates(x, y);
  if (!element || drop_file_list_.empty()) {
    context->drag_status(Gdk::DragAction(suggested_action_), time);
  } else {
    element->pressed = true;
    drop_target_file_ = get_target_location(x, y);
    int actions = 0;
    if (drop_target_file_)
      suggested_action_ = GdkDragAction(drop_answers_.accepts_drop(G_OBJECT(context->gobj()), drop_target_file_,
                                                                   drop_file_list_, int(context->get_actions()),
                                                                   int(suggested_action_), &actions));
    current_actions_ = actions;
    context->drag_status(Gdk::DragAction(suggested_action_), time);
  }
  queue_draw();
  return true;
}

bool BreadcrumbsEntry::on_drag_drop(const Glib::RefPtr<Gdk::DragContext>& context, int, int, guint time) {
  const auto target = drag_dest_find_target(context);
  if (target == "NONE" || target.empty()) return false;
  // Marks the next data as the drop's own: the same handler also receives what on_drag_motion asks
  // for.
  drop_occurred_ = true;
  drag_get_data(context, target, time);
  return true;
}

void BreadcrumbsEntry::on_drag_data_received(const Glib::RefPtr<Gdk::DragContext>& context, int x, int y,
                                             const Gtk::SelectionData& selection, guint info, guint time) {
  // Reads the files once; further answers to motion requests do not rebuild the list.
  if (!drop_data_ready_) {
    drop_file_list_.clear();
    for (const auto& uri : selection.get_uris()) drop_file_list_.push_back(Gio::File::create_for_uri(uri));
    drop_data_ready_ = !drop_file_list_.empty();
  }
  g_signal_stop_emission_by_name(gobj(), "drag-data-received");
  // Data fetched for a motion ends here; only that of a drop goes on.
  if (!(drop_data_ready_ && drop_occurred_ && info == 0)) return;
  drop_occurred_ = false;
  current_actions_ = 0;
  suggested_action_ = GdkDragAction(0);
  drop_target_file_ = get_target_location(x, y);
  if (drop_target_file_) {
    int actions = 0;
    suggested_action_ = GdkDragAction(drop_target_file_->accepts_drop(
        drop_file_list_, int(context->get_actions()), int(context->get_suggested_action()), &actions));
    current_actions_ = actions;
  }
  // At least one of copy, move or link must be possible; the ask action alone does not count. Each
  // branch finishes the drag, the first one at the end of the coroutine.
  if (drop_target_file_ && (current_actions_ & (GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK))) {
    Halcyra::spawn(drop_files(alive_, context, drop_target_file_, drop_file_list_, current_actions_,
                              suggested_action_, time),
                   "breadcrumb drop");
  } else {
    context->drag_finish(false, false, time);
  }
  // Clears the file list while the drop may still be running, which is harmless to it because
  // drop_files works on its own copies.
  on_drag_leave(context, time);
}

// The parameters are taken by value because the coroutine goes on after its caller has returned;
// references would dangle after the first wait.
Halcyra::Task<void> BreadcrumbsEntry::drop_files(std::weak_ptr<BreadcrumbsEntry*> entry,
                                                 Glib::RefPtr<Gdk::DragContext> context,
                                                 Glib::RefPtr<GOF::File> target,
                                                 std::vector<Glib::RefPtr<Gio::File>> files, int actions,
                                                 GdkDragAction suggested, guint time) {
  auto self = entry.lock();
  if (!self) co_return;
  Gtk::Widget* widget = *self;
  auto* window = dynamic_cast<Gtk::Window*>(widget->get_toplevel());
  // Given up before the wait, so that the coroutine does not keep alive_ valid beyond the entry.
  // After the wait only the context is used.
  self.reset();
  const GdkDragAction taken = co_await dnd_handler().handle_file_drag_actions(
      widget, window, context->gobj(), target, std::move(files), actions, suggested, time);
  // The second argument stays false even for a move, so the source is not asked to delete
  // anything.
  context->drag_finish(taken != 0, false, time);
}

// GTK also sends a leave just before the drop, so the files read during the motion are gone by
// then and on_drag_data_received reads them afresh.
void BreadcrumbsEntry::on_drag_leave(const Glib::RefPtr<Gdk::DragContext>&, guint) {
  for (const auto& e : elements_)
    if (e->pressed) {
      e->pressed = false;
      break;
    }
  drop_occurred_ = false;
  drop_data_ready_ = false;
  drop_file_list_.clear();
  queue_draw();
}

}  // namespace Vindle::View::Chrome
