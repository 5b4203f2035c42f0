/*
 * Keeps a table of transition descriptors keyed by id, and plays an effect through a timer-driven
 * clock. The manager enters two built-in descriptors and then the plug-ins, and rebuilds the table
 * whenever a plug-in is switched on or off. A clock holds its own reference to its descriptor, so
 * a rebuild leaves a running transition alone. After start, each tick checks the frame rate, calls
 * the repaint callback and then advances the effect; paint draws the current frame. Both paint and
 * tick depend on is_in_progress, which start and cancel control. Slideshow::init must run before
 * get_instance is used.
 */
#include "transition-effects.h"

#include <glib/gi18n-lib.h>

#include <algorithm>

#include "common/log.h"
#include "photos/plugins/plugins.h"
#include "photos/plugins/standard-host-interface.h"

// The built-in descriptors and the effect that draws nothing.

struct _NullEffect {
  // GObject casts between an instance and its parent by address, so this must stay the first
  // member; the same holds for the class struct below.
  GObject parent_instance;
};
typedef struct {
  GObjectClass parent_class;
} NullEffectClass;

// A desired rate of 0 makes TransitionClock::start return before it creates a motion or a timer,
// so a clock with this effect is never in progress.
static void null_effect_get_fps(VexoTransitionsEffect*, gint* desired_fps, gint* min_fps) {
  *desired_fps = 0;
  *min_fps = 0;
}
static void null_effect_start(VexoTransitionsEffect*, VexoTransitionsVisuals*, VexoTransitionsMotion*) {}
static gboolean null_effect_needs_clear_background(VexoTransitionsEffect*) { return FALSE; }
static void null_effect_paint(VexoTransitionsEffect*, VexoTransitionsVisuals*, VexoTransitionsMotion*, cairo_t*, gint,
                              gint, gint) {}
static void null_effect_advance(VexoTransitionsEffect*, VexoTransitionsVisuals*, VexoTransitionsMotion*, gint) {}
static void null_effect_cancel(VexoTransitionsEffect*) {}

// TransitionClock::cancel calls the effect even when start returned early, so the slots are filled
// although the functions do nothing.
static void null_effect_effect_init(VexoTransitionsEffectIface* iface) {
  iface->get_fps = null_effect_get_fps;
  iface->start = null_effect_start;
  iface->needs_clear_background = null_effect_needs_clear_background;
  iface->paint = null_effect_paint;
  iface->advance = null_effect_advance;
  iface->cancel = null_effect_cancel;
}

G_DEFINE_TYPE_WITH_CODE(NullEffect, null_effect, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(VEXO_TRANSITIONS_TYPE_EFFECT, null_effect_effect_init))
static void null_effect_class_init(NullEffectClass*) {}
static void null_effect_init(NullEffect*) {}

// Shared by both built-in descriptors, so a clock made straight from the Random id gets the null
// effect too and never runs. Picking a real effect is left to the caller.
static VexoTransitionsEffect* builtin_create(VexoTransitionsDescriptor*, VexoHostInterface*) {
  return VEXO_TRANSITIONS_EFFECT(g_object_new(TYPE_NULL_EFFECT, nullptr));
}
// Zero is the answer load_transitions demands of plug-ins; the built-ins are entered there without
// being asked.
static gint builtin_get_pluggable_interface(VexoPluggable*, gint, gint) { return 0; }
static void builtin_get_info(VexoPluggable*, VexoPluggableInfo*) {}
static void builtin_activation(VexoPluggable*, gboolean) {}
static void builtin_descriptor_init(VexoTransitionsDescriptorIface* iface) { iface->create = builtin_create; }

// The two built-in descriptors differ only in their id and name.
#define BUILTIN_DESCRIPTOR(TypeName, type_name, ID, NAME)                                              \
  struct _##TypeName {                                                                                 \
    GObject parent_instance;                                                                           \
  };                                                                                                   \
  typedef struct {                                                                                     \
    GObjectClass parent_class;                                                                         \
  } TypeName##Class;                                                                                   \
  static const gchar* type_name##_get_id(VexoPluggable*) { return ID; }                                \
  static const gchar* type_name##_get_name(VexoPluggable*) { return NAME; }                            \
  static void type_name##_pluggable_init(VexoPluggableIface* iface) {                                  \
    iface->get_pluggable_interface = builtin_get_pluggable_interface;                                  \
    iface->get_id = type_name##_get_id;                                                                \
    iface->get_pluggable_name = type_name##_get_name;                                                  \
    iface->get_info = builtin_get_info;                                                                \
    iface->activation = builtin_activation;                                                            \
  }                                                                                                    \
  G_DEFINE_TYPE_WITH_CODE(TypeName, type_name, G_TYPE_OBJECT,                                          \
                          G_IMPLEMENT_INTERFACE(VEXO_TYPE_PLUGGABLE, type_name##_pluggable_init)       \
                              G_IMPLEMENT_INTERFACE(VEXO_TRANSITIONS_TYPE_DESCRIPTOR, builtin_descriptor_init)) \
  static void type_name##_class_init(TypeName##Class*) {}                                              \
  static void type_name##_init(TypeName*) {}

// The name expression is pasted into the body of the get_name function, so _() translates at each
// call and not while static data is being set up.
BUILTIN_DESCRIPTOR(NullTransitionDescriptor, null_transition_descriptor, TransitionEffectsManager::NULL_EFFECT_ID,
                   _("None"))
BUILTIN_DESCRIPTOR(RandomEffectDescriptor, random_effect_descriptor, TransitionEffectsManager::RANDOM_EFFECT_ID,
                   _("Random"))

namespace {

// A function-local static is built on first use, so the order in which source files initialise
// their globals does not matter.
std::shared_ptr<TransitionEffectsManager>& manager_instance() {
  static std::shared_ptr<TransitionEffectsManager> instance;
  return instance;
}

// Turns a null name into an empty string, since building a std::string from null is undefined.
std::string descriptor_name(VexoTransitionsDescriptor* desc) {
  const char* name = vexo_pluggable_get_pluggable_name(VEXO_PLUGGABLE(desc));
  return name ? name : "";
}

}  // namespace

namespace Slideshow {

// The extension point is registered before the manager starts, because the manager's init already
// asks for the plug-ins of this type. The Null and Random ids are not among the core ids: they
// belong to no plug-in.
void init() {
  const std::vector<std::string> core_ids(std::begin(CORE_TRANSITION_IDS), std::end(CORE_TRANSITION_IDS));
  Plugins::register_extension_point(VEXO_TRANSITIONS_TYPE_DESCRIPTOR, _("Slideshow Transitions"),
                                    "media-playback-start", core_ids);
  TransitionEffectsManager::init();
}

void terminate() { TransitionEffectsManager::terminate(); }

}  // namespace Slideshow

// TransitionEffectsManager

void TransitionEffectsManager::init() {
  auto manager = std::make_shared<TransitionEffectsManager>();
  manager->load_transitions();
  TransitionEffectsManager* raw = manager.get();
  // The slot captures a raw pointer, so the signal does not keep the manager alive; the destructor
  // disconnects it before that pointer goes stale.
  manager->activation_connection_ = Plugins::Notifier::get_instance()->signal_pluggable_activation().connect(
      [raw](VexoPluggable*, bool) { raw->load_transitions(); });
  manager_instance() = manager;
}

// Clocks already handed out keep working, as each holds its own references to its descriptor and
// time source.
void TransitionEffectsManager::terminate() { manager_instance().reset(); }

std::shared_ptr<TransitionEffectsManager> TransitionEffectsManager::get_instance() {
  if (!manager_instance()) HLOG_FATAL("instance != null");
  return manager_instance();
}

TransitionEffectsManager::TransitionEffectsManager()
    : null_descriptor_(VEXO_TRANSITIONS_DESCRIPTOR(g_object_new(TYPE_NULL_TRANSITION_DESCRIPTOR, nullptr))),
      random_descriptor_(VEXO_TRANSITIONS_DESCRIPTOR(g_object_new(TYPE_RANDOM_EFFECT_DESCRIPTOR, nullptr))) {}

TransitionEffectsManager::~TransitionEffectsManager() { activation_connection_.disconnect(); }

// Rebuilds the table from nothing, so a plug-in that has been switched off drops out. Borrowed
// descriptor pointers from before the call may no longer be valid unless the holder took a
// reference.
void TransitionEffectsManager::load_transitions() {
  effects_.clear();
  auto enter = [this](VexoTransitionsDescriptor* desc) {
    auto holder = std::make_shared<GObjectHolder<VexoTransitionsDescriptor>>(
        VEXO_TRANSITIONS_DESCRIPTOR(g_object_ref(desc)));
    // A descriptor without an id is filed under the empty string.
    const char* id = vexo_pluggable_get_id(VEXO_PLUGGABLE(desc));
    effects_[id ? id : ""] = holder;
  };
  // The built-ins go in first, so the duplicate test below turns away a plug-in that claims one of
  // their ids.
  enter(null_descriptor_.get());
  enter(random_descriptor_.get());
  for (VexoPluggable* pluggable : Plugins::get_pluggables_for_type(VEXO_TRANSITIONS_TYPE_DESCRIPTOR, nullptr, false)) {
    const int answer =
        vexo_pluggable_get_pluggable_interface(pluggable, Plugins::MIN_HOST_INTERFACE, Plugins::MAX_HOST_INTERFACE);
    if (answer != 0) {
      HLOG_WARNING("Unable to load transitions plug-in %s: reported interface %d",
                   Plugins::get_pluggable_module_id(pluggable).value_or("(null)").c_str(), answer);
      continue;
    }
    const char* id = vexo_pluggable_get_id(pluggable);
    const std::string key = id ? id : "";
    // The first plug-in with an id wins. Without this test enter would silently replace the
    // earlier entry.
    if (effects_.count(key)) {
      HLOG_WARNING("Multiple transitions loaded with same effect ID %s", key.c_str());
      continue;
    }
    enter(VEXO_TRANSITIONS_DESCRIPTOR(pluggable));
  }
}

std::vector<std::string> TransitionEffectsManager::get_effect_ids() const {
  std::vector<std::string> ids;
  for (const auto& [id, desc] : effects_) ids.push_back(id);
  return ids;
}

// The set both sorts and removes duplicates: names for which compare returns 0 collapse into one,
// so two effects called "Fade" give a single entry. The callback must be a consistent ordering,
// negative when its first argument comes first.
std::vector<std::string> TransitionEffectsManager::get_effect_names(
    const std::function<int(const std::string&, const std::string&)>& compare) const {
  auto less = [&](const std::string& a, const std::string& b) { return compare(a, b) < 0; };
  std::set<std::string, decltype(less)> names(less);
  for (const auto& [id, desc] : effects_) names.insert(descriptor_name(desc->get()));
  return {names.begin(), names.end()};
}

// When effects share a name, the one whose id sorts first is returned, because the map is walked
// in id order.
std::optional<std::string> TransitionEffectsManager::get_id_for_effect_name(const std::string& name) const {
  for (const auto& [id, desc] : effects_)
    if (descriptor_name(desc->get()) == name) return id;
  return std::nullopt;
}

VexoTransitionsDescriptor* TransitionEffectsManager::get_effect_descriptor(const std::string& id) const {
  auto found = effects_.find(id);
  return found == effects_.end() ? nullptr : found->second->get();
}

// An unknown id gives "(None)" in parentheses, which differs from the built-in effect's own name,
// "None".
std::string TransitionEffectsManager::get_effect_name(const std::string& id) const {
  VexoTransitionsDescriptor* desc = get_effect_descriptor(id);
  return desc ? descriptor_name(desc) : _("(None)");
}

VexoTransitionsDescriptor* TransitionEffectsManager::get_null_descriptor() const { return null_descriptor_.get(); }

// An id that is not in the table gives a null pointer, which the caller must check, for instance
// after the plug-in was switched off.
std::shared_ptr<TransitionClock> TransitionEffectsManager::create_transition_clock(const std::string& id) const {
  VexoTransitionsDescriptor* desc = get_effect_descriptor(id);
  return desc ? TransitionClock::create(desc, clock_) : nullptr;
}

std::shared_ptr<TransitionClock> TransitionEffectsManager::create_null_transition_clock() const {
  return TransitionClock::create(null_descriptor_.get(), clock_);
}

// TransitionClock

std::shared_ptr<TransitionClock> TransitionClock::create(VexoTransitionsDescriptor* desc, std::shared_ptr<Clock> clock) {
  // The constructor is private, so make_shared cannot reach it. The object must be owned by a
  // shared_ptr, because start and tick call shared_from_this.
  return std::shared_ptr<TransitionClock>(new TransitionClock(desc, std::move(clock)));
}

TransitionClock::TransitionClock(VexoTransitionsDescriptor* desc, std::shared_ptr<Clock> clock)
    : clock_(std::move(clock)), desc_(VEXO_TRANSITIONS_DESCRIPTOR(g_object_ref(desc))) {
  GObjectHolder<PluginsStandardHostInterface> host(
      Plugins::standard_host_interface_new(VEXO_PLUGGABLE(desc), "transitions"));
  effect_.reset(vexo_transitions_descriptor_create(desc, VEXO_HOST_INTERFACE(host.get())));
  // A descriptor that makes no effect gives a clock that never runs.
  if (effect_) vexo_transitions_effect_get_fps(effect_.get(), &desired_fps_, &min_fps_);
  paint_timer_ = std::make_unique<OpTimer>(descriptor_name(desc));
}

TransitionClock::~TransitionClock() {
  remove_timer();
  HLOG_DEBUG("%s tick_msec=%d min/desired/current fps=%d/%d/%d", paint_timer_->to_string().c_str(),
             motion_ ? vexo_transitions_motion_get_tick_msec(motion_.get()) : 0, min_fps_, desired_fps_,
             current_fps_);
}

// An id of 0 means no timer is armed, so calling this repeatedly is harmless.
void TransitionClock::remove_timer() {
  if (timer_id_ != 0) clock_->remove(timer_id_);
  timer_id_ = 0;
}

// The motion is empty before the first start and after a start that returned early. The last frame
// number counts as finished: with 10 frames this holds for frames 1 to 9.
bool TransitionClock::is_in_progress() const {
  return !cancelled_ && motion_ && frame_number_ < vexo_transitions_motion_get_total_frames(motion_.get());
}

void TransitionClock::start(VexoTransitionsVisuals* visuals, VexoTransitionsDirection direction, int duration_msec,
                            Repaint repaint) {
  // Everything from the previous run is dropped before the early return below, so a clock that
  // cannot run is left idle and not showing its old transition.
  visuals_.reset();
  motion_.reset();
  repaint_ = nullptr;
  remove_timer();

  time_started_ = 0;
  frame_number_ = 1;
  current_fps_ = 0;
  cancelled_ = false;

  if (desired_fps_ <= 0 || !effect_) return;

  visuals_.reset(VEXO_TRANSITIONS_VISUALS(g_object_ref(visuals)));
  repaint_ = std::move(repaint);
  motion_.reset(vexo_transitions_motion_new(direction, desired_fps_, duration_msec));
  vexo_transitions_effect_start(effect_.get(), visuals_.get(), motion_.get());
  // Taken after the effect has started, so its preparation time does not count against the frame
  // rate.
  time_started_ = clock_->now_ms();

  // The timer's reference keeps the clock alive while it runs; the page may drop its own meanwhile.
  std::shared_ptr<TransitionClock> self = shared_from_this();
  // At least 1 ms, since an interval of 0 would fire on every pass of the main loop.
  const int tick_msec = std::max(1, vexo_transitions_motion_get_tick_msec(motion_.get()));
  timer_id_ = clock_->add_timeout(G_PRIORITY_HIGH, static_cast<unsigned>(tick_msec), [self] { return self->tick(); });
}

// Runs once per timer interval; the return value tells the timer whether to go on. With 10 frames,
// ticks 1 to 9 raise the frame number from 1 to 10, and tick 10 repaints with nothing in progress
// and ends the timer.
bool TransitionClock::tick() {
  // Zero stands for "not started", so the time source must not read 0 when start is called.
  if (time_started_ == 0) HLOG_FATAL("time_started > 0");
  // Remembered before cancel can zero timer_id_, to tell this timer from one armed during a
  // repaint.
  const unsigned own_timer = timer_id_;

  // The first three frames are not judged, as so few give no steady rate. At frame 4 with 200 ms
  // elapsed the rate is 4 * 1000 / 200 = 20 fps, which cancels an effect whose minimum is 25. A
  // minimum of 0 never cancels.
  if (frame_number_ > 3) {
    const double elapsed = static_cast<double>(clock_->now_ms() - time_started_);
    if (elapsed > 0) {
      current_fps_ = static_cast<int>(frame_number_ * 1000.0 / elapsed);
      if (current_fps_ < min_fps_) {
        HLOG_DEBUG("Transition rate of %dfps below minimum of %dfps (elapsed=%lf frames=%d)", current_fps_, min_fps_,
                   elapsed, frame_number_);
        HLOG_DEBUG("Cancelling transition: below minimum fps");
        cancel();
      }
    }
  }

  // The repaint may drop the page's clock; this frame's own reference keeps it alive until we return.
  std::shared_ptr<TransitionClock> keep = shared_from_this();
  if (repaint_) repaint_();
  // A repaint that started the next transition armed a timer of its own; this one ends.
  if (timer_id_ != own_timer && timer_id_ != 0) return false;

  if (!is_in_progress()) {
    // Answering false ends the timer; forgetting its id keeps remove_timer from removing a dead one.
    timer_id_ = 0;
    return false;
  }
  const int total = vexo_transitions_motion_get_total_frames(motion_.get());
  if (frame_number_ < total) {
    ++frame_number_;
    vexo_transitions_effect_advance(effect_.get(), visuals_.get(), motion_.get(), frame_number_);
  }
  return true;
}

void TransitionClock::cancel() {
  // Set before the repaint, so that paint already answers false and the page can draw its settled
  // picture.
  cancelled_ = true;
  remove_timer();
  if (effect_) vexo_transitions_effect_cancel(effect_.get());
  if (repaint_) repaint_();
}

bool TransitionClock::paint(cairo_t* ctx, int width, int height) {
  if (!is_in_progress()) return false;
  paint_timer_->start();
  // Save and restore keep the colour, clip or transform set while painting from leaking into the
  // caller's drawing.
  cairo_save(ctx);
  if (vexo_transitions_effect_needs_clear_background(effect_.get())) {
    GdkRGBA bg;
    vexo_transitions_visuals_get_bg_color(visuals_.get(), &bg);
    cairo_set_source_rgba(ctx, bg.red, bg.green, bg.blue, bg.alpha);
    cairo_rectangle(ctx, 0, 0, width, height);
    cairo_fill(ctx);
  }
  vexo_transitions_effect_paint(effect_.get(), visuals_.get(), motion_.get(), ctx, width, height, frame_number_);
  cairo_restore(ctx);
  paint_timer_->stop();
  return true;
}
