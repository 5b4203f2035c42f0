/*
 * Moves a proxy between holding a live source and holding only the snapshot to recreate it from.
 * The constructor takes the snapshot before it adopts the source. Destruction of the source
 * empties the pointer, and either an object added under the remembered id or a call for the source
 * fills it again. A broken snapshot ends this cycle: the source is dropped and later calls for it
 * give null.
 */
#include "photos/core/source-proxy.h"

#include "photos/core/detail/check.h"

void SourceSnapshot::notify_broken() {
  broken_ = true;
  broken_signal_.emit();
}

SourceProxy::SourceProxy(DataSource& source) : object_id_(source.get_object_id()) {
  snapshot_ = source.save_snapshot();
  CORE_ASSERT_MSG(snapshot_ != nullptr, "assertion failed: (snapshot != null)");
  snapshot_broken_ =
      snapshot_->signal_broken().connect(sigc::mem_fun(*this, &SourceProxy::on_snapshot_broken));
  adopt(std::static_pointer_cast<DataSource>(source.shared_from_this()));
  auto* membership = dynamic_cast<SourceCollection*>(source.get_membership());
  CORE_ASSERT_MSG(membership != nullptr, "assertion failed: (membership != null)");
  membership_ = std::static_pointer_cast<SourceCollection>(membership->shared_from_this());
  items_added_ =
      membership_->signal_items_added().connect(sigc::mem_fun(*this, &SourceProxy::on_items_added));
}

SourceProxy::~SourceProxy() = default;

void SourceProxy::adopt(const std::shared_ptr<DataSource>& source) {
  source_destroyed_.disconnect();
  source_ = source;
  source_destroyed_ = source_->signal_destroyed().connect(sigc::mem_fun(*this, &SourceProxy::on_destroyed));
}

void SourceProxy::drop_source() {
  source_destroyed_.disconnect();
  source_.reset();
}

void SourceProxy::on_destroyed() {
  CORE_ASSERT_MSG(source_ != nullptr, "assertion failed: (source != null)");
  drop_source();
  notify_dehydrated();
}

void SourceProxy::on_snapshot_broken() {
  drop_source();
  notify_broken();
}

void SourceProxy::on_items_added(const DataObjectList& added) {
  if (source_) return;
  for (const auto& object : added) {
    if (object->get_object_id() != object_id_) continue;
    auto source = std::static_pointer_cast<DataSource>(object);
    // Adopted before the signal goes out, so that a listener that asks the proxy for its source
    // gets this one and starts no second recreation.
    adopt(source);
    notify_reconstituted(source);
    return;
  }
}

std::shared_ptr<DataSource> SourceProxy::get_source() {
  if (snapshot_->is_broken()) return nullptr;
  if (source_) return source_;
  // Recreation normally adds the source to the collection, which runs on_items_added during this
  // call, so source_ may already be set when it returns.
  auto source = reconstitute(object_id_, snapshot_);
  if (!source) return nullptr;
  // A source recreated under another object id is not adopted through "items-added"; it is followed
  // all the same, so that its destruction is not missed and a destroyed source never handed out.
  if (source != source_) adopt(source);
  // With 7 remembered and the source recreated as 12, on_items_added passes it over. The id
  // becomes 12 here, so the next recreation asks for 12.
  if (object_id_ != source_->get_object_id()) object_id_ = source_->get_object_id();
  CORE_ASSERT_MSG(membership_->contains(*source_), "assertion failed: (membership.contains (source))");
  return source_;
}

void SourceProxy::notify_reconstituted(const std::shared_ptr<DataSource>& source) {
  reconstituted_.emit(source);
}

void SourceProxy::notify_dehydrated() { dehydrated_.emit(); }

void SourceProxy::notify_broken() { broken_.emit(); }
