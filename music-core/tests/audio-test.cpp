// Equalizer presets and their text form, the equalizer's bands and gain mapping, and the playback graph:
// its links, switching the equalizer, building without the equalizer plug-in, and a tone played through.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "sonque-core.h"
#include "tests/support/case-alone.h"
#include "tests/support/log-capture.h"
#include "tests/support/test-env.h"

namespace {

// Copies the array at its real length, which may differ from ten: a text with twelve gains leaves
// twelve in the preset.
std::vector<int> gains_of(SonqueEqualizerPreset* p) {
  std::vector<int> out;
  for (guint i = 0; i < p->gains->len; ++i) out.push_back(g_array_index(p->gains, gint, i));
  return out;
}

// The returned string belongs to the caller, so it is copied and then freed.
std::string text_of(SonqueEqualizerPreset* p) {
  gchar* text = sonque_equalizer_preset_to_string(p);
  std::string out = text;
  g_free(text);
  return out;
}

// One text and what reading it must give. `gains` is the array as held and `written` the text that
// comes back; they differ when there are more than ten gains or the name is empty. `gains` needs
// at least ten entries, as the test indexes bands 0 to 9.
struct TextCase {
  const char* input;
  const char* name;
  std::vector<int> gains;
  const char* written;
};

TEST(EqualizerPreset, TextFormReadsAndWrites) {
  // The text is split at slashes, the first piece being the name. In "B/ +7/-8dB/" the blank and
  // plus sign are accepted, giving 7, "-8dB" stops after -8, and the empty last piece is 0. Gains
  // are clamped to -100..100, so 101 becomes 100. A preset with an empty or null name is written
  // as empty text, whatever its gains.
  const std::vector<TextCase> cases = {
      {"Flat/0/0/0/0/0/0/0/0/0/0", "Flat", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "Flat/0/0/0/0/0/0/0/0/0/0"},
      {"Rock/3/2/0/-1/-2/-1/0/2/3/4",
       "Rock",
       {3, 2, 0, -1, -2, -1, 0, 2, 3, 4},
       "Rock/3/2/0/-1/-2/-1/0/2/3/4"},
      // Pieces that are not numbers are 0; strtol reads a leading number and stops; missing bands are 0.
      {"A/1/x/3", "A", {1, 0, 3, 0, 0, 0, 0, 0, 0, 0}, "A/1/0/3/0/0/0/0/0/0/0"},
      {"B/ +7/-8dB/", "B", {7, -8, 0, 0, 0, 0, 0, 0, 0, 0}, "B/7/-8/0/0/0/0/0/0/0/0"},
      {"Long/1/2/3/4/5/6/7/8/9/10/11/12",
       "Long",
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
       "Long/1/2/3/4/5/6/7/8/9/10"},
      // A slash in a name does not survive: what follows it is read as a gain.
      {"AC/DC/5", "AC", {0, 5, 0, 0, 0, 0, 0, 0, 0, 0}, "AC/0/5/0/0/0/0/0/0/0/0"},
      {"/4/4/4/4/4/4/4/4/4/4", "", {4, 4, 4, 4, 4, 4, 4, 4, 4, 4}, ""},
      {"", nullptr, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, ""},
      // A stored text may hold any number: gains stay in the preset range.
      {"Huge/99999999999/-99999999999/101/-101/100/-100/4294967396",
       "Huge",
       {100, -100, 100, -100, 100, -100, 100, 0, 0, 0},
       "Huge/100/-100/100/-100/100/-100/100/0/0/0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    SonqueEqualizerPreset* p = sonque_equalizer_preset_new_from_string(c.input);
    EXPECT_STREQ(p->name, c.name);
    EXPECT_EQ(gains_of(p), c.gains);
    EXPECT_EQ(text_of(p), c.written);
    // The getter must agree with the raw array for the ten bands it covers.
    for (int band = 0; band < 10; ++band) EXPECT_EQ(sonque_equalizer_preset_getGain(p, band), c.gains[band]);
    g_object_unref(p);
  }
}

TEST(EqualizerPreset, WrittenPresetsReadBackEqual) {
  for (const char* name : {"Flat", "Full Bass + Treble", "Zürich"}) {
    SonqueEqualizerPreset* p = sonque_equalizer_preset_new_basic(name);
    // The gains run from -85 for band 0 to 68 for band 9 in steps of 17. All lie inside the preset
    // range, so none is clamped, and all differ, so a swapped band would show.
    for (int band = 0; band < 10; ++band) sonque_equalizer_preset_setGain(p, band, (band - 5) * 17);
    std::string text = text_of(p);
    SonqueEqualizerPreset* back = sonque_equalizer_preset_new_from_string(text.c_str());
    EXPECT_STREQ(back->name, name);
    EXPECT_EQ(gains_of(back), gains_of(p));
    EXPECT_EQ(text_of(back), text);
    g_object_unref(back);
    g_object_unref(p);
  }
}

TEST(EqualizerPreset, ConstructorsHoldTenBandsWhateverTheyAreGiven) {
  // Three gains on the heap: reading a fourth is caught by the address sanitizer.
  auto* three = static_cast<gint*>(g_malloc(3 * sizeof(gint)));
  three[0] = 10, three[1] = -20, three[2] = 30;
  SonqueEqualizerPreset* short_one = sonque_equalizer_preset_new_with_gains("Short", three, 3);
  // Freeing the source before the checks means the preset must hold its own copy of the gains.
  g_free(three);
  EXPECT_EQ(gains_of(short_one), (std::vector<int>{10, -20, 30, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(text_of(short_one), "Short/10/-20/30/0/0/0/0/0/0/0");

  const gint twelve[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  // This constructor cuts the list at ten, whereas reading a text keeps the extra gains in the
  // array and drops them only when writing.
  SonqueEqualizerPreset* long_one = sonque_equalizer_preset_new_with_gains("Long", twelve, 12);
  EXPECT_EQ(gains_of(long_one), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));

  // The name is an empty string here, not null as it is after reading an empty text; both are
  // written as empty text.
  SonqueEqualizerPreset* empty = sonque_equalizer_preset_new();
  EXPECT_STREQ(empty->name, "");
  EXPECT_EQ(empty->gains->len, 10u);
  EXPECT_EQ(text_of(empty), "");

  SonqueEqualizerPreset* basic = sonque_equalizer_preset_new_basic("Flat");
  EXPECT_EQ(text_of(basic), "Flat/0/0/0/0/0/0/0/0/0/0");
  // Bands past the tenth, and negative ones, are outside the preset.
  for (int index : {10, 11, -1}) sonque_equalizer_preset_setGain(basic, index, 99);
  EXPECT_EQ(text_of(basic), "Flat/0/0/0/0/0/0/0/0/0/0");
  EXPECT_EQ(sonque_equalizer_preset_getGain(basic, 10), 0);
  EXPECT_EQ(sonque_equalizer_preset_getGain(basic, -1), 0);

  EXPECT_FALSE(sonque_equalizer_preset_get_is_default(basic));
  g_object_set(basic, "is-default", TRUE, nullptr);
  EXPECT_TRUE(sonque_equalizer_preset_get_is_default(basic));
  for (auto* p : {short_one, long_one, empty, basic}) g_object_unref(p);
}

TEST(EqualizerPresets, EighteenBuiltInsMadeOnce) {
  GPtrArray* first = sonque_equalizer_get_default_presets();
  GPtrArray* second = sonque_equalizer_get_default_presets();
  // Both calls return the same array, each with a reference of its own, hence the two unrefs at
  // the end. A change made to a preset in it would be seen by every holder.
  EXPECT_EQ(first, second);
  ASSERT_EQ(first->len, 18u);
  std::vector<std::string> names;
  for (guint i = 0; i < first->len; ++i) {
    auto* p = static_cast<SonqueEqualizerPreset*>(g_ptr_array_index(first, i));
    EXPECT_EQ(p->gains->len, 10u);
    names.push_back(p->name);
    // Two presets are compared in full, as text; for the others only the number of bands is
    // checked.
    if (std::string(p->name) == "Rock") {
      EXPECT_EQ(text_of(p), "Rock/40/25/-30/-40/-20/20/45/55/55/55");
    }
    if (std::string(p->name) == "Full Treble") {
      EXPECT_EQ(text_of(p), "Full Treble/-50/-50/-50/-25/15/55/80/80/80/80");
    }
  }
  EXPECT_EQ(names.front(), "Flat");
  EXPECT_EQ(names.back(), "Techno");
  EXPECT_NE(std::find(names.begin(), names.end(), "Full Bass + Treble"), names.end());
  g_ptr_array_unref(first);
  g_ptr_array_unref(second);
}

// ---- GStreamer ----

class Gst : public ::testing::Test {
 protected:
  // gst_init does nothing when GStreamer is already running, so each test may call it. The case
  // without the equalizer stays outside this fixture, because it must change the environment
  // before the first gst_init.
  void SetUp() override { gst_init(nullptr, nullptr); }
};

// The equalizer element exposes its bands as child objects. The lookup returns a new reference,
// and the property must be a double, because g_object_get writes through the pointer without
// checking the variable's type.
double band_property(SonqueEqualizer* eq, guint index, const char* name) {
  GObject* band = gst_child_proxy_get_child_by_index(GST_CHILD_PROXY(eq->element), index);
  double value = 0;
  g_object_get(band, name, &value, nullptr);
  g_object_unref(band);
  return value;
}

TEST_F(Gst, EqualizerElementIsInstalled) {
  gchar* out = nullptr;
  gint status = -1;
  // If the tool cannot be started the test stops here, before `out` is used.
  ASSERT_TRUE(
      g_spawn_command_line_sync("gst-inspect-1.0 equalizer-10bands", &out, nullptr, &status, nullptr));
  EXPECT_EQ(status, 0);
  EXPECT_NE(std::string(out).find("10 Band Equalizer"), std::string::npos);
  g_free(out);
}

TEST_F(Gst, EqualizerBandsAndGainMapping) {
  SonqueEqualizer* eq = sonque_equalizer_new();
  ASSERT_NE(eq->element, nullptr);
  EXPECT_STREQ(GST_OBJECT_NAME(eq->element), "equalizer");
  // Centre frequencies and widths of the ten bands in Hz, indexed by band as in the presets.
  const double freq[10] = {60, 170, 310, 600, 1000, 3000, 6000, 12000, 14000, 16000};
  const double width[10] = {60, 110, 140, 290, 400, 2000, 3000, 6000, 2000, 2000};
  for (guint i = 0; i < 10; ++i) {
    EXPECT_DOUBLE_EQ(band_property(eq, i, "freq"), freq[i]) << i;
    EXPECT_DOUBLE_EQ(band_property(eq, i, "bandwidth"), width[i]) << i;
    EXPECT_DOUBLE_EQ(band_property(eq, i, "gain"), 0.0) << i;
  }
  // The two directions scale differently, since the element's range is -24 to +12 dB: negative
  // units count 0.24 dB each and positive ones 0.12 dB. So -50 gives -12 dB but 50 gives only 6
  // dB.
  struct {
    double units, db;
  } gains[] = {{0, 0}, {-50, -12}, {50, 6}, {-100, -24}, {100, 12}, {-1, -0.24}};
  for (const auto& g : gains) {
    sonque_equalizer_setGain(eq, 4, g.units);
    EXPECT_NEAR(band_property(eq, 4, "gain"), g.db, 1e-6) << g.units;
  }
  // Past the preset range the element's own range ends: the band takes its limit, and GLib has no
  // out-of-range value to warn about.
  Halcyra::Test::LogCapture::install(true);
  // 101 units would be 12.12 dB, just past the element's limit, and must end at 12.
  for (const auto& g : {std::pair{1e12, 12.0}, {-1e12, -24.0}, {101.0, 12.0}}) {
    sonque_equalizer_setGain(eq, 4, g.first);
    EXPECT_NEAR(band_property(eq, 4, "gain"), g.second, 1e-6) << g.first;
  }
  // The same limit reached by way of a stored text: reading clamps the number to 100, which maps
  // to 12 dB.
  SonqueEqualizerPreset* stored = sonque_equalizer_preset_new_from_string("Loud/99999999999");
  sonque_equalizer_setGain(eq, 4, sonque_equalizer_preset_getGain(stored, 0));
  g_object_unref(stored);
  EXPECT_NEAR(band_property(eq, 4, "gain"), 12.0, 1e-6);
  EXPECT_TRUE(Halcyra::Test::LogCapture::lines().empty());
  sonque_equalizer_setGain(eq, 3, -50);
  // An index outside 0 to 9 must leave the bands alone: band 3 keeps its -12 dB, and band 9, the
  // neighbour of index 10, stays at 0.
  for (int index : {10, -1}) sonque_equalizer_setGain(eq, index, 100);
  EXPECT_NEAR(band_property(eq, 3, "gain"), -12.0, 1e-6);
  EXPECT_DOUBLE_EQ(band_property(eq, 9, "gain"), 0.0);
  g_object_unref(eq);
}

// The factory is borrowed from the element, so nothing is released. An element made without a
// factory gives an empty string.
std::string factory_of(GstElement* e) {
  GstElementFactory* f = gst_element_get_factory(e);
  return f ? gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(f)) : "";
}

// The elements that follow `from`'s source pad, peer by peer, as "factory:name".
std::vector<std::string> chain_from(GstElement* from) {
  std::vector<std::string> out;
  // The walk takes its own reference on the start, so the loop can release each element in the
  // same way, whether passed in or found through a peer.
  GstElement* e = GST_ELEMENT(gst_object_ref(from));
  while (e) {
    out.push_back(factory_of(e) + ":" + GST_OBJECT_NAME(e));
    GstPad* src = gst_element_get_static_pad(e, "src");
    gst_object_unref(e);
    e = nullptr;
    // A sink has no "src" pad, which is the normal end of the chain. An unlinked source pad ends
    // it as well, so a broken link shows up as a shorter list.
    if (!src) break;
    GstPad* peer = gst_pad_get_peer(src);
    gst_object_unref(src);
    if (!peer) break;
    e = gst_pad_get_parent_element(peer);
    gst_object_unref(peer);
  }
  return out;
}

// The queue and the two converters are looked up because their names are not fixed in the
// expectation; the preamp, equalizer and sink have set names. Usable only on a graph built with
// the equalizer, as the converters are null otherwise.
std::vector<std::string> with_equalizer(SonquePipeline* p) {
  return {"queue:" + std::string(GST_OBJECT_NAME(p->queue)),
          "audioconvert:" + std::string(GST_OBJECT_NAME(p->convert_in)),
          "volume:preamp",
          "equalizer-10bands:equalizer",
          "audioconvert:" + std::string(GST_OBJECT_NAME(p->convert_out)),
          "autoaudiosink:audio-sink"};
}

// Looks at a link from the receiving side, the opposite direction to chain_from. An unlinked pad
// gives false.
bool sink_peer_is(GstElement* sink, GstElement* expected) {
  GstPad* pad = gst_element_get_static_pad(sink, "sink");
  GstPad* peer = gst_pad_get_peer(pad);
  gst_object_unref(pad);
  if (!peer) return false;
  GstElement* parent = gst_pad_get_parent_element(peer);
  gst_object_unref(peer);
  // Only the addresses are compared, after which the reference to the parent can go.
  bool same = parent == expected;
  if (parent) gst_object_unref(parent);
  return same;
}

// The chain of element-to-element links drawn in the bin's dot dump, from `first` on.
std::vector<std::string> dot_chain(GstBin* bin, const std::string& first) {
  gchar* dot = gst_debug_bin_to_dot_data(bin, GST_DEBUG_GRAPH_SHOW_ALL);
  // Matches edge lines such as "preamp_0x..._src_0x... -> equalizer_0x..._sink_0x..." and captures
  // the two element names; the lazy groups stop at the first "_0x". A tee's pad is named like
  // "src_0", which does not fit "_src_0x", so the tee's link is left out and the chain starts at
  // the queue.
  GRegex* edge = g_regex_new("^\\s*(\\w+?)_0x[0-9a-f]+_src_0x[0-9a-f]+ -> (\\w+?)_0x[0-9a-f]+_sink_0x",
                             G_REGEX_MULTILINE, GRegexMatchFlags(0), nullptr);
  // Holds one follower per element, which is enough because the links that match form a single
  // line.
  std::map<std::string, std::string> next;
  GMatchInfo* match = nullptr;
  g_regex_match(edge, dot, GRegexMatchFlags(0), &match);
  while (g_match_info_matches(match)) {
    gchar* from = g_match_info_fetch(match, 1);
    gchar* to = g_match_info_fetch(match, 2);
    next[from] = to;
    g_free(from);
    g_free(to);
    g_match_info_next(match, nullptr);
  }
  g_match_info_free(match);
  g_regex_unref(edge);
  g_free(dot);
  std::vector<std::string> out{first};
  // Follows the names until one has no follower. The limit of 16 ends the walk even if the links
  // formed a circle; the longest chain expected here has six names.
  for (auto it = next.find(first); it != next.end() && out.size() < 16; it = next.find(it->second))
    out.push_back(it->second);
  return out;
}

TEST_F(Gst, GraphLinksTheEqualizerChainAndSwitchesIt) {
  SonquePipeline* p = sonque_pipeline_new();
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(GST_OBJECT_NAME(p->pipeline), "pipeline");
  EXPECT_STREQ(GST_OBJECT_NAME(p->playbin), "play");
  EXPECT_STREQ(GST_OBJECT_NAME(p->audio_bin), "audiobin");
  GstElement* sink = nullptr;
  // The playbin must play into the project's own bin. g_object_get returns a new reference,
  // released after the comparison.
  g_object_get(p->playbin, "audio-sink", &sink, nullptr);
  EXPECT_EQ(sink, GST_ELEMENT(p->audio_bin));
  gst_object_unref(sink);
  // The bin's ghost "sink" feeds the tee, whose requested pad feeds the queue.
  GstPad* ghost = gst_element_get_static_pad(GST_ELEMENT(p->audio_bin), "sink");
  ASSERT_NE(ghost, nullptr);
  GstPad* target = gst_ghost_pad_get_target(GST_GHOST_PAD(ghost));
  EXPECT_EQ(GST_OBJECT_PARENT(target), GST_OBJECT(p->tee));
  gst_object_unref(target);
  gst_object_unref(ghost);
  EXPECT_TRUE(sink_peer_is(p->queue, p->tee));
  GstPad* alloc = nullptr;
  // The tee must name the pad requested for the queue as its allocation pad. The property may be
  // null, hence the check before the unref.
  g_object_get(p->tee, "alloc-pad", &alloc, nullptr);
  EXPECT_EQ(alloc, p->tee_pad);
  if (alloc) gst_object_unref(alloc);

  // Kept as the reference for the whole test: after each return to the equalizer the chain must
  // equal it, with the same elements in the same order.
  const auto full = with_equalizer(p);
  EXPECT_EQ(chain_from(p->queue), full);

  // The dot dump of the bin draws the same links (element names with "-" drawn as "_").
  EXPECT_EQ(dot_chain(p->audio_bin, GST_OBJECT_NAME(p->queue)),
            (std::vector<std::string>{GST_OBJECT_NAME(p->queue), GST_OBJECT_NAME(p->convert_in), "preamp",
                                      "equalizer", GST_OBJECT_NAME(p->convert_out), "audio_sink"}));

  // Switched off, the queue feeds the sink directly: only the first and last entries of the full
  // chain remain.
  sonque_pipeline_disableEqualizer(p);
  EXPECT_EQ(chain_from(p->queue), (std::vector<std::string>{full.front(), full.back()}));
  EXPECT_TRUE(sink_peer_is(p->audio_sink, p->queue));
  EXPECT_EQ(dot_chain(p->audio_bin, GST_OBJECT_NAME(p->queue)),
            (std::vector<std::string>{GST_OBJECT_NAME(p->queue), "audio_sink"}));
  // The bypassed elements must be unlinked from each other too, not merely cut off at the two
  // ends; otherwise linking them again could fail.
  for (GstElement* e : {p->convert_in, p->preamp, p->equalizer->element}) {
    GstPad* sinkpad = gst_element_get_static_pad(e, "sink");
    EXPECT_FALSE(gst_pad_is_linked(sinkpad));
    gst_object_unref(sinkpad);
  }
  sonque_pipeline_enableEqualizer(p);
  EXPECT_EQ(chain_from(p->queue), full);
  // A second round shows that switching leaves nothing behind that would hinder the next switch.
  sonque_pipeline_disableEqualizer(p);
  sonque_pipeline_enableEqualizer(p);
  EXPECT_EQ(chain_from(p->queue), full);
  g_object_unref(p);
}

// A mono 16-bit WAV of a 440 Hz tone.
std::string write_tone(double seconds) {
  // At 8000 frames a second, 0.3 seconds gives 2400 frames of two bytes, or 4800 bytes of sound.
  const int rate = 8000;
  const int frames = static_cast<int>(rate * seconds);
  std::string data;
  for (int i = 0; i < frames; ++i) {
    // The peak of 8000 lies well inside the 16-bit range, so the cast only drops the fraction.
    auto sample = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * i / rate));
    // WAV samples are little-endian, so the low byte goes first: -2 is stored as fe ff.
    data.push_back(static_cast<char>(sample & 0xff));
    data.push_back(static_cast<char>((sample >> 8) & 0xff));
  }
  // The braces build the string from single characters, so zero bytes are kept; a C string would
  // end at the first one.
  auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  // The RIFF size leaves out its own 8 bytes: 36 bytes of remaining header plus the data, 4836 for
  // 4800 bytes of sound. The format fields say PCM, one channel, the rate, rate * 2 bytes a
  // second, 2 bytes a frame and 16 bits a sample.
  std::string wav = "RIFF" + u32(36 + data.size()) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(rate) +
                    u32(rate * 2) + u16(2) + u16(16) + "data" + u32(data.size()) + data;
  std::string path = Halcyra::Test::temp_dir() + "/tone.wav";
  // The temporary stream is closed at the end of the statement, so the file is complete when its
  // path is returned.
  std::ofstream(path, std::ios::binary) << wav;
  return path;
}

// Called on a streaming thread for each buffer that passes the pad; returning OK lets the buffer
// go on. play_tone reads the counter only after playback has been stopped.
GstPadProbeReturn count_buffer(GstPad*, GstPadProbeInfo*, gpointer counter) {
  ++*static_cast<int*>(counter);
  return GST_PAD_PROBE_OK;
}

// Plays the tone to its end and returns how many buffers left `counted` (or the queue).
int play_tone(SonquePipeline* p, GstElement* counted) {
  std::string path = write_tone(0.3);
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  g_object_set(p->playbin, "uri", uri, nullptr);
  g_free(uri);
  int buffers = 0;
  GstPad* src = gst_element_get_static_pad(counted, "src");
  // The probe goes in before playback starts, so the first buffers are counted too. `counted`
  // needs a source pad that exists from the start.
  gst_pad_add_probe(src, GST_PAD_PROBE_TYPE_BUFFER, count_buffer, &buffers, nullptr);
  gst_object_unref(src);
  // The change may finish later, so anything but a failure is accepted here; later errors arrive
  // on the bus.
  EXPECT_NE(gst_element_set_state(p->playbin, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
  // Waits up to 30 seconds for the end of the stream or an error, discarding other messages. A
  // timeout gives null, which is recorded as a failure without skipping the shutdown below.
  GstMessage* msg = gst_bus_timed_pop_filtered(
      p->bus, 30 * GST_SECOND, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  EXPECT_NE(msg, nullptr);
  if (msg) {
    if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR) {
      GError* error = nullptr;
      gst_message_parse_error(msg, &error, nullptr);
      ADD_FAILURE() << "playback error: " << error->message;
      g_error_free(error);
    }
    gst_message_unref(msg);
  }
  // Stops the streaming threads before the count is returned. The probe holds the address of the
  // local counter, so playback must not outlast this function, and elements must be in the NULL
  // state before they are released.
  gst_element_set_state(p->playbin, GST_STATE_NULL);
  return buffers;
}

TEST_F(Gst, ToneFlowsThroughTheEqualizer) {
  SonquePipeline* p = sonque_pipeline_new();
  ASSERT_NE(p, nullptr);
  // Counting at the equalizer's own output shows that sound passes through it; reaching the end of
  // the stream alone would also be possible with the equalizer bypassed.
  EXPECT_GT(play_tone(p, p->equalizer->element), 0);
  g_object_unref(p);
}

// A plug-in folder holding every plug-in the graph needs except the equalizer's.
void use_plugins_without_equalizer() {
  std::string dir = Halcyra::Test::make_temp_subdir("plugins");
  for (const char* name : {"coreelements", "playback", "autodetect", "audioconvert", "audioresample",
                           "volume", "wavparse", "typefindfunctions"}) {
    std::string file = std::string("libgst") + name + ".so";
    std::string from = std::string(SONQUE_GST_PLUGIN_DIR) + "/" + file;
    // ASSERT_EQ needs a function that returns void, which is why the helper hands nothing back.
    ASSERT_EQ(symlink(from.c_str(), (dir + "/" + file).c_str()), 0) << from;
  }
  // Must be set before gst_init. Both search paths point to the new folder, so plug-ins installed
  // elsewhere are not picked up, and the separate registry file keeps a cached list from bringing
  // the equalizer back.
  g_setenv("GST_PLUGIN_SYSTEM_PATH_1_0", dir.c_str(), TRUE);
  g_setenv("GST_PLUGIN_PATH_1_0", dir.c_str(), TRUE);
  g_setenv("GST_REGISTRY_1_0", (dir + "/registry.bin").c_str(), TRUE);
}

TEST(GstWithoutEqualizer, GraphFeedsTheSinkFromTheQueue) {
  // GStreamer reads its plug-in folders once per process, and an earlier case started it with all of them.
  if (gst_is_initialized()) return Halcyra::Test::run_case_alone();
  use_plugins_without_equalizer();
  gst_init(nullptr, nullptr);
  // Proves that the setup worked; with the equalizer still available, the checks below would
  // describe the ordinary graph.
  ASSERT_EQ(gst_element_factory_find("equalizer-10bands"), nullptr);
  SonquePipeline* p = sonque_pipeline_new();
  ASSERT_NE(p, nullptr);
  // The equalizer object itself still exists, and only its element is null. The converters and the
  // preamp are left out as well, although their plug-ins are in the folder.
  EXPECT_EQ(p->equalizer->element, nullptr);
  EXPECT_EQ(p->convert_in, nullptr);
  EXPECT_EQ(p->convert_out, nullptr);
  EXPECT_EQ(p->preamp, nullptr);
  const std::vector<std::string> direct = {"queue:" + std::string(GST_OBJECT_NAME(p->queue)),
                                           "autoaudiosink:audio-sink"};
  EXPECT_EQ(chain_from(p->queue), direct);
  // Without an equalizer element these calls must be accepted and leave the direct link alone;
  // setting a gain must cope with the null element.
  sonque_pipeline_disableEqualizer(p);
  sonque_pipeline_enableEqualizer(p);
  sonque_equalizer_setGain(p->equalizer, 0, 50);
  EXPECT_EQ(chain_from(p->queue), direct);
  // Buffers are counted at the queue here, since there is no equalizer pad to watch.
  EXPECT_GT(play_tone(p, p->queue), 0);
  g_object_unref(p);
}

}  // namespace
