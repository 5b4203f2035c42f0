#pragma once
// The dock library's "poof": a small cloud that puffs up and fades at a point of the screen, where
// something dragged off a dock or a sidebar went away.
#include <gtkmm/window.h>
#include <sigc++/connection.h>

namespace Quayne {

class PoofWindow : public Gtk::Window {
 public:
  // The one poof window of the process.
  static PoofWindow& get_default();
  // Plays the animation centred on the screen position.
  void show_at(int x, int y);
  ~PoofWindow() override;

  // How long the animation plays, in milliseconds.
  static constexpr int DURATION_MS = 300;

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  PoofWindow();
  bool step();

  gint64 start_ = 0;
  double progress_ = 0;
  sigc::connection timer_;
};

}  // namespace Quayne
