/*
 * Builds a notebook of three pages without tabs and, on each update, turns to the one that suits
 * what the given page shows. The selection decides, or the whole contents when nothing is
 * selected. A lone media item refreshes the property groups; anything else saves their pending
 * edits, and fills the summary group if there are items to sum up.
 */
#include "photos/metadata-pane/metadata-view.h"

#include <glib/gi18n-lib.h>

#include "photos/media/media-source.h"
#include "photos/pages/page.h"

namespace {

constexpr int GROUPS_ROW_SPACING = 16;
constexpr int MARGIN = 12;
constexpr int EXPANDER_SPACING = 10;

}  // namespace

MetadataView::MetadataView() : no_items_label_(_("No items selected")) {
  set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  // This order gives the rows of the expanders and the sequence in which groups are updated and
  // saved.
  property_groups_ = {&library_properties_, &basic_properties_, &extended_properties_};
  for (Properties* group : property_groups_) add_expander(*group);
  groups_grid_.set_row_spacing(GROUPS_ROW_SPACING);
  groups_grid_.set_margin_start(MARGIN);
  groups_grid_.set_margin_end(MARGIN);
  groups_grid_.set_margin_top(MARGIN);
  groups_grid_.set_margin_bottom(MARGIN);
  multiple_group_.set_margin_start(MARGIN);
  multiple_group_.set_margin_end(MARGIN);
  multiple_group_.set_margin_top(MARGIN);
  multiple_group_.set_margin_bottom(MARGIN);
  add(notebook_);
  // Before the pages: a page added while the tabs show gets a default tab label, which the toolkit
  // leaks once they are hidden.
  notebook_.set_show_tabs(false);
  // The order of these three calls must match PageIndex, whose values go to set_current_page().
  notebook_.append_page(groups_grid_);
  notebook_.append_page(multiple_group_);
  notebook_.append_page(no_items_label_);
  groups_grid_.set_hexpand(true);
}

MetadataView::~MetadataView() = default;

// The header title is parsed as markup, so it must be valid markup.
void MetadataView::add_expander(Properties& group) {
  auto expander = std::make_unique<Gtk::Expander>("<b>" + group.get_header_title() + "</b>");
  expander->set_use_markup(true);
  expander->add(group);
  expander->set_spacing(EXPANDER_SPACING);
  groups_grid_.attach(*expander, 0, grid_rows_++, 1, 1);
  expander->set_expanded(true);
  expanders_.push_back(std::move(expander));
}

void MetadataView::save_changes() {
  for (Properties* group : property_groups_) group->save_changes_to_source();
}

void MetadataView::update_properties(Page& page) {
  auto view = page.get_view();
  if (!view) {
    notebook_.set_current_page(NO_ITEMS);
    save_changes();
    return;
  }
  int count = view->get_selected_count();
  const DataObjectList* candidates = &view->get_selected();
  if (count == 0) {
    count = view->get_count();
    candidates = &view->get_all();
  }
  // Still zero after the fallback means an empty page; returning here guarantees that front()
  // below has an element.
  if (count == 0) {
    notebook_.set_current_page(NO_ITEMS);
    save_changes();
    return;
  }
  auto first = std::static_pointer_cast<DataView>(candidates->front());
  // Two photos with no selection give count 2 and the summary; selecting one gives count 1 and the
  // groups. A single camera file fails the cast and gets the summary.
  if (count == 1 && std::dynamic_pointer_cast<MediaSource>(first->get_source())) {
    for (Properties* group : property_groups_) group->update_properties(page);
    notebook_.set_current_page(GROUPS);
    return;
  }
  save_changes();
  multiple_group_.update_properties(page);
  notebook_.set_current_page(MULTIPLE);
}
