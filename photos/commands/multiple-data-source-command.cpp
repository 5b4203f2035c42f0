/*
 * Walks a list of sources one by one, executing or undoing a subclass's change on each inside the
 * transactions of their media collections. execute records the sources it finished in acted_upon_;
 * undo works from that list and then empties it, so a second undo in a row does nothing. Both
 * share act_on_all, which handles cursor, progress and cancelling. The photo variant saves
 * transformation states at construction and supplies the undo, leaving the forward change to its
 * subclasses.
 */
#include "photos/commands/multiple-data-source-command.h"

#include <algorithm>

#include "common/log.h"
#include "photos/core/source-collection.h"
#include "photos/media/media-source-collection.h"
#include "photos/photo/photo.h"

MultipleDataSourceCommand::MultipleDataSourceCommand(const DataViewList& views, std::string progress_text,
                                                     std::string undo_progress_text, std::string name,
                                                     std::string explanation)
    : PageCommand(std::move(name), std::move(explanation)),
      progress_text_(std::move(progress_text)),
      undo_progress_text_(std::move(undo_progress_text)) {
  for (const auto& view : views) {
    const std::shared_ptr<DataSource>& source = view->get_source();
    // A collection is listed once even if many views come from it: the list drives the
    // transactions as well as the destroyed handlers, and a duplicate would begin the same
    // transaction twice.
    if (auto* collection = dynamic_cast<SourceCollection*>(source->get_membership());
        collection && std::find(hooked_.begin(), hooked_.end(), collection) == hooked_.end())
      hooked_.push_back(collection);
    source_list_.push_back(source);
  }
  for (SourceCollection* collection : hooked_)
    destroyed_ += collection->signal_item_destroyed().connect([this](const std::shared_ptr<DataSource>& source) {
      if (std::find(source_list_.begin(), source_list_.end(), source) != source_list_.end()) reset_command_manager();
    });
}

// Aims at about fifty updates for a long run, with a minimum of 1 so that the modulo in act_on_all
// cannot divide by zero: 120 sources give 2.4, cut to 2, while 5 give 0.1, cut to 0 and raised to
// 1.
int MultipleDataSourceCommand::progress_step(int total) { return std::max(1, static_cast<int>(total / 50.0)); }

void MultipleDataSourceCommand::execute() {
  // Drops the record of an earlier run, so that a redo does not list its sources twice.
  acted_upon_.clear();
  begin_transactions();
  act_on_all(true, true, source_list_, &acted_upon_);
  commit_transactions();
}

void MultipleDataSourceCommand::undo() {
  if (acted_upon_.empty()) return;
  begin_transactions();
  act_on_all(false, false, acted_upon_, nullptr);
  commit_transactions();
  acted_upon_.clear();
}

void MultipleDataSourceCommand::begin_transactions() {
  for (SourceCollection* collection : hooked_)
    if (auto* media = dynamic_cast<MediaSourceCollection*>(collection)) media->get_transaction_controller().begin();
}

void MultipleDataSourceCommand::commit_transactions() {
  for (SourceCollection* collection : hooked_)
    if (auto* media = dynamic_cast<MediaSourceCollection*>(collection)) media->get_transaction_controller().commit();
}

void MultipleDataSourceCommand::act_on_all(bool executing, bool cancellable, const DataSourceList& list,
                                           DataSourceList* acted_upon) {
  CommandHost& host = CommandHost::get();
  host.set_busy_cursor();
  const int total = static_cast<int>(list.size());
  Glib::RefPtr<Gio::Cancellable> cancel;
  std::unique_ptr<CommandProgress> progress;
  if (total >= MIN_OPS_FOR_PROGRESS) {
    // On undo cancel stays null, which also switches off the check at the end of the loop.
    if (cancellable) cancel = Gio::Cancellable::create();
    progress = host.open_progress(executing ? progress_text_ : undo_progress_text_, cancel, true);
  }
  const int step = progress_step(total);
  int count = 0;
  // The list may be the acted-upon list itself, which nothing changes during the loop; a copy keeps
  // the loop safe from a source that a handler run by the event loop destroys.
  const DataSourceList todo = list;
  for (const auto& source : todo) {
    if (executing)
      execute_on_source(*source);
    else
      undo_on_source(*source);
    // Recorded before the cancel check, so that the source just finished is also undone when the
    // run stops after it.
    if (acted_upon) acted_upon->push_back(source);
    if (progress) {
      ++count;
      if (count % step == 0) {
        progress->set_fraction(count, total);
        // Gives a click on Cancel the chance to arrive; with 120 sources this happens after 2, 4,
        // 6 and so on.
        host.spin_event_loop();
      }
    }
    if (cancel && cancel->is_cancelled()) break;
  }
  if (progress) progress->close();
  host.set_normal_cursor();
}

MultiplePhotoTransformationCommand::MultiplePhotoTransformationCommand(const DataViewList& views,
                                                                       std::string progress_text,
                                                                       std::string undo_progress_text,
                                                                       std::string name, std::string explanation)
    : MultipleDataSourceCommand(views, std::move(progress_text), std::move(undo_progress_text), std::move(name),
                                std::move(explanation)) {
  for (const auto& source : source_list_) {
    // A video among the views has no transformations to keep.
    auto* photo = dynamic_cast<Photo*>(source.get());
    if (!photo) continue;
    // Undo brings back the photo as it is at this moment, so the command has to be constructed
    // before the change is made.
    auto state = photo->save_transformation_state();
    broken_ += state->signal_broken().connect([this] { reset_command_manager(); });
    states_[source.get()] = std::move(state);
  }
}

void MultiplePhotoTransformationCommand::undo_on_source(DataSource& source) {
  auto* photo = dynamic_cast<Photo*>(&source);
  if (!photo) return;
  auto it = states_.find(&source);
  // The constructor saved a state for each photo in source_list_, so a miss here is a broken
  // invariant and not a case to skip.
  if (it == states_.end()) HLOG_FATAL("assertion failed: state != null");
  photo->load_transformation_state(it->second);
}
