#pragma once
// The library window's side pane describing what the current page shows: for one photo or video the
// "Library Details", "Image Details" and "Extended Details" groups; for several items, or one item
// that is not a photo or video, a summary; with nothing to show "No items selected". Without a
// selection the page's whole contents count. The pane is passive: the window updates it and has it
// save pending edits before it switches pages.
#include <gtkmm/expander.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>
#include <gtkmm/notebook.h>
#include <gtkmm/scrolledwindow.h>

#include <memory>
#include <vector>

#include "photos/metadata-pane/basic-properties.h"
#include "photos/metadata-pane/extended-properties.h"
#include "photos/metadata-pane/library-properties.h"

class MetadataView : public Gtk::ScrolledWindow {
 public:
  // The notebook's pages, in order.
  enum PageIndex { GROUPS = 0, MULTIPLE = 1, NO_ITEMS = 2 };

  MetadataView();
  ~MetadataView() override;

  void update_properties(Page& page);
  void save_changes();

  int get_shown_page() const { return notebook_.get_current_page(); }
  LibraryProperties& get_library_properties() { return library_properties_; }
  BasicProperties& get_basic_properties() { return basic_properties_; }
  ExtendedProperties& get_extended_properties() { return extended_properties_; }
  BasicProperties& get_multiple_group() { return multiple_group_; }

 private:
  void add_expander(Properties& group);

  LibraryProperties library_properties_;
  BasicProperties basic_properties_;
  ExtendedProperties extended_properties_;
  std::vector<Properties*> property_groups_;
  Gtk::Notebook notebook_;
  Gtk::Grid groups_grid_;
  int grid_rows_ = 0;
  BasicProperties multiple_group_;
  Gtk::Label no_items_label_;
  std::vector<std::unique_ptr<Gtk::Expander>> expanders_;
};
