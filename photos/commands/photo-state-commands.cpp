/*
 * Undoes photo edits by loading saved transformation states. One base saves the state at
 * construction and leaves the forward change to its subclass; the other saves a state on each side
 * of execute_on_photo, so its undo and redo depend on execute having run first. Either resets the
 * undo history when a state it watches breaks.
 */
#include "photos/commands/photo-state-commands.h"

#include "photos/photo/photo.h"

SinglePhotoTransformationCommand::SinglePhotoTransformationCommand(const std::shared_ptr<Photo>& photo,
                                                                   std::string name, std::string explanation)
    : SingleDataSourceCommand(photo, std::move(name), std::move(explanation)),
      state_(photo->save_transformation_state()) {
  broken_ = state_->signal_broken().connect([this] { reset_command_manager(); });
}

void SinglePhotoTransformationCommand::undo() {
  static_cast<Photo&>(*get_source()).load_transformation_state(state_);
}

GenericPhotoTransformationCommand::GenericPhotoTransformationCommand(const std::shared_ptr<Photo>& photo,
                                                                     std::string name, std::string explanation)
    : SingleDataSourceCommand(photo, std::move(name), std::move(explanation)) {}

Photo& GenericPhotoTransformationCommand::get_photo() const { return static_cast<Photo&>(*get_source()); }

void GenericPhotoTransformationCommand::execute() {
  Photo& photo = get_photo();
  original_ = photo.save_transformation_state();
  broken_ += original_->signal_broken().connect([this] { reset_command_manager(); });
  execute_on_photo(photo);
  transformed_ = photo.save_transformation_state();
  broken_ += transformed_->signal_broken().connect([this] { reset_command_manager(); });
}

void GenericPhotoTransformationCommand::undo() { get_photo().load_transformation_state(original_); }

void GenericPhotoTransformationCommand::redo() { get_photo().load_transformation_state(transformed_); }

bool GenericPhotoTransformationCommand::compress(Command& command) {
  // The checks come before anything runs, so a refused command has not changed the photo through
  // this call.
  if (!can_compress(command)) return false;
  auto* other = dynamic_cast<GenericPhotoTransformationCommand*>(&command);
  if (!other || other->get_source() != get_source()) return false;
  // The other command saves its own prior state while running, but original_ here stays as it was:
  // after A and an absorbed B, undo returns to before A and redo goes to after B.
  other->execute();
  // The adopted state's break is watched by the other command only, which goes when it is released.
  transformed_ = other->transformed_;
  return true;
}
