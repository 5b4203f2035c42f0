/* A player's view of the library: subclasses of the library and of the record written in C, virtual
 * slots overridden, signals connected by name, and a smart playlist driven end to end. Built against
 * the installed library through its pkg-config file only. */
#include <sonque-core.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* A failed check is counted and the program goes on, so later statements must cope with what an
   earlier check found. main turns any non-zero count into exit status 1. */
static int failures = 0;
#define CHECK(cond)                                                            \
  do {                                                                         \
    if (!(cond)) {                                                             \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      ++failures;                                                              \
    }                                                                          \
  } while (0)

/* ---- a record whose genre comes from the player's own tag store ---- */

typedef struct {
  /* First member, so that the accessors can cast a SonqueMedia pointer straight to PlayerTrack. */
  SonqueMedia parent_instance;
  /* Owned by the track: allocated in init, replaced by the setter, freed in finalize. It becomes
     NULL when the setter is given NULL, since g_strdup(NULL) returns NULL. */
  char* player_genre;
} PlayerTrack;
typedef struct {
  SonqueMediaClass parent_class;
} PlayerTrackClass;
/* Declaring it static first gives the function that G_DEFINE_TYPE defines internal linkage, so the
   test exports no type functions of its own. */
static GType player_track_get_type(void);
G_DEFINE_TYPE(PlayerTrack, player_track, SONQUE_TYPE_MEDIA)

static const gchar* player_track_get_genre(SonqueMedia* self) { return ((PlayerTrack*)self)->player_genre; }
/* Replaces the base setter without chaining up, so the base class's own genre is left untouched
   and the change notification has to be sent from here. */
static void player_track_set_genre(SonqueMedia* self, const gchar* value) {
  PlayerTrack* track = (PlayerTrack*)self;
  g_free(track->player_genre);
  track->player_genre = g_strdup(value);
  g_object_notify(G_OBJECT(self), "genre");
}
/* Titles are stored in upper case; the base class stores and notifies. */
static void player_track_set_title(SonqueMedia* self, const gchar* value) {
  /* g_utf8_strup does not accept NULL, so a NULL title is passed on as it is. The length -1 means
     that the text ends at its terminator. */
  gchar* upper = value ? g_utf8_strup(value, -1) : NULL;
  /* Goes through the parent class's slot: sonque_media_set_title would dispatch back to this
     override and never end. The base has to keep a copy, as upper is freed right after. */
  SONQUE_MEDIA_CLASS(player_track_parent_class)->set_title(self, upper);
  g_free(upper);
}
static void player_track_finalize(GObject* object) {
  /* The subclass's string goes first, because the instance must not be touched once the parent's
     finalize has run. */
  g_free(((PlayerTrack*)object)->player_genre);
  G_OBJECT_CLASS(player_track_parent_class)->finalize(object);
}
static void player_track_init(PlayerTrack* self) { self->player_genre = g_strdup(""); }
/* The class structure starts as a copy of the parent's, so slots not assigned here keep the base
   behaviour. */
static void player_track_class_init(PlayerTrackClass* klass) {
  klass->parent_class.get_genre = player_track_get_genre;
  klass->parent_class.set_genre = player_track_set_genre;
  klass->parent_class.set_title = player_track_set_title;
  G_OBJECT_CLASS(klass)->finalize = player_track_finalize;
}

/* Returns a reference that the caller must release. The title passes through the upper-casing
   override, so "Loud" is stored as "LOUD". The genre is set by property name instead, to prove
   that the base property reaches the overridden slot. */
static SonqueMedia* track_new(const char* uri, const char* title, const char* genre) {
  SonqueMedia* m = sonque_media_construct(player_track_get_type(), uri);
  sonque_media_set_title(m, title);
  g_object_set(m, "genre", genre, NULL);
  return m;
}

/* ---- a library back-end ---- */

typedef struct {
  SonqueLibrary parent_instance;
  /* Holds one reference per record and gives it back through the array's free function; whoever
     adds a record must pass in a reference for it. */
  GPtrArray* medias;
} PlayerLibrary;
typedef struct {
  SonqueLibraryClass parent_class;
} PlayerLibraryClass;
static GType player_library_get_type(void);
G_DEFINE_TYPE(PlayerLibrary, player_library, SONQUE_TYPE_LIBRARY)

static GPtrArray* player_library_get_medias(SonqueLibrary* self) {
  /* Hands out a new array with its own reference on each record. The caller can keep or release it
     while main changes the live array, and the records in it stay alive. */
  GPtrArray* medias = ((PlayerLibrary*)self)->medias;
  GPtrArray* copy = g_ptr_array_new_full(medias->len, g_object_unref);
  for (guint i = 0; i < medias->len; ++i) g_ptr_array_add(copy, g_object_ref(g_ptr_array_index(medias, i)));
  return copy;
}
static gboolean player_library_support_smart_playlists(SonqueLibrary* self) {
  (void)self;
  return TRUE;
}
static void player_library_finalize(GObject* object) {
  g_ptr_array_unref(((PlayerLibrary*)object)->medias);
  G_OBJECT_CLASS(player_library_parent_class)->finalize(object);
}
static void player_library_init(PlayerLibrary* self) {
  self->medias = g_ptr_array_new_with_free_func(g_object_unref);
}
static void player_library_class_init(PlayerLibraryClass* klass) {
  /* This slot supplies the records that a pass over the whole library evaluates. */
  klass->parent_class.get_medias = player_library_get_medias;
  klass->parent_class.support_smart_playlists = player_library_support_smart_playlists;
  G_OBJECT_CLASS(klass)->finalize = player_library_finalize;
}

/* Emits a library signal for a single record. The array has no free function and takes no
   reference, which is enough because emission is synchronous: the handlers have returned before
   the array is released. GObject accepts the signal name with dashes or underscores, and main uses
   both. */
static void emit_with(SonqueLibrary* library, const char* signal, SonqueMedia* m) {
  GPtrArray* one = g_ptr_array_new();
  g_ptr_array_add(one, m);
  g_signal_emit_by_name(library, signal, one);
  g_ptr_array_unref(one);
}

/* ---- what the player listens to ---- */

typedef struct {
  /* Counts "media-added" emissions, which stand for finished passes because each pass ends with
     one. */
  int passes;
  int removals;
  int updates;
  int title_notes;
  /* Size of the latest "media-added" array, overwritten by each emission and not summed. */
  guint last_added;
} Events;

static void on_added(SonquePlaylist* playlist, GPtrArray* medias, Events* events) {
  (void)playlist;
  events->last_added = medias->len;
  ++events->passes;
}
static void on_removed(SonquePlaylist* playlist, GPtrArray* medias, Events* events) {
  (void)playlist;
  (void)medias;
  ++events->removals;
}
/* The user data comes last, after the signal's own arguments. G_CALLBACK hides the handler's type
   from the compiler, so the parameter list must be matched to the signal by hand. */
static void on_updated(SonquePlaylist* playlist, const char* old_name, Events* events) {
  (void)playlist;
  (void)old_name;
  ++events->updates;
}
static void on_title(GObject* object, GParamSpec* pspec, Events* events) {
  (void)object;
  (void)pspec;
  ++events->title_notes;
}

/* Runs the main loop until n passes have been seen in total since the start, not n more; hence
   main asks for 1, 2 and then 3. Results are applied on the main loop, so nothing would arrive
   without iterating it. The monotonic clock keeps the 20-second limit independent of changes to
   the system time. */
static void wait_passes(Events* events, int n) {
  gint64 deadline = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
  while (events->passes < n && g_get_monotonic_time() < deadline) g_main_context_iteration(NULL, TRUE);
  CHECK(events->passes >= n);
}

/* Compares pointers, not URIs or titles, so it finds a record only if the playlist holds the very
   instance that the player made. The returned array belongs to the caller and is released here. */
static gboolean has_member(SonquePlaylist* playlist, SonqueMedia* m) {
  GPtrArray* medias = sonque_playlist_get_medias(playlist);
  gboolean found = FALSE;
  for (guint i = 0; i < medias->len; ++i)
    if (g_ptr_array_index(medias, i) == m) found = TRUE;
  g_ptr_array_unref(medias);
  return found;
}

/* ---- a playback back-end and a storage device of the player ---- */

typedef struct {
  GObject parent_instance;
  gdouble volume;
  /* Indices 0 to 9, the same range that backend_set_gain checks. */
  gint gains[10];
  int plays;
} PlayerBackend;
typedef struct {
  GObjectClass parent_class;
} PlayerBackendClass;
static GType player_backend_get_type(void);
/* Needed before the type definition, whose generated registration code refers to this function. */
static void player_backend_playback_init(SonquePlaybackInterface* iface);
G_DEFINE_TYPE_WITH_CODE(PlayerBackend, player_backend, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(SONQUE_TYPE_PLAYBACK, player_backend_playback_init))
static void backend_play(SonquePlayback* self) { ((PlayerBackend*)self)->plays++; }
static void backend_set_volume(SonquePlayback* self, gdouble v) { ((PlayerBackend*)self)->volume = v; }
static gdouble backend_get_volume(SonquePlayback* self) { return ((PlayerBackend*)self)->volume; }
static void backend_set_gain(SonquePlayback* self, gint index, gint gain) {
  /* An index outside 0 to 9 is ignored; writing at 10 would land past the array, where plays is
     stored. */
  if (index >= 0 && index < 10) ((PlayerBackend*)self)->gains[index] = gain;
}
/* Four slots are filled and the others are left as they were. player_parts relies on this when it
   asks for a duration and expects 0. */
static void player_backend_playback_init(SonquePlaybackInterface* iface) {
  iface->play = backend_play;
  iface->set_volume = backend_set_volume;
  iface->get_volume = backend_get_volume;
  iface->set_equalizer_gain = backend_set_gain;
}
/* Nothing to set, because GObject clears new instances: volume, gains and plays start at zero. */
static void player_backend_init(PlayerBackend* self) { (void)self; }
static void player_backend_class_init(PlayerBackendClass* klass) { (void)klass; }

typedef struct {
  GObject parent_instance;
} PlayerDevice;
typedef struct {
  GObjectClass parent_class;
} PlayerDeviceClass;
static GType player_device_get_type(void);
static void player_device_iface_init(SonqueDeviceInterface* iface);
G_DEFINE_TYPE_WITH_CODE(PlayerDevice, player_device, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(SONQUE_TYPE_DEVICE, player_device_iface_init))
static guint64 device_capacity(SonqueDevice* self) {
  (void)self;
  /* Chosen to equal the file size that player_parts gives its test record. */
  return 1000;
}
static gchar* device_uri(SonqueDevice* self) {
  (void)self;
  return g_strdup("mtp://player/");
}
/* No slot is set for a unique identifier, yet player_parts expects to get the URI when it asks for
   one. */
static void player_device_iface_init(SonqueDeviceInterface* iface) {
  iface->get_capacity = device_capacity;
  iface->get_uri = device_uri;
}
static void player_device_init(PlayerDevice* self) { (void)self; }
static void player_device_class_init(PlayerDeviceClass* klass) { (void)klass; }

/* The player object, with a back-end added through the library's dispatcher. */
typedef struct {
  GObject parent_instance;
  int backends;
} MusicPlayer;
typedef struct {
  GObjectClass parent_class;
} MusicPlayerClass;
static GType music_player_get_type(void);
static void music_player_iface_init(SonquePlayerInterface* iface);
G_DEFINE_TYPE_WITH_CODE(MusicPlayer, music_player, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(SONQUE_TYPE_PLAYER, music_player_iface_init))
static void player_add_playback(SonquePlayer* self, SonquePlayback* p) {
  /* The type test is false for NULL and for objects without the interface, so those are not
     counted. No reference is kept, and the caller remains the owner. */
  if (SONQUE_IS_PLAYBACK(p)) ((MusicPlayer*)self)->backends++;
}
static void music_player_iface_init(SonquePlayerInterface* iface) {
  iface->add_playback = player_add_playback;
}
static void music_player_init(MusicPlayer* self) { (void)self; }
static void music_player_class_init(MusicPlayerClass* klass) { (void)klass; }

static void search_and_playlist_files(void) {
  /* The escapes are the UTF-8 bytes of e-acute and a-grave. The expected result has lost accents,
     capitals, spaces and the opening parenthesis, but keeps the closing one. */
  gchar* folded = sonque_string_canonicalize_for_search("D\xc3\xa9j\xc3\xa0 Vu (Live)");
  CHECK(strcmp(folded, "dejavulive)") == 0);
  g_free(folded);
  /* The rating comes back as an allocated integer, so NULL can be told apart from a rating of 0;
     three stars give 3. */
  gint* stars = sonque_search_get_rating_from_string("***");
  CHECK(stars && *stars == 3);
  g_free(stars);
  /* Stored first because reading the macro registers the type. Within one comparison C does not
     fix which side runs first, and a lookup by name could come too early. */
  GType holder = SONQUE_TYPE_COMPARE_FUNC_HOLDER;
  CHECK(g_type_from_name("SonqueCompareFuncHolder") == holder);
  /* The enum's value table is valid while this class reference is held, so the lookup must come
     before the unref. */
  GEnumClass* hooks = g_type_class_ref(SONQUE_PLUGINS_INTERFACE_TYPE_HOOK);
  CHECK(g_enum_get_value_by_nick(hooks, "settings-window")->value ==
        SONQUE_PLUGINS_INTERFACE_HOOK_SETTINGS_WINDOW);
  g_type_class_unref(hooks);
  /* Referencing the default interface runs its initialisation even though no object implements it
     here; signals registered there can be looked up only afterwards. */
  gpointer window_iface = g_type_default_interface_ref(SONQUE_TYPE_LIBRARY_WINDOW_INTERFACE);
  CHECK(g_signal_lookup("add_preference_page", SONQUE_TYPE_LIBRARY_WINDOW_INTERFACE) != 0);
  CHECK(g_signal_lookup("update_media_info", SONQUE_TYPE_LIBRARY_WINDOW_INTERFACE) != 0);
  g_type_default_interface_unref(window_iface);

  MusicPlayer* player = g_object_new(music_player_get_type(), NULL);
  GObject* backend = g_object_new(player_backend_get_type(), NULL);
  sonque_player_add_playback(SONQUE_PLAYER(player), SONQUE_PLAYBACK(backend));
  CHECK(player->backends == 1);
  g_object_unref(backend);
  g_object_unref(player);

  SonqueStaticPlaylist* p = sonque_static_playlist_new();
  gchar* text = sonque_playlists_utils_get_playlist_m3u_file(SONQUE_PLAYLIST(p), "");
  /* An exact match: an empty playlist gives the header alone, with no newline after it. */
  CHECK(strcmp(text, "#EXTM3U") == 0);
  g_free(text);
  g_object_unref(p);
}

/* Kept outside Events because the handler is connected with NULL as its data. */
static int on_position_updates = 0;
static void on_position(SonquePlayback* p, gint64 pos, gpointer data) {
  (void)p;
  (void)data;
  if (pos == 42) on_position_updates++;
}

/* Presets, the equalizer graph, a back-end, a device and the settings, as a player uses them. */
static void player_parts(void) {
  /* Three gains for a preset of ten bands: the remaining seven are filled with zeros, as the
     expected text shows. Parsing that text back must give ten gains again, with 30 at index 2. */
  gint gains[3] = {10, -20, 30};
  SonqueEqualizerPreset* preset = sonque_equalizer_preset_new_with_gains("Mine", gains, 3);
  gchar* text = sonque_equalizer_preset_to_string(preset);
  CHECK(strcmp(text, "Mine/10/-20/30/0/0/0/0/0/0/0") == 0);
  SonqueEqualizerPreset* back = sonque_equalizer_preset_new_from_string(text);
  CHECK(strcmp(back->name, "Mine") == 0 && back->gains->len == 10 &&
        sonque_equalizer_preset_getGain(back, 2) == 30);
  g_free(text);
  g_object_unref(back);
  g_object_unref(preset);
  GPtrArray* presets = sonque_equalizer_get_default_presets();
  CHECK(presets->len == 18);
  g_ptr_array_unref(presets);

  /* GStreamer must be initialised before the pipeline creates its elements. */
  gst_init(NULL, NULL);
  SonquePipeline* pipeline = sonque_pipeline_new();
  CHECK(pipeline != NULL && pipeline->equalizer->element != NULL && pipeline->preamp != NULL);
  sonque_pipeline_disableEqualizer(pipeline);
  sonque_pipeline_enableEqualizer(pipeline);
  sonque_equalizer_setGain(pipeline->equalizer, 4, -50);
  g_object_unref(pipeline);

  SonquePlayback* backend = SONQUE_PLAYBACK(g_object_new(player_backend_get_type(), NULL));
  sonque_playback_play(backend);
  sonque_playback_set_volume(backend, 0.5);
  sonque_playback_set_equalizer_gain(backend, 3, -7);
  CHECK(((PlayerBackend*)backend)->plays == 1 && sonque_playback_get_volume(backend) == 0.5);
  CHECK(((PlayerBackend*)backend)->gains[3] == -7);
  CHECK(sonque_playback_get_duration(backend) == 0); /* an empty slot answers 0 */
  g_signal_connect(backend, "current_position_update", G_CALLBACK(on_position), NULL);
  /* The cast matters: the argument is variadic and the signal expects 64 bits, while a plain 42
     would be passed as an int. The dashes name the same signal as the underscores used when
     connecting. */
  g_signal_emit_by_name(backend, "current-position-update", (gint64)42);
  CHECK(on_position_updates == 1);
  g_object_unref(backend);

  SonqueDevice* device = SONQUE_DEVICE(g_object_new(player_device_get_type(), NULL));
  SonqueMedia* big = sonque_media_new("file:///big.ogg");
  /* Size 1000 against a capacity of 1000: the check below expects an exact fill to be refused. */
  sonque_media_set_file_size(big, 1000);
  /* Has no free function, so releasing the list leaves the reference on big to be dropped
     separately. */
  GPtrArray* list = g_ptr_array_new();
  g_ptr_array_add(list, big);
  CHECK(!sonque_device_will_fit(device, list));
  gchar* id = sonque_device_get_unique_identifier(device);
  CHECK(strcmp(id, "mtp://player/") == 0);
  g_free(id);
  g_ptr_array_unref(list);
  g_object_unref(big);
  g_object_unref(device);

  SonqueSettingsEqualizer* eq = sonque_settings_equalizer_get_default();
  /* The array ends with NULL but the length passed is 1: the terminator is not counted. */
  gchar* custom[] = {"A/1/2/3/4/5/6/7/8/9/10", NULL};
  sonque_settings_equalizer_set_custom_presets(eq, custom, 1);
  /* A second settings object on the same schema, to prove that the preset reached the store and
     not just the wrapper. g_settings_new aborts the program if the schema is not installed. */
  GSettings* stored = g_settings_new("org.halcyra.sonque.equalizer");
  gchar** read = g_settings_get_strv(stored, "custom-presets");
  CHECK(g_strv_length(read) == 1 && strcmp(read[0], custom[0]) == 0);
  g_strfreev(read);
  g_settings_set_string(stored, "selected-preset", "Rock");
  /* Handles pending events first, so that a change notice travelling through the main loop reaches
     eq before its value is read. */
  while (g_main_context_iteration(NULL, FALSE)) {
  }
  CHECK(g_strcmp0(sonque_settings_equalizer_get_selected_preset(eq), "Rock") == 0);
  g_object_unref(stored);
  g_object_unref(eq);
}

int main(void) {
  /* The class structures carry the slots in their declared number. */
  CHECK(sizeof(SonqueMediaClass) == sizeof(GObjectClass) + 71 * sizeof(void*));
  /* One pointer per slot, so with 8-byte pointers 32 slots add 256 bytes. A slot added to a class
     moves the members of subclasses already compiled, so these numbers should change only together
     with a deliberate break of the binary interface. */
  CHECK(sizeof(SonqueLibraryClass) == sizeof(GObjectClass) + 32 * sizeof(void*));
  CHECK(sizeof(SonquePlaylistClass) == sizeof(GObjectClass) + 9 * sizeof(void*));
  /* Eleven matches the slots declared in struct _SonqueSmartPlaylistClass, from analyse_all to
     set_limit_amount. */
  CHECK(sizeof(SonqueSmartPlaylistClass) == sizeof(SonquePlaylistClass) + 11 * sizeof(void*));
  GType media_type = SONQUE_TYPE_MEDIA;
  CHECK(g_type_from_name("SonqueMedia") == media_type);
  CHECK(g_type_is_a(SONQUE_TYPE_SMART_PLAYLIST, g_type_from_name("SonquePlaylist")));
  CHECK(G_TYPE_IS_ABSTRACT(SONQUE_TYPE_LIBRARY));

  Events events = {0, 0, 0, 0, 0};
  /* The library type is abstract and cannot be instantiated, so construct is given the subclass's
     type. */
  PlayerLibrary* player_library = (PlayerLibrary*)sonque_library_construct(player_library_get_type());
  SonqueLibrary* library = SONQUE_LIBRARY(player_library);
  CHECK(sonque_library_support_smart_playlists(library));

  SonqueMedia* blue = track_new("file:///music/blue.ogg", "Blue in green", "Jazz");
  SonqueMedia* loud = track_new("file:///music/loud.ogg", "Loud", "Metal");
  /* Connected after track_new has set the first title, so that one is not counted. */
  g_signal_connect(blue, "notify::title", G_CALLBACK(on_title), &events);
  /* Both spellings become "BLUE IN GREEN" in upper case, so an equal title is stored, and one
     notification is expected all the same. */
  sonque_media_set_title(blue, "Blue in Green");
  CHECK(events.title_notes == 1);
  CHECK(strcmp(sonque_media_get_title(blue), "BLUE IN GREEN") == 0);
  CHECK(sonque_media_UNKNOWN != NULL && strcmp(sonque_media_UNKNOWN, "Unknown") == 0);
  {
    gchar* display = sonque_media_get_display_genre(loud);
    CHECK(strcmp(display, "Metal") == 0);
    g_free(display);
  }
  /* The store gets references of its own; those held by blue and loud are released at the end of
     main. */
  g_ptr_array_add(player_library->medias, g_object_ref(blue));
  g_ptr_array_add(player_library->medias, g_object_ref(loud));

  SonqueSmartPlaylist* smart = sonque_smart_playlist_new(library);
  SonquePlaylist* playlist = SONQUE_PLAYLIST(smart);
  g_signal_connect(smart, "media-added", G_CALLBACK(on_added), &events);
  g_signal_connect(smart, "media_removed", G_CALLBACK(on_removed), &events);
  g_signal_connect(smart, "updated", G_CALLBACK(on_updated), &events);

  /* The rule reads the genre through the subclass's own accessor. */
  GValue value = G_VALUE_INIT;
  g_value_init(&value, G_TYPE_STRING);
  /* Lower case, while the record says "Jazz": the IS comparator is expected to ignore case. */
  g_value_set_string(&value, "jazz");
  SonqueSmartQuery* q = sonque_smart_query_new_with_info(SONQUE_SMART_QUERY_FIELD_TYPE_GENRE,
                                                         SONQUE_SMART_QUERY_COMPARATOR_TYPE_IS, &value);
  g_value_unset(&value);
  sonque_smart_playlist_add_query(smart, q);
  /* Released before the pass has finished, so the playlist must hold its own reference to the
     query. */
  g_object_unref(q);
  CHECK(events.updates == 1);
  /* Still zero because membership changes on the main loop, which has not run since the query was
     added. */
  CHECK(events.passes == 0);
  wait_passes(&events, 1);
  CHECK(has_member(playlist, blue));
  CHECK(!has_member(playlist, loud));
  CHECK(sonque_smart_playlist_get_query_count(smart) == 1);
  CHECK(sonque_smart_playlist_get_queries(smart)->len == 1);

  /* The player changes a tag and tells the library's listeners. */
  g_object_set(loud, "genre", "jazz", NULL);
  emit_with(library, "media-updated", loud);
  wait_passes(&events, 2);
  CHECK(has_member(playlist, loud));
  /* Just loud is announced: blue was already a member and must not be reported again. */
  CHECK(events.last_added == 1);

  /* A removal by the library takes effect at once. */
  int removals = events.removals;
  /* Drops the store's reference only. The one in blue keeps the record alive for the emission and
     the membership test that follow. */
  g_ptr_array_remove(player_library->medias, blue);
  emit_with(library, "media_removed", blue);
  CHECK(events.removals == removals + 1);
  CHECK(!has_member(playlist, blue));

  /* A limit and a conditional, set through properties. */
  g_object_set(smart, "conditional", SONQUE_SMART_PLAYLIST_CONDITIONAL_TYPE_ANY, "limit", TRUE,
               "limit-amount", 1u, NULL);
  /* By now loud is the only record in the store, so a cap of 1 still leaves room for it. */
  sonque_smart_playlist_analyse_all(smart);
  wait_passes(&events, 3);
  CHECK(has_member(playlist, loud));

  g_object_unref(smart);
  g_object_unref(blue);
  g_object_unref(loud);
  /* The playlist let go of the library: this is the last reference. */
  g_object_add_weak_pointer(G_OBJECT(library), (gpointer*)&library);
  /* Work still queued on the main loop may hold references, so it is run before the last unref. */
  while (g_main_context_iteration(NULL, FALSE)) {
  }
  /* Both variables point to the same object. The weak pointer sets library to NULL when the object
     is destroyed, so a reference left behind by the playlist would show up in the next check. */
  g_object_unref(player_library);
  CHECK(library == NULL);

  player_parts();
  search_and_playlist_files();

  if (failures) fprintf(stderr, "%d checks failed\n", failures);
  return failures ? 1 : 0;
}
