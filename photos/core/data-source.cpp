/*
 * Carries a source through its states: linked in a collection, unlinked into a tank, relinked,
 * destroyed. The unlinked state is marked by backlinks_ holding a map, even an empty one:
 * notify_unlinking or rehydrate_backlinks creates it and notify_relinked drops it. Unlinking
 * therefore runs in a fixed order: notify_unlinking, then set_backlink calls, then the loss of
 * membership, which itself triggers notify_unlinked and stores the backlinks as text. Alterations
 * go to the tank while one holds the source, otherwise to the subscribed views and then to the
 * base class.
 */
#include "photos/core/data-source.h"

#include <glibmm/error.h>

#include <algorithm>
#include <cinttypes>

#include "common/printf.h"
#include "photos/core/data-view.h"
#include "photos/core/detail/check.h"
#include "photos/core/source-collection.h"
#include "photos/core/source-holding-tank.h"

namespace {
// Clears the contact flag however the callbacks end.
struct ContactGuard {
  bool& flag;
  explicit ContactGuard(bool& f) : flag(f) { flag = true; }
  ~ContactGuard() { flag = false; }
};
}  // namespace

// Four empty slots to begin with; internal_subscribe fills them before the vector has to grow.
DataSource::DataSource(int64_t object_id) : DataObject(object_id), subscribers_(4, nullptr) {}

DataSource::~DataSource() = default;

// The field is typed as the base class, but it is only ever set from a SourceCollection, which
// makes the static cast valid. Null when the source was not unlinked or the collection is gone.
std::shared_ptr<SourceCollection> DataSource::unlinked_from() const {
  return std::static_pointer_cast<SourceCollection>(unlinked_from_collection_.lock());
}

SourceCollection* DataSource::member_source_collection() const {
  return dynamic_cast<SourceCollection*>(get_membership());
}

// The cast makes the id print as its unsigned bit pattern: type "event" with id 255 gives
// "event-00000000000000ff", and an id of -1 gives sixteen f digits.
std::string DataSource::get_source_id() const {
  return Halcyra::format("%s-%016" PRIx64, get_typename().c_str(), static_cast<uint64_t>(get_instance_id()));
}

// The default stores nothing and warns only when there was something to store, so the clearing
// call from notify_relinked passes silently.
void DataSource::commit_backlinks(SourceCollection* collection, const std::optional<std::string>& backlinks) {
  if (collection || backlinks)
    HLOG_WARNING("No implementation to commit link state for %s", to_string().c_str());
}

std::shared_ptr<SourceSnapshot> DataSource::save_snapshot() { return nullptr; }

bool DataSource::internal_delete_backing() { return true; }

bool DataSource::equals(const DataSource& other) const { return this == &other; }

void DataSource::notify_altered(const Alteration::Ptr& alteration) {
  CORE_RETURN_IF_FAIL(alteration != nullptr);
  // A held source is out of sight: only its tank hears of it, and may let it go back.
  if (auto tank = holding_tank_.lock()) {
    tank->internal_notify_altered(std::static_pointer_cast<DataSource>(shared_from_this()), alteration);
    return;
  }
  contact_subscribers_alteration(alteration);
  DataObject::notify_altered(alteration);
}

void DataSource::notify_membership_changed(DataCollection* collection) {
  // A source may leave its collection only after notify_unlinking gave it a backlink map or after
  // destroy set the flag. Without either, this assertion fails.
  if (!collection) {
    CORE_ASSERT(is_destroyed_ || backlinks_.has_value());
    if (backlinks_) notify_unlinked();
  } else {
    // Destruction is final: a destroyed source cannot join a collection again.
    CORE_ASSERT(!is_destroyed_);
  }
  DataObject::notify_membership_changed(collection);
}

void DataSource::notify_held_in_tank(SourceHoldingTank* tank) {
  if (tank) {
    // A source is in a collection or in a tank, not both, and must leave one tank before another
    // takes it.
    CORE_ASSERT(get_membership() == nullptr);
    CORE_ASSERT(holding_tank_.expired());
    holding_tank_ = tank->weak_from_this();
  } else {
    CORE_ASSERT(!holding_tank_.expired());
    holding_tank_.reset();
  }
}

void DataSource::notify_unlinking(SourceCollection& collection) {
  // Unlinking twice without a relink in between fails here, unless the earlier state was cleared
  // by notify_relinked.
  CORE_ASSERT(!backlinks_ && unlinked_from_collection_.expired());
  unlinked_from_collection_ = collection.weak_from_this();
  // An empty map differs from no map: it means unlinked with no backlinks so far.
  backlinks_.emplace();
}

void DataSource::notify_unlinked() {
  auto collection = unlinked_from();
  CORE_ASSERT(collection && backlinks_);
  // The text is built after the signal, so backlinks that listeners add or remove are part of what
  // is committed. An empty map commits nothing.
  unlinked_.emit(*collection);
  if (!backlinks_->empty()) commit_backlinks(collection.get(), backlinks_text());
}

void DataSource::notify_relinking(SourceCollection& collection) {
  // Only checks that the source returns to the collection it left; the backlinks stay readable
  // until notify_relinked.
  CORE_ASSERT(backlinks_ && unlinked_from().get() == &collection);
}

void DataSource::notify_relinked() {
  // This shared pointer keeps the collection alive for the signal after the weak reference is
  // reset below. The state is cleared before emitting, so listeners already see a source without
  // backlinks.
  auto collection = unlinked_from();
  CORE_ASSERT(collection && backlinks_);
  backlinks_.reset();
  unlinked_from_collection_.reset();
  relinked_.emit(*collection);
  commit_backlinks(nullptr, std::nullopt);
}

// Walks the map in name order. With "event" holding a and b and "tag" holding one empty string,
// the result is "event=a|b|" and a newline; "tag" is left out because nothing was joined for it.
std::optional<std::string> DataSource::backlinks_text() const {
  if (!backlinks_ || backlinks_->empty()) return std::nullopt;
  std::string text;
  for (const auto& [name, values] : *backlinks_) {
    std::string joined;
    for (const auto& value : values)
      if (!value.empty()) joined += value + "|";
    if (joined.empty()) continue;
    // "%s=%s\n", joined by hand so that no byte of a stored value is cut short.
    text += name + "=" + joined + "\n";
  }
  if (text.empty()) return std::nullopt;
  return text;
}

void DataSource::set_backlink(const SourceBacklink& backlink) {
  // Equal values are not merged: setting one twice stores it twice, and remove_backlink takes out
  // both. Nothing is committed here.
  CORE_ASSERT(backlinks_.has_value());
  (*backlinks_)[backlink.get_name()].push_back(backlink.get_value());
  if (auto* collection = member_source_collection()) collection->internal_backlink_set(*this, backlink);
}

bool DataSource::remove_backlink(const SourceBacklink& backlink) {
  if (!backlinks_) return false;
  auto it = backlinks_->find(backlink.get_name());
  if (it == backlinks_->end()) return false;
  size_t original_size = it->second.size();
  // Holds because a name is stored only with at least one value: the entry is erased below when
  // its last value goes, and rehydrate_backlinks skips names without values.
  CORE_ASSERT(original_size > 0);
  auto& values = it->second;
  values.erase(std::remove(values.begin(), values.end(), backlink.get_value()), values.end());
  // Must be worked out before the erase below, which destroys the list that values refers to.
  // Removing a from a, b, a leaves b and answers true.
  bool shorter = values.size() < original_size;
  if (values.empty()) backlinks_->erase(it);
  // Commits even when no value matched, as long as the name was present.
  commit_backlinks(unlinked_from().get(), backlinks_text());
  if (auto* collection = member_source_collection()) collection->internal_backlink_removed(*this, backlink);
  return shorter;
}

bool DataSource::has_backlink(const SourceBacklink& backlink) const {
  if (!backlinks_) return false;
  auto it = backlinks_->find(backlink.get_name());
  return it != backlinks_->end() &&
         std::find(it->second.begin(), it->second.end(), backlink.get_value()) != it->second.end();
}

std::vector<SourceBacklink> DataSource::get_backlinks(const std::string& name) const {
  std::vector<SourceBacklink> list;
  if (!backlinks_) return list;
  auto it = backlinks_->find(name);
  if (it == backlinks_->end()) return list;
  for (const auto& value : it->second) list.emplace_back(name, value);
  return list;
}

void DataSource::rehydrate_backlinks(SourceCollection& unlinked_from,
                                     const std::optional<std::string>& backlinks) {
  // Enters the unlinked state directly, with no signal and no commit, since the text is already
  // the stored form.
  unlinked_from_collection_ = unlinked_from.weak_from_this();
  backlinks_.emplace();
  if (!backlinks) return;
  // The text comes from the database: every malformed piece is skipped, never trusted.
  const std::string& text = *backlinks;
  size_t start = 0;
  // Setting start to size + 1 ends the loop. For "event=a|b|" plus newline (size 11), the first
  // pass sets start to 11, the second reads an empty line and sets it to 12.
  while (start <= text.size()) {
    size_t newline = text.find('\n', start);
    std::string line = text.substr(start, newline == std::string::npos ? std::string::npos : newline - start);
    start = newline == std::string::npos ? text.size() + 1 : newline + 1;
    if (line.empty()) continue;
    // Splits at the first equals sign, so a value may contain one but a name may not: "tag=x=y|"
    // gives name "tag" and value "x=y".
    size_t equals = line.find('=');
    if (equals == std::string::npos) {
      HLOG_WARNING("Unable to rehydrate \"%s\" for %s: name and value not present", line.c_str(),
                   to_string().c_str());
      continue;
    }
    std::string name = line.substr(0, equals);
    std::vector<std::string> values;
    size_t vstart = equals + 1;
    while (vstart <= line.size()) {
      size_t bar = line.find('|', vstart);
      std::string value = line.substr(vstart, bar == std::string::npos ? std::string::npos : bar - vstart);
      if (!value.empty()) values.push_back(value);
      vstart = bar == std::string::npos ? line.size() + 1 : bar + 1;
    }
    // A later line with the same name replaces the earlier values.
    if (!values.empty()) (*backlinks_)[name] = std::move(values);
  }
}

void DataSource::internal_subscribe(DataView& view) {
  // Subscribing is forbidden during a walk, so a callback must not build a new view of this same
  // source.
  CORE_ASSERT(!in_contact_);
  auto empty = std::find(subscribers_.begin(), subscribers_.end(), nullptr);
  if (empty != subscribers_.end())
    *empty = &view;
  else
    subscribers_.push_back(&view);
}

void DataSource::internal_unsubscribe(DataView& view) {
  // A view may go away while the subscribers are being called (a listener dropped the last reference
  // to another view): its slot only becomes empty, which the walk in progress skips.
  auto it = std::find(subscribers_.begin(), subscribers_.end(), &view);
  if (it != subscribers_.end()) *it = nullptr;
}

void DataSource::contact_subscribers(const std::function<void(DataView&)>& callback) {
  // Walks do not nest: a callback that leads to another contact of the same source fails here.
  CORE_ASSERT(!in_contact_);
  ContactGuard guard(in_contact_);
  // By index and re-read each time: slots may empty during the walk.
  for (size_t i = 0; i < subscribers_.size(); ++i) {
    DataView* view = subscribers_[i];
    if (!view) continue;
    // Held for the call so that a handler dropping the view's last reference cannot free it under us.
    auto keep = view->weak_from_this().lock();
    // The lock fails for a view whose destruction has begun but which has not yet taken itself off
    // the list.
    if (!keep) continue;
    callback(*view);
  }
}

void DataSource::contact_subscribers_alteration(const Alteration::Ptr& alteration) {
  contact_subscribers([&alteration](DataView& view) { view.notify_altered(alteration); });
}

void DataSource::destroy() {
  CORE_ASSERT(marked_for_destroy_);
  // Set before any view or listener is told, so they see is_destroyed() as true.
  is_destroyed_ = true;
  // Views own the source, so handlers releasing them could drop its last reference; this one keeps
  // it alive to the end of the method.
  auto self = shared_from_this();
  for (size_t i = 0; i < subscribers_.size(); ++i) {
    DataView* view = subscribers_[i];
    if (!view) continue;
    // Emptied before the call, so a view that goes away in response finds no slot left to clear.
    subscribers_[i] = nullptr;
    auto keep = view->weak_from_this().lock();
    if (keep) view->notify_unsubscribed(*this);
  }
  destroyed_.emit();
}

bool DataSource::destroy_orphan(bool delete_backing) {
  bool ok = true;
  // Backing files go first, while the source is still intact. A Glib::Error counts as a failure
  // and destruction continues; another exception type would leave before the source is marked.
  if (delete_backing) {
    try {
      if (!internal_delete_backing()) {
        HLOG_WARNING("Unable to delete backing for %s", to_string().c_str());
        ok = false;
      }
    } catch (const Glib::Error& error) {
      HLOG_WARNING("Unable to delete backing for %s: %s", to_string().c_str(), error.what().c_str());
      ok = false;
    }
  }
  auto self = std::static_pointer_cast<DataSource>(shared_from_this());
  internal_mark_for_destroy();
  destroy();
  // The collection is told last and receives the already destroyed source, kept alive by self.
  if (auto collection = unlinked_from()) collection->notify_unlinked_destroyed(self);
  return ok;
}
