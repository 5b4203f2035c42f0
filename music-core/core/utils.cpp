// Durations, timestamps, conversions, small tests, and asynchronous picture loading and saving.
#include "sonque-utils.h"

#include <glib/gi18n-lib.h>

#include <string>

#include "boundary.h"
#include "text.h"

namespace {

// Plural forms come from the program's default domain, the joining patterns from the library's.
std::string plural(const char* one, const char* many, guint n) {
  // The same n picks the plural form and fills the placeholder: untranslated, 1 gives "1 minute"
  // and 5 gives "5 minutes". take copies the printf buffer into the string and frees it.
  return Sonque::Text::take(g_strdup_printf(g_dngettext(nullptr, one, many, n), n));
}

// context_pattern is the message context, not the pattern itself. All callers share the text "%s
// and %s", and the context lets a translator word each pair of units differently.
std::string join(const char* context_pattern, const std::string& a, const std::string& b) {
  return Sonque::Text::take(
      g_strdup_printf(g_dpgettext2(GETTEXT_PACKAGE, context_pattern, "%s and %s"), a.c_str(), b.c_str()));
}

}  // namespace

// Precision falls as the length grows: below a minute only seconds, below an hour minutes and
// seconds, from an hour on days, hours and minutes with the seconds dropped. Units that are zero
// are left out. 90061 seconds split into 1 day, 1 hour, 1 minute and a dropped second, giving "1
// day, 1 hour and 1 minute". The caller frees the result.
gchar* sonque_time_utils_time_string_from_seconds(guint secs) {
  if (secs < 60) return g_strdup(plural("%d second", "%d seconds", secs).c_str());
  if (secs < 3600) {
    std::string minutes = plural("%u minute", "%u minutes", secs / 60);
    guint rest = secs % 60;
    if (rest == 0) return g_strdup(minutes.c_str());
    return g_strdup(join("minutes and seconds", minutes, plural("%u second", "%u seconds", rest)).c_str());
  }
  guint days = secs / 86400, hours = (secs % 86400) / 3600, minutes = (secs % 3600) / 60;
  std::string d = days ? plural("%u day", "%u days", days) : "";
  std::string h = hours ? plural("%u hour", "%u hours", hours) : "";
  std::string m = minutes ? plural("%u minute", "%u minutes", minutes) : "";
  if (days && hours && minutes)
    return g_strdup_printf(g_dpgettext2(GETTEXT_PACKAGE, "days, hours and minutes", "%s, %s and %s"),
                           d.c_str(), h.c_str(), m.c_str());
  if (days && hours) return g_strdup(join("days and hours", d, h).c_str());
  if (days && minutes) return g_strdup(join("days and minutes", d, m).c_str());
  if (hours && minutes) return g_strdup(join("hours and minutes", h, m).c_str());
  // Only one of the three strings is non-empty here: secs is at least 3600, so days or hours is
  // set, and the combinations have returned above. 7200 gives "2 hours".
  return g_strdup((d + h + m).c_str());
}

gchar* sonque_time_utils_time_string_from_miliseconds(guint64 msecs) {
  // The division drops any part of a second, so 1999 ms reads as 1 second.
  return sonque_time_utils_time_string_from_seconds(static_cast<guint>(msecs / 1000));
}
gchar* sonque_time_utils_time_string_from_nanoseconds(guint64 nanoseconds) {
  return sonque_time_utils_time_string_from_seconds(static_cast<guint>(nanoseconds / 1000000000));
}

// Leaves hours out until there are some, and pads every field but the first to two digits: 125
// gives "2:05" and 3725 gives "1:02:05".
gchar* sonque_time_utils_pretty_length(guint seconds) {
  guint minutes = seconds / 60, rest = seconds % 60;
  if (minutes < 60) return g_strdup_printf("%u:%02u", minutes, rest);
  return g_strdup_printf("%u:%02u:%02u", minutes / 60, minutes % 60, rest);
}
gchar* sonque_time_utils_pretty_length_from_ms(guint64 ms) {
  return sonque_time_utils_pretty_length(static_cast<guint>(ms / 1000));
}
gchar* sonque_time_utils_pretty_length_from_ns(guint64 ns) {
  return sonque_time_utils_pretty_length(static_cast<guint>(ns / 1000000000));
}

gchar* sonque_time_utils_pretty_timestamp_from_time(const struct tm* dt) {
  g_return_val_if_fail(dt != NULL, nullptr);
  char buffer[64];
  // strftime returns 0 when the translated pattern does not fit the buffer, and the buffer's
  // contents are then undefined. Copying exactly n bytes turns that case into an empty string.
  size_t n = strftime(buffer, sizeof buffer, _("%m/%e/%Y %l:%M %p"), dt);
  return g_strndup(buffer, n);
}

gchar* sonque_time_utils_pretty_timestamp_from_uint(guint time) {
  time_t t = time;
  struct tm local;
  // Converts seconds since the epoch to local time in a struct of its own, not the static one
  // localtime shares. A failed conversion gives an empty string, not NULL.
  if (!localtime_r(&t, &local)) return g_strdup("");
  return sonque_time_utils_pretty_timestamp_from_time(&local);
}

guint64 sonque_time_utils_nanoseconds_to_miliseconds(guint64 nanoseconds) {
  // Integer division rounds down: 1500000 ns gives 1 ms.
  return nanoseconds * 1000 / 1000000000;
}
guint64 sonque_time_utils_miliseconds_to_nanoseconds(guint miliseconds) {
  // Widened before multiplying: in 32 bits, 5 ms times 1000000000 would already wrap. In 64 bits
  // even the largest guint fits.
  return static_cast<guint64>(miliseconds) * 1000000000 / 1000;
}

gboolean sonque_utils_is_cancelled(GCancellable* cancellable) {
  // No cancellable counts as not cancelled.
  return cancellable && g_cancellable_is_cancelled(cancellable);
}
// Every bit of flag must be set, not just one: flags 5 contains 4 but not 6. A flag of 0 is always
// reported as set.
gboolean sonque_utils_flags_set(guint flags, guint flag) { return (flags & flag) == flag; }
// NULL when the variable is unset, because g_strdup passes NULL through.
gchar* sonque_utils_get_desktop_shell(void) { return g_strdup(g_getenv("XDG_CURRENT_DESKTOP")); }

// ---- pictures ----

namespace {
// The requested size, kept as the task's data from the start of the load until the file is open
// and decoding can begin.
struct Scale {
  gint width, height;
  gboolean preserve;
};

// Last step of a load. The picture moves into the task, which frees it if the caller never
// collects it; an error likewise passes to the task. The unref drops the reference carried along
// since g_task_new.
void decoded(GObject*, GAsyncResult* result, gpointer data) {
  auto* task = static_cast<GTask*>(data);
  GError* error = nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_stream_finish(result, &error);
  if (pixbuf)
    g_task_return_pointer(task, pixbuf, g_object_unref);
  else
    g_task_return_error(task, error);
  g_object_unref(task);
}

// Second step of a load: the file is open, decoding comes next. On failure the chain ends here, so
// this path must release the task itself; on success the task goes on to decoded, which does so.
void opened(GObject* file, GAsyncResult* result, gpointer data) {
  auto* task = static_cast<GTask*>(data);
  GError* error = nullptr;
  GFileInputStream* stream = g_file_read_finish(G_FILE(file), result, &error);
  if (!stream) {
    g_task_return_error(task, error);
    g_object_unref(task);
    return;
  }
  auto* s = static_cast<Scale*>(g_task_get_task_data(task));
  // A side of -1 keeps the picture's own size.
  gdk_pixbuf_new_from_stream_at_scale_async(G_INPUT_STREAM(stream), s->width, s->height, s->preserve,
                                            g_task_get_cancellable(task), decoded, task);
  // The running decode holds its own reference to the stream, so this one can go at once.
  g_object_unref(stream);
}
}  // namespace

void sonque_pixbuf_utils_get_pixbuf_from_file_at_scale_async(GFile* file, gint width, gint height,
                                                             gboolean preserve_aspect_ratio,
                                                             GCancellable* cancellable,
                                                             GAsyncReadyCallback callback,
                                                             gpointer user_data) {
  // A NULL file only logs a critical; no task is made and the callback is never called.
  g_return_if_fail(file != NULL);
  GTask* task = g_task_new(nullptr, cancellable, callback, user_data);
  g_task_set_source_tag(task,
                        reinterpret_cast<gpointer>(sonque_pixbuf_utils_get_pixbuf_from_file_at_scale_async));
  // The size must outlive this call, so it goes on the heap and the task deletes it.
  g_task_set_task_data(task, new Scale{width, height, preserve_aspect_ratio},
                       [](gpointer s) { delete static_cast<Scale*>(s); });
  g_file_read_async(file, G_PRIORITY_HIGH, cancellable, opened, task);
}

GdkPixbuf* sonque_pixbuf_utils_get_pixbuf_from_file_at_scale_finish(GAsyncResult* res, GError** error) {
  g_return_val_if_fail(res != NULL, nullptr);
  // Hands the picture to the caller, who must unref it, or sets error and returns NULL. The result
  // can be taken only once.
  return static_cast<GdkPixbuf*>(g_task_propagate_pointer(G_TASK(res), error));
}

void sonque_pixbuf_utils_get_pixbuf_from_file_async(GFile* file, GCancellable* cancellable,
                                                    GAsyncReadyCallback callback, gpointer user_data) {
  sonque_pixbuf_utils_get_pixbuf_from_file_at_scale_async(file, -1, -1, FALSE, cancellable, callback,
                                                          user_data);
}

GdkPixbuf* sonque_pixbuf_utils_get_pixbuf_from_file_finish(GAsyncResult* res, GError** error) {
  return sonque_pixbuf_utils_get_pixbuf_from_file_at_scale_finish(res, error);
}

namespace {
void saved(GObject*, GAsyncResult* result, gpointer data) {
  auto* task = static_cast<GTask*>(data);
  GError* error = nullptr;
  auto* out = static_cast<GOutputStream*>(g_task_get_task_data(task));
  // Closing is part of the save: a replaced file gets its final contents only when the stream
  // closes, so a failed close is reported as a failed save. The close is skipped if writing
  // failed, so error is set at most once.
  if (gdk_pixbuf_save_to_stream_finish(result, &error) && g_output_stream_close(out, nullptr, &error))
    g_task_return_boolean(task, TRUE);
  else
    g_task_return_error(task, error);
  g_object_unref(task);
}

// What the encoder needs once the destination is open. Both fields are owned, so the caller may
// drop its picture and format string right after starting the save.
struct SaveArgs {
  GdkPixbuf* pixbuf;
  gchar* format;
};

void replaced(GObject* file, GAsyncResult* result, gpointer data) {
  auto* task = static_cast<GTask*>(data);
  // Kept as named object data because the task's single data slot is needed for the output stream,
  // which saved reads back to close it.
  auto* args = static_cast<SaveArgs*>(g_object_get_data(G_OBJECT(task), "sonque-save"));
  GError* error = nullptr;
  GFileOutputStream* out = g_file_replace_finish(G_FILE(file), result, &error);
  if (!out) {
    g_task_return_error(task, error);
    g_object_unref(task);
    return;
  }
  // The task owns the stream from here on and must have it before the write starts, since saved
  // fetches it from there.
  g_task_set_task_data(task, out, g_object_unref);
  gdk_pixbuf_save_to_stream_async(args->pixbuf, G_OUTPUT_STREAM(out), args->format,
                                  g_task_get_cancellable(task), saved, task, nullptr);
}
}  // namespace

void sonque_pixbuf_utils_save_pixbuf_async(GdkPixbuf* pixbuf, GFile* dest_file, const gchar* format,
                                           GCancellable* cancellable, GAsyncReadyCallback callback,
                                           gpointer user_data) {
  g_return_if_fail(pixbuf != NULL);
  g_return_if_fail(dest_file != NULL);
  g_return_if_fail(format != NULL);
  GTask* task = g_task_new(nullptr, cancellable, callback, user_data);
  g_task_set_source_tag(task, reinterpret_cast<gpointer>(sonque_pixbuf_utils_save_pixbuf_async));
  g_object_set_data_full(G_OBJECT(task), "sonque-save",
                         new SaveArgs{GDK_PIXBUF(g_object_ref(pixbuf)), g_strdup(format)}, [](gpointer a) {
                           auto* args = static_cast<SaveArgs*>(a);
                           g_object_unref(args->pixbuf);
                           g_free(args->format);
                           delete args;
                         });
  // The null etag means the file is replaced even if it changed in the meantime, and FALSE asks
  // for no backup.
  g_file_replace_async(dest_file, nullptr, FALSE, G_FILE_CREATE_NONE, G_PRIORITY_DEFAULT, cancellable,
                       replaced, task);
}

gboolean sonque_pixbuf_utils_save_pixbuf_finish(GAsyncResult* res, GError** error) {
  g_return_val_if_fail(res != NULL, FALSE);
  return g_task_propagate_boolean(G_TASK(res), error);
}
