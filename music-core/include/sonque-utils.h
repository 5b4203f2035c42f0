#pragma once
/* Small utilities for a player's views: spoken and short durations, timestamps, unit conversions, a
 * cancellation test, a flag test, the desktop shell's name, and asynchronous picture loading and saving.
 * Results are new strings. */
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <time.h>

#include "sonque-types.h"

G_BEGIN_DECLS

/* "1 hour and 1 minute", "59 seconds": whole seconds spoken (seconds are dropped from an hour on). */
SONQUE_API gchar* sonque_time_utils_time_string_from_seconds(guint secs);
SONQUE_API gchar* sonque_time_utils_time_string_from_miliseconds(guint64 msecs);
SONQUE_API gchar* sonque_time_utils_time_string_from_nanoseconds(guint64 nanoseconds);
/* "m:ss" below an hour, "h:mm:ss" from an hour. */
SONQUE_API gchar* sonque_time_utils_pretty_length(guint seconds);
SONQUE_API gchar* sonque_time_utils_pretty_length_from_ms(guint64 ms);
SONQUE_API gchar* sonque_time_utils_pretty_length_from_ns(guint64 ns);
/* The local time in the translated form of "%m/%e/%Y %l:%M %p". */
SONQUE_API gchar* sonque_time_utils_pretty_timestamp_from_time(const struct tm* dt);
SONQUE_API gchar* sonque_time_utils_pretty_timestamp_from_uint(guint time);
SONQUE_API guint64 sonque_time_utils_nanoseconds_to_miliseconds(guint64 nanoseconds);
SONQUE_API guint64 sonque_time_utils_miliseconds_to_nanoseconds(guint miliseconds);

SONQUE_API gboolean sonque_utils_is_cancelled(GCancellable* cancellable);
SONQUE_API gboolean sonque_utils_flags_set(guint flags, guint flag);
SONQUE_API gchar* sonque_utils_get_desktop_shell(void);

/* Reads the file asynchronously and decodes it at that scale (-1 keeps a side's size). The finish
 * returns a new picture or raises the read or decode error. */
SONQUE_API void sonque_pixbuf_utils_get_pixbuf_from_file_at_scale_async(GFile* file, gint width, gint height,
                                                                        gboolean preserve_aspect_ratio,
                                                                        GCancellable* cancellable,
                                                                        GAsyncReadyCallback callback,
                                                                        gpointer user_data);
SONQUE_API GdkPixbuf* sonque_pixbuf_utils_get_pixbuf_from_file_at_scale_finish(GAsyncResult* res,
                                                                               GError** error);
SONQUE_API void sonque_pixbuf_utils_get_pixbuf_from_file_async(GFile* file, GCancellable* cancellable,
                                                               GAsyncReadyCallback callback,
                                                               gpointer user_data);
SONQUE_API GdkPixbuf* sonque_pixbuf_utils_get_pixbuf_from_file_finish(GAsyncResult* res, GError** error);
/* Writes the picture to the file (replacing it) in the format named by `format` ("png", "jpeg", ...). */
SONQUE_API void sonque_pixbuf_utils_save_pixbuf_async(GdkPixbuf* pixbuf, GFile* dest_file,
                                                      const gchar* format, GCancellable* cancellable,
                                                      GAsyncReadyCallback callback, gpointer user_data);
SONQUE_API gboolean sonque_pixbuf_utils_save_pixbuf_finish(GAsyncResult* res, GError** error);

G_END_DECLS
