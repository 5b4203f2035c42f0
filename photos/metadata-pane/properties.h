#pragma once
// The groups of the metadata pane: grids of label and value lines that describe what a page shows.
// An update always clears the group and reads the page afresh: the selection when there is one, else
// everything the page shows; one item is read alone, several together.
#include <gtkmm/grid.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "photos/core/view-collection.h"

class Page;

class Properties : public Gtk::Grid {
 public:
  Properties();

  virtual void get_single_properties(DataView&) {}
  virtual void get_multiple_properties(const DataViewList&) {}
  virtual void get_properties(Page& page);
  virtual void clear_properties();
  virtual void update_properties(Page& page);
  virtual void internal_update_properties(Page& page) { get_properties(page); }
  virtual void save_changes_to_source() {}
  virtual std::string get_header_title() = 0;

  // One line; nothing for an empty value. The value is markup, the label plain text.
  void add_line(const std::string& label_text, const std::string& info_text);
  int get_line_count() const { return line_count_; }

  // Local time: hours and minutes without a leading zero, the same with seconds, and the date as
  // "Today", "Yesterday" or the local date form.
  static std::string get_prettyprint_time(int64_t time);
  static std::string get_prettyprint_time_with_seconds(int64_t time);
  static std::string get_prettyprint_date(int64_t time);
  // The same for an explicit "now" (tests).
  static std::string get_prettyprint_date(int64_t time, int64_t now);

 protected:
  // Keeps a widget of the grid until the next clear.
  template <class W>
  W& own(std::unique_ptr<W> widget) {
    W& w = *widget;
    owned_.push_back(std::move(widget));
    return w;
  }

  int line_count_ = 0;

 private:
  std::vector<std::unique_ptr<Gtk::Widget>> owned_;
};
