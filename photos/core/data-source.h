#pragma once
// The abstract base of every real library item: photos and videos, events, tags, saved searches,
// tombstones. Beyond a data object it has an identity that survives in the database (type name and
// instance id, joined into the source id), the views subscribed to it, a life cycle of unlinking
// into a holding tank and relinking back (trash, offline media, undo), backlinks that remember which
// containers held an unlinked source, and destruction with optional deletion of its backing files.
//
// Links up the ownership tree do not own: the subscribed views are observer pointers that each view
// clears when it goes away, the holding tank and the collection unlinked from are weak references.
#include <sigc++/signal.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "photos/core/alteration.h"
#include "photos/core/data-object.h"
#include "photos/core/source-backlink.h"

class DataView;
class SourceCollection;
class SourceHoldingTank;
class SourceSnapshot;

class DataSource : public DataObject {
 public:
  ~DataSource() override;

  // Tank changes: the tank now holding the source, or null when it lets it go.
  virtual void notify_held_in_tank(SourceHoldingTank* tank);
  virtual void notify_unlinking(SourceCollection& collection);
  virtual void notify_unlinked();
  virtual void notify_relinking(SourceCollection& collection);
  virtual void notify_relinked();

  // The kind of source as a lower-case word, as stored in backlinks.
  virtual std::string get_typename() const = 0;
  // The source's number within its kind (for library items the database row id).
  virtual int64_t get_instance_id() const = 0;
  // Type name, "-" and the instance id in sixteen lower-case hexadecimal digits.
  virtual std::string get_source_id() const;
  // Kinds that keep backlinks in the database store the text here (or clear it when both are null).
  virtual void commit_backlinks(SourceCollection* collection, const std::optional<std::string>& backlinks);
  virtual std::shared_ptr<SourceSnapshot> save_snapshot();
  // Kinds with files delete them; false or a Glib::Error when that failed.
  virtual bool internal_delete_backing();
  virtual bool equals(const DataSource& other) const;
  // Whether this is a media item that is not rated rejected: the kind a collection offers first as
  // the one that stands for it. Media kinds sit above this layer and answer for themselves.
  virtual bool is_unrejected_media() const { return false; }
  // Requires internal_mark_for_destroy first. Kinds release their own state and chain up.
  virtual void destroy();

  void notify_altered(const Alteration::Ptr& alteration) override;
  void notify_membership_changed(DataCollection* collection) override;

  // Backlinks (only while unlinking or unlinked).
  void set_backlink(const SourceBacklink& backlink);
  bool remove_backlink(const SourceBacklink& backlink);
  bool has_backlink(const SourceBacklink& backlink) const;
  // Every stored value of the name as a backlink, in order; empty when there is none.
  std::vector<SourceBacklink> get_backlinks(const std::string& name) const;
  // For sources that start unlinked when the library is loaded: `backlinks` is the stored text.
  void rehydrate_backlinks(SourceCollection& unlinked_from, const std::optional<std::string>& backlinks);

  // Subscribers. A view subscribes once, when it is built, and unsubscribes when it goes away.
  void internal_subscribe(DataView& view);
  void internal_unsubscribe(DataView& view);
  void contact_subscribers(const std::function<void(DataView&)>& callback);
  void contact_subscribers_alteration(const Alteration::Ptr& alteration);

  void internal_mark_for_destroy() { marked_for_destroy_ = true; }
  // For a source held in a tank (so in no collection): destroys it, deleting its backing files when
  // asked. False when the deletion failed; the source is destroyed all the same.
  bool destroy_orphan(bool delete_backing);

  bool is_destroyed() const { return is_destroyed_; }
  std::shared_ptr<SourceHoldingTank> get_holding_tank() const { return holding_tank_.lock(); }

  sigc::signal<void(SourceCollection&)>& signal_unlinked() { return unlinked_; }
  sigc::signal<void(SourceCollection&)>& signal_relinked() { return relinked_; }
  sigc::signal<void()>& signal_destroyed() { return destroyed_; }

 protected:
  explicit DataSource(int64_t object_id = -1);

  // The stored form: one "name=value|value|...|" line per name with values; none for no names.
  std::optional<std::string> backlinks_text() const;

 private:
  std::shared_ptr<SourceCollection> unlinked_from() const;
  SourceCollection* member_source_collection() const;

  std::vector<DataView*> subscribers_;
  std::weak_ptr<SourceHoldingTank> holding_tank_;
  std::weak_ptr<DataCollection> unlinked_from_collection_;
  std::optional<std::map<std::string, std::vector<std::string>>> backlinks_;
  bool in_contact_ = false;
  bool marked_for_destroy_ = false;
  bool is_destroyed_ = false;

  sigc::signal<void(SourceCollection&)> unlinked_;
  sigc::signal<void(SourceCollection&)> relinked_;
  sigc::signal<void()> destroyed_;
};

using DataSourceList = std::vector<std::shared_ptr<DataSource>>;
