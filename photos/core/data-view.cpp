/*
 * Ties a view to its source for the view's whole life, and reports changes through its own signals
 * and to the ViewCollection it belongs to. The signal block stays null until somebody asks for a
 * signal, so emitters test it first. ThumbnailView adds a separate signal for its thumbnail.
 */
#include "photos/core/data-view.h"

#include "common/printf.h"
#include "photos/core/detail/check.h"
#include "photos/core/thumbnail-view.h"
#include "photos/core/view-collection.h"

DataView::DataView(std::shared_ptr<DataSource> source) : DataObject(-1), source_(std::move(source)) {
  CORE_ASSERT(source_ != nullptr);
  source_->internal_subscribe(*this);
}

std::shared_ptr<DataView> DataView::create(std::shared_ptr<DataSource> source) {
  // Checked here so that a null source gives a logged critical and a null result instead of the
  // constructor's fatal assertion.
  CORE_RETURN_VAL_IF_FAIL(source != nullptr, nullptr);
  return std::make_shared<DataView>(std::move(source));
}

// source_ is still valid here, because members are destroyed after the destructor body.
DataView::~DataView() { source_->internal_unsubscribe(*this); }

void DataView::internal_set_selected(bool selected) {
  // Setting the present state again emits nothing; otherwise the flag changes first, so listeners
  // read the new value.
  if (selected_ == selected) return;
  selected_ = selected;
  if (signals_) signals_->state_changed.emit(selected);
}

bool DataView::internal_toggle() {
  selected_ = !selected_;
  if (signals_) signals_->state_changed.emit(selected_);
  return selected_;
}

void DataView::internal_set_visible(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  notify_visibility_changed(visible);
}

void DataView::notify_visibility_changed(bool visible) {
  if (signals_) signals_->visibility_changed.emit(visible);
}

void DataView::notify_view_altered() {
  if (!visible_) return;
  // Without a membership, or in another kind of collection, the cast gives null and only the
  // view's own signal goes out.
  if (auto* collection = dynamic_cast<ViewCollection*>(get_membership())) {
    if (signals_ && !collection->are_notifications_frozen()) signals_->view_altered.emit();
    collection->internal_notify_view_altered(*this);
    return;
  }
  if (signals_) signals_->view_altered.emit();
}

void DataView::notify_geometry_altered() {
  if (!visible_) return;
  if (auto* collection = dynamic_cast<ViewCollection*>(get_membership())) {
    if (signals_ && !collection->are_notifications_frozen()) signals_->geometry_altered.emit();
    collection->internal_notify_geometry_altered(*this);
    return;
  }
  if (signals_) signals_->geometry_altered.emit();
}

void DataView::notify_unsubscribed(DataSource& source) {
  if (signals_) signals_->unsubscribed.emit(source);
}

std::string DataView::get_name() const { return Halcyra::format("View of %s", source_->get_name().c_str()); }

std::string DataView::to_string() const {
  return Halcyra::format("DataView %s [DataSource %s]", get_name().c_str(), source_->to_string().c_str());
}

ThumbnailView::ThumbnailView(std::shared_ptr<DataSource> source) : DataView(std::move(source)) {}

std::shared_ptr<ThumbnailView> ThumbnailView::create(std::shared_ptr<DataSource> source) {
  CORE_RETURN_VAL_IF_FAIL(source != nullptr, nullptr);
  return std::make_shared<ThumbnailView>(std::move(source));
}

// Emits whether or not the view is visible, and does not itself inform the collection.
void ThumbnailView::notify_thumbnail_altered() { thumbnail_altered_.emit(); }
