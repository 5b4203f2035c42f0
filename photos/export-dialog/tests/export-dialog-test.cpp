// The export questions as the user meets them: the dialog's controls follow the chosen format and
// constraint, its answers are remembered for the next export, and the choosers start where the last
// export went.
#include <gtest/gtest.h>
#include <gtkmm/filechooserdialog.h>

#include <functional>

#include "photos/export-dialog/export-dialog.h"
#include "photos/export-dialog/export-ui.h"
#include "photos/main/app-dirs.h"
#include "tests/support/gtk-input.h"
#include "tests/support/test-env.h"

namespace {

// Answers the first dialog of type D once it is on screen.
template <class D>
class Answer {
 public:
  // Create it before the call that runs the dialog: that call blocks, and the timer fires from the
  // main loop running inside it. The timer holds this object's address, so the object has to stay
  // where it is until its destructor removes the timer.
  explicit Answer(std::function<void(D&)> step) : step_(std::move(step)) {
    id_ = g_timeout_add(20, &Answer::run, this);
  }
  // A file chooser refuses an answer while it still reads its folder: `settle` is asked again on every
  // tick after `step` until the chooser is gone.
  Answer(std::function<void(D&)> step, std::function<void(D&)> settle) : Answer(std::move(step)) {
    // Set after the timer is started, which is early enough: no tick can come before the main loop
    // runs.
    settle_ = std::move(settle);
  }
  // The id is still valid here because run returns G_SOURCE_CONTINUE on every tick.
  ~Answer() { g_source_remove(id_); }
  // run empties step_ when it hands it to a dialog, so an empty step_ means the dialog was met.
  bool answered() const { return !step_; }

 private:
  static gboolean run(gpointer self) {
    auto* answer = static_cast<Answer*>(self);
    for (GtkWindow* window : Halcyra::Test::Toplevels()) {
      auto* dialog = dynamic_cast<D*>(Glib::wrap(window));
      // Windows of another type, or not yet on screen, are passed over and looked at again 20 ms
      // later.
      if (!dialog || !dialog->get_mapped()) continue;
      if (answer->step_) {
        // Taken out before the call, so that the step runs once and later ticks go to settle_.
        auto step = std::move(answer->step_);
        answer->step_ = nullptr;
        step(*dialog);
      } else if (answer->settle_) {
        answer->settle_(*dialog);
      }
    }
    return G_SOURCE_CONTINUE;
  }
  std::function<void(D&)> step_, settle_;
  unsigned id_ = 0;
};

class Exports : public ::testing::Test {
 protected:
  void SetUp() override {
    Halcyra::Test::init_gtk();
    photos_init();
  }

  struct Result {
    bool accepted;
    int scale;
    ScaleConstraint constraint;
    ExportFormatParameters parameters;
  };
  // Runs an export dialog from `parameters`, answered by `step`.
  Result run(ExportFormatParameters parameters, std::function<void(ExportDialog&)> step) {
    // The order matters: the answer is declared after the dialog and so destroyed first, which
    // ends the timer while the dialog still exists. The step must bring about a response, or
    // execute does not return.
    ExportDialog dialog("Export Photos");
    Answer<ExportDialog> answer(std::move(step));
    Result result{};
    result.accepted = dialog.execute(result.scale, result.constraint, parameters);
    result.parameters = parameters;
    // Fails when the dialog ended without the step having run.
    EXPECT_TRUE(answer.answered());
    return result;
  }
  // Default parameters with only the mode replaced; for LAST, execute swaps them for the
  // remembered ones.
  static ExportFormatParameters mode(ExportFormatMode m) {
    auto p = ExportFormatParameters::current();
    p.mode = m;
    return p;
  }
  // Inserts one character at a time at the cursor, as typing does. insert_text updates position,
  // and a refused character leaves it alone: in "12a3" the cursor stays at 2 over the "a", and the
  // "3" lands there to make "123".
  static void type(Gtk::Entry& entry, const std::string& text) {
    for (char c : text) {
      int position = entry.get_position();
      entry.insert_text(std::string(1, c), 1, position);
      entry.set_position(position);
    }
  }
};

// Needs the remembered answers at their defaults: HIGH is the quality shown, and 1200 is
// DEFAULT_SCALE.
TEST_F(Exports, FirstExportOffersTheCurrentFormatAtOriginalSize) {
  auto result = run(ExportFormatParameters::current(), [](ExportDialog& d) {
    EXPECT_EQ(d.format_combo().get_active_text(), "Current");
    EXPECT_EQ(d.quality_combo().get_active_text(), "High (90%)");
    EXPECT_FALSE(d.quality_combo().is_sensitive());
    EXPECT_EQ(d.constraint_combo().get_active_text(), "Original size");
    EXPECT_EQ(d.pixels_entry().get_text(), "1200");
    EXPECT_FALSE(d.pixels_entry().is_sensitive());
    EXPECT_TRUE(d.export_metadata().get_active());
    EXPECT_TRUE(d.ok_button().is_sensitive());
    d.response(Gtk::RESPONSE_OK);
  });
  EXPECT_TRUE(result.accepted);
  EXPECT_EQ(result.constraint, ScaleConstraint::ORIGINAL);
  // The number is reported even at original size, since execute reads the entry whatever the
  // constraint.
  EXPECT_EQ(result.scale, 1200);
  EXPECT_EQ(result.parameters.mode, ExportFormatMode::CURRENT);
  EXPECT_TRUE(result.parameters.export_metadata);
}

// Three dialogs in a row share the remembered state: the first is accepted and fills it, the
// second asks for it with LAST, and the third starts from CURRENT.
TEST_F(Exports, LastAnswersComeBackOnlyWhenAskedFor) {
  auto first = run(ExportFormatParameters::current(), [](ExportDialog& d) {
    d.format_combo().set_active_text("PNG");
    d.constraint_combo().set_active_text("Width");
    d.pixels_entry().set_text("800");
    d.response(Gtk::RESPONSE_OK);
  });
  EXPECT_EQ(first.parameters.mode, ExportFormatMode::SPECIFIED);
  EXPECT_EQ(first.parameters.specified_format, PhotoFileFormat::PNG);
  EXPECT_EQ(first.constraint, ScaleConstraint::WIDTH);
  EXPECT_EQ(first.scale, 800);

  auto again = run(mode(ExportFormatMode::LAST), [](ExportDialog& d) {
    EXPECT_EQ(d.format_combo().get_active_text(), "PNG");
    EXPECT_EQ(d.constraint_combo().get_active_text(), "Width");
    EXPECT_EQ(d.pixels_entry().get_text(), "800");
    EXPECT_FALSE(d.quality_combo().is_sensitive());  // not JPEG
    d.response(Gtk::RESPONSE_CANCEL);
  });
  EXPECT_FALSE(again.accepted);
  // A cancel clears scale and constraint for the caller only; the remembered 800 is still there
  // for the next dialog.
  EXPECT_EQ(again.scale, 0);
  EXPECT_EQ(again.constraint, ScaleConstraint::ORIGINAL);
  EXPECT_EQ(again.parameters.specified_format, PhotoFileFormat::PNG);  // as the remembered answers made it

  // Any mode but LAST puts the constraint back to original size, while the number of pixels is
  // still offered.
  run(mode(ExportFormatMode::CURRENT), [](ExportDialog& d) {
    EXPECT_EQ(d.constraint_combo().get_active_text(), "Original size");
    EXPECT_EQ(d.pixels_entry().get_text(), "800");
    d.response(Gtk::RESPONSE_CANCEL);
  });
}

TEST_F(Exports, UnmodifiedLocksScalingQualityAndMetadata) {
  auto result = run(ExportFormatParameters::current(), [](ExportDialog& d) {
    // A constraint other than the original one, so that the switch to Unmodified has something to
    // undo.
    d.constraint_combo().set_active_text("Width");
    d.format_combo().set_active_text("Unmodified");
    EXPECT_EQ(d.constraint_combo().get_active_text(), "Original size");
    for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{&d.constraint_combo(), &d.quality_combo(),
                                                               &d.pixels_entry(), &d.export_metadata()})
      EXPECT_FALSE(w->is_sensitive());
    EXPECT_FALSE(d.export_metadata().get_active());
    d.format_combo().set_active_text("Current");
    EXPECT_TRUE(d.export_metadata().is_sensitive());
    // Choosing Unmodified took the tick away, and leaving it unlocks the box without ticking it
    // again.
    EXPECT_FALSE(d.export_metadata().get_active());
    d.format_combo().set_active_text("Unmodified");
    d.response(Gtk::RESPONSE_OK);
  });
  EXPECT_EQ(result.parameters.mode, ExportFormatMode::UNMODIFIED);
  EXPECT_FALSE(result.parameters.export_metadata);
}

TEST_F(Exports, JpegQualityIsChosenOnlyWhenConvertingToJpegAndScaling) {
  auto result = run(mode(ExportFormatMode::CURRENT), [](ExportDialog& d) {
    d.format_combo().set_active_text("JPEG");
    // JPEG alone is not enough: the constraint is still the original size, so on_format_changed
    // keeps quality locked.
    EXPECT_FALSE(d.quality_combo().is_sensitive());
    d.constraint_combo().set_active_text("Width or height");
    EXPECT_TRUE(d.quality_combo().is_sensitive());
    d.quality_combo().set_active_text("Low (50%)");
    d.format_combo().set_active_text("PNG");
    d.constraint_combo().set_active_text("Height");
    EXPECT_FALSE(d.quality_combo().is_sensitive());
    // Locking the quality box does not change its row. The Low picked before the detour through
    // PNG is therefore still active when JPEG returns, and execute reads it on Export.
    d.format_combo().set_active_text("JPEG");
    d.response(Gtk::RESPONSE_OK);
  });
  EXPECT_EQ(result.parameters.specified_format, PhotoFileFormat::JFIF);
  EXPECT_EQ(result.parameters.quality, JpegQuality::LOW);
  EXPECT_EQ(result.constraint, ScaleConstraint::HEIGHT);
}

TEST_F(Exports, PixelsTakeDigitsOnlyAndExportNeedsAPositiveSize) {
  auto result = run(mode(ExportFormatMode::CURRENT), [](ExportDialog& d) {
    // Any constraint but the original one unlocks the entry and ties Export to the number in it.
    d.constraint_combo().set_active_text("Width");
    d.pixels_entry().set_text("");
    EXPECT_FALSE(d.ok_button().is_sensitive());
    type(d.pixels_entry(), "12a3");
    EXPECT_EQ(d.pixels_entry().get_text(), "123");
    d.pixels_entry().set_text("");
    int position = 0;
    // Several characters inserted at once, as a paste would do: the minus is dropped and the digit
    // kept, so no negative size can be entered.
    d.pixels_entry().insert_text("-5", 2, position);
    EXPECT_EQ(d.pixels_entry().get_text(), "5");
    // Passes the digit filter but is not above zero, so on_pixels_changed disables Export.
    d.pixels_entry().set_text("0");
    EXPECT_FALSE(d.ok_button().is_sensitive());
    d.pixels_entry().activate();  // Enter does nothing while Export cannot be pressed
    EXPECT_TRUE(d.get_mapped());
    d.pixels_entry().set_text("640");
    // With 640 the Export button is sensitive again, so Enter now answers OK and ends the dialog.
    d.pixels_entry().activate();
  });
  EXPECT_TRUE(result.accepted);
  EXPECT_EQ(result.scale, 640);
  EXPECT_EQ(result.constraint, ScaleConstraint::WIDTH);
}

TEST_F(Exports, UnwriteableSpecifiedFormatFallsBackToJpeg) {
  auto parameters = mode(ExportFormatMode::SPECIFIED);
  parameters.specified_format = PhotoFileFormat::RAW;
  auto result = run(parameters, [](ExportDialog& d) {
    EXPECT_EQ(d.format_combo().get_active_text(), "JPEG");
    d.response(Gtk::RESPONSE_CANCEL);
  });
  // The replacement is made before the dialog is shown, so it reaches the caller although the
  // dialog was cancelled.
  EXPECT_EQ(result.parameters.specified_format, PhotoFileFormat::JFIF);
}

TEST_F(Exports, ChoosersStartWhereTheLastExportWent) {
  const std::string target = Halcyra::Test::make_temp_subdir("exports");
  const std::string other = Halcyra::Test::make_temp_subdir("elsewhere");
  // Holds only while no chooser has run and no folder has been set; the first chooser fills in the
  // home folder.
  EXPECT_FALSE(ExportUI::get_current_export_dir());
  Glib::RefPtr<Gio::File> chosen;
  {
    // The step sets folder and name once. The second function repeats the accepting response on
    // each tick until the chooser takes it and choose_file returns.
    Answer<Gtk::FileChooserDialog> answer([&](Gtk::FileChooserDialog& chooser) {
      EXPECT_EQ(chooser.get_title(), "Export Photo");
      EXPECT_EQ(chooser.get_current_name(), "harbour.jpg");
      chooser.set_current_folder(target);
      chooser.set_current_name("harbour-small.jpg");
    }, [](Gtk::FileChooserDialog& chooser) { chooser.response(Gtk::RESPONSE_ACCEPT); });
    chosen = ExportUI::choose_file("harbour.jpg");
  }
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->get_path(), target + "/harbour-small.jpg");
  // choose_file stores the parent of the chosen file, here the folder the step switched to.
  EXPECT_EQ(ExportUI::get_current_export_dir()->get_path(), target);

  {
    // Declared before the answer whose functions refer to it, so it outlives them.
    std::string started_in;
    Answer<Gtk::FileChooserDialog> answer(
        [&](Gtk::FileChooserDialog& chooser) { EXPECT_EQ(chooser.get_title(), "Export Photos"); },
        [&](Gtk::FileChooserDialog& chooser) {
          // The chooser shows its folder once it has read it.
          if (started_in.empty()) {
            // Empty until the chooser has a folder to report, so the first name obtained is the
            // one it started in. Only then is it moved to the other folder, and it is accepted on
            // a later tick, once it reports that folder.
            started_in = chooser.get_current_folder();
            if (!started_in.empty()) chooser.set_current_folder(other);
          } else if (chooser.get_current_folder() == other) {
            chooser.response(Gtk::RESPONSE_ACCEPT);
          }
        });
    chosen = ExportUI::choose_dir();
    EXPECT_EQ(started_in, target);
  }
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->get_path(), other);
  {
    std::string started_in;
    Answer<Gtk::FileChooserDialog> answer(
        [&](Gtk::FileChooserDialog& chooser) { EXPECT_EQ(chooser.get_title(), "Export Video"); },
        [&](Gtk::FileChooserDialog& chooser) {
          started_in = chooser.get_current_folder();
          // Cancels as soon as the starting folder is known; choose_file then returns null.
          if (!started_in.empty()) chooser.response(Gtk::RESPONSE_CANCEL);
        });
    EXPECT_FALSE(ExportUI::choose_file("clip.mp4"));
    EXPECT_EQ(started_in, other);
  }
  // The cancelled chooser has not moved the folder that choose_dir stored.
  EXPECT_EQ(ExportUI::get_current_export_dir()->get_path(), other);
}

}  // namespace
