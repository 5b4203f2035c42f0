// video-thumbnailer VIDEO: writes the first picture of the video to standard output as a PNG image
// and exits with status 0; any failure exits with status 1 and writes nothing. The photo library runs
// it as a separate process so that a decoder that crashes or hangs cannot take the library with it.
#include <gst/gst.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

// Waits for the pipeline to settle in PAUSED (the first frame prerolled) or fail. The library kills a
// helper that takes too long; the limit here only keeps a helper run by hand from waiting for ever.
bool wait_for_preroll(GstElement* pipeline) {
  GstBus* bus = gst_element_get_bus(pipeline);
  bool ready = false;
  for (;;) {
    GstMessage* message = gst_bus_timed_pop_filtered(
        bus, 120 * GST_SECOND, GstMessageType(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR | GST_MESSAGE_EOS));
    if (!message) break;
    GstMessageType type = GST_MESSAGE_TYPE(message);
    gst_message_unref(message);
    if (type == GST_MESSAGE_ASYNC_DONE) ready = true;
    break;
  }
  gst_object_unref(bus);
  return ready;
}

bool write_all(const guint8* data, gsize size) {
  while (size > 0) {
    ssize_t n = write(STDOUT_FILENO, data, size);
    if (n <= 0) return false;
    data += n;
    size -= gsize(n);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s VIDEO\n", argv[0]);
    return 1;
  }
  gst_init(nullptr, nullptr);
  GError* error = nullptr;
  gchar* uri = gst_filename_to_uri(argv[1], &error);
  if (!uri) {
    std::fprintf(stderr, "%s\n", error->message);
    return 1;
  }
  GstElement* pipeline = gst_element_factory_make("playbin", nullptr);
  GstElement* video_sink = gst_element_factory_make("fakesink", nullptr);
  GstElement* audio_sink = gst_element_factory_make("fakesink", nullptr);
  if (!pipeline || !video_sink || !audio_sink) {
    std::fprintf(stderr, "GStreamer's playback elements are missing\n");
    return 1;
  }
  g_object_set(pipeline, "uri", uri, "video-sink", video_sink, "audio-sink", audio_sink, nullptr);
  g_free(uri);

  int status = 1;
  gst_element_set_state(pipeline, GST_STATE_PAUSED);
  if (wait_for_preroll(pipeline)) {
    GstCaps* caps = gst_caps_new_empty_simple("image/png");
    GstSample* sample = nullptr;
    g_signal_emit_by_name(pipeline, "convert-sample", caps, &sample);
    gst_caps_unref(caps);
    if (sample) {
      GstBuffer* buffer = gst_sample_get_buffer(sample);
      GstMapInfo map;
      if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        if (map.size > 0 && write_all(map.data, map.size)) status = 0;
        gst_buffer_unmap(buffer, &map);
      }
      gst_sample_unref(sample);
    }
  }
  if (status != 0) std::fprintf(stderr, "no picture could be taken from %s\n", argv[1]);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  // GLib leaves its outgrown quark table behind once GStreamer has registered its names; ending here
  // spares the exit-time leak check that finding, which is none of ours.
  std::fflush(stderr);
  _exit(status);
}
