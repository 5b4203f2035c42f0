/*
 * Implements the adjust tool's undo steps and the folding of repeats. Each step reaches its tool
 * through owner() and does nothing once that tool is gone. The slider step swaps one
 * transformation, while reset and enhance push a whole bundle through set_adjustments(). What undo
 * restores is captured at construction, before the step first runs.
 */
#include "photos/editing/adjust-tool-commands.h"

#include <glibmm/i18n-lib.h>

#include "photos/commands/command-manager.h"
#include "photos/commands/photo-transformation-commands.h"
#include "photos/photo/photo.h"
#include "photos/windows/app-window.h"

namespace EditingTools {

// Holds the tool weakly, so steps left in the history do not keep it alive. The owner must not be
// null, because its signal is connected right here.
AdjustTool::AdjustToolCommand::AdjustToolCommand(const std::shared_ptr<AdjustTool>& owner, std::string name,
                                                 std::string explanation)
    : Command(std::move(name), std::move(explanation)), owner_(owner) {
  // The steps would act on a closed tool: the history they are on goes with it.
  deactivated_ = owner->signal_deactivated().connect([] {
    if (auto manager = AppWindow::get_command_manager()) manager->reset();
  });
}

// affected_type_ is declared before new_transformation_ in the class, so the type is read before
// the pointer is moved away. Swapping the two members would dereference an empty pointer.
AdjustTool::SliderAdjustmentCommand::SliderAdjustmentCommand(
    const std::shared_ptr<AdjustTool>& owner, std::shared_ptr<PixelTransformation> old_transformation,
    std::shared_ptr<PixelTransformation> new_transformation, const std::string& name)
    : AdjustToolCommand(owner, name, name),
      affected_type_(new_transformation->get_transformation_type()),
      new_transformation_(std::move(new_transformation)),
      old_transformation_(std::move(old_transformation)) {}

// When the step comes from a control, that control already shows the new value, so only the
// working set and the preview change here.
void AdjustTool::SliderAdjustmentCommand::execute() {
  auto tool = owner();
  if (!tool) return;
  tool->update_transformation(new_transformation_);
  tool->repaint();
}

void AdjustTool::SliderAdjustmentCommand::show(const std::shared_ptr<PixelTransformation>& transformation) {
  auto tool = owner();
  if (!tool) return;
  tool->update_transformation(transformation);
  // Moving the slider emits its change signal. With the handlers still bound, an undo would
  // schedule a new step of its own.
  tool->unbind_window_handlers();
  tool->update_slider(*transformation);
  tool->bind_window_handlers();
  tool->repaint();
}

void AdjustTool::SliderAdjustmentCommand::undo() { show(old_transformation_); }

void AdjustTool::SliderAdjustmentCommand::redo() { show(new_transformation_); }

// Runs the newer step and adopts its result but keeps old_transformation_: exposure 0 to 3
// followed by 3 to 5 becomes 0 to 5, and one undo returns to 0.
bool AdjustTool::SliderAdjustmentCommand::compress(Command& command) {
  auto* slider = dynamic_cast<SliderAdjustmentCommand*>(&command);
  if (!slider || !has_same_owner(*slider) || slider->affected_type_ != affected_type_) return false;
  slider->execute();
  new_transformation_ = slider->new_transformation_;
  return true;
}

// Copies the current bundle, because the tool goes on changing the one passed in.
AdjustTool::AdjustResetCommand::AdjustResetCommand(const std::shared_ptr<AdjustTool>& owner,
                                                   const PixelTransformationBundle& current)
    : AdjustToolCommand(owner, _("Reset Colors"), _("Reset all color adjustments to original")),
      original_(current.copy()),
      reset_(PixelTransformationBundle::create()) {
  reset_->set_to_identity();
}

void AdjustTool::AdjustResetCommand::execute() {
  if (auto tool = owner()) tool->set_adjustments(*reset_);
}

void AdjustTool::AdjustResetCommand::undo() {
  if (auto tool = owner()) tool->set_adjustments(*original_);
}

bool AdjustTool::AdjustResetCommand::compress(Command& command) {
  auto* reset = dynamic_cast<AdjustResetCommand*>(&command);
  return reset && has_same_owner(*reset);
}

AdjustTool::AdjustEnhanceCommand::AdjustEnhanceCommand(const std::shared_ptr<AdjustTool>& owner,
                                                       const std::shared_ptr<Photo>& photo)
    : AdjustToolCommand(owner, _("Enhance"),
                        std::string(_("Automatically improve the photo's appearance ")) + "\n" +
                            _("(Overwrites previous color adjustments)")),
      photo_(photo),
      original_(photo->get_color_adjustments()) {}

void AdjustTool::AdjustEnhanceCommand::execute() {
  auto tool = owner();
  if (!tool) return;
  // Computed on the first run and kept, so running the step again reuses the same result. A null
  // result is asked for again next time.
  if (!enhanced_) enhanced_ = photo_->get_enhance_transformations();
  // Without a rendering of the photo there is nothing to enhance with.
  if (enhanced_) tool->set_adjustments(*enhanced_);
}

void AdjustTool::AdjustEnhanceCommand::undo() {
  if (auto tool = owner()) tool->set_adjustments(*original_);
}

bool AdjustTool::AdjustEnhanceCommand::compress(Command& command) {
  // An enhance command aimed at the photo on this tool's canvas is absorbed without being run.
  if (auto* single = dynamic_cast<EnhanceSingleCommand*>(&command)) {
    auto tool = owner();
    return tool && tool->canvas &&
           single->get_source() == std::static_pointer_cast<DataSource>(tool->canvas->get_photo());
  }
  auto* enhance = dynamic_cast<AdjustEnhanceCommand*>(&command);
  return enhance && has_same_owner(*enhance);
}

}  // namespace EditingTools
