#pragma once
// "Library Details": the editable title, comment, rating, flag and tags of one photo or video. Typing
// is kept as pending text and committed, each change as its own undoable command in the order title,
// comment, tags, when the shown item changes, the pane shows something else, the window switches
// pages, Enter is pressed in the tags entry, or the rating or the flag is clicked. The tags read as
// whole paths ("/Places/Paris"), so tags of one name under different parents stay apart.
#include <gtkmm/entry.h>
#include <gtkmm/togglebutton.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/connections.h"
#include "photos/metadata-pane/library-properties-place-holder-text-view.h"
#include "photos/metadata-pane/properties.h"
#include "photos/model/rating.h"

class Command;
class MediaSource;
class PhotoRatingWidget;

class LibraryProperties : public Properties {
 public:
  // Makes the command that gives the medium exactly the tags of these paths; the pane executes it.
  using TagCommandFactory =
      std::function<std::shared_ptr<Command>(const std::shared_ptr<MediaSource>& media, const std::vector<std::string>& paths)>;
  static void set_tag_command_factory(TagCommandFactory factory);

  LibraryProperties();
  ~LibraryProperties() override;

  void get_single_properties(DataView& view) override;
  void clear_properties() override;
  void update_properties(Page& page) override;
  void internal_update_properties(Page& page) override;
  void save_changes_to_source() override;
  std::string get_header_title() override;

  // The item's terminal tags as whole paths, sorted and joined by ", "; none when it has no tag.
  static std::optional<std::string> get_initial_tag_text(const MediaSource& source);
  // The paths the text names: pieces between commas, trimmed, empty and invalid ones dropped, each a
  // path as written, or a plain name resolved to the library's path that ends in it; each once.
  static std::vector<std::string> paths_for_text(const std::string& text);

  const std::shared_ptr<MediaSource>& get_media_source() const { return media_source_; }
  Gtk::Entry* get_title_entry() { return title_entry_.get(); }
  Gtk::Entry* get_tags_entry() { return tags_entry_.get(); }
  LibraryPropertiesPlaceHolderTextView* get_comment_view() { return comment_view_.get(); }
  PhotoRatingWidget* get_rating_widget() { return rating_widget_.get(); }
  Gtk::ToggleButton* get_flag_button() { return flag_button_.get(); }

 private:
  void add_entry_line(const std::string& label_text, Gtk::Widget& widget);
  void update_flag_action();
  void title_entry_changed();
  void tags_entry_changed();
  void tags_entry_activate();
  void rating_widget_changed(int rating);
  void flag_btn_clicked();
  void on_tag_contents_altered();
  void execute(const std::shared_ptr<Command>& command);

  Rating rating_ = Rating::UNRATED;
  std::shared_ptr<MediaSource> media_source_;
  std::string comment_;
  bool is_media_ = false;
  std::string title_;
  std::string tags_;
  // The tag text as read from the item: typing differs from it until it is committed.
  std::string loaded_tags_;
  bool is_flagged_ = false;

  std::unique_ptr<Gtk::Entry> title_entry_;
  std::unique_ptr<Gtk::Entry> tags_entry_;
  std::unique_ptr<LibraryPropertiesPlaceHolderTextView> comment_view_;
  std::unique_ptr<PhotoRatingWidget> rating_widget_;
  std::unique_ptr<Gtk::ToggleButton> flag_button_;
  // Set while the pane itself writes into the tags entry.
  bool setting_tags_ = false;
  Halcyra::ScopedConnection tags_altered_;
};
