#pragma once
// A marked subset of one collection's members: the unit on which every act-on-many operation runs.
// Markers come from their collection, which gives the only implementation: only members may be
// marked, and members that leave the collection leave its markers.
#include <memory>
#include <vector>

class DataObject;

class Marker {
 public:
  virtual ~Marker() = default;

  virtual void mark(const std::shared_ptr<DataObject>& object) = 0;
  virtual void unmark(const std::shared_ptr<DataObject>& object) = 0;
  // Answers whether the object is marked now.
  virtual bool toggle(const std::shared_ptr<DataObject>& object) = 0;
  virtual void mark_many(const std::vector<std::shared_ptr<DataObject>>& objects) = 0;
  virtual void unmark_many(const std::vector<std::shared_ptr<DataObject>>& objects) = 0;
  virtual void mark_all() = 0;
  virtual int get_count() const = 0;
  virtual std::vector<std::shared_ptr<DataObject>> get_all() const = 0;
};
