/*
 * Follows each ProgressInfo the manager announces from its start to its end and shows it in the
 * window, the dock entry and a notification. A start takes a hold on the application and raises
 * the active count; a timer then decides whether the operation gets a row. The finish gives the
 * hold back, lowers the count and hides the window with the last one. That count is the shared
 * state behind the window, the notification text and the dock entry, so it has to change before
 * they are updated.
 */
#include "files/src/progress-ui-handler.h"

#include <giomm/notification.h>
#include <giomm/themedicon.h>
#include <glib/gi18n-lib.h>
#include <glibmm/main.h>
#include <libdbusmenu-glib/menuitem.h>
#include <unity.h>

#include <algorithm>

#include "common/log.h"
#include "common/time-scale.h"
#include "files/src/application.h"
#include "files/src/progress-info-widget.h"
#include "files/src/quicklist-handler.h"

namespace Vindle {

namespace {

// Deferred updates of what the user sees run below the default idle priority.
constexpr int LOW_PRIORITY = 300;

}  // namespace

ProgressUIHandler::ProgressUIHandler(Application& application)
    : application_(application), manager_(ProgressInfoManager::get_default()) {
  connections_ +=
      manager_.signal_new_progress_info().connect([this](const std::shared_ptr<ProgressInfo>& info) {
        // The slot is stored in the info's own signal, so a strong pointer here would make the
        // info keep itself alive.
        std::weak_ptr<ProgressInfo> weak = info;
        connections_ += info->signal_started().connect([this, weak] {
          if (auto info = weak.lock()) on_started(info);
        });
      });
}

ProgressUIHandler::~ProgressUIHandler() {
  HLOG_DEBUG("ProgressUIHandler destruct");
  // The connections go before anything is cancelled, so a finished signal set off by the
  // cancelling no longer calls into a handler that is being destroyed.
  connections_.clear();
  if (active_infos_ > 0) {
    HLOG_WARNING("ProgressUIHandler destruct when infos active");
    cancel_all();
  }
}

void ProgressUIHandler::cancel_all() {
  for (const auto& info : manager_.get_all_infos()) info->cancel();
}

std::vector<std::shared_ptr<ProgressInfo>> ProgressUIHandler::get_active_info_list() const {
  return manager_.get_all_infos();
}

void ProgressUIHandler::on_started(const std::shared_ptr<ProgressInfo>& info) {
  // An operation already over takes no hold and no count, and since its finished signal is not
  // connected here, nothing is released for it either.
  if (info->get_is_finished() || info->get_cancellable()->is_cancelled()) return;
  application_.hold();
  ++active_infos_;
  std::weak_ptr<ProgressInfo> weak = info;
  connections_ += info->signal_finished().connect([this, weak] {
    if (auto info = weak.lock()) on_finished(info);
  });
  // The operation reaches the window at the second unpaused tick: short ones never do.
  auto seen = std::make_shared<bool>(false);
  // With an unscaled tick of 500 ms, an operation started at 0 is marked seen at 500 and shown at
  // 1000. If it is asking a question at the 1000 tick, the mark is cleared, and it needs two more
  // quiet ticks: free again by 1500, it is shown at 2000.
  connections_ += Glib::signal_timeout().connect(
      [this, info, seen] {
        if (info->get_is_finished() || info->get_cancellable()->is_cancelled()) return false;
        // Nor while it waits for the user's answer: its window would stand over the question.
        if (info->get_is_paused() || info->get_is_asking()) {
          *seen = false;
          return true;
        }
        if (!*seen) {
          *seen = true;
          return true;
        }
        // A lone operation may open the window and bring it to the front. With several running, a
        // row only joins a window already on screen, so one the user closed does not come back by
        // itself.
        if (active_infos_ == 1) {
          add_to_window(info);
          window_->present();
        } else if (window_ && window_->get_visible()) {
          add_to_window(info);
        }
        // The dock entry is updated even when no row was added.
        update_launcher(info, true);
        return false;
      },
      Halcyra::scaled_ms(TICK_MS), LOW_PRIORITY);
}

void ProgressUIHandler::add_to_window(const std::shared_ptr<ProgressInfo>& info) {
  if (!window_) {
    window_ = std::make_unique<Gtk::Dialog>();
    window_->set_resizable(false);
    window_->set_deletable(false);
    window_->set_title(_("File Operations"));
    window_->set_icon_name("system-file-manager");
    window_->get_content_area()->set_border_width(10);
    window_->get_content_area()->pack_start(window_box_, true, true, 0);
    window_box_.show();
    // Returning true keeps the toolkit from destroying the dialog on a close request. It is only
    // hidden, with its rows, and can be presented again later.
    window_->signal_delete_event().connect([this](GdkEventAny*) {
      window_->hide();
      return true;
    });
  }
  // Set anew for each row, as the active window may have changed since the dialog was made.
  if (auto* active = application_.active_window()) window_->set_transient_for(*active);
  // The box holds the row: one still there when the handler goes, its operation unfinished or its
  // idle never run as the loop stopped, goes with it.
  auto* row = Gtk::manage(new ProgressInfoWidget(info));
  window_box_.pack_start(*row, false, false, 6);
  row->show();
  if (window_->get_visible()) window_->present();
}

void ProgressUIHandler::on_finished(const std::shared_ptr<ProgressInfo>& info) {
  application_.release();
  if (active_infos_ > 0) {
    // Lowered before the window check and the launcher update below, which both take zero to mean
    // that nothing runs any more.
    --active_infos_;
    // The timer's slot holds the info itself, not a weak pointer, so its title and cancellable are
    // still there when the notification is built.
    connections_ += Glib::signal_timeout().connect(
        [this, info] {
          notify_complete(info);
          return false;
        },
        Halcyra::scaled_ms(NOTIFY_MS));
  } else {
    HLOG_WARNING("Attempt to decrement zero active infos");
  }
  if (active_infos_ == 0 && window_ && window_->get_visible()) window_->hide();
  update_launcher(info, false);
}

void ProgressUIHandler::notify_complete(const std::shared_ptr<ProgressInfo>& info) {
  if (auto* active = application_.active_window(); active && active->has_toplevel_focus()) return;
  if (info->get_cancellable()->is_cancelled()) return;
  Glib::ustring body = Glib::ustring::compose(_("Completed %1"), info->get_title());
  // The count is read when the timer fires, not when the operation ended: another one started in
  // between keeps this line out.
  if (active_infos_ == 0) body += "\n" + Glib::ustring(_("All file operations have ended"));
  auto notification = Gio::Notification::create(_("File Manager Operations"));
  notification->set_body(body);
  notification->set_icon(Gio::ThemedIcon::create("system-file-manager"));
  // Sent under one fixed id, so a later notification replaces the earlier one instead of piling up
  // beside it.
  application_.send_notification(NOTIFICATION_ID, notification);
}

// Weighs operations by their amounts instead of averaging their fractions: 50 of 100 and 30 of 300
// give 80 / 400 = 0.2, where an average would give 0.3. Operations without a positive total are
// left out of both sums, a negative current amount counts as 0, and the result stays within 0 and
// 1.
double ProgressUIHandler::launcher_progress(const std::vector<std::shared_ptr<ProgressInfo>>& infos) {
  double current = 0, total = 0;
  for (const auto& info : infos) {
    const double t = info->get_total();
    if (t <= 0) continue;
    total += t;
    current += std::max(0.0, info->get_current());
  }
  if (infos.empty() || total <= 0 || current < 0) return 0;
  return std::min(1.0, current / total);
}

void ProgressUIHandler::update_launcher_progress() {
  if (!quicklist_) return;
  const double progress = launcher_progress(manager_.get_all_infos());
  for (auto& entry : quicklist_->launcher_entries) unity_launcher_entry_set_progress(entry->entry, progress);
}

void ProgressUIHandler::update_launcher(const std::shared_ptr<ProgressInfo>& info, bool added) {
  // The menu items are made once, at the first update, and kept in each launcher entry; later
  // updates only attach or detach them.
  if (!quicklist_) {
    quicklist_ = &QuicklistHandler::get_singleton();
    for (auto& entry : quicklist_->launcher_entries) {
      DbusmenuMenuitem* separator = dbusmenu_menuitem_new();
      dbusmenu_menuitem_property_set(separator, DBUSMENU_MENUITEM_PROP_TYPE, "separator");
      dbusmenu_menuitem_property_set(separator, DBUSMENU_MENUITEM_PROP_LABEL, "Progress items separator");
      DbusmenuMenuitem* show = dbusmenu_menuitem_new();
      dbusmenu_menuitem_property_set(show, DBUSMENU_MENUITEM_PROP_LABEL, _("Show Copy Dialog"));
      g_signal_connect(show, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED,
                       G_CALLBACK(+[](DbusmenuMenuitem*, guint, gpointer self) {
                         auto* handler = static_cast<ProgressUIHandler*>(self);
                         // The items are also there for operations that never reached the window,
                         // so it may not have been made yet.
                         if (handler->window_) handler->window_->present();
                       }),
                       this);
      DbusmenuMenuitem* cancel = dbusmenu_menuitem_new();
      dbusmenu_menuitem_property_set(cancel, DBUSMENU_MENUITEM_PROP_LABEL,
                                     _("Cancel All In-progress Actions"));
      g_signal_connect(cancel, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED,
                       G_CALLBACK(+[](DbusmenuMenuitem*, guint, gpointer self) {
                         static_cast<ProgressUIHandler*>(self)->cancel_all();
                       }),
                       this);
      entry->progress_quicklists = {separator, show, cancel};
    }
  }
  for (auto& entry : quicklist_->launcher_entries) {
    DbusmenuMenuitem* root = unity_launcher_entry_get_quicklist(entry->entry);
    if (active_infos_ > 0) {
      unity_launcher_entry_set_progress_visible(entry->entry, TRUE);
      update_launcher_progress();
      if (root)
        for (auto* item : entry->progress_quicklists)
          if (!dbusmenu_menuitem_get_parent(item))
            dbusmenu_menuitem_child_add_position(root, item, guint(-1));
    } else {
      unity_launcher_entry_set_progress_visible(entry->entry, FALSE);
      unity_launcher_entry_set_progress(entry->entry, 0);
      // Only items attached to this very root are taken out; the entry still keeps them for the
      // next operation.
      if (root)
        for (auto* item : entry->progress_quicklists)
          if (dbusmenu_menuitem_get_parent(item) == root) dbusmenu_menuitem_child_delete(root, item);
    }
  }
  // Connected only when the operation passed its waiting ticks; the update at its end must not
  // connect again.
  if (added) connections_ += info->signal_progress_changed().connect([this] { update_launcher_progress(); });
}

}  // namespace Vindle
