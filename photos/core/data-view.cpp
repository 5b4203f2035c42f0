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
  CORE_RETURN_VAL_IF_FAIL(source != nullptr, nullptr);
  return std::make_shared<DataView>(std::move(source));
}

DataView::~DataView() { source_->internal_unsubscribe(*this); }

void DataView::internal_set_selected(bool selected) {
  if (selected_ == selected) return;
  selected_ = selected;
  state_changed_.emit(selected);
}

bool DataView::internal_toggle() {
  selected_ = !selected_;
  state_changed_.emit(selected_);
  return selected_;
}

void DataView::internal_set_visible(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  notify_visibility_changed(visible);
}

void DataView::notify_visibility_changed(bool visible) { visibility_changed_.emit(visible); }

void DataView::notify_view_altered() {
  if (!visible_) return;
  if (auto* collection = dynamic_cast<ViewCollection*>(get_membership())) {
    if (!collection->are_notifications_frozen()) view_altered_.emit();
    collection->internal_notify_view_altered(*this);
    return;
  }
  view_altered_.emit();
}

void DataView::notify_geometry_altered() {
  if (!visible_) return;
  if (auto* collection = dynamic_cast<ViewCollection*>(get_membership())) {
    if (!collection->are_notifications_frozen()) geometry_altered_.emit();
    collection->internal_notify_geometry_altered(*this);
    return;
  }
  geometry_altered_.emit();
}

void DataView::notify_unsubscribed(DataSource& source) { unsubscribed_.emit(source); }

std::string DataView::get_name() const { return Halcyra::format("View of %s", source_->get_name().c_str()); }

std::string DataView::to_string() const {
  return Halcyra::format("DataView %s [DataSource %s]", get_name().c_str(), source_->to_string().c_str());
}

ThumbnailView::ThumbnailView(std::shared_ptr<DataSource> source) : DataView(std::move(source)) {}

std::shared_ptr<ThumbnailView> ThumbnailView::create(std::shared_ptr<DataSource> source) {
  CORE_RETURN_VAL_IF_FAIL(source != nullptr, nullptr);
  return std::make_shared<ThumbnailView>(std::move(source));
}

void ThumbnailView::notify_thumbnail_altered() { thumbnail_altered_.emit(); }
