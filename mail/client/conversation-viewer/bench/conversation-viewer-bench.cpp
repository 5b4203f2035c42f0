// A 150-message conversation selected in the viewer, over a store synced from the Dovecot fixture, in a
// window under the benchmark's X server: from the selection to the last card's body loaded and every
// card's height settled, the memory of the program and of its web process, and the frame times of one
// scroll from top to bottom. Beside it neomutt opening the same thread's newest message from the same
// Maildir (sort=threads, warm header cache) in a tmux pane; both sides as whole processes.
//
//   mail-client-conversation-viewer-bench [--messages N] [--runs R] [--baseline BENCH]
//
// With a baseline (this benchmark built from other sources) each round runs its client too, the two
// in turn over the same store, and its rows follow ours.
// The folder holds N messages of the corpus (the shared one when tools/bench hands it over) and, newest,
// the thread: the built-in corpus's messages re-headed into one conversation, read but for the last ten.
#include <giomm/init.h>
#include <glibmm/fileutils.h>
#include <glibmm/shell.h>
#include <glibmm/spawn.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "common/awaiters.h"
#include "common/bench/bench.h"
#include "common/printf.h"
#include "mail/client/bench/corpus-maildir.h"
#include "mail/client/conversation-viewer/conversation-viewer.h"
#include "mail/client/util/util-date.h"
#include "mail/engine/app/conversation-monitor/conversation-monitor.h"
#include "mail/engine/imap-engine/bench/fixture-account.h"
#include "mail/engine/imap/api/imap-init.h"
#include "mail/engine/imap/command/mailbox-specifier.h"
#include "mail/engine/imap/transport/bench/bench-corpus.h"
#include "platform/webkit-dom/web-dom.h"
#include "tests/support/dovecot-fixture.h"
#include "tests/support/test-env.h"

namespace fs = std::filesystem;
using namespace Mirel;

namespace {

constexpr int THREAD_LENGTH = 150;
constexpr int UNREAD_AT_END = 10;
constexpr const char* THREAD_SUBJECT = "The long thread";

double since(gint64 start) { return double(g_get_monotonic_time() - start) / 1e6; }

// Corpus message `i` with its threading headers replaced: every one answers the one before it.
std::string thread_message(int i) {
  const std::string source = Imap::Bench::corpus_message(i);
  const size_t end = source.find("\r\n\r\n");
  std::istringstream header(source.substr(0, end + 2));
  std::string kept;
  bool dropping = false;
  for (std::string line; std::getline(header, line);) {
    const bool continued = !line.empty() && (line[0] == ' ' || line[0] == '\t');
    if (!continued) {
      std::string name = line.substr(0, line.find(':'));
      std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(g_ascii_tolower(c)); });
      dropping = name == "subject" || name == "message-id" || name == "in-reply-to" || name == "references" ||
                 name == "date";
    }
    if (!dropping) kept += line + "\n";
  }
  std::string text = Halcyra::format("Subject: %s%s\r\nMessage-ID: <thread-%d@example.org>\r\n"
                                     "Date: Mon, 7 Dec 2026 %02d:%02d:00 +0000\r\n",
                                     i ? "Re: " : "", THREAD_SUBJECT, i, 8 + i / 60, i % 60);
  if (i)
    text += Halcyra::format("In-Reply-To: <thread-%d@example.org>\r\nReferences: <thread-0@example.org>\r\n", i - 1);
  return text + kept + source.substr(end + 2);
}

// The corpus into the server and the Maildir neomutt reads, then the thread delivered after it. Answers
// how many messages of the corpus the folder holds.
size_t fill_folders(Halcyra::Test::DovecotFixture& server, const std::string& maildir, int messages) {
  MailClientBench::make_corpus_maildir(maildir, messages);
  const size_t copied = Imap::Bench::copy_maildir(server, maildir, true);
  for (int i = 0; i < THREAD_LENGTH; ++i) {
    const bool read = i < THREAD_LENGTH - UNREAD_AT_END;
    const std::string text = thread_message(i);
    server.deliver("INBOX", text, read ? std::vector<std::string>{"\\Seen"} : std::vector<std::string>{});
    std::ofstream(Halcyra::format("%s/cur/thread-%d.bench:2,%s", maildir.c_str(), i, read ? "S" : ""),
                  std::ios::binary)
        << text;
  }
  return copied;
}

// The resident memory of this process's web processes (its children named so).
long web_rss_kb() { return Halcyra::Bench::children_resident_kb(getpid(), "WebKitWebProces"); }

struct ClientFigures {
  double whole = 0;     // process start to every card settled
  double settled = 0;   // selection to every card settled
  double last_card = 0; // selection to the last card's body loaded
  double cards_made = 0; // selection to every card made
  long rss_kb = 0;
  long web_kb = 0;
  double frame_median = 0, frame_p95 = 0, frame_max = 0;
  int frames = 0;
};

// One run: the account over the store in `dir`, the viewer in a window; prints the figures.
int run_client(gint64 launched, int port, const std::string& user, const std::string& password,
               const std::string& dir, const std::string& schemas) {
  g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", TRUE);
  g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", TRUE);
  g_setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", TRUE);  // benchmarks may run as root
  g_setenv("GSETTINGS_SCHEMA_DIR", schemas.c_str(), TRUE);
  gtk_init(nullptr, nullptr);
  Gtk::Main::init_gtkmm_internals();
  WebKitDom::setup_context(webkit_web_context_get_default());
  Date::init();
  Imap::init();
  auto account = Mirel::Bench::fixture_account(port, user, password, dir);
  return Halcyra::Bench::run_guarded("client", [&] {
    Halcyra::run_until_complete(account->open_async());
    auto inbox = Halcyra::run_until_complete(account->fetch_folder_async(
        Imap::MailboxSpecifier::get_inbox()->to_folder_path(std::string("/"), Imap::MailboxSpecifier::get_inbox())));
    auto monitor = App::ConversationMonitor::create(inbox, FolderOpenFlags::NO_DELAY,
                                                    EmailField::ENVELOPE | EmailField::FLAGS, 50);
    Halcyra::run_until_complete(monitor->start_monitoring_async());
    std::shared_ptr<App::Conversation> thread;
    const auto found = [&] {
      for (const auto& conversation : monitor->get_conversations())
        if (conversation->get_count() == THREAD_LENGTH) thread = conversation;
      return thread != nullptr;
    };
    if (!Mirel::Bench::iterate_until(found, 300000)) throw std::runtime_error("the thread did not come whole");

    ConversationCardContext context;
    context.settings = Gio::Settings::create("org.halcyra.mail");
    ConversationViewer viewer(context);
    Gtk::Window window;
    window.set_default_size(900, 1000);
    window.add(viewer);
    window.show_all();
    viewer.on_folder_selected(inbox);
    Mirel::Bench::iterate_until([&] { return window.get_mapped(); }, 30000);

    // Settled: every open card's body loaded and the list's height the same over five frames.
    ClientFigures figures;
    auto& list = viewer.get_conversation_list_box();
    int same_frames = 0, last_height = -1;
    gint64 settled_at = 0;
    const guint watch = list.add_tick_callback([&](const Glib::RefPtr<Gdk::FrameClock>&) {
      const int height = list.get_allocated_height();
      if (height == last_height) {
        if (++same_frames == 1) settled_at = g_get_monotonic_time();
      } else {
        same_frames = 0;
        last_height = height;
      }
      return true;
    });
    const gint64 start = g_get_monotonic_time();
    viewer.on_conversations_selected({thread}, inbox);
    const auto bodies_loaded = [&] {
      if (viewer.is_loading()) return false;
      if (!figures.cards_made) figures.cards_made = since(start);
      auto cards = viewer.get_cards();
      if (int(cards.size()) != THREAD_LENGTH) return false;
      if (!cards.back()->get_body_loaded()) return false;
      if (!figures.last_card) figures.last_card = since(start);
      return std::all_of(cards.begin(), cards.end(),
                         [](ConversationWidget* card) { return card->get_collapsed() || card->get_body_loaded(); });
    };
    if (!Mirel::Bench::iterate_until(bodies_loaded, 120000))
      throw std::runtime_error(Halcyra::format("the cards did not load (%zu cards)", viewer.get_cards().size()));
    same_frames = 0;
    if (!Mirel::Bench::iterate_until([&] { return same_frames >= 5; }, 60000))
      throw std::runtime_error("the cards' heights did not settle");
    list.remove_tick_callback(watch);
    figures.settled = double(settled_at - start) / 1e6;
    figures.whole = double(settled_at - launched) / 1e6;
    figures.rss_kb = Halcyra::Bench::resident_kb(getpid());
    figures.web_kb = web_rss_kb();

    // One scroll from the top to the bottom, a quarter page a frame; the gaps between frames.
    auto adjustment = viewer.get_conversation_scroller().get_vadjustment();
    adjustment->set_value(0);
    std::vector<double> gaps;
    gint64 previous = 0;
    bool bottom = false;
    const guint scroller = list.add_tick_callback([&](const Glib::RefPtr<Gdk::FrameClock>&) {
      const gint64 now = g_get_monotonic_time();
      if (previous) gaps.push_back(double(now - previous) / 1e3);
      previous = now;
      const double end = adjustment->get_upper() - adjustment->get_page_size();
      if (adjustment->get_value() >= end) {
        bottom = true;
        return false;
      }
      adjustment->set_value(std::min(end, adjustment->get_value() + adjustment->get_page_size() / 4));
      return true;
    });
    if (!Mirel::Bench::iterate_until([&] { return bottom; }, 120000)) throw std::runtime_error("the scroll did not end");
    (void)scroller;
    if (!gaps.empty()) {
      std::sort(gaps.begin(), gaps.end());
      figures.frames = int(gaps.size());
      figures.frame_median = gaps[gaps.size() / 2];
      figures.frame_p95 = gaps[std::min(gaps.size() - 1, gaps.size() * 95 / 100)];
      figures.frame_max = gaps.back();
    }
    std::cout << figures.whole << " " << figures.settled << " " << figures.last_card << " " << figures.rss_kb << " "
              << figures.web_kb << " " << figures.frame_median << " " << figures.frame_p95 << " "
              << figures.frame_max << " " << figures.frames << " " << figures.cards_made << "\n";
    window.remove();
    Halcyra::run_until_complete(monitor->stop_monitoring_async());
    Halcyra::run_until_complete(account->close_async());
  });
}

// neomutt in a tmux pane of its own server: seconds from its start until the thread's newest message
// is shown in its pager.
double run_neomutt(const std::string& tmp, const std::string& maildir) {
  const std::string socket = tmp + "/tmux.sock";
  const std::string rc = tmp + "/muttrc";
  Glib::file_set_contents(
      rc, "set folder=\"" + maildir + "\"\nset spoolfile=\"" + maildir +
              "\"\nset mbox_type=Maildir\nset sort=threads\nset header_cache=\"" + tmp +
              "/hcache\"\nset quit=yes\nset mark_old=no\nset pager_stop=yes\nset wait_key=no\n"
              "push \"<limit>~i thread-" + std::to_string(THREAD_LENGTH - 1) + "@<enter><display-message>\"\n");
  const std::string command = "TERM=xterm HOME=" + Glib::shell_quote(tmp) + " neomutt -n -F " + Glib::shell_quote(rc);
  return Halcyra::Bench::time_in_tmux(socket, command, std::string("Subject: Re: ") + THREAD_SUBJECT);
}

}  // namespace

int main(int argc, char** argv) {
  if (auto failed = Halcyra::Bench::restart_in_session(argv, {true, {"GSETTINGS_BACKEND=memory", "NO_AT_BRIDGE=1"}}))
    return *failed;
  if (argc == 8 && std::string(argv[1]) == "--client")
    return run_client(std::stoll(argv[2]), std::stoi(argv[3]), argv[4], argv[5], argv[6], argv[7]);

  int messages = 2000, runs = 5;
  std::string baseline;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string opt = argv[i];
    if (opt == "--messages")
      messages = std::stoi(argv[i + 1]);
    else if (opt == "--runs")
      runs = std::stoi(argv[i + 1]);
    else if (opt == "--baseline")
      baseline = argv[i + 1];
  }
  Gio::init();
  const std::string self = fs::read_symlink("/proc/self/exe");
  const std::string tmp = Halcyra::Test::temp_dir();
  const int status = Halcyra::Bench::run_guarded("mail-client-conversation-viewer-bench", [&] {
    const std::string maildir = tmp + "/Mail";
    Halcyra::Test::DovecotFixture server;
    const size_t others = fill_folders(server, maildir, messages);

    const std::string store_dir = tmp + "/store";
    const std::string out = tmp + "/client.out";
    ClientFigures figures;
    // One run of a client: `exe`'s client mode over the shared store.
    auto client = [&](const std::string& exe) {
      Halcyra::Bench::ProcessOptions options;
      options.stdout_path = out;
      options.stderr_path = tmp + "/client.err";
      Halcyra::Bench::time_process({exe, "--client", std::to_string(g_get_monotonic_time()),
                                    std::to_string(server.imap_port()), server.user(), server.password(),
                                    store_dir, SCHEMA_DIR},
                                   options);
      figures = ClientFigures();
      std::ifstream(out) >> figures.whole >> figures.settled >> figures.last_card >> figures.rss_kb >>
          figures.web_kb >> figures.frame_median >> figures.frame_p95 >> figures.frame_max >> figures.frames >>
          figures.cards_made;
      if (!figures.whole) throw std::runtime_error("a client run gave no figures (" + exe + ")");
    };
    // The first runs sync the store and build neomutt's header cache.
    client(self);
    run_neomutt(tmp, maildir);

    struct Series {
      std::vector<double> whole, settled, last_card, cards_made, frame_median, frame_p95, frame_max;
      long rss = 0, web = 0;
      int frames = 0;
      void add(const ClientFigures& f) {
        whole.push_back(f.whole);
        settled.push_back(f.settled);
        last_card.push_back(f.last_card);
        cards_made.push_back(f.cards_made);
        frame_median.push_back(f.frame_median / 1e3);
        frame_p95.push_back(f.frame_p95 / 1e3);
        frame_max.push_back(f.frame_max / 1e3);
        rss = std::max(rss, f.rss_kb);
        web = std::max(web, f.web_kb);
        frames = f.frames;
      }
    } ours, before;
    int round = 0;
    auto pair = Halcyra::Bench::interleave(
        runs,
        [&] {
          // With a baseline, the two builds take turns going first.
          const bool baseline_first = !baseline.empty() && round++ % 2 == 1;
          const auto run_baseline = [&] {
            client(baseline);
            before.add(figures);
          };
          if (baseline_first) run_baseline();
          client(self);
          ours.add(figures);
          const double whole = figures.whole;
          if (!baseline.empty() && !baseline_first) run_baseline();
          return whole;
        },
        [&] { return run_neomutt(tmp, maildir); });

    const std::string input = Halcyra::format(
        "a %d-message conversation (%d unread at its end) in a folder of %zu more, stored", THREAD_LENGTH,
        UNREAD_AT_END, others);
    auto row = [&](const std::string& work, const std::string& scope, Halcyra::Bench::Stats stats,
                   const std::string& note) {
      Halcyra::Bench::Row r;
      r.work = work;
      r.input = input;
      r.scope = scope;
      r.ours = stats;
      r.note = note;
      return r;
    };
    auto report = [&](const Series& series, const std::string& who) {
      const std::string tag = who.empty() ? "" : " (" + who + ")";
      Halcyra::Bench::report(row("selection to the last card's body loaded" + tag, "in-process",
                                 Halcyra::Bench::stats(series.last_card),
                                 Halcyra::format("every card made after median %.0f ms",
                                                 Halcyra::Bench::stats(series.cards_made).median * 1e3)));
      Halcyra::Bench::report(row("selection to every card's height settled" + tag, "in-process",
                                 Halcyra::Bench::stats(series.settled),
                                 Halcyra::format("goal: 1.5 s; peak RSS of the program %ld MB, of its web process "
                                                 "%ld MB (goal: 300 MB)",
                                                 series.rss / 1024, series.web / 1024)));
      Halcyra::Bench::report(row("median frame time of one scroll, top to bottom" + tag, "in-process",
                                 Halcyra::Bench::stats(series.frame_median),
                                 Halcyra::format("%d frames; 95th percentile median %.1f ms, longest frame median "
                                                 "%.1f ms",
                                                 series.frames, Halcyra::Bench::stats(series.frame_p95).median * 1e3,
                                                 Halcyra::Bench::stats(series.frame_max).median * 1e3)));
    };
    Halcyra::Bench::Row whole = row("start to the conversation's cards settled", "whole-process", pair.ours,
                                    Halcyra::format("ratio of medians %.2f", pair.ours.median / pair.peer.median));
    whole.peer = "neomutt, same Maildir, sort=threads, warm header cache, to the newest message in its pager (tmux)";
    whole.peer_stats = pair.peer;
    Halcyra::Bench::report(whole);
    report(ours, "");
    if (!baseline.empty()) {
      Halcyra::Bench::report(row("start to the conversation's cards settled (baseline)", "whole-process",
                                 Halcyra::Bench::stats(before.whole), baseline));
      report(before, "baseline");
    }
  });
  // The copy of the corpus and the store are the size of the corpus each.
  std::error_code ignored;
  fs::remove_all(tmp, ignored);
  return status;
}
