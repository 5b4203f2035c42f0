/*
 * Supplies the concrete photo edits: rotating, reverting, enhancing, straightening, cropping,
 * color adjustment and red-eye. Most classes only pass their change to the photo and leave undo to
 * a base that loads saved states; the rotations save none and undo by turning the other way.
 * Commands over many views skip sources that are not photos and get their cursor and progress from
 * the base, while the slower single-photo ones set the busy cursor themselves.
 */
#include "photos/commands/photo-transformation-commands.h"

#include <glib/gi18n-lib.h>

#include <typeinfo>

#include "photos/imaging/pixel-transformation-bundle.h"
#include "photos/photo/photo.h"

namespace {

// Gives null for a source that is not a photo, such as a video among the selected views; the
// callers then leave that source alone in both directions.
Photo* as_photo(DataSource& source) { return dynamic_cast<Photo*>(&source); }

std::string enhance_explanation() {
  return _("Automatically improve the photo's appearance \n(Overwrites previous color adjustments)");
}

// The repeat of a command of the same class on the same photo.
bool is_repeat(const SingleDataSourceCommand& self, const Command& command) {
  // The typeid comparison demands exactly the same class, where a cast alone would also accept a
  // subclass. Sources are compared by pointer, so an equal-looking photo held in another object
  // does not count.
  auto* other = dynamic_cast<const SingleDataSourceCommand*>(&command);
  return other && typeid(*other) == typeid(self) && other->get_source() == self.get_source();
}

}  // namespace

RotateSingleCommand::RotateSingleCommand(const std::shared_ptr<Photo>& photo, Rotation rotation, std::string name,
                                         std::string explanation)
    : SingleDataSourceCommand(photo, std::move(name), std::move(explanation)), rotation_(rotation) {}

void RotateSingleCommand::execute() { static_cast<Photo&>(*get_source()).rotate(rotation_); }

// Works from the photo's current state instead of a saved one, so undo takes back the turn and
// nothing else.
void RotateSingleCommand::undo() { static_cast<Photo&>(*get_source()).rotate(rotation_opposite(rotation_)); }

RotateMultipleCommand::RotateMultipleCommand(const DataViewList& views, Rotation rotation, std::string name,
                                             std::string explanation, std::string progress_text,
                                             std::string undo_progress_text)
    : MultipleDataSourceCommand(views, std::move(progress_text), std::move(undo_progress_text), std::move(name),
                                std::move(explanation)),
      rotation_(rotation) {}

void RotateMultipleCommand::execute_on_source(DataSource& source) {
  if (Photo* photo = as_photo(source)) photo->rotate(rotation_);
}

void RotateMultipleCommand::undo_on_source(DataSource& source) {
  // Called only for the sources that execute finished: if 40 photos were chosen and the run was
  // cancelled after 10, undo turns those 10 back and leaves the other 30 as they are.
  if (Photo* photo = as_photo(source)) photo->rotate(rotation_opposite(rotation_));
}

RevertSingleCommand::RevertSingleCommand(const std::shared_ptr<Photo>& photo)
    : GenericPhotoTransformationCommand(photo, _("Revert to Original"), "") {}

// Absorbs the repeat without running it, unlike the base's compress, which executes the other
// command and adopts its result. A photo just reverted has no transformations left to remove, so
// the saved states stay valid.
bool RevertSingleCommand::compress(Command& command) { return is_repeat(*this, command); }

void RevertSingleCommand::execute_on_photo(Photo& photo) { photo.remove_all_transformations(); }

RevertMultipleCommand::RevertMultipleCommand(const DataViewList& views)
    : MultiplePhotoTransformationCommand(views, _("Reverting"), _("Undoing Revert"), _("Revert to Original"), "") {}

void RevertMultipleCommand::execute_on_source(DataSource& source) {
  // Only the forward change is needed here; undo loads the state that the base saved for this
  // photo at construction.
  if (Photo* photo = as_photo(source)) photo->remove_all_transformations();
}

EnhanceSingleCommand::EnhanceSingleCommand(const std::shared_ptr<Photo>& photo)
    : GenericPhotoTransformationCommand(photo, _("Enhance"), enhance_explanation()) {}

// Pressing Enhance twice in a row leaves one undo step, and the second press does not compute the
// enhancement again.
bool EnhanceSingleCommand::compress(Command& command) { return is_repeat(*this, command); }

void EnhanceSingleCommand::execute_on_photo(Photo& photo) {
  // The single-photo base does not touch the cursor, so it is set here around the work; redo loads
  // the saved result and skips this.
  CommandHost::get().set_busy_cursor();
  photo.enhance();
  CommandHost::get().set_normal_cursor();
}

EnhanceMultipleCommand::EnhanceMultipleCommand(const DataViewList& views)
    : MultiplePhotoTransformationCommand(views, _("Enhancing"), _("Undoing Enhance"), _("Enhance"),
                                         enhance_explanation()) {}

void EnhanceMultipleCommand::execute_on_source(DataSource& source) {
  // No cursor calls are needed, since act_on_all holds the busy cursor for the whole run.
  if (Photo* photo = as_photo(source)) photo->enhance();
}

UnEnhanceSingleCommand::UnEnhanceSingleCommand(const std::shared_ptr<Photo>& photo)
    : GenericPhotoTransformationCommand(photo, _("Revert Enhancement"), enhance_explanation()) {}

// As with Enhance, an immediate repeat is absorbed without touching the photo.
bool UnEnhanceSingleCommand::compress(Command& command) { return is_repeat(*this, command); }

void UnEnhanceSingleCommand::execute_on_photo(Photo& photo) {
  CommandHost::get().set_busy_cursor();
  photo.unenhance();
  CommandHost::get().set_normal_cursor();
}

UnEnhanceMultipleCommand::UnEnhanceMultipleCommand(const DataViewList& views)
    : MultiplePhotoTransformationCommand(views, _("UnEnhancing"), _("Undoing UnEnhance"), _("Revert Enhancement"),
                                         enhance_explanation()) {}

void UnEnhanceMultipleCommand::execute_on_source(DataSource& source) {
  if (Photo* photo = as_photo(source)) photo->unenhance();
}

StraightenCommand::StraightenCommand(const std::shared_ptr<Photo>& photo, double angle, const Box& crop,
                                     std::string name, std::string explanation)
    : GenericPhotoTransformationCommand(photo, std::move(name), std::move(explanation)), angle_(angle), crop_(crop) {}

void StraightenCommand::execute_on_photo(Photo& photo) {
  // Angle and crop change between the same two saved states, so a single undo takes back both and
  // the photo is not left straightened with its old crop.
  photo.set_straighten(angle_);
  photo.set_crop(crop_);
}

CropCommand::CropCommand(const std::shared_ptr<Photo>& photo, const Box& crop, std::string name,
                         std::string explanation)
    : GenericPhotoTransformationCommand(photo, std::move(name), std::move(explanation)), crop_(crop) {}

// The crop is applied once by execute; undo and redo then swap saved states and do not use crop_
// again.
void CropCommand::execute_on_photo(Photo& photo) { photo.set_crop(crop_); }

// Keeps its own copy of the bundle, so the command does not depend on the caller's object living
// on until it executes.
AdjustColorsSingleCommand::AdjustColorsSingleCommand(const std::shared_ptr<Photo>& photo,
                                                     const PixelTransformationBundle& transformations,
                                                     std::string name, std::string explanation)
    : GenericPhotoTransformationCommand(photo, std::move(name), std::move(explanation)),
      transformations_(transformations.copy()) {}

void AdjustColorsSingleCommand::execute_on_photo(Photo& photo) {
  CommandHost::get().set_busy_cursor();
  photo.set_color_adjustments(*transformations_);
  CommandHost::get().set_normal_cursor();
}

// Lets the base merge successive color changes on one photo, whatever their values: after three
// adjustments in a row, one undo returns to the colors before the first, and redo goes to those of
// the third.
bool AdjustColorsSingleCommand::can_compress(Command& command) {
  return dynamic_cast<AdjustColorsSingleCommand*>(&command) != nullptr;
}

// The copied bundle has to last as long as the command, because a redo over many sources applies
// it to each photo again instead of loading a saved result.
AdjustColorsMultipleCommand::AdjustColorsMultipleCommand(const DataViewList& views,
                                                         const PixelTransformationBundle& transformations,
                                                         std::string name, std::string explanation)
    : MultiplePhotoTransformationCommand(views, _("Applying Color Transformations"),
                                         _("Undoing Color Transformations"), std::move(name), std::move(explanation)),
      transformations_(transformations.copy()) {}

void AdjustColorsMultipleCommand::execute_on_source(DataSource& source) {
  if (Photo* photo = as_photo(source)) photo->set_color_adjustments(*transformations_);
}

RedeyeCommand::RedeyeCommand(const std::shared_ptr<Photo>& photo, const RedeyeInstance& instance, std::string name,
                             std::string explanation)
    : GenericPhotoTransformationCommand(photo, std::move(name), std::move(explanation)), redeye_(instance) {}

// Adds to the photo's red-eye corrections; undo removes this one by loading the state saved before
// it, with no search for the matching instance.
void RedeyeCommand::execute_on_photo(Photo& photo) { photo.add_redeye_instance(redeye_.center, redeye_.radius); }
