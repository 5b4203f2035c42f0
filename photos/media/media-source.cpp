#include "photos/media/media-source.h"

#include "photos/util/input-text.h"
#include "photos/util/string-utilities.h"

BackingFileState BackingFileState::from_photo_row(const BackingPhotoRow& row,
                                                  std::optional<std::string> md5) {
  return BackingFileState(row.filepath.value_or(""), row.filesize, row.timestamp, std::move(md5));
}

void MediaSource::notify_master_replaced(const Glib::RefPtr<Gio::File>& old_file,
                                         const Glib::RefPtr<Gio::File>& new_file) {
  master_replaced_.emit(old_file, new_file);
}

std::string MediaSource::get_basename() const { return get_file()->get_basename(); }

std::string MediaSource::get_name() const {
  std::optional<std::string> title = get_title();
  return is_string_empty(title) ? get_basename() : *title;
}

void MediaSource::update_indexable_keywords() {
  indexable_keywords_ = prepare_indexable_strings({get_title(), get_basename(), get_comment()});
}

void MediaSource::notify_altered(const Alteration::Ptr& alteration) {
  Alteration::Ptr announced = alteration;
  // The comment is part of the keywords too: without it a changed comment would stay unfindable until
  // the next rename.
  if (alteration &&
      (alteration->has_detail("metadata", "name") || alteration->has_detail("metadata", "comment") ||
       alteration->has_detail("backing", "master"))) {
    update_indexable_keywords();
    announced = alteration->compress(*Alteration::create("indexable", "keywords"));
  }
  ThumbnailSource::notify_altered(announced);
}

void MediaSource::notify_membership_changed(DataCollection* collection) {
  if (collection && !indexable_keywords_) update_indexable_keywords();
  ThumbnailSource::notify_membership_changed(collection);
}

std::optional<std::string> MediaSource::prep_title(const std::optional<std::string>& text) {
  using O = PrepareInputTextOptions;
  return prepare_input_text(text, O::VALIDATE | O::INVALID_IS_NULL | O::STRIP | O::STRIP_CRLF | O::NORMALIZE,
                            1024);
}

std::optional<std::string> MediaSource::prep_comment(const std::optional<std::string>& text) {
  using O = PrepareInputTextOptions;
  return prepare_input_text(text, O::VALIDATE | O::INVALID_IS_NULL | O::STRIP | O::NORMALIZE, -1);
}
