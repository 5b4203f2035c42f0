// A 150-message conversation's bodies in web views that share one web process (related views), beside
// the same bodies in views of their own: time from the first load to the last height settled, and the
// memory of the program with all its web processes.
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "common/bench/bench.h"
#include "mail/client/components/stylish-web-view.h"
#include "platform/webkit-dom/web-dom.h"

namespace {

// Both arms use the same count, and both wait loops in child run until their counters reach it.
constexpr int MESSAGES = 150;

// The number n goes into each paragraph, so no two of the 150 documents are equal.
std::string body(int n) {
  std::ostringstream html;
  html << "<html><body><p>Hello,</p>";
  for (int p = 0; p < 8; ++p)
    html << "<p>Message " << n << ", paragraph " << p
         << ": the quick brown fox jumps over the lazy dog, and the report for the week is attached below "
            "with the figures from every team.</p>";
  html << "<blockquote><p>Earlier: a quoted reply of a few lines.</p></blockquote><p>-- <br>A. Sender</p>"
          "</body></html>";
  return html.str();
}

// This process and every process it started (the web and network processes).
long tree_rss_kb() { return Halcyra::Bench::resident_kb(getpid()) + Halcyra::Bench::children_resident_kb(getpid()); }

// Runs one measurement in a process of its own and prints the result on standard output for
// run_child to parse.
int child(bool shared) {
  gtk_init(nullptr, nullptr);
  WebKitDom::setup_context(webkit_web_context_get_default());
  // An offscreen window lets the views be realized and laid out with nothing put on the screen.
  GtkWidget* window = gtk_offscreen_window_new();
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(window), box);
  std::vector<WebKitWebView*> views;
  // The signal handlers keep the address of this local, so it has to outlive the views; the window
  // is destroyed before the function returns.
  int loaded = 0;
  // The clock starts before the views are built, so creating them counts in the time as well.
  const gint64 start = g_get_monotonic_time();
  for (int i = 0; i < MESSAGES; ++i) {
    WebKitWebContext* own = shared ? nullptr : webkit_web_context_new();
    // With shared set, view 0 has nothing to relate to and gets null, while views 1 to 149 are all
    // related to view 0. Unshared views get null here and a context each instead.
    StylishWebView* view = StylishWebView::create(nullptr, shared && !views.empty() ? views.front() : nullptr, own);
    if (own) {
      WebKitDom::setup_context(own);
      // Gives up the reference from webkit_web_context_new; from here on the context lives by the
      // references others hold.
      g_object_unref(own);
    }
    WebKitDom::apply_mail_settings(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)));
    WebKitDom::install(WEBKIT_WEB_VIEW(view));
    // The signal comes several times per load, so only the finished event counts. WebKit sends
    // that event after a failed load too, so a failure can't leave the loop below waiting.
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer n) {
                       if (event == WEBKIT_LOAD_FINISHED) ++*static_cast<int*>(n);
                     }),
                     &loaded);
    gtk_widget_set_size_request(GTK_WIDGET(view), 600, 200);
    gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(view), FALSE, FALSE, 0);
    views.push_back(WEBKIT_WEB_VIEW(view));
  }
  gtk_widget_show_all(window);
  for (int i = 0; i < MESSAGES; ++i) webkit_web_view_load_html(views[size_t(i)], body(i).c_str(), nullptr);
  while (loaded < MESSAGES) g_main_context_iteration(nullptr, TRUE);
  // Settled: every document reports its height.
  int settled = 0;
  // Reading scrollHeight forces a layout, so an answer means that the document's height is known.
  // The calls are asynchronous and their answers arrive through the main loop below.
  for (auto* view : views)
    webkit_web_view_evaluate_javascript(
        view, "document.body.scrollHeight", -1, nullptr, nullptr, nullptr,
        +[](GObject* source, GAsyncResult* res, gpointer n) {
          // The value itself is not needed. A failed script gives null, but is still counted, or
          // the wait would never end.
          if (JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), res, nullptr))
            g_object_unref(v);
          ++*static_cast<int*>(n);
        },
        &settled);
  while (settled < MESSAGES) g_main_context_iteration(nullptr, TRUE);
  // Monotonic time is in microseconds: 2500000 becomes 2.5 seconds. It is read before the memory
  // is summed, so that walk is not timed.
  const double seconds = double(g_get_monotonic_time() - start) / 1e6;
  // The views are still alive here, so their web processes are in the sum. The format must match
  // the sscanf in run_child.
  std::printf("%f %ld\n", seconds, tree_rss_kb());
  gtk_widget_destroy(window);
  return 0;
}

struct Run {
  double seconds;
  long rss_kb;
};

// A fresh process for each measurement keeps the web processes and memory of one run out of the
// next.
Run run_child(const char* self, bool shared) {
  gchar* out = nullptr;
  gint status = 0;
  const gchar* argv[] = {self, "--child", shared ? "shared" : "unshared", nullptr};
  GError* error = nullptr;
  // Blocks until the child exits. The default flags do no PATH search, so self has to be a path to
  // the program.
  if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &out, nullptr,
                    &status, &error))
    throw std::runtime_error(error->message);
  Run run{};
  // Both numbers must parse and the exit status must be zero, so a child that printed its line and
  // then crashed is refused too.
  if (!out || std::sscanf(out, "%lf %ld", &run.seconds, &run.rss_kb) != 2 || status != 0)
    throw std::runtime_error("the child failed");
  g_free(out);
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  // FALSE keeps a value already set in the environment. The children inherit these variables.
  g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", FALSE);
  g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
  if (geteuid() == 0) g_setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", FALSE);
  // Has to come before restart_in_session, so that a child measures at once in the session its
  // parent already has.
  if (argc == 3 && std::string(argv[1]) == "--child") return child(std::string(argv[2]) == "shared");
  if (auto failed = Halcyra::Bench::restart_in_session(argv, {false, {}})) return *failed;
  return Halcyra::Bench::run_guarded("mail-client-web-views-bench", [&] {
    const int pairs = argc > 1 ? std::atoi(argv[1]) : 3;
    std::vector<double> shared_rss, unshared_rss;
    const auto pair = Halcyra::Bench::interleave(
        pairs,
        [&] {
          // Only the seconds go back to interleave; the memory is gathered on the side.
          const Run r = run_child(argv[0], true);
          shared_rss.push_back(double(r.rss_kb));
          return r.seconds;
        },
        [&] {
          const Run r = run_child(argv[0], false);
          unshared_rss.push_back(double(r.rss_kb));
          return r.seconds;
        });
    const auto mem_shared = Halcyra::Bench::stats(shared_rss), mem_unshared = Halcyra::Bench::stats(unshared_rss);
    std::ostringstream note;
    // Kilobytes become whole MiB, cut off rather than rounded: 2621000 shows as 2559. The ratio
    // uses the uncut medians, and below 1 it means that sharing took less memory.
    note << "RSS of the program and its web processes, median: shared " << long(mem_shared.median / 1024)
         << " MiB, unshared " << long(mem_unshared.median / 1024) << " MiB (ratio "
         << mem_shared.median / mem_unshared.median << ")";
    Halcyra::Bench::report({"load 150 message bodies until every height is known", "one conversation",
                            "in-process", pair.ours, "views of their own", pair.peer, note.str()});
  });
}
