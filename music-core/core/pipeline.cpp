// The playback graph: playbin -> audio bin (tee -> queue -> [equalizer chain] -> autoaudiosink).
#include "sonque-pipeline.h"

#include <initializer_list>

// Builds and owns a GStreamer graph in which playbin plays into a custom audio bin, where sound
// runs from tee through queue to the sink, with or without the equalizer elements between the last
// two. The construct function makes the elements, adds them to the bin, links them and hands the
// bin to playbin. The enable and disable functions later relink just the stretch after the queue.
// The object holds its own references, which dispose gives back.
G_DEFINE_TYPE(SonquePipeline, sonque_pipeline, G_TYPE_OBJECT)

namespace {

GstElement* make(const char* factory, const char* name) {
  // The new element has a floating reference; ref_sink below makes it one the caller owns, so a
  // bin adds a second and dispose must still drop this one.
  GstElement* e = gst_element_factory_make(factory, name);
  if (!e) {
    g_critical("The GStreamer element \"%s\" is not installed", factory);
    return nullptr;
  }
  return GST_ELEMENT(gst_object_ref_sink(e));
}

void link_chain(SonquePipeline* self) {
  gst_element_link_many(self->queue, self->convert_in, self->preamp, self->equalizer->element,
                        self->convert_out, self->audio_sink, nullptr);
}

}  // namespace

SonquePipeline* sonque_pipeline_construct(GType object_type) {
  if (!gst_is_initialized()) {
    GError* error = nullptr;
    if (!gst_init_check(nullptr, nullptr, &error)) {
      g_critical("Could not initialise GStreamer: %s", error->message);
      g_error_free(error);
      return nullptr;
    }
  }
  auto* self = static_cast<SonquePipeline*>(g_object_new(object_type, nullptr));
  self->pipeline = GST_PIPELINE(gst_object_ref_sink(gst_pipeline_new("pipeline")));
  self->playbin = make("playbin", "play");
  self->audio_sink = make("autoaudiosink", "audio-sink");
  self->audio_bin = GST_BIN(gst_object_ref_sink(gst_bin_new("audiobin")));
  self->tee = make("tee", nullptr);
  self->queue = make("queue", nullptr);
  // Unreffing the half-built object is enough cleanup, since dispose skips fields that are still
  // null.
  if (!self->playbin || !self->audio_sink || !self->tee || !self->queue) {
    g_object_unref(self);
    return nullptr;
  }
  self->equalizer = sonque_equalizer_new();
  const bool with_equalizer = self->equalizer->element != nullptr;
  if (with_equalizer) {
    self->convert_in = make("audioconvert", nullptr);
    self->convert_out = make("audioconvert", nullptr);
    self->preamp = make("volume", "preamp");
    if (!self->convert_in || !self->convert_out || !self->preamp) {
      g_object_unref(self);
      return nullptr;
    }
    gst_bin_add_many(self->audio_bin, self->equalizer->element, self->convert_in, self->convert_out,
                     self->preamp, nullptr);
  }
  // Elements must share a parent before they are linked, so the adding comes before link_chain.
  gst_bin_add_many(self->audio_bin, self->tee, self->queue, self->audio_sink, nullptr);

  // A bin has no pads of its own, so the tee's sink is exposed as a ghost pad for playbin to link
  // to.
  GstPad* tee_sink = gst_element_get_static_pad(self->tee, "sink");
  gst_element_add_pad(GST_ELEMENT(self->audio_bin), gst_ghost_pad_new("sink", tee_sink));
  gst_object_unref(tee_sink);

  if (with_equalizer)
    link_chain(self);
  else
    gst_element_link(self->queue, self->audio_sink);

  g_object_set(self->playbin, "audio-sink", self->audio_bin, nullptr);
  self->bus = gst_element_get_bus(self->playbin);

  self->tee_pad = gst_element_request_pad_simple(self->tee, "src_%u");
  g_object_set(self->tee, "alloc-pad", self->tee_pad, nullptr);
  GstPad* queue_sink = gst_element_get_static_pad(self->queue, "sink");
  gst_pad_link(self->tee_pad, queue_sink);
  gst_object_unref(queue_sink);
  return self;
}

SonquePipeline* sonque_pipeline_new(void) { return sonque_pipeline_construct(SONQUE_TYPE_PIPELINE); }

void sonque_pipeline_enableEqualizer(SonquePipeline* self) {
  g_return_if_fail(self != NULL);
  // Without an equalizer element convert_in and preamp are null too, and would cut the argument
  // list of link_chain short.
  if (!self->equalizer || !self->equalizer->element) return;
  gst_element_unlink(self->queue, self->audio_sink);
  link_chain(self);
}

void sonque_pipeline_disableEqualizer(SonquePipeline* self) {
  g_return_if_fail(self != NULL);
  if (!self->equalizer || !self->equalizer->element) return;
  // The chain goes first because a pad takes one peer: the direct link needs the queue's source
  // pad free.
  gst_element_unlink_many(self->queue, self->convert_in, self->preamp, self->equalizer->element,
                          self->convert_out, self->audio_sink, nullptr);
  gst_element_link(self->queue, self->audio_sink);
}

static void sonque_pipeline_dispose(GObject* object) {
  auto* self = SONQUE_PIPELINE(object);
  // The tee must still be held when its requested pad is released, so this runs before the loop
  // clears it. A repeated dispose finds tee_pad null and skips it.
  if (self->tee && self->tee_pad) gst_element_release_request_pad(self->tee, self->tee_pad);
  g_clear_pointer(&self->tee_pad, gst_object_unref);
  g_clear_pointer(&self->bus, gst_object_unref);
  for (GstElement** e : {&self->audio_sink, &self->queue, &self->convert_in, &self->convert_out, &self->tee,
                         &self->preamp, &self->playbin})
    g_clear_pointer(e, gst_object_unref);
  g_clear_pointer(&self->audio_bin, gst_object_unref);
  g_clear_pointer(&self->pipeline, gst_object_unref);
  g_clear_object(&self->equalizer);
  G_OBJECT_CLASS(sonque_pipeline_parent_class)->dispose(object);
}

static void sonque_pipeline_init(SonquePipeline*) {}
static void sonque_pipeline_class_init(SonquePipelineClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = sonque_pipeline_dispose;
}
