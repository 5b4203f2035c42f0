// The conversation list over a large stored folder, drawn in an offscreen window: from the monitor's
// start to every row inserted and the first frame drawn after it, one preview refresh, a bulk mark of
// 1,000 conversations until their rows show it, and one row's render() at 1 and at 200 messages.
// Beside it neomutt opening the same Maildir with sort=threads and a warm header cache, timed to its
// first screen in a tmux pane; both sides as whole processes from their start.
//
//   mail-client-conversation-list-bench [--messages N] [--conversations C] [--runs R]
//
// With HALCYRA_BENCH_CALLGRIND=DIR set, one more run of the client goes under callgrind after the timed
// runs, counting only the monitor's start to the first frame (every thread, each in its own part),
// into DIR/first-frame.out.
//
// The folder is N generated messages (5,700: about 5,000 conversations) and one 200-message thread.
// The store is synced once from the Dovecot fixture before the timed runs; the list then loads from it.
// That first run also leaves on the display what the toolkit keeps there, as the programs started
// before it in a session would, just as neomutt's first run leaves its header cache.
// The account opens while the window comes up, as in the program.
#include <giomm/file.h>
#include <giomm/init.h>
#include <glib.h>
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>
#include <glibmm/shell.h>
#include <glibmm/spawn.h>
#include <gtk/gtk.h>
#include <gtkmm/main.h>
#include <gtkmm/offscreenwindow.h>
#include <gtkmm/scrolledwindow.h>
#include <valgrind/callgrind.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "common/awaiters.h"
#include "common/bench/bench.h"
#include "common/printf.h"
#include "mail/client/conversation-list/conversation-list-store.h"
#include "mail/client/conversation-list/conversation-list-view.h"
#include "mail/client/util/util-date.h"
#include "mail/engine/api/email-flags.h"
#include "mail/engine/app/conversation-monitor/conversation-monitor.h"
#include "mail/engine/app/email-store/email-store.h"
#include "mail/engine/imap-engine/bench/fixture-account.h"
#include "mail/engine/imap/api/imap-init.h"
#include "mail/engine/imap/command/mailbox-specifier.h"
#include "mail/engine/imap/transport/bench/bench-corpus.h"
#include "tests/support/dovecot-fixture.h"
#include "tests/support/test-env.h"

namespace fs = std::filesystem;
using namespace Mirel;

namespace {

constexpr int THREAD_LENGTH = 200;
constexpr int MARKED = 1000;

double since(gint64 start) { return double(g_get_monotonic_time() - start) / 1e6; }

// Message `i` of the long thread: every one refers to its first.
std::string thread_message(int i) {
  std::string text = Halcyra::format(
      "From: Ann Example <ann@example.org>\r\nTo: tester@example.com\r\nSubject: %sThe long thread\r\n"
      "Date: Mon, 7 Dec 2026 %02d:%02d:00 +0000\r\nMessage-ID: <thread-%d@example.org>\r\n",
      i ? "Re: " : "", 8 + i / 60, i % 60, i);
  if (i)
    text += Halcyra::format("In-Reply-To: <thread-%d@example.org>\r\nReferences: <thread-0@example.org>\r\n", i - 1);
  return text + "Content-Type: text/plain\r\n\r\nPart " + std::to_string(i) + " of the thread.\r\n";
}

// The same folder twice: the corpus copied into the server, then the thread delivered after it so it
// is the newest mail; and both as the Maildir neomutt reads.
void fill_folders(Halcyra::Test::DovecotFixture& server, const std::string& maildir, int messages) {
  Imap::Bench::write_maildir(maildir, messages);
  Imap::Bench::copy_maildir(server, maildir, true);
  for (int i = 0; i < THREAD_LENGTH; ++i) {
    const std::string text = thread_message(i);
    server.deliver("INBOX", text);
    std::ofstream(Halcyra::format("%s/cur/thread-%d.bench:2,", maildir.c_str(), i), std::ios::binary) << text;
  }
}

struct ClientFigures {
  int rows = 0;
  double whole = 0;    // process start to the first frame with every row
  double rows_s = 0;   // monitor start to every row inserted
  double frame_s = 0;  // monitor start to the first frame after that
  double preview_s = 0;
  double mark_s = -1;  // none when the mark did not reach every row
  double render_1_us = 0;
  double render_200_us = 0;
};

// Mean microseconds of one render() of `data` into a row-sized surface.
double time_render(FormattedConversationData& data, Gtk::Widget& widget) {
  const int height = FormattedConversationData::get_row_height();
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 500, height);
  auto cr = Cairo::Context::create(surface);
  const Gdk::Rectangle area(0, 0, 500, height);
  constexpr int ROUNDS = 2000;
  const gint64 start = g_get_monotonic_time();
  for (int i = 0; i < ROUNDS; ++i) data.render(cr, widget, area, area, Gtk::CellRendererState(0), false, true);
  return double(g_get_monotonic_time() - start) / ROUNDS;
}

// One run: the account over the store in `dir`, the list in an offscreen window; prints the figures.
int run_client(gint64 launched, int port, const std::string& user, const std::string& password,
               const std::string& dir, const std::string& schemas, int target) {
  gtk_init(nullptr, nullptr);
  Gtk::Main::init_gtkmm_internals();
  Date::init();
  Imap::init();
  auto account = Mirel::Bench::fixture_account(port, user, password, dir);
  return Halcyra::Bench::run_guarded("client", [&] {
    GError* error = nullptr;
    GSettingsSchemaSource* source =
        g_settings_schema_source_new_from_directory(schemas.c_str(), nullptr, FALSE, &error);
    if (!source) throw std::runtime_error(error ? error->message : "no schemas");
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, "org.halcyra.mail", FALSE);
    if (!schema) throw std::runtime_error("no org.halcyra.mail schema");
    auto settings = Glib::wrap(g_settings_new_full(schema, nullptr, nullptr));
    g_settings_schema_unref(schema);
    g_settings_schema_source_unref(source);

    // The account opens while the window is built and shown, as the program brings its window up
    // while its accounts open: the store's work runs on its own threads meanwhile.
    struct Opening {
      bool done = false;
      std::exception_ptr failure;
    };
    auto opening = std::make_shared<Opening>();
    Halcyra::spawn([](std::shared_ptr<ImapEngine::OtherAccount> account,
                      std::shared_ptr<Opening> opening) -> Halcyra::Task<void> {
      try {
        co_await account->open_async();
      } catch (...) {
        opening->failure = std::current_exception();
      }
      opening->done = true;
    }(account, opening));

    auto store = ConversationListStore::create(settings);
    auto* view = Gtk::make_managed<ConversationListView>(store, settings);
    Gtk::OffscreenWindow window;
    window.set_default_size(600, 900);
    auto* scrolled = Gtk::make_managed<Gtk::ScrolledWindow>();
    scrolled->add(*view);
    window.add(*scrolled);
    window.show_all();

    if (!Mirel::Bench::iterate_until([&] { return opening->done; }, 60000))
      throw std::runtime_error("the account did not open");
    if (opening->failure) std::rethrow_exception(opening->failure);
    auto inbox = Halcyra::run_until_complete(account->fetch_folder_async(
        Imap::MailboxSpecifier::get_inbox()->to_folder_path(std::string("/"), Imap::MailboxSpecifier::get_inbox())));

    const int window_count = target > 0 ? target : 100000;
    auto monitor = App::ConversationMonitor::create(inbox, FolderOpenFlags::NO_DELAY,
                                                    ConversationListStore::REQUIRED_FIELDS, window_count);
    ClientFigures figures;
    bool all_rows = false, drawn = false, seeded = false;
    sigc::connection seed = monitor->signal_seed_completed().connect([&] { seeded = true; });
    const auto rows_wanted = [&] {
      return target > 0 ? int(store->get_row_count()) >= target
                        : seeded && monitor->get_operation_queue()->get_queued().empty() &&
                              !monitor->get_operation_queue()->get_progress_monitor()->get_is_in_progress() &&
                              store->get_row_count() > 0;
    };
    sigc::connection draw = view->signal_draw().connect(
        [&](const Cairo::RefPtr<Cairo::Context>&) {
          if (all_rows) drawn = true;
          return false;
        },
        true);
    store->set_conversation_monitor(monitor);
    view->set_conversation_monitor(monitor);
    const gint64 start = g_get_monotonic_time();
    CALLGRIND_START_INSTRUMENTATION;
    Halcyra::run_until_complete(monitor->start_monitoring_async());
    if (!Mirel::Bench::iterate_until(rows_wanted, 300000)) throw std::runtime_error("the rows did not all come");
    figures.rows_s = since(start);
    seed.disconnect();
    all_rows = true;
    view->queue_draw();
    if (!Mirel::Bench::iterate_until([&] { return drawn; }, 60000)) throw std::runtime_error("no frame was drawn");
    const gint64 frame_at = g_get_monotonic_time();
    CALLGRIND_STOP_INSTRUMENTATION;
    CALLGRIND_DUMP_STATS_AT("first-frame");
    figures.frame_s = double(frame_at - start) / 1e6;
    figures.whole = double(frame_at - launched) / 1e6;
    figures.rows = int(store->get_row_count());
    draw.disconnect();
    // The list's own previews and the monitor's remaining work (its reseed) first, so the timed
    // refresh is one refresh alone.
    Mirel::Bench::iterate_until(
        [&] {
          auto& queue = *monitor->get_operation_queue();
          return queue.get_queued().empty() && !queue.get_progress_monitor()->get_is_in_progress() &&
                 !store->get_preview_monitor()->get_is_in_progress();
        },
        120000);

    // A refresh with nothing to load may end before refresh_previews() returns: its end is counted.
    int refreshes_ended = 0;
    sigc::connection ended =
        store->get_preview_monitor()->signal_finish().connect([&] { ++refreshes_ended; });
    gint64 t = g_get_monotonic_time();
    store->refresh_previews(monitor);
    if (!Mirel::Bench::iterate_until([&] { return refreshes_ended > 0; }, 120000))
      throw std::runtime_error("the preview refresh did not end");
    figures.preview_s = since(t);
    ended.disconnect();

    // The first 1,000 rows flip between read and unread from run to run.
    std::vector<Gtk::TreeIter> marked;
    Folder::IdList ids;
    for (auto iter : store->children()) {
      if (int(marked.size()) == MARKED) break;
      marked.push_back(iter);
      for (auto& id : store->get_message_data_at_iter(iter)->get_conversation()->get_email_ids()) ids.push_back(id);
    }
    const bool to_read = store->get_message_data_at_iter(marked.front())->get_is_unread();
    auto email_store = App::EmailStore::create(*account);
    auto unread = EmailFlags::create_with(EmailFlags::get_UNREAD());
    t = g_get_monotonic_time();
    std::string failure;
    Halcyra::spawn([](std::shared_ptr<App::EmailStore> store, Folder::IdList ids, std::shared_ptr<EmailFlags> add,
                      std::shared_ptr<EmailFlags> remove, std::string* failure) -> Halcyra::Task<void> {
      try {
        co_await store->mark_email_async(std::move(ids), add, remove);
      } catch (const Glib::Error& error) {
        *failure = error.what();
      }
    }(email_store, ids, to_read ? nullptr : unread, to_read ? unread : nullptr, &failure));
    // A row counts once it has shown the mark: the folder's flag watch, when its pass overlaps the
    // mark, may still bring back the server's older flags before the mark reaches the server.
    std::vector<bool> reached(marked.size(), false);
    size_t reached_count = 0;
    if (!Mirel::Bench::iterate_until(
            [&] {
              if (!failure.empty()) throw std::runtime_error("the mark failed: " + failure);
              for (size_t i = 0; i < marked.size(); ++i)
                if (!reached[i] && store->get_message_data_at_iter(marked[i])->get_is_unread() != to_read) {
                  reached[i] = true;
                  ++reached_count;
                }
              return reached_count == marked.size();
            },
            20000))
      // Rows the mark never reached are an engine fault to report, not a time: the run's other
      // figures still count, this one is left out.
      std::cerr << Halcyra::format("the marks did not reach %zu of the %zu rows\n", marked.size() - reached_count,
                                   marked.size());
    else
      figures.mark_s = since(t);

    std::shared_ptr<FormattedConversationData> single, thread;
    int longest = 0;
    for (auto iter : store->children()) {
      auto data = store->get_message_data_at_iter(iter);
      longest = std::max(longest, data->get_num_emails());
      if (!single && data->get_num_emails() == 1) single = data;
      if (!thread && data->get_num_emails() == THREAD_LENGTH) thread = data;
    }
    if (!single || !thread) throw std::runtime_error(Halcyra::format("no row of 1 or of %d messages (the longest has %d)", THREAD_LENGTH, longest));
    figures.render_1_us = time_render(*single, *view);
    figures.render_200_us = time_render(*thread, *view);

    std::cout << figures.rows << " " << figures.whole << " " << figures.rows_s << " " << figures.frame_s << " "
              << figures.preview_s << " " << figures.mark_s << " " << figures.render_1_us << " "
              << figures.render_200_us << "\n";
    store->set_conversation_monitor(nullptr);
    view->set_conversation_monitor(nullptr);
    Halcyra::run_until_complete(monitor->stop_monitoring_async());
    Halcyra::run_until_complete(account->close_async());
  });
}

// neomutt in a tmux pane of its own server: seconds from its start until the index with the folder's
// message count is on the screen.
double run_neomutt(const std::string& tmp, const std::string& maildir, int messages) {
  const std::string socket = tmp + "/tmux.sock";
  const std::string rc = tmp + "/muttrc";
  Glib::file_set_contents(rc, "set folder=\"" + maildir + "\"\nset spoolfile=\"" + maildir +
                                  "\"\nset mbox_type=Maildir\nset sort=threads\nset header_cache=\"" + tmp +
                                  "/hcache\"\nset quit=yes\nset mark_old=no\nset status_on_top=no\n");
  const std::string command = "TERM=xterm HOME=" + Glib::shell_quote(tmp) + " neomutt -n -F " + Glib::shell_quote(rc);
  return Halcyra::Bench::time_in_tmux(socket, command, "Msgs:" + std::to_string(messages));
}

}  // namespace

int main(int argc, char** argv) {
  if (auto failed = Halcyra::Bench::restart_in_session(argv, {true, {"GSETTINGS_BACKEND=memory", "NO_AT_BRIDGE=1"}}))
    return *failed;
  if (argc == 9 && std::string(argv[1]) == "--client")
    return run_client(std::stoll(argv[2]), std::stoi(argv[3]), argv[4], argv[5], argv[6], argv[7], std::stoi(argv[8]));

  int messages = 5700, conversations = 5000, runs = 5;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string opt = argv[i];
    if (opt == "--messages")
      messages = std::stoi(argv[i + 1]);
    else if (opt == "--conversations")
      conversations = std::stoi(argv[i + 1]);
    else if (opt == "--runs")
      runs = std::stoi(argv[i + 1]);
  }
  Gio::init();
  const std::string self = fs::read_symlink("/proc/self/exe");
  const std::string tmp = Halcyra::Test::temp_dir();
  return Halcyra::Bench::run_guarded("mail-client-conversation-list-bench", [&] {
    const std::string maildir = tmp + "/Mail";
    const int total = messages + THREAD_LENGTH;
    Halcyra::Test::DovecotFixture server;
    fill_folders(server, maildir, messages);

    const std::string store_dir = tmp + "/store";
    const std::string out = tmp + "/client.out";
    ClientFigures figures;
    auto ours = [&](int target, std::vector<std::string> wrapper = {}) {
      Halcyra::Bench::ProcessOptions options;
      options.stdout_path = out;
      options.stderr_path = tmp + "/client.err";
      wrapper.insert(wrapper.end(), {self, "--client", std::to_string(g_get_monotonic_time()), std::to_string(server.imap_port()),
           server.user(), server.password(), store_dir, SCHEMA_DIR, std::to_string(target)});
      const double t = Halcyra::Bench::time_process(std::move(wrapper), options);
      std::ifstream(out) >> figures.rows >> figures.whole >> figures.rows_s >> figures.frame_s >>
          figures.preview_s >> figures.mark_s >> figures.render_1_us >> figures.render_200_us;
      return t;
    };
    // The first run syncs the store and tells how many conversations the folder makes.
    ours(0);
    const int target = std::min(conversations, figures.rows);
    // neomutt's first run builds its header cache.
    run_neomutt(tmp, maildir, total);

    std::vector<double> rows, frame, preview, mark, render_1, render_200;
    auto pair = Halcyra::Bench::interleave(
        runs,
        [&] {
          ours(target);
          rows.push_back(figures.rows_s);
          frame.push_back(figures.frame_s);
          preview.push_back(figures.preview_s);
          if (figures.mark_s >= 0) mark.push_back(figures.mark_s);
          render_1.push_back(figures.render_1_us / 1e6);
          render_200.push_back(figures.render_200_us / 1e6);
          return figures.whole;
        },
        [&] { return run_neomutt(tmp, maildir, total); });

    const std::string input =
        Halcyra::format("%d conversations of %d messages (generated corpus and a %d-message thread), stored", target,
                        total, THREAD_LENGTH);
    auto row = [&](const std::string& work, const std::string& scope, Halcyra::Bench::Stats ours_stats,
                   const std::string& note) {
      Halcyra::Bench::Row r;
      r.work = work;
      r.input = input;
      r.scope = scope;
      r.ours = ours_stats;
      r.note = note;
      return r;
    };
    Halcyra::Bench::Row first = row("start to the first frame with every row", "whole-process", pair.ours,
                                    Halcyra::format("ratio of medians %.2f; the monitor's start to every row "
                                                    "inserted: median %.0f ms, to the first frame: median %.0f ms",
                                                    pair.ours.median / pair.peer.median,
                                                    Halcyra::Bench::stats(rows).median * 1e3,
                                                    Halcyra::Bench::stats(frame).median * 1e3));
    first.peer = "neomutt, same Maildir, sort=threads, warm header cache, to its first screen (tmux)";
    first.peer_stats = pair.peer;
    Halcyra::Bench::report(first);
    Halcyra::Bench::report(row("one preview refresh", "in-process", Halcyra::Bench::stats(preview), ""));
    if (mark.empty())
      std::cout << "bulk mark: no run's mark reached every row\n";
    else
      Halcyra::Bench::report(row(Halcyra::format("bulk mark of %d conversations until their rows show it",
                                                 std::min(MARKED, target)),
                                 "in-process", Halcyra::Bench::stats(mark), "goal: 100 ms"));
    Halcyra::Bench::report(row("render() of one row of 1 message", "in-process", Halcyra::Bench::stats(render_1), ""));
    Halcyra::Bench::report(row(Halcyra::format("render() of one row of %d messages", THREAD_LENGTH), "in-process",
                               Halcyra::Bench::stats(render_200), ""));
    if (const char* profile = g_getenv("HALCYRA_BENCH_CALLGRIND")) {
      ours(target, {"valgrind", "--tool=callgrind", "--instr-atstart=no", "--separate-threads=yes",
                    std::string("--callgrind-out-file=") + profile + "/first-frame.out"});
      std::cout << "callgrind profile of the first frame in " << profile << "\n";
    }
    fs::remove_all(tmp + "/store");
  });
}
