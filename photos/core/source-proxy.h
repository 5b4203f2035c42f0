#pragma once
// Getting a destroyed source back for an undo. A proxy remembers the source's object id, a snapshot
// of its saved state and the collection it lived in; while the source exists the proxy hands it out,
// once it was destroyed the proxy recreates it from the snapshot. A broken snapshot (something it
// depends on is gone for good) makes the proxy give nothing back.
//
// The proxy owns its snapshot and keeps the collection alive; the collection and the source only
// carry the proxy's signal connections, which the proxy drops when it goes away.
#include <sigc++/signal.h>

#include <cstdint>
#include <memory>

#include "common/connections.h"
#include "photos/core/data-source.h"
#include "photos/core/source-collection.h"

class SourceSnapshot {
 public:
  virtual ~SourceSnapshot() = default;
  SourceSnapshot(const SourceSnapshot&) = delete;
  SourceSnapshot& operator=(const SourceSnapshot&) = delete;

  bool is_broken() const { return broken_; }
  // Sets the broken flag, then emits "broken".
  virtual void notify_broken();

  sigc::signal<void()>& signal_broken() { return broken_signal_; }

 protected:
  SourceSnapshot() = default;

 private:
  bool broken_ = false;
  sigc::signal<void()> broken_signal_;
};

class SourceProxy {
 public:
  virtual ~SourceProxy();
  SourceProxy(const SourceProxy&) = delete;
  SourceProxy& operator=(const SourceProxy&) = delete;

  // The live source, recreated from the snapshot when it was destroyed; null once the snapshot broke.
  std::shared_ptr<DataSource> get_source();
  int64_t get_object_id() const { return object_id_; }
  const std::shared_ptr<SourceSnapshot>& get_snapshot() const { return snapshot_; }

  sigc::signal<void(const std::shared_ptr<DataSource>&)>& signal_reconstituted() { return reconstituted_; }
  sigc::signal<void()>& signal_dehydrated() { return dehydrated_; }
  sigc::signal<void()>& signal_broken() { return broken_; }

 protected:
  // The source must give a snapshot and be a member of a source collection.
  explicit SourceProxy(DataSource& source);

  // Recreates the source from the snapshot, normally with the given object id, and adds it to its
  // collection.
  virtual std::shared_ptr<DataSource> reconstitute(int64_t object_id,
                                                   const std::shared_ptr<SourceSnapshot>& snapshot) = 0;
  virtual void notify_reconstituted(const std::shared_ptr<DataSource>& source);
  virtual void notify_dehydrated();
  virtual void notify_broken();

  SourceCollection& get_membership() const { return *membership_; }

 private:
  void adopt(const std::shared_ptr<DataSource>& source);
  void drop_source();
  void on_destroyed();
  void on_snapshot_broken();
  void on_items_added(const DataObjectList& added);

  int64_t object_id_;
  std::shared_ptr<DataSource> source_;
  std::shared_ptr<SourceSnapshot> snapshot_;
  std::shared_ptr<SourceCollection> membership_;
  Halcyra::ScopedConnection source_destroyed_;
  Halcyra::ScopedConnection snapshot_broken_;
  Halcyra::ScopedConnection items_added_;

  sigc::signal<void(const std::shared_ptr<DataSource>&)> reconstituted_;
  sigc::signal<void()> dehydrated_;
  sigc::signal<void()> broken_;
};
