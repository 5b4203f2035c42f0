/*
 * Registers a GStreamer bin around a live test pattern and wraps it as a camera device for the
 * tests. init() has to run before fake_camera(), which finds the element by its registered name. A
 * flag shared by the whole process makes opening the element fail, which stands for an unplugged
 * camera.
 */
#include "booth-test-support.h"

#include <clutter-gtk/clutter-gtk.h>

#include <atomic>

// A camera source element for the player: a live test pattern in a bin that takes a "device" like
// a real camera's source. Its pad template gives the one size it makes, which the player reads.
namespace {

// GObject casts between the instance and its parent type, so the parent has to be the first field;
// the class struct follows the same rule.
struct FakeSource {
  GstBin parent;
  gchar* device;
};
struct FakeSourceClass {
  GstBinClass parent;
};

G_DEFINE_TYPE(FakeSource, fake_source, GST_TYPE_BIN)

// While set, the camera cannot be opened, as a device node that is gone.
std::atomic<bool> unplugged{false};

GstStateChangeReturn fake_source_change_state(GstElement* element, GstStateChange transition) {
  // Only the step from NULL to READY looks at the flag, so a camera that is already running keeps
  // its stream and fails when it is next opened.
  if (transition == GST_STATE_CHANGE_NULL_TO_READY && unplugged) {
    GST_ELEMENT_ERROR(element, RESOURCE, NOT_FOUND, ("The fake camera is unplugged"), (nullptr));
    return GST_STATE_CHANGE_FAILURE;
  }
  // The parent's handler is what moves the elements inside the bin, so each transition let through
  // must reach it.
  return GST_ELEMENT_CLASS(fake_source_parent_class)->change_state(element, transition);
}

constexpr const char* kCaps = "video/x-raw,format=I420,width=320,height=240,framerate=30/1";

void fake_source_set_property(GObject* object, guint, const GValue* value, GParamSpec*) {
  // The property id is ignored because "device" is the only property. The old string is freed
  // before the copy replaces it, and null is fine for both calls.
  auto* self = reinterpret_cast<FakeSource*>(object);
  g_free(self->device);
  self->device = g_value_dup_string(value);
}

void fake_source_get_property(GObject* object, guint, GValue* value, GParamSpec*) {
  g_value_set_string(value, reinterpret_cast<FakeSource*>(object)->device);
}

void fake_source_finalize(GObject* object) {
  g_free(reinterpret_cast<FakeSource*>(object)->device);
  G_OBJECT_CLASS(fake_source_parent_class)->finalize(object);
}

void fake_source_class_init(FakeSourceClass* klass) {
  GObjectClass* object_class = G_OBJECT_CLASS(klass);
  object_class->set_property = fake_source_set_property;
  object_class->get_property = fake_source_get_property;
  object_class->finalize = fake_source_finalize;
  g_object_class_install_property(
      object_class, 1,
      g_param_spec_string("device", "Device", "Device node", nullptr,
                          GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));
  GstElementClass* element_class = GST_ELEMENT_CLASS(klass);
  element_class->change_state = fake_source_change_state;
  gst_element_class_add_pad_template(
      element_class, gst_pad_template_new("src", GST_PAD_SRC, GST_PAD_ALWAYS, gst_caps_from_string(kCaps)));
  gst_element_class_set_static_metadata(element_class, "Fake camera", "Source/Video", "A live test pattern",
                                        "Halcyra");
}

void fake_source_init(FakeSource* self) {
  // The same caps serve the pad template and this filter, so the stream matches the size the
  // template promises.
  std::string description = std::string("videotestsrc is-live=true pattern=smpte ! ") + kCaps;
  // TRUE turns the unlinked end of the chain into a ghost pad named "src", which is fetched below
  // and exposed once more on the outer bin.
  GstElement* bin = gst_parse_bin_from_description(description.c_str(), TRUE, nullptr);
  gst_bin_add(GST_BIN(self), bin);
  GstPad* pad = gst_element_get_static_pad(bin, "src");
  gst_element_add_pad(GST_ELEMENT(self), gst_ghost_pad_new("src", pad));
  gst_object_unref(pad);
}

gboolean register_fake_source(GstPlugin* plugin) {
  return gst_element_register(plugin, "flarnfakecamera", GST_RANK_NONE, fake_source_get_type());
}

}  // namespace

namespace FlarnTest {

// The static local runs the lambda on the first call only; later calls do nothing.
void init() {
  static bool done = [] {
    // Clutter draws through Mesa's software GL on the test display.
    Glib::setenv("LIBGL_ALWAYS_SOFTWARE", "1", false);
    if (gtk_clutter_init(nullptr, nullptr) != CLUTTER_INIT_SUCCESS)
      g_error("Clutter does not start on the test display");
    // GTK was started through the C call above, so gtkmm's own type tables have to be set up
    // separately.
    Gtk::Main::init_gtkmm_internals();
    clutter_gst_init(nullptr, nullptr);
    // Comes after clutter_gst_init(), which initialises GStreamer too.
    gst_plugin_register_static(GST_VERSION_MAJOR, GST_VERSION_MINOR, "flarnfake", "The booth tests' camera",
                               register_fake_source, "1.0", "LGPL", "halcyra", "halcyra", "halcyra");
    return true;
  }();
  (void)done;
}

Flarn::Widgets::CameraDevice camera(const char* factory, const char* node, const char* name, int width,
                                    int height) {
  GstElementFactory* element_factory = gst_element_factory_find(factory);
  auto* device =
      CLUTTER_GST_CAMERA_DEVICE(g_object_new(CLUTTER_GST_TYPE_CAMERA_DEVICE, "element-factory",
                                             element_factory, "node", node, "name", name, nullptr));
  // A width of 0, the default, leaves the device's own resolution; the height is not looked at
  // then.
  if (width > 0) clutter_gst_camera_device_set_capture_resolution(device, width, height);
  auto wrapped = Flarn::Widgets::wrap_camera_device(device);
  g_object_unref(device);
  gst_object_unref(element_factory);
  return wrapped;
}

void set_fake_camera_unplugged(bool gone) { unplugged = gone; }

Flarn::Widgets::CameraDevice fake_camera() {
  // The size must agree with kCaps, the one format the source produces.
  return camera("flarnfakecamera", "/dev/flarn-fake-camera", "Fake Camera", 320, 240);
}

}  // namespace FlarnTest
