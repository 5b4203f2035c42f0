/*
 * Puts the trash on a bin page and adds restoring, deleting and a toolbar of its own. The
 * selection drives everything: it sets which actions are sensitive, and on_restore and on_delete
 * read it afresh when they run. Restoring goes through the command manager and so can be undone,
 * while deleting first counts the files on disk and asks. Emptying the trash is left to the
 * window's common action, which the toolbar only triggers.
 */
#include "photos/pages/trash/trash-page.h"

#include <glib/gi18n-lib.h>
#include <gtkmm/button.h>
#include <gtkmm/separatortoolitem.h>

#include <set>

#include "common/printf.h"
#include "photos/commands/command-manager.h"
#include "photos/commands/media-property-commands.h"
#include "photos/dialogs/dialogs.h"
#include "photos/pages/collection/library-navigation.h"
#include "photos/pages/media/media-page.h"
#include "photos/windows/app-window.h"

// The bundle that holds "trash.ui".
extern "C" GResource* photos_trash_ui_get_resource(void);

// A tile for a medium that is not in the trash stops the program. The check reads the stored
// source, because the parameter has already been moved from.
TrashPageTrashView::TrashPageTrashView(std::shared_ptr<MediaSource> source) : Thumbnail(std::move(source)) {
  g_assert(get_media_source()->is_trashed());
}

// Calling the resource function makes the program refer to the bundle, so a linker cannot drop it
// from a static library. follow_bins comes last, as it creates tiles at once for everything
// already in the trash.
TrashPage::TrashPage()
    : MediaBinPage(_("Trash"),
                   [](const std::shared_ptr<MediaSource>& media) { return std::make_shared<TrashPageTrashView>(media); }) {
  (void)photos_trash_ui_get_resource();
  init_item_context_menu("/TrashContextMenu");
  init_page_sidebar_menu("/TrashPageMenu");
  init_page_context_menu("/TrashViewMenu");
  init_toolbar("/TrashToolbar");
  follow_bins(&MediaSourceCollection::signal_trashcan_contents_altered, &MediaSourceCollection::get_trashcan_contents);
}

void TrashPage::init_collect_ui_filenames(std::vector<std::string>& files) {
  MediaBinPage::init_collect_ui_filenames(files);
  files.push_back("trash.ui");
}

void TrashPage::init_collect_action_entries(std::vector<ActionEntry>& entries) {
  MediaBinPage::init_collect_action_entries(entries);
  entries.push_back({"Delete", "", _("_Delete Selection"), "Delete", _("Remove the selected photos from the trash"),
                     [this] { on_delete(); }});
  entries.push_back({"Restore", "", _("_Restore Selection"), "", _("Move the selected photos back into the library"),
                     [this] { on_restore(); }});
}

void TrashPage::update_actions(int selected_count, int count) {
  // With nothing selected both actions turn insensitive, and so do their toolbar items.
  const bool has_selected = selected_count > 0;
  set_action_sensitive("Delete", has_selected);
  set_action_important("Delete", true);
  set_action_sensitive("Restore", has_selected);
  set_action_important("Restore", true);
  set_common_action_important("CommonEmptyTrash", true);
  MediaBinPage::update_actions(selected_count, count);
}

Gtk::Toolbar* TrashPage::get_toolbar() {
  // The extra items must be appended only once. The flag is set only after the base has returned a
  // toolbar, so a null result is tried again on the next call.
  if (toolbar_built_) return MediaBinPage::get_toolbar();
  Gtk::Toolbar* toolbar = MediaBinPage::get_toolbar();
  if (!toolbar) return nullptr;
  toolbar_built_ = true;

  // This separator is invisible and expands, which pushes everything after it to the far end; the
  // second one is a visible line. Neither is managed by GTK, so toolbar_items_ has to keep them
  // alive.
  auto spacer = std::make_unique<Gtk::SeparatorToolItem>();
  spacer->set_draw(false);
  spacer->set_expand(true);
  toolbar->append(*spacer);
  toolbar_items_.push_back(std::move(spacer));
  auto drawn = std::make_unique<Gtk::SeparatorToolItem>();
  toolbar->append(*drawn);
  toolbar_items_.push_back(std::move(drawn));

  add_toolbutton_for_action(*toolbar, get_action("Restore"), [this] { on_restore(); }, false);
  add_toolbutton_for_action(*toolbar, get_action("Delete"), [this] { on_delete(); }, false);
  // The window's own action empties the trash, with its question.
  add_toolbutton_for_action(*toolbar, get_common_action("CommonEmptyTrash"),
                            [this] { activate_common_action("CommonEmptyTrash"); }, true);

  show_sidebar_button = MediaPage::create_sidebar_button();
  show_sidebar_button->signal_clicked().connect([this] { on_show_sidebar(); });
  toolbar->append(*show_sidebar_button);
  const auto& navigation = LibraryNavigation::get();
  // The argument is true when the sidebar is hidden. An unset callback counts as hidden.
  update_sidebar_action(!(navigation.is_metadata_sidebar_visible && navigation.is_metadata_sidebar_visible()));
  return toolbar;
}

void TrashPage::add_toolbutton_for_action(Gtk::Toolbar& toolbar, const Glib::RefPtr<Gtk::Action>& action,
                                          std::function<void()> clicked, bool destructive) {
  if (!action) return;
  // The tool item follows the action's sensitivity; a plain labelled button replaces its content.
  // The toolbar owns the item, as it owns those the UI manager puts in.
  auto* item = dynamic_cast<Gtk::ToolItem*>(Gtk::manage(action->create_tool_item()));
  if (!item) return;
  // A tool item holds a single child, so the one GTK made must go before the button is added.
  if (item->get_child()) item->remove();
  // The true makes the underscore in the label a mnemonic, so "_Restore Selection" answers to
  // Alt+R.
  auto* button = Gtk::make_managed<Gtk::Button>(action->get_label(), true);
  button->set_tooltip_text(action->property_tooltip().get_value());
  button->set_margin_start(2);
  button->set_margin_end(2);
  if (destructive) button->get_style_context()->add_class("destructive-action");
  button->signal_clicked().connect(std::move(clicked));
  item->add(*button);
  toolbar.append(*item);
}

void TrashPage::on_show_sidebar() {
  const auto& navigation = LibraryNavigation::get();
  // This is the state before the switch. It also serves as the "hidden now" argument below: a
  // visible sidebar gives true, is then hidden, and update_sidebar_action(true) matches what
  // get_toolbar passes for a hidden one.
  const bool visible = navigation.is_metadata_sidebar_visible && navigation.is_metadata_sidebar_visible();
  if (navigation.set_metadata_sidebar_visible) navigation.set_metadata_sidebar_visible(!visible);
  update_sidebar_action(visible);
}

// More than a getter: where the callback is set, asking for the text also puts it on the window's
// welcome page. The base page takes that down again once there are tiles.
std::string TrashPage::get_view_empty_message() {
  const auto& navigation = LibraryNavigation::get();
  if (navigation.toggle_welcome_page) navigation.toggle_welcome_page(true, "", _("Trash is empty"), false);
  return _("Trash is empty");
}

void TrashPage::on_restore() {
  MediaSourceList media = selected_media();
  if (media.empty()) return;
  // The false selects restoring; the same command class also moves media to the trash.
  if (auto manager = get_command_manager()) manager->execute(std::make_shared<TrashUntrashPhotosCommand>(media, false));
}

void TrashPage::on_delete() {
  // The list is taken once, before the question, so the media counted, confirmed and removed are
  // the same even if the selection changes meanwhile.
  MediaSourceList media = selected_media();
  if (media.empty()) return;
  if (!confirm_delete_files(media, _("Delete"), false)) return;
  const int count = static_cast<int>(media.size());
  remove_from_app(media, _("Delete"), ngettext("Deleting a Photo", "Deleting Photos", count), true);
}

int TrashPage::count_backing_files(const MediaSourceList& media) {
  // Paths go into a set, so a file shared by two media counts once, and files already gone from
  // disk are left out. A photo with one file plus a photo with a master and an editable copy gives
  // 3.
  std::set<std::string> paths;
  for (const auto& m : media)
    for (const auto& state : m->get_backing_files_state())
      if (state.get_file()->query_exists()) paths.insert(state.filepath);
  return static_cast<int>(paths.size());
}

// The count is used twice, to choose singular or plural and to fill in the number. With no files
// left on disk the question is still asked, in English as "0 files".
bool TrashPage::confirm_delete_files(const MediaSourceList& media, const std::string& title, bool clears_history) {
  const int files = count_backing_files(media);
  const std::string message =
      clears_history
          ? Halcyra::format(ngettext("This will delete %d file from disk, originals imported in place included, and "
                                     "clear the undo history.  Continue?",
                                     "This will delete %d files from disk, originals imported in place included, and "
                                     "clear the undo history.  Continue?",
                                     files),
                            files)
          : Halcyra::format(ngettext("This will delete %d file from disk, originals imported in place included.  "
                                     "Continue?",
                                     "This will delete %d files from disk, originals imported in place included.  "
                                     "Continue?",
                                     files),
                            files);
  return AppWindow::negate_affirm_question(message, _("_Cancel"), _("_Delete"), title);
}
