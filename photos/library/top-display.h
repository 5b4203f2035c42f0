#pragma once
// The custom title of the library window's header bar: the window title, or, while background work
// of the library runs, a label and a progress bar (pulsing when the amount of work is unknown).
// Each report carries a priority; a report below the one shown is ignored, so the most important
// activity keeps the display until it is cleared. Known fractions also show on the launcher.
#include <gtkmm/grid.h>
#include <gtkmm/label.h>
#include <gtkmm/progressbar.h>
#include <gtkmm/stack.h>

#include <memory>

#include "photos/threads/clock.h"

class UnityProgressBar;

class TopDisplay : public Gtk::Stack {
 public:
  // What the window reports, with its priority.
  static constexpr int METADATA_WRITER_PRIORITY = 30;
  static constexpr int DISCOVERY_PRIORITY = 35;
  static constexpr int AUTO_UPDATE_PRIORITY = 40;
  static constexpr int AUTO_IMPORT_PRIORITY = 50;
  static constexpr unsigned PULSE_MSEC = 250;

  explicit TopDisplay(std::shared_ptr<Clock> clock = {});
  ~TopDisplay() override;

  void set_title(const std::string& title);
  void set_show_progress(bool show);
  void start_pulse_background_progress_bar(const std::string& label, int priority);
  void update_background_progress_bar(const std::string& label, int priority, double count, double total);
  void stop_pulse_background_progress_bar(int priority, bool clear);
  void clear_background_progress_bar(int priority);

  // For those that read the display as it is drawn.
  int get_current_priority() const { return current_priority_; }
  bool is_pulsing() const { return pulse_timer_ != 0; }
  Gtk::Label& get_title_label() { return title_label_; }
  Gtk::Label& get_activity_label() { return activity_label_; }
  Gtk::ProgressBar& get_activity_bar() { return activity_bar_; }

 private:
  void remove_pulse_timer();

  std::shared_ptr<Clock> clock_;
  Gtk::Label title_label_;
  Gtk::Grid activity_box_;
  Gtk::Label activity_label_;
  Gtk::ProgressBar activity_bar_;
  int current_priority_ = 0;
  unsigned pulse_timer_ = 0;
  std::shared_ptr<UnityProgressBar> launcher_progress_;
  // Whether the launcher shows a fraction of this display's: only then does a clear hide it, so that
  // the end of a task that showed nothing there leaves another holder's progress (an import's) on.
  bool launcher_shown_ = false;
};
