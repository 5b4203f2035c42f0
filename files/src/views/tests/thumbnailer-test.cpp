// The thumbnail client against the real thumbnail service on a private bus, watched by dbus-monitor.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <glibmm/miscutils.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>

#include "files/src/views/thumbnailer.h"
#include "tests/support/main-loop.h"
#include "tests/support/process.h"
#include "tests/support/test-env.h"

using GOF::ThumbState;
using Halcyra::Test::ChildProcess;
using Halcyra::Test::run_until;
using Vindle::Thumbnailer;

namespace {

// One recorded method call with its arguments grouped by the type dbus-monitor prints, so the
// order between different types is lost while the order within a type stays. Numbers stay as the
// printed text.
struct Call {
  std::string member;
  std::vector<std::vector<std::string>> arrays;
  std::vector<std::string> strings;
  std::vector<std::string> numbers;
};

// dbus-monitor watching the service's method calls. A GetId call to the bus marks the end of what a
// test waits for, so no test waits on a clock to know that nothing more came.
class Monitor {
 public:
  // The constructor returns only after the NameLost line, so calls made after it cannot slip past
  // before the match rules are in force. The loop also ends, without a failure, if read_line gives
  // nothing.
  Monitor()
      : process_({"dbus-monitor", "type='method_call',interface='org.freedesktop.thumbnails.Thumbnailer1'",
                  "type='method_call',member='GetId'"},
                 {.output_path = "", .stdout_pipe = true, .env = {}}) {
    // It has become a monitor once it lost its own name.
    while (auto line = process_.read_line(std::chrono::seconds(30)))
      if (line->find("member=NameLost") != std::string::npos) break;
  }
  // Every call seen up to now.
  std::vector<Call> calls() {
    // This is the process's shared connection, so whatever the process sent over it earlier
    // reaches the bus ahead of this GetId and is printed before it. The output is consumed while
    // reading: a second use of this method gives only the calls made since the first.
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    GVariant* r = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                              "org.freedesktop.DBus", "GetId", nullptr, nullptr,
                                              G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (r) g_variant_unref(r);
    g_object_unref(bus);
    std::vector<Call> calls;
    bool in_array = false;
    while (auto line = process_.read_line(std::chrono::seconds(30))) {
      const std::string& l = *line;
      // A message header starts in the first column and its arguments are indented below it. The
      // member is the last field of the header, so everything after the 7 characters of "member="
      // is the name: "... member=Queue" gives "Queue".
      if (l.rfind("method call", 0) == 0) {
        auto m = l.find("member=");
        std::string member = l.substr(m + 7);
        if (member == "GetId") break;
        calls.push_back({member, {}, {}, {}});
        continue;
      }
      // Lines printed before the first recorded call belong to no call, and back() on an empty
      // vector would be undefined.
      if (calls.empty()) continue;
      auto t = l.find_first_not_of(' ');
      if (t == std::string::npos) continue;
      std::string item = l.substr(t);
      if (item == "array [") {
        calls.back().arrays.emplace_back();
        in_array = true;
      } else if (item == "]") {
        in_array = false;
      } else if (item.rfind("string \"", 0) == 0) {
        // The prefix takes 8 characters and the closing quote one more. For string "normal", 15
        // characters long, this takes 15 - 9 = 6 characters from position 8: normal.
        std::string value = item.substr(8, item.size() - 9);
        if (in_array)
          calls.back().arrays.back().push_back(value);
        else
          calls.back().strings.push_back(value);
      } else if (item.rfind("uint32 ", 0) == 0) {
        calls.back().numbers.push_back(item.substr(7));
      }
    }
    return calls;
  }

 private:
  ChildProcess process_;
};

// The colour is 0xRRGGBBAA, and its alpha byte has no effect since the pixbuf has no alpha
// channel. A failed ASSERT_TRUE marks the case as failed but leaves only this function, so the
// caller still goes on.
void write_jpeg(const std::string& path, guint32 colour) {
  GdkPixbuf* p = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 300, 200);
  gdk_pixbuf_fill(p, colour);
  ASSERT_TRUE(gdk_pixbuf_save(p, path.c_str(), "jpeg", nullptr, nullptr));
  g_object_unref(p);
}

// The query comes before the file is handed out because queue_files turns down a file whose type
// is unknown. EXPECT is used since the ASSERT macros need a function returning void.
Glib::RefPtr<GOF::File> file_at(const std::string& path) {
  auto f = GOF::File::get(Gio::File::create_for_path(path));
  EXPECT_TRUE(f->ensure_query_info()) << path;
  return f;
}

// Looks on disk rather than at the state the file object reports, so a READY state with no
// thumbnail behind it is noticed.
bool thumbnail_exists(const Glib::RefPtr<GOF::File>& f) {
  return g_file_test(GOF::File::thumbnail_cache_path(f->get_uri(), false).c_str(), G_FILE_TEST_EXISTS);
}

// Runs the main loop until every one of `files` has its thumbnail.
bool run_until_ready(const std::vector<Glib::RefPtr<GOF::File>>& files) {
  // A file whose thumbnail failed never becomes READY, so one such file makes this wait out the
  // full 60 seconds. Callers must leave out files that are not expected to get a thumbnail.
  return run_until(
      [&] {
        for (const auto& f : files)
          if (f->get_thumb_state() != ThumbState::READY) return false;
        return true;
      },
      60000);
}

// The caller owns the reply and must unref it. An error is not reported, only seen as a null
// result. A floating `parameters` is taken over by the call.
GVariant* call_bus(GDBusConnection* bus, const char* method, GVariant* parameters) {
  return g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                     method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
}

// The service the bus started for an earlier case of this process keeps that case's home and cache
// folders, where this case never finds the thumbnails it writes: the bus is given this case's
// folders and the service ended, so the next call starts one that writes where this case looks.
void restart_service_with_this_cases_folders() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  ASSERT_NE(bus, nullptr);
  GVariantBuilder env;
  g_variant_builder_init(&env, G_VARIANT_TYPE("a{ss}"));
  // A variable that is not set is left out, and the bus then keeps the value it already has for
  // it.
  for (const char* name : {"HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
    if (const char* value = g_getenv(name)) g_variant_builder_add(&env, "{ss}", name, value);
  // The new environment reaches only services started from now on. It is therefore sent before the
  // old service is ended, so that a service started right after that already has the right
  // folders.
  GVariant* updated = call_bus(bus, "UpdateActivationEnvironment", g_variant_new("(a{ss})", &env));
  EXPECT_NE(updated, nullptr);
  if (updated) g_variant_unref(updated);
  constexpr const char* kService = "org.freedesktop.thumbnails.Thumbnailer1";
  // No owner (none started yet) answers an error: nothing to end.
  if (GVariant* owner = call_bus(bus, "GetConnectionUnixProcessID", g_variant_new("(s)", kService))) {
    guint32 pid = 0;
    g_variant_get(owner, "(u)", &pid);
    g_variant_unref(owner);
    // SIGTERM returns before the process is gone. A call made while the old service still owns the
    // name would go to it instead of starting a new one, hence the wait below.
    kill(pid_t(pid), SIGTERM);
    // A failed query leaves `has` at FALSE and so counts as no owner.
    auto owned = [&] {
      GVariant* r = call_bus(bus, "NameHasOwner", g_variant_new("(s)", kService));
      gboolean has = FALSE;
      if (r) {
        g_variant_get(r, "(b)", &has);
        g_variant_unref(r);
      }
      return bool(has);
    };
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (owned() && std::chrono::steady_clock::now() < end) g_usleep(10000);
    // Asked once more because the loop above also ends when its 30 seconds are over.
    EXPECT_FALSE(owned()) << "the thumbnail service did not end";
  }
  g_object_unref(bus);
}

class ThumbnailService : public ::testing::Test {
 protected:
  // The first case of a process has no service left over from an earlier one, so it skips the
  // restart. Every later case needs it before it queues anything.
  void SetUp() override {
    dir_ = Halcyra::Test::make_temp_subdir("pictures");
    if (!Halcyra::Test::first_case_of_process()) restart_service_with_this_cases_folders();
  }
  // Writes n pictures with zero-padded names, "photo-00.jpg" onwards, and returns them in that
  // order, already queried.
  std::vector<Glib::RefPtr<GOF::File>> jpegs(int n, const std::string& prefix = "photo") {
    std::vector<Glib::RefPtr<GOF::File>> files;
    for (int i = 0; i < n; ++i) {
      char name[64];
      g_snprintf(name, sizeof name, "%s-%02d.jpg", prefix.c_str(), i);
      std::string path = Glib::build_filename(dir_, name);
      // Each picture gets its own colour: the step for i = 1 turns 0x204060ff into 0x234567ff. The
      // low byte of the step is zero, so alpha stays ff.
      write_jpeg(path, 0x204060ff + static_cast<guint32>(i) * 0x03050700);
      files.push_back(file_at(path));
    }
    return files;
  }
  Glib::RefPtr<GOF::File> mp3() {
    std::string path = Glib::build_filename(dir_, "song.mp3");
    // The length 10 is given explicitly since the header contains zero bytes, and a string built
    // from the bare literal would stop at the first of them.
    std::ofstream(path) << std::string("ID3\x03\x00\x00\x00\x00\x00\x00", 10) << std::string(512, '\0');
    return file_at(path);
  }
  std::string dir_;
};

TEST_F(ThumbnailService, AFolderGoesInOneQueueCallAndItsThumbnailsArrive) {
  auto files = jpegs(50);
  auto song = mp3();
  // The checks on the song mean something only if it is recognised as audio, so the case stops
  // here otherwise.
  ASSERT_EQ(song->get_ftype(), "audio/mpeg");
  files.push_back(song);
  // The monitor has to be running before the client is first used, or the early calls would be
  // missing from its record.
  Monitor monitor;
  auto thumbnailer = Thumbnailer::get();
  EXPECT_EQ(Thumbnailer::get().get(), thumbnailer.get());
  uint32_t request = 0;
  ASSERT_TRUE(thumbnailer->queue_files(files, &request, false));
  EXPECT_EQ(request, 1u);
  // The states are already decided when queue_files returns: the song is passed over and the
  // pictures are marked as loading, without failing the request as a whole.
  EXPECT_EQ(song->get_thumb_state(), ThumbState::NONE);
  EXPECT_EQ(files[0]->get_thumb_state(), ThumbState::LOADING);
  // The song never becomes READY, so it has to leave the list before the wait.
  files.pop_back();
  ASSERT_TRUE(run_until_ready(files));
  for (const auto& f : files) {
    EXPECT_TRUE(thumbnail_exists(f)) << f->get_uri();
    EXPECT_EQ(f->get_thumbnail_path(), GOF::File::thumbnail_cache_path(f->get_uri(), false));
  }
  EXPECT_NE(GOF::File::thumbnail_cache_path(files[0]->get_uri(), false)
                .find(Glib::build_filename(Glib::get_user_cache_dir(), "thumbnails", "normal")),
            std::string::npos);
  EXPECT_EQ(song->get_thumb_state(), ThumbState::NONE);

  std::vector<Call> queues;
  // The record can hold other calls of the client, such as GetSupported, so only the Queue calls
  // are kept.
  for (auto& c : monitor.calls())
    if (c.member == "Queue") queues.push_back(c);
  ASSERT_EQ(queues.size(), 1u);
  const Call& q = queues[0];
  ASSERT_EQ(q.arrays.size(), 2u);
  std::vector<std::string> uris, types;
  // The client sends the files last to first: photo-49.jpg leads the array and photo-00.jpg ends
  // it. Both arrays run in step, one type for each URI.
  for (auto it = files.rbegin(); it != files.rend(); ++it) {
    uris.push_back((*it)->get_uri());
    types.push_back("image/jpeg");
  }
  EXPECT_EQ(q.arrays[0], uris);
  EXPECT_EQ(q.arrays[1], types);
  EXPECT_EQ(q.strings, (std::vector<std::string>{"normal", "foreground"}));
  EXPECT_EQ(q.numbers, std::vector<std::string>{"0"});
}

TEST_F(ThumbnailService, WithdrawnAndFinishedRequestsSendNothingFurther) {
  auto first = jpegs(2, "first");
  auto second = jpegs(3, "second");
  Monitor monitor;
  // A client of its own numbers its requests from 1, whatever other cases queued through the
  // shared one.
  auto thumbnailer = Thumbnailer::create();
  std::map<int, int> finished;  // count of "Finished" signals seen, by nothing but their number
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  guint watch = g_dbus_connection_signal_subscribe(
      bus, "org.freedesktop.thumbnails.Thumbnailer1", "org.freedesktop.thumbnails.Thumbnailer1", "Finished",
      nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*, gpointer seen) {
        (*static_cast<std::map<int, int>*>(seen))[1]++;
      },
      &finished, nullptr);
  // Unsubscribed however the case ends: the handler points into this frame.
  std::unique_ptr<void, std::function<void(void*)>> unsubscribe(bus, [watch](void* b) {
    // The guard is declared after `finished` and so destroyed before it, and it holds the bus
    // reference until the handler is gone.
    g_dbus_connection_signal_unsubscribe(static_cast<GDBusConnection*>(b), watch);
    g_object_unref(b);
  });
  uint32_t a = 0, b = 0;
  // Withdrawn while the service has not yet said what it supports: never sent.
  ASSERT_TRUE(thumbnailer->queue_files(first, &a, true));
  // The main loop has not run since the request was queued. The withdrawn number is not handed out
  // again: the next request gets 2.
  thumbnailer->dequeue(a);
  ASSERT_TRUE(thumbnailer->queue_files(second, &b, false));
  EXPECT_EQ(a, 1u);
  EXPECT_EQ(b, 2u);
  ASSERT_TRUE(run_until_ready(second));
  // Once the service's "Finished" has reached the client, withdrawing sends nothing. This process's
  // own handler of it runs after the client's, which subscribed first.
  ASSERT_TRUE(run_until([&] { return finished.count(1) > 0; }, 60000));
  thumbnailer->dequeue(b);
  std::vector<std::string> members;
  // Read after the last dequeue, so that a call sent by it would stand before the end mark and
  // show up in the list.
  for (auto& call : monitor.calls()) members.push_back(call.member);
  EXPECT_EQ(members, (std::vector<std::string>{"GetSupported", "Queue"}));
  unsubscribe.reset();
  // Withdrawing a request does not set its files back: they keep the LOADING state they got when
  // queued.
  for (const auto& f : first) EXPECT_EQ(f->get_thumb_state(), ThumbState::LOADING);
}

TEST_F(ThumbnailService, AFailedThumbnailLeavesTheFileWithoutOne) {
  std::string path = Glib::build_filename(dir_, "broken.jpg");
  // The first 11 bytes are a JPEG's opening, zero bytes included, and the rest is filler that does
  // not decode. The file is thus accepted by its type and fails only when the service reads it.
  std::ofstream(path) << std::string("\xff\xd8\xff\xe0\x00\x10JFIF\x00", 11) << std::string(300, 'x');
  auto broken = file_at(path);
  // A file of an unsupported type ends in NONE too, as the song does above, so the type is checked
  // to be sure that the service was really asked.
  ASSERT_EQ(broken->get_ftype(), "image/jpeg");
  auto good = jpegs(1);
  auto thumbnailer = Thumbnailer::get();
  // The request number may be left out by passing null. The good picture shares the request, to
  // show that one failure does not take the others with it.
  ASSERT_TRUE(thumbnailer->queue_files({broken, good[0]}, nullptr, false));
  ASSERT_TRUE(run_until([&] { return broken->get_thumb_state() == ThumbState::NONE; }, 60000));
  EXPECT_TRUE(run_until([&] { return good[0]->get_thumb_state() == ThumbState::READY; }, 60000));
}

TEST(Thumbnailer, NothingIsQueuedOfFilesItCannotThumbnail) {
  std::string dir = Halcyra::Test::make_temp_subdir("none");
  std::string path = Glib::build_filename(dir, "unknown");
  auto unknown = GOF::File::get(Gio::File::create_for_path(path));  // never queried: type unknown
  auto thumbnailer = Thumbnailer::create();
  // An arbitrary starting value: finding it unchanged shows that a refused request writes no
  // number.
  uint32_t request = 77;
  EXPECT_FALSE(thumbnailer->queue_files({unknown}, &request, false));
  EXPECT_EQ(request, 77u);
  EXPECT_EQ(unknown->get_thumb_state(), ThumbState::NONE);
}

TEST(Thumbnailer, WithoutASessionBusNothingChanges) {
  if (!Halcyra::Test::first_case_of_process())
    GTEST_SKIP() << "needs a process of its own: the session bus an earlier case reached stays the process's";
  std::string dir = Halcyra::Test::make_temp_subdir("nobus");
  // Before anything (GIO's own file queries included) reaches the bus.
  g_setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + dir + "/no-bus").c_str(), TRUE);
  std::string path = Glib::build_filename(dir, "a.jpg");
  write_jpeg(path, 0xff0000ff);
  auto f = file_at(path);
  auto thumbnailer = Thumbnailer::create();
  uint32_t request = 0;
  EXPECT_FALSE(thumbnailer->queue_files({f}, &request, false));
  // With no bus to ask, the file keeps the state it had before the request.
  EXPECT_EQ(f->get_thumb_state(), ThumbState::UNKNOWN);
  // No request was accepted, so this number is unknown to the client. Withdrawing it without a bus
  // must simply return.
  thumbnailer->dequeue(1);
}

}  // namespace
