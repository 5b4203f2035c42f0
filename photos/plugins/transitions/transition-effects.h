#pragma once
// The program's host of slideshow transitions: the table of available effects (the built-in "None"
// and "Random" and every enabled transition plug-in), and the clock that runs one effect frame by
// frame on a main-loop timer and drops it when it cannot keep its minimum frame rate. The slideshow
// and the single-photo pages own the clocks.
#include <cairo.h>
#include <sigc++/connection.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "photos/plugins/gobject-holder.h"
#include "photos/plugins/interface/vexo-transitions.h"
#include "photos/threads/clock.h"
#include "photos/threads/op-timer.h"

G_BEGIN_DECLS

#define TYPE_NULL_TRANSITION_DESCRIPTOR (null_transition_descriptor_get_type())
#define TYPE_RANDOM_EFFECT_DESCRIPTOR (random_effect_descriptor_get_type())
#define TYPE_NULL_EFFECT (null_effect_get_type())
typedef struct _NullTransitionDescriptor NullTransitionDescriptor;
typedef struct _RandomEffectDescriptor RandomEffectDescriptor;
typedef struct _NullEffect NullEffect;
GType null_transition_descriptor_get_type(void) G_GNUC_CONST;
GType random_effect_descriptor_get_type(void) G_GNUC_CONST;
GType null_effect_get_type(void) G_GNUC_CONST;

G_END_DECLS

namespace Slideshow {

inline const char* const CORE_TRANSITION_IDS[] = {
    "org.halcyra.photos.transitions.crumble", "org.halcyra.photos.transitions.fade",
    "org.halcyra.photos.transitions.slide",   "org.halcyra.photos.transitions.blinds",
    "org.halcyra.photos.transitions.circle",  "org.halcyra.photos.transitions.circles",
    "org.halcyra.photos.transitions.clock",   "org.halcyra.photos.transitions.stripes",
    "org.halcyra.photos.transitions.squares", "org.halcyra.photos.transitions.chess",
};

// Registers the transitions extension point and starts the manager. Both modes call it after the
// plug-ins unit.
void init();
void terminate();

}  // namespace Slideshow

class TransitionClock : public std::enable_shared_from_this<TransitionClock> {
 public:
  using Repaint = std::function<void()>;

  // The clock takes its own reference to the descriptor.
  static std::shared_ptr<TransitionClock> create(VexoTransitionsDescriptor* desc,
                                                 std::shared_ptr<Clock> clock = Clock::main_loop());
  ~TransitionClock();
  TransitionClock(const TransitionClock&) = delete;
  TransitionClock& operator=(const TransitionClock&) = delete;

  bool is_in_progress() const;
  // The visuals are borrowed: the clock takes its own reference.
  void start(VexoTransitionsVisuals* visuals, VexoTransitionsDirection direction, int duration_msec,
             Repaint repaint);
  void cancel();
  // Paints the current frame; false (and nothing drawn) when no transition is in progress.
  bool paint(cairo_t* ctx, int width, int height);

  int get_frame_number() const { return frame_number_; }
  int get_current_fps() const { return current_fps_; }

 private:
  TransitionClock(VexoTransitionsDescriptor* desc, std::shared_ptr<Clock> clock);
  bool tick();
  void remove_timer();

  std::shared_ptr<Clock> clock_;
  GObjectHolder<VexoTransitionsDescriptor> desc_;
  GObjectHolder<VexoTransitionsEffect> effect_;
  int desired_fps_ = 0;
  int min_fps_ = 0;
  int current_fps_ = 0;
  std::unique_ptr<OpTimer> paint_timer_;
  GObjectHolder<VexoTransitionsVisuals> visuals_;
  GObjectHolder<VexoTransitionsMotion> motion_;
  Repaint repaint_;
  unsigned timer_id_ = 0;
  uint64_t time_started_ = 0;
  int frame_number_ = 0;
  bool cancelled_ = false;
};

class TransitionEffectsManager {
 public:
  static constexpr const char* NULL_EFFECT_ID = "org.halcyra.photos.transitions.null";
  static constexpr const char* RANDOM_EFFECT_ID = "org.halcyra.photos.transitions.random";

  static void init();
  static void terminate();
  // Asking before init or after terminate is a programming error.
  static std::shared_ptr<TransitionEffectsManager> get_instance();

  TransitionEffectsManager();
  ~TransitionEffectsManager();
  TransitionEffectsManager(const TransitionEffectsManager&) = delete;
  TransitionEffectsManager& operator=(const TransitionEffectsManager&) = delete;

  std::vector<std::string> get_effect_ids() const;
  std::vector<std::string> get_effect_names(const std::function<int(const std::string&, const std::string&)>& compare) const;
  std::optional<std::string> get_id_for_effect_name(const std::string& name) const;
  // A borrowed descriptor, or null.
  VexoTransitionsDescriptor* get_effect_descriptor(const std::string& id) const;
  std::string get_effect_name(const std::string& id) const;
  VexoTransitionsDescriptor* get_null_descriptor() const;
  std::shared_ptr<TransitionClock> create_transition_clock(const std::string& id) const;
  std::shared_ptr<TransitionClock> create_null_transition_clock() const;

  // The clock the manager's transition clocks run on; tests give a manual one.
  void set_clock(std::shared_ptr<Clock> clock) { clock_ = std::move(clock); }

 private:
  void load_transitions();

  std::map<std::string, std::shared_ptr<GObjectHolder<VexoTransitionsDescriptor>>> effects_;
  GObjectHolder<VexoTransitionsDescriptor> null_descriptor_;
  GObjectHolder<VexoTransitionsDescriptor> random_descriptor_;
  sigc::connection activation_connection_;
  std::shared_ptr<Clock> clock_ = Clock::main_loop();
};
