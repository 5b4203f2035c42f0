/*
 * Gives the core tests an item, a source and a source collection whose behaviour a test sets
 * directly, and turns what happens to them into strings. A test passes one Events vector by
 * pointer to the objects and by reference to a Recorder. The objects push lines from their
 * overridden hooks and the Recorder pushes from its signal connections, so the vector keeps both
 * kinds in the order they happened. Neither side owns the vector, so it must outlive them both; an
 * object built with a null pointer logs nothing.
 */
#pragma once
// Small concrete kinds of the framework's abstract objects, and a log that records every signal of
// a collection as one line, so tests compare whole announcement sequences.
#include <glibmm/error.h>

#include <memory>
#include <string>
#include <vector>

#include "common/connections.h"
#include "photos/core/data-collection.h"
#include "photos/core/data-source.h"
#include "photos/core/source-collection.h"
#include "photos/core/source-holding-tank.h"

namespace CoreTest {

using Events = std::vector<std::string>;

// Joins in list order with a comma ahead of each name once the result is non-empty, so x and y
// give "x,y" and an empty list gives "".
inline std::string names(const DataObjectList& list) {
  std::string out;
  for (const auto& o : list) out += (out.empty() ? "" : ",") + o->get_name();
  return out;
}

inline std::string names(const DataSourceList& list) {
  // A list of source pointers does not convert to a list of object pointers as a whole, though
  // each pointer does, so a temporary list is built from the range.
  return names(DataObjectList(list.begin(), list.end()));
}

// A plain member with a sort key; it records its membership changes and property notices.
class Item : public DataObject {
 public:
  Item(std::string name, int key, Events* events, int64_t id = -1)
      : DataObject(id), key(key), name_(std::move(name)), events_(events) {}

  std::string get_name() const override { return name_; }
  std::string to_string() const override { return "Item " + name_; }

  // Logs before calling the base, while Source logs after it; expected sequences depend on that
  // order. A null collection is written as "null".
  void notify_membership_changed(DataCollection* collection) override {
    if (events_)
      events_->push_back("membership " + name_ + " " + (collection ? collection->get_name() : "null"));
    DataObject::notify_membership_changed(collection);
  }
  // The values are ignored, so a line holds only the item and property names. The base hook is not
  // called, here or in the cleared variant.
  void notify_collection_property_set(const std::string& name, const std::any&, const std::any&) override {
    if (events_) events_->push_back("member-property-set " + name_ + " " + name);
  }
  void notify_collection_property_cleared(const std::string& name) override {
    if (events_) events_->push_back("member-property-cleared " + name_ + " " + name);
  }

  // Public and not const, so a test can change the sort value of an item that is already in a
  // collection.
  int key;

 private:
  std::string name_;
  Events* events_;
};

// A library item of kind "thumb" (or any type name) whose backing deletion can be made to fail.
class Source : public DataSource {
 public:
  // Picks the outcome of internal_delete_backing(): OK returns true, REFUSE returns false and
  // RAISE throws a Glib::Error.
  enum class Deletion { OK, REFUSE, RAISE };

  // The instance id is handed back unchanged by get_instance_id(), so the caller must keep ids
  // distinct where a test looks sources up by them.
  Source(std::string name, int64_t instance_id, Events* events, std::string type_name = "thumb")
      : name_(std::move(name)),
        instance_id_(instance_id),
        type_name_(std::move(type_name)),
        events_(events) {}

  std::string get_name() const override { return name_; }
  std::string to_string() const override { return "Source " + name_; }
  std::string get_typename() const override { return type_name_; }
  int64_t get_instance_id() const override { return instance_id_; }

  // Covers both ways a deletion can fail, a false result and an exception. The quark refers to the
  // literal without copying it, which is fine as a literal lives as long as the program.
  bool internal_delete_backing() override {
    if (deletion == Deletion::RAISE)
      throw Glib::Error(g_quark_from_static_string("test-quark"), 1, "disk on fire");
    return deletion == Deletion::OK;
  }

  // Only records the call. A missing text is written as "null" and an empty one as nothing, so for
  // a collection "Library" the entries are "Library null" and "Library ".
  void commit_backlinks(SourceCollection* collection, const std::optional<std::string>& text) override {
    commits.push_back(std::string(collection ? collection->get_name() : "null") + " " +
                      (text ? *text : "null"));
  }

  void notify_membership_changed(DataCollection* collection) override {
    DataSource::notify_membership_changed(collection);
    if (events_)
      events_->push_back("membership " + name_ + " " + (collection ? collection->get_name() : "null"));
  }

  // May be changed at any time before the deletion, since the value is read when
  // internal_delete_backing() runs.
  Deletion deletion = Deletion::OK;
  // Filled even when the source has no event log.
  std::vector<std::string> commits;

 private:
  std::string name_;
  int64_t instance_id_;
  std::string type_name_;
  Events* events_;
};

// A source collection whose "thumb" sources count as media in destroy reports.
class Sources : public SourceCollection {
 public:
  explicit Sources(std::string name) : SourceCollection(std::move(name)) {}
  // Compares type names, so a source built with type "video" is neither held nor counted as media
  // by this collection.
  bool holds_type_of_source(const DataSource& source) const override {
    return source.get_typename() == "thumb";
  }

 protected:
  bool is_media_source(const DataSource& source) const override { return source.get_typename() == "thumb"; }
};

// Leaves out the id, so these items carry the default -1.
inline std::shared_ptr<Item> item(const std::string& name, int key, Events* events = nullptr) {
  return std::make_shared<Item>(name, key, events);
}

inline std::shared_ptr<Source> source(const std::string& name, int64_t id, Events* events = nullptr,
                                      const std::string& type_name = "thumb") {
  return std::make_shared<Source>(name, id, events, type_name);
}

// Records the signals of one collection (and, when watched, of a source collection and tank).
class Recorder {
 public:
  explicit Recorder(Events& events) : events_(events) {}

  // The handlers capture this, so a Recorder must stay at the same address while its connections
  // live.
  void watch(DataCollection& c) {
    c_ +=
        c.signal_items_added().connect([this](const DataObjectList& l) { push("items-added " + names(l)); });
    c_ += c.signal_items_removed().connect(
        [this](const DataObjectList& l) { push("items-removed " + names(l)); });
    // Either list may be null, which is kept apart from an empty one: x added with a null removed
    // list reads "contents-altered +x -null", while an empty removed list leaves nothing after the
    // minus.
    c_ += c.signal_contents_altered().connect([this](const DataObjectList* a, const DataObjectList* r) {
      push("contents-altered +" + (a ? names(*a) : std::string("null")) + " -" +
           (r ? names(*r) : std::string("null")));
    });
    c_ += c.signal_items_altered().connect([this](const AlterationMap& m) {
      std::string out;
      // Entries follow the map's own iteration order, so a test with several altered objects
      // depends on that order.
      for (const auto& [o, a] : m) out += (out.empty() ? "" : ";") + o->get_name() + "=" + a->to_string();
      push("items-altered " + out);
    });
    c_ += c.signal_ordering_changed().connect([this] { push("ordering-changed"); });
    c_ += c.signal_property_set().connect([this](const std::string& n, const std::any& o, const std::any& v) {
      push("property-set " + n + " " + show(o) + "->" + show(v));
    });
    c_ +=
        c.signal_property_cleared().connect([this](const std::string& n) { push("property-cleared " + n); });
    c_ += c.signal_frozen().connect([this] { push("frozen"); });
    c_ += c.signal_thawed().connect([this] { push("thawed"); });
  }

  void watch(SourceCollection& c) {
    // The cast selects the DataCollection overload; without it the call would resolve to this same
    // function and recurse without end.
    watch(static_cast<DataCollection&>(c));
    c_ += c.signal_items_unlinking().connect(
        [this](const DataSourceList& l) { push("items-unlinking " + names(l)); });
    c_ += c.signal_items_relinked().connect(
        [this](const DataSourceList& l) { push("items-relinked " + names(l)); });
    c_ += c.signal_item_destroyed().connect(
        [this](const std::shared_ptr<DataSource>& s) { push("item-destroyed " + s->get_name()); });
    c_ += c.signal_items_destroyed().connect(
        [this](const DataSourceList& l) { push("items-destroyed " + names(l)); });
    c_ += c.signal_unlinked_destroyed().connect(
        [this](const std::shared_ptr<DataSource>& s) { push("unlinked-destroyed " + s->get_name()); });
    c_ += c.signal_backlink_removed().connect([this](const SourceBacklink& b, const DataSourceList& l) {
      push("backlink-removed " + b.get_name() + "=" + b.get_value() + " " + names(l));
    });
  }

  void watch(SourceHoldingTank& tank) {
    c_ += tank.signal_contents_altered().connect([this](const DataSourceList* a, const DataSourceList* r) {
      push("tank-contents-altered +" + (a ? names(*a) : std::string("null")) + " -" +
           (r ? names(*r) : std::string("null")));
    });
  }

  // The source is captured by reference, so the handlers do not keep it alive, and it must still
  // exist whenever one of them runs.
  void watch(DataSource& s) {
    c_ += s.signal_unlinked().connect(
        [this, &s](SourceCollection& c) { push("unlinked " + s.get_name() + " " + c.get_name()); });
    c_ += s.signal_relinked().connect(
        [this, &s](SourceCollection& c) { push("relinked " + s.get_name() + " " + c.get_name()); });
    c_ += s.signal_destroyed().connect([this, &s] { push("destroyed " + s.get_name()); });
  }

 private:
  // The stored type must match exactly, as std::any does no conversions: an int 3 gives "3", but
  // an int64_t or a const char* falls through to "?". An empty value gives "null".
  static std::string show(const std::any& v) {
    if (!v.has_value()) return "null";
    if (v.type() == typeid(bool)) return std::any_cast<bool>(v) ? "true" : "false";
    if (v.type() == typeid(int)) return std::to_string(std::any_cast<int>(v));
    if (v.type() == typeid(std::string)) return std::any_cast<std::string>(v);
    return "?";
  }
  void push(std::string line) { events_.push_back(std::move(line)); }

  Events& events_;
  Halcyra::Connections c_;
};

}  // namespace CoreTest
