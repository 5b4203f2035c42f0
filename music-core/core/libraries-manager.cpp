// The libraries manager (libraries, search, transfers into the local library) and the notification
// manager that carries the progress of a transfer.
#include "sonque-libraries-manager.h"

#include <glib/gi18n-lib.h>

#include <initializer_list>
#include <string>
#include <unordered_set>

#include "boundary.h"
#include "sonque-file-utils.h"
#include "sonque-library.h"
#include "sonque-media.h"
#include "sonque-static-playlist.h"
#include "text.h"

SonqueLibrariesManager* sonque_libraries_manager = nullptr;

struct _SonqueLibrariesManagerPrivate {
  gchar* search;
  GHashTable* libraries;  // SonqueLibrary* (one reference) -> index number
  gint next_index;
};

enum { LIBRARY_REMOVED, LIBRARY_ADDED, N_MANAGER_SIGNALS };
static guint manager_signals[N_MANAGER_SIGNALS];
static guint update_progress_signal;

G_DEFINE_TYPE_WITH_PRIVATE(SonqueLibrariesManager, sonque_libraries_manager, G_TYPE_OBJECT)
G_DEFINE_TYPE(SonqueNotificationManager, sonque_notification_manager, G_TYPE_OBJECT)

namespace {

// Interval of the progress reports while a transfer runs.
constexpr guint kProgressIntervalMs = 500;

// One transfer: the records, where it stands, and the copies made so far.
struct Transfer {
  SonqueLibrariesManager* manager;
  GPtrArray* records;  // one reference each
  guint next = 0;
  guint done = 0;
  GPtrArray* copies;  // one reference each, each record's copy once
  std::unordered_set<SonqueMedia*> copied;
  guint timer = 0;
  GFile* destination = nullptr;
  ~Transfer() {
    if (timer) g_source_remove(timer);
    g_ptr_array_unref(records);
    g_ptr_array_unref(copies);
    if (destination) g_object_unref(destination);
    g_object_unref(manager);
  }
};

void copy_next(GTask* task);

// A tag as markup text (takes `text`): a title such as "Rock <Live> & Roll" must not read as tags.
std::string markup_escaped(gchar* text) {
  std::string valid = Sonque::Text::take(Sonque::Text::make_valid(text));
  g_free(text);
  return Sonque::Text::take(g_markup_escape_text(valid.c_str(), -1));
}

// `markup` with every "&" that starts no character reference escaped: the progress text is markup
// already, and a player may set a text of its own with a plain "&".
std::string escape_bare_ampersands(const std::string& markup) {
  std::string out;
  for (size_t i = 0; i < markup.size(); ++i) {
    if (markup[i] != '&') {
      out += markup[i];
      continue;
    }
    size_t end = markup.find(';', i);
    std::string name = end == std::string::npos ? "" : markup.substr(i + 1, end - i - 1);
    bool hex = name.size() > 2 && name.compare(0, 2, "#x") == 0;
    const char* digits = hex ? "0123456789abcdefABCDEF" : "0123456789";
    size_t first = hex ? 2 : 1;
    bool numeric =
        name.size() > first && name[0] == '#' && name.find_first_not_of(digits, first) == std::string::npos;
    bool reference =
        numeric || name == "amp" || name == "lt" || name == "gt" || name == "quot" || name == "apos";
    out += reference ? "&" : "&amp;";
  }
  return out;
}

void set_progress(Transfer* t, double within) {
  const double total = t->records->len;
  t->manager->progress = total > 0 ? (t->done + within) / total : 1.0;
}

void record_done(GTask* task) {
  auto* t = static_cast<Transfer*>(g_task_get_task_data(task));
  ++t->done;
  set_progress(t, 0.0);
  copy_next(task);
}

void copied(GObject* source, GAsyncResult* result, gpointer data) {
  auto* task = static_cast<GTask*>(data);
  auto* t = static_cast<Transfer*>(g_task_get_task_data(task));
  Sonque::guarded("media transfer", [&] {
    auto* record = static_cast<SonqueMedia*>(g_ptr_array_index(t->records, t->next - 1));
    GError* error = nullptr;
    if (!g_file_copy_finish(G_FILE(source), result, &error)) {
      std::string uri = Sonque::Text::take(sonque_media_get_uri(record));
      if (error) {
        HLOG_WARNING("Could not copy imported media %s to media folder: %s\n", uri.c_str(), error->message);
        g_error_free(error);
      } else {
        std::string path = Sonque::Text::take(g_file_get_path(t->destination));
        HLOG_WARNING("Failure: Could not copy imported media %s to media folder %s", uri.c_str(),
                     path.c_str());
      }
      // A partial copy is no track.
      g_file_delete(t->destination, nullptr, nullptr);
      return;
    }
    HLOG_DEBUG("success copying file\n");
    SonqueMedia* copy = sonque_media_copy(record);
    std::string destination_uri = Sonque::Text::take(g_file_get_uri(t->destination));
    sonque_media_set_uri(copy, destination_uri.c_str());
    sonque_media_set_rowid(copy, 0);
    sonque_media_set_isTemporary(copy, FALSE);
    sonque_media_set_date_added(copy, static_cast<guint>(g_get_real_time() / G_USEC_PER_SEC));
    if (t->copied.insert(copy).second) g_ptr_array_add(t->copies, copy);
    std::string text = _("Importing <b>$NAME</b> by <b>$ARTIST</b> to library…");
    text = Sonque::Text::replace_all(text, "$NAME", markup_escaped(sonque_media_get_display_title(record)));
    text =
        Sonque::Text::replace_all(text, "$ARTIST", markup_escaped(sonque_media_get_display_artist(record)));
    g_free(t->manager->progress_text);
    t->manager->progress_text = g_strdup(text.c_str());
  });
  g_clear_object(&t->destination);
  record_done(task);
}

void copy_progress(goffset current, goffset total, gpointer data) {
  auto* t = static_cast<Transfer*>(data);
  if (total > 0) set_progress(t, static_cast<double>(current) / static_cast<double>(total));
}

gboolean add_copies(gpointer data) {
  auto* task = static_cast<GTask*>(data);
  auto* t = static_cast<Transfer*>(g_task_get_task_data(task));
  Sonque::guarded("media transfer", [&] {
    if (t->manager->local_library) sonque_library_add_medias(t->manager->local_library, t->copies);
    if (t->timer) {
      g_source_remove(t->timer);
      t->timer = 0;
    }
    // The last report carries the end, whenever the timer last ran.
    sonque_libraries_manager_do_progress_notification_with_timeout(t->manager);
  });
  g_task_return_boolean(task, TRUE);
  return G_SOURCE_REMOVE;
}

void finish(GTask* task) {
  auto* t = static_cast<Transfer*>(g_task_get_task_data(task));
  t->manager->progress = 1.0;
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, add_copies, g_object_ref(task), g_object_unref);
}

// Starts the copy of the next record whose file exists; records without a file or a destination are
// skipped; after the last one the copies go to the local library.
void copy_next(GTask* task) {
  auto* t = static_cast<Transfer*>(g_task_get_task_data(task));
  while (t->next < t->records->len) {
    auto* record = static_cast<SonqueMedia*>(g_ptr_array_index(t->records, t->next++));
    GFile* source = record ? sonque_media_get_file(record) : nullptr;
    if (!source || !g_file_query_exists(source, nullptr)) {
      std::string title = record ? Sonque::Text::take(sonque_media_get_display_title(record)) : "";
      HLOG_MESSAGE("Skipped transferring media %s. Either already in library, or has invalid file path.\n",
                   title.c_str());
      ++t->done;
      set_progress(t, 0.0);
      continue;
    }
    t->destination = sonque_file_utils_get_new_destination(record);
    if (!t->destination) {
      ++t->done;
      set_progress(t, 0.0);
      continue;
    }
    g_file_copy_async(source, t->destination, G_FILE_COPY_NONE, G_PRIORITY_DEFAULT, nullptr, copy_progress, t,
                      copied, task);
    return;
  }
  finish(task);
  g_object_unref(task);
}

gboolean progress_tick(gpointer data) {
  auto* self = static_cast<SonqueLibrariesManager*>(data);
  return Sonque::guarded<gboolean>("transfer progress", FALSE, [&] {
    return sonque_libraries_manager_do_progress_notification_with_timeout(self);
  });
}

}  // namespace

SonqueLibrariesManager* sonque_libraries_manager_construct(GType object_type) {
  return static_cast<SonqueLibrariesManager*>(g_object_new(object_type, nullptr));
}
SonqueLibrariesManager* sonque_libraries_manager_new(void) {
  return sonque_libraries_manager_construct(SONQUE_TYPE_LIBRARIES_MANAGER);
}

void sonque_libraries_manager_add_library(SonqueLibrariesManager* self, SonqueLibrary* library) {
  g_return_if_fail(self != NULL);
  g_return_if_fail(library != NULL);
  if (g_hash_table_contains(self->priv->libraries, library)) return;
  g_hash_table_insert(self->priv->libraries, g_object_ref(library),
                      GINT_TO_POINTER(self->priv->next_index++));
  g_signal_emit(self, manager_signals[LIBRARY_ADDED], 0, library);
}

void sonque_libraries_manager_remove_library(SonqueLibrariesManager* self, SonqueLibrary* library) {
  g_return_if_fail(self != NULL);
  g_return_if_fail(library != NULL);
  if (!g_hash_table_contains(self->priv->libraries, library)) return;
  g_object_ref(library);
  g_signal_emit(self, manager_signals[LIBRARY_REMOVED], 0, library);
  g_hash_table_remove(self->priv->libraries, library);
  g_object_unref(library);
}

SonqueLibrary* sonque_libraries_manager_get_library_from_index(SonqueLibrariesManager* self, gint index) {
  g_return_val_if_fail(self != NULL, nullptr);
  GHashTableIter it;
  gpointer key, value;
  g_hash_table_iter_init(&it, self->priv->libraries);
  while (g_hash_table_iter_next(&it, &key, &value))
    if (GPOINTER_TO_INT(value) == index) return SONQUE_LIBRARY(g_object_ref(key));
  return nullptr;
}

void sonque_libraries_manager_search_for_string(SonqueLibrariesManager* self, const gchar* search) {
  g_return_if_fail(self != NULL);
  g_return_if_fail(search != NULL);
  if (g_strcmp0(self->priv->search, search) == 0) return;
  g_free(self->priv->search);
  self->priv->search = g_strdup(search);
  GList* libraries = g_hash_table_get_keys(self->priv->libraries);
  for (GList* l = libraries; l; l = l->next) g_object_ref(l->data);
  for (GList* l = libraries; l; l = l->next) sonque_library_search_medias(SONQUE_LIBRARY(l->data), search);
  g_list_free_full(libraries, g_object_unref);
}

void sonque_libraries_manager_transfer_to_local_library(SonqueLibrariesManager* self,
                                                        GPtrArray* to_transfer) {
  g_return_if_fail(self != NULL);
  g_return_if_fail(to_transfer != NULL);
  if (!self->local_library) return;
  if (to_transfer->len == 0) {
    HLOG_WARNING("No songs in transfer list\n");
    return;
  }
  HLOG_DEBUG("Found %d medias to import.", static_cast<int>(to_transfer->len));
  sonque_libraries_manager_transfer_medias_async(self, to_transfer, nullptr, nullptr);
}

void sonque_libraries_manager_transfer_medias_async(SonqueLibrariesManager* self, GPtrArray* to_transfer,
                                                    GAsyncReadyCallback callback, gpointer user_data) {
  g_return_if_fail(self != NULL);
  GTask* task = g_task_new(self, nullptr, callback, user_data);
  g_task_set_source_tag(task, reinterpret_cast<gpointer>(sonque_libraries_manager_transfer_medias_async));
  if (!to_transfer || to_transfer->len == 0) {
    GSource* idle = g_idle_source_new();
    g_task_attach_source(task, idle, [](gpointer t) -> gboolean {
      g_task_return_boolean(G_TASK(t), TRUE);
      return G_SOURCE_REMOVE;
    });
    g_source_unref(idle);
    g_object_unref(task);
    return;
  }
  auto* t = new Transfer{SONQUE_LIBRARIES_MANAGER(g_object_ref(self)),
                         g_ptr_array_new_with_free_func(g_object_unref),
                         0,
                         0,
                         g_ptr_array_new_with_free_func(g_object_unref),
                         {},
                         0,
                         nullptr};
  for (guint i = 0; i < to_transfer->len; ++i) {
    gpointer m = g_ptr_array_index(to_transfer, i);
    g_ptr_array_add(t->records, m ? g_object_ref(m) : nullptr);
  }
  g_task_set_task_data(task, t, [](gpointer d) { delete static_cast<Transfer*>(d); });
  self->progress = 0.0;
  t->timer = g_timeout_add_full(G_PRIORITY_DEFAULT, kProgressIntervalMs, progress_tick, g_object_ref(self),
                                g_object_unref);
  copy_next(task);  // takes the task's reference
}

void sonque_libraries_manager_transfer_medias_finish(SonqueLibrariesManager* self, GAsyncResult* res) {
  g_return_if_fail(self != NULL);
  g_return_if_fail(res != NULL);
  g_task_propagate_boolean(G_TASK(res), nullptr);
}

gboolean sonque_libraries_manager_do_progress_notification_with_timeout(SonqueLibrariesManager* self) {
  g_return_val_if_fail(self != NULL, FALSE);
  std::string text = escape_bare_ampersands(self->progress_text ? self->progress_text : "");
  SonqueNotificationManager* notifications = sonque_notification_manager_get_default();
  g_signal_emit(notifications, update_progress_signal, 0, self->progress_text ? text.c_str() : nullptr,
                self->progress);
  g_object_unref(notifications);
  return self->progress < 1.0;
}

static void sonque_libraries_manager_finalize(GObject* object) {
  auto* self = SONQUE_LIBRARIES_MANAGER(object);
  g_free(self->priv->search);
  g_hash_table_unref(self->priv->libraries);
  g_free(self->progress_text);
  g_clear_object(&self->local_library);
  G_OBJECT_CLASS(sonque_libraries_manager_parent_class)->finalize(object);
}

static void sonque_libraries_manager_init(SonqueLibrariesManager* self) {
  self->priv =
      static_cast<SonqueLibrariesManagerPrivate*>(sonque_libraries_manager_get_instance_private(self));
  self->priv->libraries = g_hash_table_new_full(g_direct_hash, g_direct_equal, g_object_unref, nullptr);
}

static void sonque_libraries_manager_class_init(SonqueLibrariesManagerClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = sonque_libraries_manager_finalize;
  const GType type = G_TYPE_FROM_CLASS(klass);
  g_signal_new("add-headless-playlist", type, G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr, G_TYPE_NONE, 1,
               SONQUE_TYPE_STATIC_PLAYLIST);
  manager_signals[LIBRARY_REMOVED] = g_signal_new("library-removed", type, G_SIGNAL_RUN_LAST, 0, nullptr,
                                                  nullptr, nullptr, G_TYPE_NONE, 1, SONQUE_TYPE_LIBRARY);
  manager_signals[LIBRARY_ADDED] = g_signal_new("library-added", type, G_SIGNAL_RUN_LAST, 0, nullptr, nullptr,
                                                nullptr, G_TYPE_NONE, 1, SONQUE_TYPE_LIBRARY);
  for (const char* name : {"cancel-transfer", "operation-terminated"})
    g_signal_new(name, type, G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr, G_TYPE_NONE, 0);
}

SonqueNotificationManager* sonque_notification_manager_get_default(void) {
  static SonqueNotificationManager* instance = nullptr;
  if (g_once_init_enter(&instance))
    g_once_init_leave(&instance, static_cast<SonqueNotificationManager*>(
                                     g_object_new(SONQUE_TYPE_NOTIFICATION_MANAGER, nullptr)));
  return SONQUE_NOTIFICATION_MANAGER(g_object_ref(instance));
}

static void sonque_notification_manager_init(SonqueNotificationManager*) {}
static void sonque_notification_manager_class_init(SonqueNotificationManagerClass* klass) {
  const GType type = G_TYPE_FROM_CLASS(klass);
  g_signal_new("show-alert", type, G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr, G_TYPE_NONE, 2,
               G_TYPE_STRING, G_TYPE_STRING);
  update_progress_signal = g_signal_new("update-progress", type, G_SIGNAL_RUN_LAST, 0, nullptr, nullptr,
                                        nullptr, G_TYPE_NONE, 2, G_TYPE_STRING, G_TYPE_DOUBLE);
  g_signal_new("progress-canceled", type, G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr, G_TYPE_NONE, 0);
  g_signal_new("update-track", type, G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr, G_TYPE_NONE, 1,
               G_TYPE_STRING);
}
