#pragma once
// The tree view of the conversation list: one column of custom-drawn rows over the list store, with
// multiple selection announced once per burst, clickable unread and star icons, a context menu, drags
// onto folders, the visible conversations, and a request for more conversations at the bottom. It
// changes no mail itself: the controller carries out what its signals ask.
#include <giomm/settings.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/menu.h>
#include <gtkmm/treeview.h>

#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

#include "common/connections.h"
#include "mail/client/conversation-list/conversation-list-cell-renderer.h"
#include "mail/client/conversation-list/conversation-list-store.h"

namespace Mirel {
class EmailFlags;
}

class ConversationListView : public Gtk::TreeView {
 public:
  using ConversationPtr = ConversationListStore::ConversationPtr;
  // By identity.
  using ConversationSet = std::unordered_set<ConversationPtr>;
  using ConversationList = std::vector<ConversationPtr>;
  using MarkSignal = sigc::signal<void(const ConversationList&, const std::shared_ptr<Mirel::EmailFlags>&,
                                       const std::shared_ptr<Mirel::EmailFlags>&, bool)>;

  // The one drag target of conversations, shared with the folder list; drops carry no data.
  static constexpr const char* DRAG_TARGET = "application/x-mirel-mail";

  // `settings` holds the booleans "display-preview" and "autoselect".
  ConversationListView(Glib::RefPtr<ConversationListStore> store, Glib::RefPtr<Gio::Settings> settings);
  ~ConversationListView() override;

  // The controller's current monitor, followed for its scans and removals.
  void set_conversation_monitor(std::shared_ptr<Mirel::App::ConversationMonitor> monitor);
  // What the controller answers: whether an inline composer is open, and whether the conversation shown
  // may be replaced now (it may first deal with open composers). Unset: none open, always.
  void set_any_inline_composers(std::function<bool()> check) { any_inline_composers_ = std::move(check); }
  void set_can_switch_conversation_view(std::function<bool()> check) { can_switch_ = std::move(check); }
  // The window actions the context menu is made of ("MirelDeleteMessage", "MirelMarkAsRead", ...);
  // without them no menu opens.
  void set_actions(GtkActionGroup* actions);

  ConversationSet get_visible_conversations() const;
  ConversationSet get_selected_conversations() const;
  // The set last announced.
  const ConversationSet& get_announced_selection() const { return selected_; }
  // A selection change still waiting for its idle is announced now, so that a key queued behind the
  // one that changed the selection acts on what it selected.
  void announce_pending_selection();
  void select_first_conversation();
  void select_conversation(const ConversationPtr& conversation);
  void select_conversations(const ConversationSet& conversations);
  bool get_enable_load_more() const { return enable_load_more_; }

  sigc::signal<void(const ConversationSet&)>& signal_conversations_selected() { return conversations_selected_; }
  sigc::signal<void(const ConversationPtr&)>& signal_conversation_activated() { return conversation_activated_; }
  sigc::signal<void()>& signal_load_more() { return load_more_; }
  MarkSignal& signal_mark_conversations() { return mark_conversations_; }
  sigc::signal<void(const ConversationSet&)>& signal_visible_conversations_changed() {
    return visible_conversations_changed_;
  }

  // The cell-relative zones of the unread and star icons, by the preview setting and direction.
  enum class IconZone { NONE, UNREAD, STAR };
  static IconZone icon_zone(int cell_x, int cell_y, int view_width, bool display_preview, bool rtl);

 protected:
  // Runs after the "load-more" handlers: one request per scan.
  virtual void on_load_more();

  void on_style_updated() override;
  void on_show() override;
  bool on_button_press_event(GdkEventButton* event) override;
  bool on_motion_notify_event(GdkEventMotion* event) override;
  bool on_leave_notify_event(GdkEventCrossing* event) override;
  void on_row_activated(const Gtk::TreePath& path, Gtk::TreeViewColumn* column) override;

 private:
  std::vector<Gtk::TreePath> get_all_selected_paths() const;
  void set_hover_selected(bool hover);
  Glib::RefPtr<Gtk::Adjustment> get_adjustment();
  static void on_rows_changed(ConversationListView* self);
  void schedule_visible_conversations_changed();
  void update_visible_conversations();
  void on_selection_changed();
  bool do_selection_changed();
  void release_empty_selection();
  void on_display_preview_changed();
  void on_edge_reached(Gtk::PositionType position);
  void on_conversations_added_began();
  void on_conversations_added_finished();
  void show_context_menu(GdkEventButton* event, const ConversationPtr& conversation);

  Glib::RefPtr<ConversationListStore> store_;
  Glib::RefPtr<Gio::Settings> settings_;
  ConversationListCellRenderer renderer_;
  Gtk::TreeViewColumn column_;
  bool enable_load_more_ = true;
  bool reset_adjustment_ = false;
  // The model is away from the view while a batch fills the empty list.
  bool filling_detached_ = false;
  // And while every row of the list goes at once.
  bool clearing_detached_ = false;
  ConversationSet selected_;
  // From a new monitor until its first scan ends: the rows of the folder left are gone, and an empty
  // selection then would show "none selected" and grey the toolbar for the moment the new rows take,
  // only for the first of them to be selected and all of it undone.
  bool holding_empty_selection_ = false;
  std::shared_ptr<Mirel::App::ConversationMonitor> monitor_;
  std::optional<ConversationSet> visible_;
  std::function<bool()> any_inline_composers_;
  std::function<bool()> can_switch_;
  GtkActionGroup* actions_ = nullptr;
  std::unique_ptr<Gtk::Menu> context_menu_;

  Halcyra::ScopedConnection selection_source_;
  Halcyra::ScopedConnection visible_source_;
  Halcyra::ScopedConnection edge_connection_;
  Halcyra::Connections monitor_connections_;
  Halcyra::Connections connections_;

  sigc::signal<void(const ConversationSet&)> conversations_selected_;
  sigc::signal<void(const ConversationPtr&)> conversation_activated_;
  sigc::signal<void()> load_more_;
  MarkSignal mark_conversations_;
  sigc::signal<void(const ConversationSet&)> visible_conversations_changed_;
};
