// Devices: the doubles between two lists, whether records fit, the default identifier, and the
// manager's order of announcing a device.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sonque-core.h"
#include "test-library.h"

// ---- a device of a provider, with a mount of its own ----

struct TestMount {
  // Has to stay the first member: GObject treats a pointer to the instance and a pointer to its
  // parent as one address, and the casts below count on that.
  GObject parent_instance;
  // Both strings belong to the mount and go through g_free in finalize, so they must come from a
  // GLib allocator such as g_strdup.
  gchar* root;  // URI or NULL
  gchar* uuid;  // or NULL
};
struct TestMountClass {
  GObjectClass parent_class;
};
// Declared ahead because the type macro below names it before its definition.
static void test_mount_iface_init(GMountIface* iface);
G_DEFINE_TYPE_WITH_CODE(TestMount, test_mount, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(G_TYPE_MOUNT, test_mount_iface_init))
static GFile* test_mount_get_root(GMount* m) {
  auto* self = reinterpret_cast<TestMount*>(m);
  // The caller gets a new reference. A NULL root is answered here, since g_file_new_for_uri does
  // not take NULL.
  return self->root ? g_file_new_for_uri(self->root) : nullptr;
}
// g_strdup(NULL) is NULL, so a mount without a uuid reports none.
static gchar* test_mount_get_uuid(GMount* m) { return g_strdup(reinterpret_cast<TestMount*>(m)->uuid); }
// Only these two slots are filled. A test that needs a mount's name or icon has to add that getter
// here first.
static void test_mount_iface_init(GMountIface* iface) {
  iface->get_root = test_mount_get_root;
  iface->get_uuid = test_mount_get_uuid;
}
static void test_mount_finalize(GObject* o) {
  auto* self = reinterpret_cast<TestMount*>(o);
  g_free(self->root);
  g_free(self->uuid);
  G_OBJECT_CLASS(test_mount_parent_class)->finalize(o);
}
// Nothing to set: GObject hands out zeroed instances, so root and uuid start as NULL.
static void test_mount_init(TestMount*) {}
static void test_mount_class_init(TestMountClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = test_mount_finalize;
}

struct TestDevice {
  GObject parent_instance;
  guint64 capacity;
  // An owned reference, dropped in finalize; NULL stands for a device that is not mounted.
  GMount* mount;
};
struct TestDeviceClass {
  GObjectClass parent_class;
};
static void test_device_iface_init(SonqueDeviceInterface* iface);
G_DEFINE_TYPE_WITH_CODE(TestDevice, test_device, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(SONQUE_TYPE_DEVICE, test_device_iface_init))
static guint64 test_device_capacity(SonqueDevice* d) { return reinterpret_cast<TestDevice*>(d)->capacity; }
// Hands out the device's own pointer without adding a reference, so ownership stays with the
// device.
static GMount* test_device_mount(SonqueDevice* d) { return reinterpret_cast<TestDevice*>(d)->mount; }
static gchar* test_device_uri(SonqueDevice*) { return g_strdup("mtp://player/"); }
// No identifier getter is supplied, so the identifiers checked below come from the interface's
// default.
static void test_device_iface_init(SonqueDeviceInterface* iface) {
  iface->get_capacity = test_device_capacity;
  iface->get_mount = test_device_mount;
  iface->get_uri = test_device_uri;
}
static void test_device_finalize(GObject* o) {
  auto* self = reinterpret_cast<TestDevice*>(o);
  // g_object_unref complains about NULL, and a device without a mount is a normal case here.
  if (self->mount) g_object_unref(self->mount);
  G_OBJECT_CLASS(test_device_parent_class)->finalize(o);
}
static void test_device_init(TestDevice*) {}
static void test_device_class_init(TestDeviceClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = test_device_finalize;
}

namespace {

// All songs share one URI, so two of them differ only in their tags and size. The caller owns the
// returned reference.
SonqueMedia* song(const char* title, const char* artist, const char* album, guint64 size = 0) {
  SonqueMedia* m = sonque_media_new("file:///x.ogg");
  sonque_media_set_title(m, title);
  sonque_media_set_artist(m, artist);
  sonque_media_set_album(m, album);
  sonque_media_set_file_size(m, size);
  return m;
}

// Each row owns one reference to both songs, which the loop releases; kept tells whether the
// source song survives.
struct DoublesCase {
  const char* what;
  SonqueMedia* source;
  SonqueMedia* removed;
  bool kept;
};

TEST(Device, DeleteDoubles) {
  // Each row builds two separate objects even where the tags agree, so a match has to come from
  // the tags and not from the pointers. An album missing on one side does not prevent a match,
  // while a missing title does.
  const std::vector<DoublesCase> cases = {
      {"same title, artist and album", song("Song", "Band", "LP"), song("Song", "Band", "LP"), false},
      {"case ignored everywhere", song("ÄRGER", "BAND", "LP"), song("ärger", "band", "lp"), false},
      {"albums differ", song("Song", "Band", "LP"), song("Song", "Band", "EP"), true},
      {"album only on one side", song("Song", "Band", nullptr), song("Song", "Band", "EP"), false},
      {"album only on the other side", song("Song", "Band", "LP"), song("Song", "Band", nullptr), false},
      {"artists differ", song("Song", "Band", "LP"), song("Song", "Other", "LP"), true},
      {"counterpart without title", song(nullptr, "Band", "LP"), song(nullptr, "Band", "LP"), true},
      {"titles differ", song("Song", "Band", "LP"), song("Sang", "Band", "LP"), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GPtrArray* source = SonqueTest::array({c.source});
    GPtrArray* removed = SonqueTest::array({c.removed});
    GPtrArray* kept = sonque_device_delete_doubles(source, removed);
    EXPECT_EQ(kept->len, c.kept ? 1u : 0u);
    g_ptr_array_unref(kept);
    g_ptr_array_unref(source);
    g_ptr_array_unref(removed);
    g_object_unref(c.source);
    g_object_unref(c.removed);
  }

  // Order is kept and NULL entries are skipped.
  SonqueMedia* a = song("A", "x", "l");
  SonqueMedia* b = song("B", "x", "l");
  SonqueMedia* c = song("C", "x", "l");
  GPtrArray* source = SonqueTest::array({c, a, nullptr, b});
  GPtrArray* removed = SonqueTest::array({a});
  GPtrArray* kept = sonque_device_delete_doubles(source, removed);
  // Pointers are compared, so the very objects from the source are expected: {c, a, NULL, b}
  // without a leaves c and then b, not alphabetical order.
  EXPECT_EQ(SonqueTest::items(kept), (std::vector<SonqueMedia*>{c, b}));
  g_ptr_array_unref(kept);
  g_ptr_array_unref(source);
  g_ptr_array_unref(removed);
  for (auto* m : {a, b, c}) g_object_unref(m);
}

TEST(Device, FittingIsStrictlyBelowTheCapacity) {
  auto* device = static_cast<TestDevice*>(g_object_new(test_device_get_type(), nullptr));
  device->capacity = 100;
  SonqueMedia* sixty = song("a", "b", "c", 60);
  SonqueMedia* forty = song("d", "e", "f", 40);
  // About half the 64-bit range: far above any capacity used here, yet adding a small size to it
  // cannot overflow.
  SonqueMedia* huge = song("g", "h", "i", G_MAXUINT64 / 2);
  GPtrArray* exactly = SonqueTest::array({sixty, forty});
  GPtrArray* below = SonqueTest::array({sixty});
  GPtrArray* big = SonqueTest::array({huge});
  GPtrArray* none = SonqueTest::array({});
  auto* d = SONQUE_DEVICE(device);
  // 60 + 40 is exactly the capacity of 100, which is already too much; 60 alone fits.
  EXPECT_FALSE(sonque_device_will_fit(d, exactly));
  EXPECT_TRUE(sonque_device_will_fit(d, below));
  // 100 to copy less 60 freed leaves 40, below 100. With nothing freed the full 100 remains and
  // does not fit.
  EXPECT_TRUE(sonque_device_will_fit_without(d, exactly, below));
  EXPECT_FALSE(sonque_device_will_fit_without(d, exactly, none));
  // Freeing more than is needed always fits, whatever the capacity.
  device->capacity = 0;
  // With capacity 0 no size is strictly below it, and 60 minus the huge size would wrap around in
  // unsigned arithmetic, so this outcome has to be decided before any subtraction.
  EXPECT_TRUE(sonque_device_will_fit_without(d, below, big));
  EXPECT_FALSE(sonque_device_will_fit_without(d, big, below));
  for (GPtrArray* a : {exactly, below, big, none}) g_ptr_array_unref(a);
  for (auto* m : {sixty, forty, huge}) g_object_unref(m);
  g_object_unref(device);
}

// Without a mount the device's own URI is the identifier. With one it is the root URI, then a
// slash and the uuid if that is not empty; a missing root counts as empty text, so NULL and "1234"
// give "/1234".
TEST(Device, DefaultIdentifierFromTheMount) {
  struct {
    const char* root;
    const char* uuid;
    // Tells a device without a mount from a mount without root and uuid: both have NULL strings,
    // but different identifiers.
    bool mounted;
    const char* expected;
  } cases[] = {
      {nullptr, nullptr, false, "mtp://player/"},
      {"file:///media/player", "1234-ABCD", true, "file:///media/player/1234-ABCD"},
      {"file:///media/player", "", true, "file:///media/player"},
      {nullptr, nullptr, true, ""},
      {nullptr, "1234", true, "/1234"},
  };
  for (const auto& c : cases) {
    auto* device = static_cast<TestDevice*>(g_object_new(test_device_get_type(), nullptr));
    if (c.mounted) {
      auto* mount = static_cast<TestMount*>(g_object_new(test_mount_get_type(), nullptr));
      mount->root = g_strdup(c.root);
      mount->uuid = g_strdup(c.uuid);
      // The device takes over the reference from g_object_new, so releasing the device releases
      // the mount as well.
      device->mount = G_MOUNT(mount);
    }
    gchar* id = sonque_device_get_unique_identifier(SONQUE_DEVICE(device));
    EXPECT_STREQ(id, c.expected);
    g_free(id);
    g_object_unref(device);
  }
}

TEST(DeviceManager, AnnouncesADeviceBeforeKeepingIt) {
  SonqueDeviceManager* manager = sonque_device_manager_get_default();
  SonqueDeviceManager* again = sonque_device_manager_get_default();
  EXPECT_EQ(manager, again);
  // Each call hands out a reference to the same object, so this one is given back while manager
  // stays in use.
  g_object_unref(again);
  auto* device = static_cast<TestDevice*>(g_object_new(test_device_get_type(), nullptr));
  std::vector<guint> seen;
  // The handler captures nothing, so that the plus sign can turn it into a plain function pointer;
  // the vector reaches it as user data.
  g_signal_connect(manager, "device-added",
                   G_CALLBACK(+[](SonqueDeviceManager* m, SonqueDevice*, gpointer out) {
                     GPtrArray* devices = sonque_device_manager_get_initialized_devices(m);
                     static_cast<std::vector<guint>*>(out)->push_back(devices->len);
                     g_ptr_array_unref(devices);
                   }),
                   &seen);
  sonque_device_manager_device_initialized(manager, SONQUE_DEVICE(device));
  // One entry means one emission, and its 0 means the list was still empty while the handler ran.
  EXPECT_EQ(seen, std::vector<guint>{0});
  GPtrArray* devices = sonque_device_manager_get_initialized_devices(manager);
  // Stops the test on a wrong length, because the next line reads element 0.
  ASSERT_EQ(devices->len, 1u);
  EXPECT_EQ(g_ptr_array_index(devices, 0), device);
  g_ptr_array_unref(devices);
  // The start-up scan publishes what the monitor knows; none of it is ours to check here.
  GPtrArray* mounts = sonque_device_manager_get_available_mounts(manager);
  g_ptr_array_unref(mounts);
  g_object_unref(device);
  g_object_unref(manager);
}

}  // namespace
