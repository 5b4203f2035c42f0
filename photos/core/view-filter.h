#pragma once
// Decides which views of a view collection are shown (a search bar, a rating or type filter). The
// collection asks every installed filter and re-asks them all when one says its criteria changed.
#include <sigc++/signal.h>

class DataView;

class ViewFilter {
 public:
  virtual ~ViewFilter() = default;
  ViewFilter(const ViewFilter&) = delete;
  ViewFilter& operator=(const ViewFilter&) = delete;

  // True shows the view, false hides it.
  virtual bool predicate(DataView& view) = 0;

  // Emits "refresh": the criteria changed.
  virtual void refresh() { refresh_.emit(); }

  sigc::signal<void()>& signal_refresh() { return refresh_; }

 protected:
  ViewFilter() = default;

 private:
  sigc::signal<void()> refresh_;
};
