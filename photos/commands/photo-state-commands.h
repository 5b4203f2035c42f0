#pragma once
// Commands on one photo that undo by restoring the photo's saved transformation state. A broken
// saved state (the photo's baseline was replaced) drops the undo history.
#include <memory>

#include "common/connections.h"
#include "photos/commands/page-command.h"

class Photo;
class PhotoTransformationState;

// Saves the state at construction; undo loads it back, redo runs execute again.
class SinglePhotoTransformationCommand : public SingleDataSourceCommand {
 public:
  void undo() override;

 protected:
  SinglePhotoTransformationCommand(const std::shared_ptr<Photo>& photo, std::string name, std::string explanation);

 private:
  std::shared_ptr<PhotoTransformationState> state_;
  Halcyra::ScopedConnection broken_;
};

// Runs execute_on_photo once, between saving the prior and the transformed state; undo and redo load
// those states and never compute the change again.
class GenericPhotoTransformationCommand : public SingleDataSourceCommand {
 public:
  void execute() override;
  void undo() override;
  void redo() override;
  // Absorbs a following command of this family on the same photo when can_compress agrees: that
  // command's change runs now and this one's transformed state becomes its.
  bool compress(Command& command) override;

 protected:
  GenericPhotoTransformationCommand(const std::shared_ptr<Photo>& photo, std::string name, std::string explanation);
  Photo& get_photo() const;

  virtual void execute_on_photo(Photo& photo) = 0;
  virtual bool can_compress(Command& command) {
    (void)command;
    return false;
  }

 private:
  std::shared_ptr<PhotoTransformationState> original_;
  std::shared_ptr<PhotoTransformationState> transformed_;
  Halcyra::Connections broken_;
};
