#pragma once
// The client's message dialogs: every yes/no question and error report goes through one of these.
// Each owns one toolkit message dialog, which run_async() shows, waits for, destroys and answers with.
#include <gtkmm/enums.h>
#include <gtkmm/messagedialog.h>

#include <memory>
#include <optional>
#include <string>

#include "common/task.h"

namespace Gtk {
class Box;
class CheckButton;
class Window;
}  // namespace Gtk

class AlertDialog {
 public:
  // Buttons come in the order third, cancel (CANCEL), OK (OK), each only when its label is not blank.
  // No dialog without a primary text.
  static std::unique_ptr<AlertDialog> create(Gtk::Window* parent, Gtk::MessageType type,
                                             const std::optional<std::string>& primary,
                                             const std::optional<std::string>& secondary,
                                             const std::optional<std::string>& ok_label,
                                             const std::optional<std::string>& cancel_label,
                                             const std::optional<std::string>& third_label, int third_response);
  virtual ~AlertDialog();
  AlertDialog(const AlertDialog&) = delete;
  AlertDialog& operator=(const AlertDialog&) = delete;

  void use_secondary_markup(bool markup);
  // The message area, for callers that add widgets; none once the dialog has run.
  Gtk::Box* get_message_area();
  // Gives the focus to the button of `response`, if there is one.
  void set_focus_response(int response);
  // Shows the dialog modally, waits for its answer on the main loop, destroys it and returns the
  // response: OK, CANCEL, the third button's, or the toolkit's for a closed window.
  Halcyra::Task<int> run_async();

  // The toolkit dialog while it has not run.
  Gtk::MessageDialog* get_dialog() const { return dialog_.get(); }

 protected:
  AlertDialog(Gtk::Window* parent, Gtk::MessageType type, const std::string& primary,
              const std::optional<std::string>& secondary, const std::optional<std::string>& ok_label,
              const std::optional<std::string>& cancel_label, const std::optional<std::string>& third_label,
              int third_response);

  std::unique_ptr<Gtk::MessageDialog> dialog_;
};

// A warning with the given OK label and "_Cancel".
std::unique_ptr<AlertDialog> confirmation_dialog_new(Gtk::Window* parent, const std::optional<std::string>& primary,
                                                     const std::optional<std::string>& secondary,
                                                     const std::optional<std::string>& ok_label);
// A warning with a third button beside "_Cancel" and OK.
std::unique_ptr<AlertDialog> ternary_confirmation_dialog_new(Gtk::Window* parent,
                                                             const std::optional<std::string>& primary,
                                                             const std::optional<std::string>& secondary,
                                                             const std::optional<std::string>& ok_label,
                                                             const std::optional<std::string>& third_label,
                                                             int third_response);
// An error with "_OK" alone.
std::unique_ptr<AlertDialog> error_dialog_new(Gtk::Window* parent, const std::optional<std::string>& primary,
                                              const std::optional<std::string>& secondary);

class QuestionDialog : public AlertDialog {
 public:
  // A question with the yes label on OK and the no label on CANCEL; none without either label.
  static std::unique_ptr<QuestionDialog> create(Gtk::Window* parent, const std::optional<std::string>& primary,
                                                const std::optional<std::string>& secondary,
                                                const std::optional<std::string>& yes_label,
                                                const std::optional<std::string>& no_label);
  // The same with a check box (mnemonic label, initial state) in the message area; the focus starts
  // on the yes button. None without a check-box label.
  static std::unique_ptr<QuestionDialog> create_with_checkbox(
      Gtk::Window* parent, const std::optional<std::string>& primary, const std::optional<std::string>& secondary,
      const std::optional<std::string>& yes_label, const std::optional<std::string>& no_label,
      const std::optional<std::string>& checkbox_label, bool active);
  ~QuestionDialog() override;

  // The check box's last state (false without one, unless made so).
  bool get_is_checked() const { return is_checked_; }
  Gtk::CheckButton* get_checkbox() const { return checkbox_.get(); }

 private:
  QuestionDialog(Gtk::Window* parent, const std::string& primary, const std::optional<std::string>& secondary,
                 const std::string& yes_label, const std::string& no_label);

  std::unique_ptr<Gtk::CheckButton> checkbox_;
  bool is_checked_ = false;
};
