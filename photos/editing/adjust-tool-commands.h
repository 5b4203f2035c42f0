#pragma once
// The adjust tool's own undo steps: they change the tool's working set and preview, never the photo.
// A run of one slider, a repeated reset and a repeated enhance each fold into one step. While any of
// them lives, closing its tool empties the application window's undo and redo history.
#include <memory>

#include "common/connections.h"
#include "photos/commands/command.h"
#include "photos/editing/adjust-tool.h"

namespace EditingTools {

class AdjustTool::AdjustToolCommand : public Command {
 public:
  AdjustToolCommand(const std::shared_ptr<AdjustTool>& owner, std::string name, std::string explanation);

 protected:
  // Null once the tool is gone.
  std::shared_ptr<AdjustTool> owner() const { return owner_.lock(); }
  bool has_same_owner(const AdjustToolCommand& other) const {
    return !owner_.owner_before(other.owner_) && !other.owner_.owner_before(owner_);
  }

 private:
  std::weak_ptr<AdjustTool> owner_;
  Halcyra::ScopedConnection deactivated_;
};

class AdjustTool::SliderAdjustmentCommand : public AdjustToolCommand {
 public:
  SliderAdjustmentCommand(const std::shared_ptr<AdjustTool>& owner,
                          std::shared_ptr<PixelTransformation> old_transformation,
                          std::shared_ptr<PixelTransformation> new_transformation, const std::string& name);

  void execute() override;
  void undo() override;
  void redo() override;
  bool compress(Command& command) override;

 private:
  void show(const std::shared_ptr<PixelTransformation>& transformation);

  PixelTransformationType affected_type_;
  std::shared_ptr<PixelTransformation> new_transformation_;
  std::shared_ptr<PixelTransformation> old_transformation_;
};

class AdjustTool::AdjustResetCommand : public AdjustToolCommand {
 public:
  AdjustResetCommand(const std::shared_ptr<AdjustTool>& owner, const PixelTransformationBundle& current);

  void execute() override;
  void undo() override;
  bool compress(Command& command) override;

 private:
  std::shared_ptr<PixelTransformationBundle> original_;
  std::shared_ptr<PixelTransformationBundle> reset_;
};

class AdjustTool::AdjustEnhanceCommand : public AdjustToolCommand {
 public:
  AdjustEnhanceCommand(const std::shared_ptr<AdjustTool>& owner, const std::shared_ptr<Photo>& photo);

  void execute() override;
  void undo() override;
  bool compress(Command& command) override;

 private:
  std::shared_ptr<Photo> photo_;
  std::shared_ptr<PixelTransformationBundle> original_;
  std::shared_ptr<PixelTransformationBundle> enhanced_;
};

}  // namespace EditingTools
