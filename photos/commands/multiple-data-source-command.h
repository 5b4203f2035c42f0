#pragma once
// Commands over many sources, one at a time: the work runs inside the transactions of the media
// collections involved, with the busy cursor, and from five sources on with a progress display that
// offers Cancel while executing (never while undoing). A cancelled run leaves exactly the sources done
// so far, and undo reverses only those; redo runs over every source again. Destroying any of the
// sources drops the undo history.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/connections.h"
#include "photos/commands/page-command.h"
#include "photos/core/data-source.h"
#include "photos/core/view-collection.h"

class Photo;
class PhotoTransformationState;
class SourceCollection;

class MultipleDataSourceCommand : public PageCommand {
 public:
  void execute() override;
  void undo() override;

  const DataSourceList& get_sources() const { return source_list_; }
  int get_source_count() const { return static_cast<int>(source_list_.size()); }

  // The progress display is updated after every this-many sources.
  static int progress_step(int total);
  static constexpr int MIN_OPS_FOR_PROGRESS = 5;

 protected:
  MultipleDataSourceCommand(const DataViewList& views, std::string progress_text, std::string undo_progress_text,
                            std::string name, std::string explanation);

  virtual void execute_on_source(DataSource& source) = 0;
  virtual void undo_on_source(DataSource& source) = 0;

  DataSourceList source_list_;

 private:
  void begin_transactions();
  void commit_transactions();
  void act_on_all(bool executing, bool cancellable, const DataSourceList& list, DataSourceList* acted_upon);

  std::string progress_text_;
  std::string undo_progress_text_;
  DataSourceList acted_upon_;
  std::vector<SourceCollection*> hooked_;
  Halcyra::Connections destroyed_;
};

// Undoes by loading each photo's transformation state saved at construction.
class MultiplePhotoTransformationCommand : public MultipleDataSourceCommand {
 protected:
  MultiplePhotoTransformationCommand(const DataViewList& views, std::string progress_text,
                                     std::string undo_progress_text, std::string name, std::string explanation);
  void undo_on_source(DataSource& source) override;

 private:
  std::map<const DataSource*, std::shared_ptr<PhotoTransformationState>> states_;
  Halcyra::Connections broken_;
};
