#pragma once
// Decides which sources of a monitored source collection get a view in a view collection, and makes
// that view. Pages and events supply the kinds.
#include <memory>

class DataSource;
class DataView;

class ViewManager {
 public:
  virtual ~ViewManager() = default;
  ViewManager(const ViewManager&) = delete;
  ViewManager& operator=(const ViewManager&) = delete;

  virtual bool include_in_view(DataSource&) { return true; }
  virtual std::shared_ptr<DataView> create_view(const std::shared_ptr<DataSource>& source) = 0;

 protected:
  ViewManager() = default;
};
