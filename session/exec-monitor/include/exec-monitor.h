/* The exec monitor: a class that implements ExecMonitor learns from the kernel's process-events
 * connector of every program a process executes. Listening needs root (and CAP_NET_ADMIN). */
#ifndef EXEC_MONITOR_H
#define EXEC_MONITOR_H

#include <gio/gio.h>
#include <glib-object.h>

G_BEGIN_DECLS

#define TYPE_EXEC_MONITOR (exec_monitor_get_type())
#define EXEC_MONITOR(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), TYPE_EXEC_MONITOR, ExecMonitor))
#define IS_EXEC_MONITOR(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), TYPE_EXEC_MONITOR))
#define EXEC_MONITOR_GET_INTERFACE(obj) \
  (G_TYPE_INSTANCE_GET_INTERFACE((obj), TYPE_EXEC_MONITOR, ExecMonitorIface))

typedef struct _ExecMonitor ExecMonitor;
typedef struct _ExecMonitorIface ExecMonitorIface;
struct cn_msg;

/* One record per implementing class: its objects share one listener. */
struct _ExecMonitorIface {
  GTypeInterface parent_iface;
  gboolean monitor_events; /* true while the listener runs; read and written atomically */
  gint socket_fd;          /* the listener's netlink socket, -1 when there is none */
  /* Called on the listener's thread, once per exec event, in the kernel's order. */
  void (*handle_pid)(ExecMonitor* self, gint pid);
};

GType exec_monitor_get_type(void) G_GNUC_CONST;

/* Starts the listener on a worker thread and returns at once; `callback` runs on the caller's
 * thread-default main context when the listener has ended. */
void exec_monitor_start(ExecMonitor* self, GAsyncReadyCallback callback, gpointer user_data);
/* Ends the listener: it leaves its receive and closes its socket itself, so no thread ever waits on
 * a closed descriptor. */
void exec_monitor_stop(ExecMonitor* self);
/* Hands the exec event in one connector message (its `len` bytes of data) to handle_pid. */
void exec_monitor_handle_msg(ExecMonitor* self, struct cn_msg* msg);
/* The listener itself; blocks until stopped. */
void exec_monitor_start_internal(ExecMonitor* self);
/* Does nothing: the listener calls the class's handle_pid slot. */
void exec_monitor_handle_pid(ExecMonitor* self, gint pid);

G_END_DECLS

#endif
