/*
 * Shows the title, comment, rating, flag and tags of one media item as widgets and turns edits
 * into commands. get_single_properties loads the fields and internal_update_properties builds the
 * widgets from them. Typed text waits in title_, tags_ and the comment view until
 * save_changes_to_source commits it: on a move to another item, on Enter in the tags entry, or
 * before a rating or flag change. media_source_ outlives clear_properties, so the next load can
 * tell a reread from a move. A tags_ that differs from loaded_tags_, the text last read, is an
 * edit in progress.
 */
#include "photos/metadata-pane/library-properties.h"

#include <giomm/themedicon.h>
#include <glib/gi18n-lib.h>
#include <gtkmm/image.h>

#include <set>

#include "common/log.h"
#include "photos/commands/command-manager.h"
#include "photos/commands/media-property-commands.h"
#include "photos/media/media-interfaces.h"
#include "photos/media/media-source.h"
#include "photos/model/hierarchical-tag-index.h"
#include "photos/tags/tag-source-collection.h"
#include "photos/tags/tag.h"
#include "photos/util/resources.h"
#include "photos/widgets/photo-rating-widget.h"
#include "photos/windows/app-window.h"

namespace {

constexpr int RATING_ICON_SIZE = 15;

// One factory serves the whole process. While none is set, save_changes_to_source logs a warning
// instead of changing tags.
LibraryProperties::TagCommandFactory& tag_command_factory() {
  static LibraryProperties::TagCommandFactory factory;
  return factory;
}

std::string trimmed(const std::string& text) {
  const char* space = " \t\n\r\f\v";
  const size_t first = text.find_first_not_of(space);
  // Text of nothing but white space gives an empty string. For two spaces, "a b" and a line break,
  // first is 2 and the last kept position is 4, so 4 - 2 + 1 = 3 characters remain.
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}

std::string joined(const std::set<std::string>& names) {
  std::string text;
  for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

}  // namespace

void LibraryProperties::set_tag_command_factory(TagCommandFactory factory) {
  tag_command_factory() = std::move(factory);
}

LibraryProperties::LibraryProperties() {
  set_column_homogeneous(true);
  if (auto tags = Tag::global())
    tags_altered_ = tags->signal_container_contents_altered().connect(
        [this](ContainerSource&, const DataSourceList*, bool, const DataSourceList*, bool) {
          on_tag_contents_altered();
        });
}

// The handler captures this, so it must be cut off before the pane is gone.
LibraryProperties::~LibraryProperties() { tags_altered_.disconnect(); }

std::string LibraryProperties::get_header_title() { return _("Library Details"); }

void LibraryProperties::clear_properties() {
  Properties::clear_properties();
  title_entry_.reset();
  tags_entry_.reset();
  comment_view_.reset();
  rating_widget_.reset();
  flag_button_.reset();
  rating_ = Rating::UNRATED;
  comment_.clear();
  title_.clear();
  tags_.clear();
  loaded_tags_.clear();
  is_media_ = false;
}

void LibraryProperties::get_single_properties(DataView& view) {
  Properties::get_single_properties(view);
  auto source = std::dynamic_pointer_cast<MediaSource>(view.get_source());
  if (!source) {
    if (media_source_) save_changes_to_source();
    clear_properties();
    media_source_.reset();
    return;
  }

  // Reading the shown item again (after its own change, or any change of the page) keeps what the
  // user typed and has not committed yet.
  std::optional<std::string> pending_title, pending_comment, pending_tags;
  if (source == media_source_) {
    if (is_media_) {
      if (title_ != media_source_->get_name()) pending_title = title_;
      // The comparison is on trimmed text, but what is kept is the text as typed, so a space just
      // typed at the end survives the rebuild.
      if (comment_view_ && trimmed(comment_view_->get_text()) != media_source_->get_comment().value_or(""))
        pending_comment = comment_view_->get_text();
      if (tags_ != loaded_tags_) pending_tags = tags_;
    }
  } else {
    // The old item is still in media_source_ and its edits in the fields; after clear_properties
    // there would be nothing left to commit.
    save_changes_to_source();
  }
  clear_properties();

  media_source_ = source;
  // Without Flaggable, is_media_ stays false: no widgets are built and save_changes_to_source does
  // nothing.
  if (!dynamic_cast<Flaggable*>(source.get())) return;
  loaded_tags_ = tags_ = get_initial_tag_text(*source).value_or("");
  title_ = source->get_name();
  comment_ = source->get_comment().value_or("");
  rating_ = source->get_rating();
  is_flagged_ = dynamic_cast<Flaggable*>(source.get())->is_flagged();
  is_media_ = true;
  if (pending_title) title_ = *pending_title;
  if (pending_comment) comment_ = *pending_comment;
  // loaded_tags_ keeps the library's text, so the entry still counts as edited: with "red" read
  // and "red, blue" typed, the two stay different.
  if (pending_tags) tags_ = *pending_tags;
}

void LibraryProperties::update_properties(Page& page) {
  internal_update_properties(page);
  // GTK creates widgets hidden, so the freshly built ones have to be shown.
  show_all();
}

void LibraryProperties::internal_update_properties(Page& page) {
  Properties::internal_update_properties(page);
  if (!is_media_) return;

  title_entry_ = std::make_unique<Gtk::Entry>();
  title_entry_->set_text(title_);
  // Handlers are connected after their widget has its first value, here and below, so that filling
  // the pane is not taken for an edit.
  title_entry_->signal_changed().connect([this] { title_entry_changed(); });
  add_entry_line(_("Title"), *title_entry_);

  comment_view_ = std::make_unique<LibraryPropertiesPlaceHolderTextView>(comment_, _("Comment"));
  comment_view_->set_wrap_mode(Gtk::WRAP_WORD);
  comment_view_->set_size_request(-1, 50);
  comment_view_->get_style_context()->add_class("entry");
  add_entry_line(_("Comment"), *comment_view_);

  rating_widget_ = std::make_unique<PhotoRatingWidget>(true, RATING_ICON_SIZE, false);
  rating_widget_->set_rating(Resources::rating_int(rating_));
  rating_widget_->signal_rating_changed().connect([this](int rating) { rating_widget_changed(rating); });
  rating_widget_->get_accessible()->set_name(_("Rating"));
  auto& spacer = own(std::make_unique<Gtk::Grid>());
  spacer.set_size_request(50, -1);
  spacer.set_hexpand(true);
  flag_button_ = std::make_unique<Gtk::ToggleButton>();
  auto& flag_image = own(std::make_unique<Gtk::Image>());
  flag_image.set_from_icon_name("edit-flag", Gtk::ICON_SIZE_MENU);
  flag_button_->set_image(flag_image);
  flag_button_->set_halign(Gtk::ALIGN_END);
  flag_button_->set_valign(Gtk::ALIGN_END);
  // set_active can emit clicked; with the handler already connected, showing a flagged item would
  // run a flag command.
  flag_button_->set_active(is_flagged_);
  flag_button_->signal_clicked().connect([this] { flag_btn_clicked(); });
  update_flag_action();
  auto& row = own(std::make_unique<Gtk::Grid>());
  row.set_hexpand(true);
  row.set_size_request(125, 15);
  row.attach(*rating_widget_, 0, 0, 1, 1);
  row.attach(spacer, 1, 0, 1, 1);
  row.attach(*flag_button_, 2, 0, 1, 1);
  attach(row, 0, line_count_++, 1, 1);
  auto& after_row = own(std::make_unique<Gtk::Grid>());
  after_row.set_size_request(100, 15);
  attach(after_row, 0, line_count_++, 1, 1);

  tags_entry_ = std::make_unique<Gtk::Entry>();
  setting_tags_ = true;
  tags_entry_->set_text(tags_);
  setting_tags_ = false;
  tags_entry_->signal_changed().connect([this] { tags_entry_changed(); });
  tags_entry_->signal_activate().connect([this] { tags_entry_activate(); });
  add_entry_line(_("Tags, separated by commas"), *tags_entry_);
}

void LibraryProperties::add_entry_line(const std::string& label_text, Gtk::Widget& widget) {
  if (auto* entry = dynamic_cast<Gtk::Entry*>(&widget)) entry->set_placeholder_text(label_text);
  widget.set_tooltip_text(label_text);
  // The accessible name says what the field holds, as its placeholder does.
  widget.get_accessible()->set_name(label_text);
  attach(widget, 0, line_count_++, 1, 1);
  // A blank row follows the field, so one call moves line_count_ on by 2.
  auto& spacer = own(std::make_unique<Gtk::Grid>());
  spacer.set_size_request(100, 15);
  attach(spacer, 0, line_count_++, 1, 1);
}

void LibraryProperties::update_flag_action() {
  if (!flag_button_) return;
  // The text names what a click will do, not the present state.
  const std::string tip = flag_button_->get_active() ? _("Unflag") : _("Flag");
  flag_button_->set_tooltip_text(tip);
  flag_button_->get_accessible()->set_name(tip);
}

void LibraryProperties::title_entry_changed() { title_ = title_entry_->get_text(); }

void LibraryProperties::tags_entry_changed() {
  if (!setting_tags_) tags_ = tags_entry_->get_text();
}

void LibraryProperties::tags_entry_activate() {
  tags_ = tags_entry_->get_text();
  save_changes_to_source();
}

void LibraryProperties::rating_widget_changed(int rating) {
  // Typed edits are committed first, so they enter the history ahead of the rating and undo takes
  // the rating back before them.
  save_changes_to_source();
  if (media_source_)
    execute(std::make_shared<SetRatingSingleCommand>(media_source_, Resources::int_to_rating(rating)));
}

void LibraryProperties::flag_btn_clicked() {
  save_changes_to_source();
  if (auto* flaggable = dynamic_cast<Flaggable*>(media_source_.get())) {
    // Through the history like every other change of the pane, so the flag is undone with the others.
    execute(std::make_shared<FlagUnflagCommand>(MediaSourceList{media_source_}, !flaggable->is_flagged()));
    is_flagged_ = flaggable->is_flagged();
  }
  update_flag_action();
}

void LibraryProperties::on_tag_contents_altered() {
  if (!media_source_ || !dynamic_cast<Flaggable*>(media_source_.get())) return;
  const std::string fresh = get_initial_tag_text(*media_source_).value_or("");
  // Typing not yet committed stays; the entry follows the library only while it holds what was read.
  const bool typing = tags_ != loaded_tags_;
  loaded_tags_ = fresh;
  if (typing) return;
  tags_ = fresh;
  if (tags_entry_) {
    // The guard keeps tags_entry_changed from taking this text for typing.
    setting_tags_ = true;
    tags_entry_->set_text(fresh);
    setting_tags_ = false;
  }
}

void LibraryProperties::execute(const std::shared_ptr<Command>& command) {
  if (auto manager = AppWindow::get_command_manager()) manager->execute(command);
}

void LibraryProperties::save_changes_to_source() {
  if (!media_source_ || !is_media_) return;
  // Absent and empty texts count as equal: only a real change is committed.
  const std::string comment = comment_view_ ? trimmed(comment_view_->get_text()) : comment_;
  comment_ = comment;
  // A share of its own keeps this item in hand through the commands below, even if one of them
  // leads to media_source_ being changed.
  auto media = media_source_;
  if (title_ != media->get_name()) execute(std::make_shared<EditTitleCommand>(media, title_));
  if (comment != media->get_comment().value_or(""))
    execute(std::make_shared<EditCommentCommand>(media, comment));
  const std::vector<std::string> paths = paths_for_text(tags_);
  const std::vector<std::string> current = paths_for_text(get_initial_tag_text(*media).value_or(""));
  // Sets are compared, so a different order or a repeated tag is no change: "b, a" against "a, b"
  // runs no command.
  if (std::set<std::string>(paths.begin(), paths.end()) != std::set<std::string>(current.begin(), current.end())) {
    if (auto& factory = tag_command_factory()) {
      if (auto command = factory(media, paths)) execute(command);
    } else {
      HLOG_WARNING("No tag command to apply the tags of %s", media->to_string().c_str());
    }
  }
  // What is committed is no longer pending.
  title_ = media->get_name();
  loaded_tags_ = tags_ = get_initial_tag_text(*media).value_or("");
}

std::optional<std::string> LibraryProperties::get_initial_tag_text(const MediaSource& source) {
  auto tags = Tag::global();
  if (!tags) return std::nullopt;
  auto list = tags->fetch_for_source(source);
  if (!list) return std::nullopt;
  std::set<std::string> paths;
  for (const auto& tag : *list) paths.insert(tag->get_path());
  // Only the deepest tags: a parent is implied by its child, whatever order the tags come in.
  std::set<std::string> terminal;
  for (const auto& path : paths) {
    // Sorted order puts the first path under "/a" right at lower_bound("/a/"). With "/a", "/a-b"
    // and "/a/b", that finds "/a/b" and drops "/a"; looking at the next path instead would meet
    // "/a-b" and miss the child. The slash keeps "/ab" from passing as a child of "/a".
    auto below = paths.lower_bound(path + "/");
    if (below == paths.end() || below->rfind(path + "/", 0) != 0) terminal.insert(path);
  }
  if (terminal.empty()) return std::nullopt;
  return joined(terminal);
}

std::vector<std::string> LibraryProperties::paths_for_text(const std::string& text) {
  std::vector<std::string> pieces;
  size_t start = 0;
  // The <= lets a text that ends in a comma give a last empty piece: "a," yields "a" and "", and
  // an empty text yields one empty piece.
  while (start <= text.size()) {
    const size_t comma = text.find(',', start);
    const size_t end = comma == std::string::npos ? text.size() : comma;
    pieces.push_back(text.substr(start, end - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  std::vector<std::string> paths;
  const std::vector<std::string> prepared = Tag::prep_tag_names(pieces);
  std::vector<std::string> flat;
  for (const auto& name : prepared)
    if (name.rfind('/', 0) != 0) flat.push_back(name);
  HierarchicalTagIndex index;
  // The global index is needed just for names without a leading slash; with none of them, the
  // empty index is not asked.
  if (!flat.empty()) index = HierarchicalTagIndex::get_global_index();
  std::set<std::string> seen;
  for (const auto& name : prepared) {
    const std::string path = name.rfind('/', 0) == 0 ? name : index.get_path_for_name(name);
    // Keeps the order of the prepared names and drops a path that comes again, as when a name and
    // its full path are both typed.
    if (seen.insert(path).second) paths.push_back(path);
  }
  return paths;
}
