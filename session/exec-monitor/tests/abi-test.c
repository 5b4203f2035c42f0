/* A program that implements ExecMonitor through the C interface alone, run without root: the start
 * refuses with its warning, the flag stays down and the task still completes; handle_msg reports an
 * exec event and ignores another. */
#include <exec-monitor.h>
#include <linux/cn_proc.h>
#include <linux/connector.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

/* The GObject has to stay the first member, since the handler casts the interface pointer straight
   to this struct. last_pid holds the latest pid reported, 0 until then. */
typedef struct {
  GObject parent;
  gint last_pid;
} TestMonitor;
typedef struct {
  GObjectClass parent_class;
} TestMonitorClass;

static void test_monitor_handle_pid(ExecMonitor* self, gint pid) { ((TestMonitor*)self)->last_pid = pid; }
static void test_monitor_iface_init(ExecMonitorIface* iface) { iface->handle_pid = test_monitor_handle_pid; }
static void test_monitor_init(TestMonitor* self) { self->last_pid = 0; }
static void test_monitor_class_init(TestMonitorClass* klass) { (void)klass; }
/* Registers the type on first use and has test_monitor_iface_init() fill the handle_pid slot,
   which is how events reach this class. */
G_DEFINE_TYPE_WITH_CODE(TestMonitor, test_monitor, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(TYPE_EXEC_MONITOR, test_monitor_iface_init))

static gboolean saw_root_warning = FALSE;
/* Recognises the refusal by the condition text in the message, so rewording that check in the
   monitor breaks this test. Messages are still passed on to the standard streams. */
static GLogWriterOutput writer(GLogLevelFlags level, const GLogField* fields, gsize n, gpointer data) {
  (void)data;
  for (gsize i = 0; i < n; ++i)
    if (strcmp(fields[i].key, "MESSAGE") == 0 && strstr(fields[i].value, "getuid () == 0") &&
        (level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)))
      saw_root_warning = TRUE;
  return g_log_writer_standard_streams(level, fields, n, NULL);
}

static void done(GObject* source, GAsyncResult* result, gpointer data) {
  (void)source;
  (void)result;
  *(gboolean*)data = TRUE;
}

/* Returns 1 from the enclosing function on failure, so it fits only where an int is returned; the
   do/while makes it a single statement after an if. */
#define CHECK(cond)                                         \
  do {                                                      \
    if (!(cond)) {                                          \
      fprintf(stderr, "%d: failed: %s\n", __LINE__, #cond); \
      return 1;                                             \
    }                                                       \
  } while (0)

int main(void) {
  /* Installed before the start, so that the warning cannot be missed; GLib accepts a writer
     function only once per program. */
  g_log_set_writer_func(writer, NULL, NULL);
  /* As root the start would not be refused, and the checks below would mean nothing. */
  CHECK(getuid() != 0);
  TestMonitor* monitor = g_object_new(test_monitor_get_type(), NULL);
  CHECK(IS_EXEC_MONITOR(monitor));
  ExecMonitorIface* iface = EXEC_MONITOR_GET_INTERFACE(monitor);
  CHECK(!iface->monitor_events);

  gboolean completed = FALSE;
  exec_monitor_start(EXEC_MONITOR(monitor), done, &completed);
  gint64 deadline = g_get_monotonic_time() + 20 * G_TIME_SPAN_SECOND;
  while (!completed && g_get_monotonic_time() < deadline) g_main_context_iteration(NULL, TRUE);
  CHECK(completed);
  CHECK(saw_root_warning);
  CHECK(!iface->monitor_events);

  /* One connector message with an exec event, then a fork event. */
  /* The event follows the connector header at once, as the kernel lays it out. */
  struct cn_msg header;
  /* Header and event are built apart and joined as bytes: a struct holding both would put padding
     between them, as the header is 20 bytes and the event is aligned to 8. */
  struct proc_event event;
  memset(&header, 0, sizeof header);
  memset(&event, 0, sizeof event);
  header.id.idx = CN_IDX_PROC;
  header.id.val = CN_VAL_PROC;
  header.len = sizeof event;
  event.what = PROC_EVENT_EXEC;
  event.event_data.exec.process_pid = 4242;
  event.event_data.exec.process_tgid = 4242;
  /* The align member gives the byte array the alignment of cn_msg, since its address is passed as
     one. */
  union {
    struct cn_msg align;
    unsigned char bytes[sizeof(struct cn_msg) + sizeof(struct proc_event)];
  } message;
  memcpy(message.bytes, &header, sizeof header);
  memcpy(message.bytes + sizeof header, &event, sizeof event);
  exec_monitor_handle_msg(EXEC_MONITOR(monitor), &message.align);
  CHECK(monitor->last_pid == 4242);
  /* The pid is still written through the exec member, so a reader that ignored the event type
     would report 7 instead of leaving 4242. */
  event.what = PROC_EVENT_FORK;
  event.event_data.exec.process_pid = 7;
  memcpy(message.bytes + sizeof header, &event, sizeof event);
  exec_monitor_handle_msg(EXEC_MONITOR(monitor), &message.align);
  CHECK(monitor->last_pid == 4242);

  g_object_unref(monitor);
  puts("exec monitor C interface: ok");
  return 0;
}
