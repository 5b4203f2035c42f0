#pragma once
// The undoable commands that change how photos are rendered: rotate and flip, revert, enhance and its
// reversal, straighten, crop, colour adjustments and red-eye removal, each on one photo or (where the
// program offers it) on the selected photos.
#include <memory>

#include "photos/commands/multiple-data-source-command.h"
#include "photos/commands/photo-state-commands.h"
#include "photos/imaging/box.h"
#include "photos/imaging/orientation.h"
#include "photos/util/key-value-map.h"

class PixelTransformationBundle;

// Undoes by turning the other way (a flip by flipping again).
class RotateSingleCommand : public SingleDataSourceCommand {
 public:
  RotateSingleCommand(const std::shared_ptr<Photo>& photo, Rotation rotation, std::string name,
                      std::string explanation);
  void execute() override;
  void undo() override;

 private:
  Rotation rotation_;
};

class RotateMultipleCommand : public MultipleDataSourceCommand {
 public:
  RotateMultipleCommand(const DataViewList& views, Rotation rotation, std::string name, std::string explanation,
                        std::string progress_text, std::string undo_progress_text);

 protected:
  void execute_on_source(DataSource& source) override;
  void undo_on_source(DataSource& source) override;

 private:
  Rotation rotation_;
};

// A repeat of the same command on the same photo is absorbed and changes nothing more.
class RevertSingleCommand : public GenericPhotoTransformationCommand {
 public:
  explicit RevertSingleCommand(const std::shared_ptr<Photo>& photo);
  bool compress(Command& command) override;

 protected:
  void execute_on_photo(Photo& photo) override;
};

class RevertMultipleCommand : public MultiplePhotoTransformationCommand {
 public:
  explicit RevertMultipleCommand(const DataViewList& views);

 protected:
  void execute_on_source(DataSource& source) override;
};

class EnhanceSingleCommand : public GenericPhotoTransformationCommand {
 public:
  explicit EnhanceSingleCommand(const std::shared_ptr<Photo>& photo);
  bool compress(Command& command) override;

 protected:
  void execute_on_photo(Photo& photo) override;
};

class EnhanceMultipleCommand : public MultiplePhotoTransformationCommand {
 public:
  explicit EnhanceMultipleCommand(const DataViewList& views);

 protected:
  void execute_on_source(DataSource& source) override;
};

class UnEnhanceSingleCommand : public GenericPhotoTransformationCommand {
 public:
  explicit UnEnhanceSingleCommand(const std::shared_ptr<Photo>& photo);
  bool compress(Command& command) override;

 protected:
  void execute_on_photo(Photo& photo) override;
};

class UnEnhanceMultipleCommand : public MultiplePhotoTransformationCommand {
 public:
  explicit UnEnhanceMultipleCommand(const DataViewList& views);

 protected:
  void execute_on_source(DataSource& source) override;
};

class StraightenCommand : public GenericPhotoTransformationCommand {
 public:
  StraightenCommand(const std::shared_ptr<Photo>& photo, double angle, const Box& crop, std::string name,
                    std::string explanation);

 protected:
  void execute_on_photo(Photo& photo) override;

 private:
  double angle_;
  Box crop_;
};

class CropCommand : public GenericPhotoTransformationCommand {
 public:
  CropCommand(const std::shared_ptr<Photo>& photo, const Box& crop, std::string name, std::string explanation);

 protected:
  void execute_on_photo(Photo& photo) override;

 private:
  Box crop_;
};

// The bundle is copied: the tool that made it goes on changing its own. A run of these on one photo
// is one undo entry.
class AdjustColorsSingleCommand : public GenericPhotoTransformationCommand {
 public:
  AdjustColorsSingleCommand(const std::shared_ptr<Photo>& photo, const PixelTransformationBundle& transformations,
                            std::string name, std::string explanation);

 protected:
  void execute_on_photo(Photo& photo) override;
  bool can_compress(Command& command) override;

 private:
  std::shared_ptr<PixelTransformationBundle> transformations_;
};

class AdjustColorsMultipleCommand : public MultiplePhotoTransformationCommand {
 public:
  AdjustColorsMultipleCommand(const DataViewList& views, const PixelTransformationBundle& transformations,
                              std::string name, std::string explanation);

 protected:
  void execute_on_source(DataSource& source) override;

 private:
  std::shared_ptr<PixelTransformationBundle> transformations_;
};

struct RedeyeInstance {
  KeyValueMap::Point center;
  int radius = 0;
};

class RedeyeCommand : public GenericPhotoTransformationCommand {
 public:
  RedeyeCommand(const std::shared_ptr<Photo>& photo, const RedeyeInstance& instance, std::string name,
                std::string explanation);

 protected:
  void execute_on_photo(Photo& photo) override;

 private:
  RedeyeInstance redeye_;
};
