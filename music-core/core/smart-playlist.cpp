// The smart playlist: its rule, and passes that evaluate it off the main loop.
//
// A pass copies the fields its rule reads on the main loop, evaluates the copy on a thread of its own
// and changes the membership back on the main loop, so no record is read off the main loop and the
// queue is never shared between threads. At most one pass per playlist is under way; requests that
// arrive meanwhile are gathered into the next one. Every change of the rule bumps a generation; a
// pass that finishes under an older generation is not applied but run again under the current rule.
#include "sonque-smart-playlist.h"

#include <atomic>
#include <memory>
#include <new>
#include <unordered_set>
#include <vector>

#include "boundary.h"
#include "common/log.h"
#include "playlist-private.h"
#include "rule.h"
#include "sonque-library.h"
#include "testing.h"
#include "text.h"

namespace Sonque::Testing {
// Test hook called on the pass's thread just before the evaluation; an empty function is skipped.
// When no thread can be started it runs on the main loop, because start_pass then calls run_pass
// directly.
std::function<void()> pass_started_on_worker;
// Counts passes as start_pass launches them, including those evaluated without a thread. Requests
// gathered into one pass raise it by one.
std::atomic<unsigned> passes_started{0};
}  // namespace Sonque::Testing

namespace {

// Everything one evaluation needs, so the worker has no need to touch the playlist's private
// state. start_pass fills it and gives up ownership, run_pass writes the result, and deliver_pass
// takes ownership back and deletes it.
struct Pass {
  SonqueSmartPlaylist* playlist = nullptr;  // a reference, released after the pass is delivered
  guint64 generation = 0;
  // Kept so that a pass made stale by a rule change can be requested again with the same scope.
  bool all = false;
  std::vector<SonqueMedia*> medias;  // a reference on each
  Sonque::Rule::Rule rule;
  std::unique_ptr<Sonque::Rule::Snapshot> snapshot;
  // The result for medias[i] stands at index i, which is how apply_pass pairs the two.
  std::vector<uint8_t> qualifies;
  // Written last by the worker, read first by the main loop: the hand-over in plain sight of tools
  // that do not see through the main context's own locking.
  std::atomic<bool> evaluated{false};
  bool failed = false;  // logged on the worker; nothing of it is applied

  // Releases the records but not the playlist: deliver_pass still needs the playlist once the pass
  // is deleted and drops that reference last.
  ~Pass() {
    for (SonqueMedia* m : medias) g_object_unref(m);
  }
};

}  // namespace

struct _SonqueSmartPlaylistPrivate {
  SonqueLibrary* library = nullptr;
  // In the order media-added, media-updated, media-removed; 0 means not connected.
  gulong handlers[3] = {0, 0, 0};
  GPtrArray* queries = nullptr;
  SonqueSmartPlaylistConditionalType conditional = SONQUE_SMART_PLAYLIST_CONDITIONAL_TYPE_ALL;
  // A counter of its own, apart from queries->len: the public setter can give it any value, and
  // passes go by the array instead.
  gint query_count = 0;
  gboolean limit = FALSE;
  guint limit_amount = 50;

  // Raised by rule_changed and copied into a pass as it starts; comparing the two on delivery
  // shows whether the rule changed meanwhile.
  guint64 generation = 0;
  // Work waiting for the next pass.
  bool requested = false;
  bool pending_all = false;
  // Keeps the order of the requests, because a pass appends qualifying records in the order it
  // examines them and a limit may cut off the rest.
  std::vector<SonqueMedia*> pending;  // a reference on each
  // The same records as in pending, for quick duplicate checks; it holds no references of its own,
  // so both must be changed together.
  std::unordered_set<SonqueMedia*> pending_set;
  // Id of the idle source that will call start_pass, 0 when none is waiting. The source holds no
  // reference on the playlist, so dispose has to remove it.
  guint start_source = 0;
  // Non-null from start_pass until deliver_pass, which is what keeps a second pass from starting.
  // It does not own the pass.
  Pass* running = nullptr;
  // Records the library removed while `running` was under way: never added by it.
  std::unordered_set<SonqueMedia*> removed_while_running;
  // A pass under way holds a reference on the playlist, so its delivery can still arrive after
  // dispose and must learn from this flag that nothing may be applied.
  bool disposed = false;

  // Drops the references along with the request, so a caller that still wants the records must
  // take its own references first, as start_pass does.
  void clear_pending() {
    for (SonqueMedia* m : pending) g_object_unref(m);
    pending.clear();
    pending_set.clear();
    pending_all = false;
    requested = false;
  }
};

// GObject property ids start at 1, so PROP_0 merely fills the zero place and slot 0 of the array
// stays null.
enum { PROP_0, PROP_CONDITIONAL, PROP_QUERY_COUNT, PROP_LIMIT, PROP_LIMIT_AMOUNT, N_PROPS };
static GParamSpec* smart_props[N_PROPS];

G_DEFINE_TYPE_WITH_PRIVATE(SonqueSmartPlaylist, sonque_smart_playlist, SONQUE_TYPE_PLAYLIST)

namespace Base = Sonque::PlaylistBase;

// g_once_init_enter lets one thread register the type while others wait for the id. The table is
// static because GLib keeps a pointer to it, and the zero entry marks its end.
GType sonque_smart_playlist_conditional_type_get_type(void) {
  static gsize type = 0;
  if (g_once_init_enter(&type)) {
    static const GEnumValue values[] = {
        {SONQUE_SMART_PLAYLIST_CONDITIONAL_TYPE_ALL, "SONQUE_SMART_PLAYLIST_CONDITIONAL_TYPE_ALL", "all"},
        {SONQUE_SMART_PLAYLIST_CONDITIONAL_TYPE_ANY, "SONQUE_SMART_PLAYLIST_CONDITIONAL_TYPE_ANY", "any"},
        {0, nullptr, nullptr}};
    g_once_init_leave(&type, g_enum_register_static("SonqueSmartPlaylistConditionalType", values));
  }
  return type;
}

// ---- passes ----

static void schedule_pass(SonqueSmartPlaylist* self);
static gboolean deliver_pass(gpointer data);

// Merges a request into the waiting work and makes sure a pass will follow. medias may be null
// when the whole library is meant. Requests for A, B and then B, C leave A, B, C pending, with one
// reference on each.
static void request_pass(SonqueSmartPlaylist* self, GPtrArray* medias, bool all) {
  auto* priv = self->priv;
  if (priv->disposed) return;
  priv->requested = true;
  // Turned on but not off here, so a later request for a few records cannot narrow a waiting pass
  // over the whole library.
  if (all) priv->pending_all = true;
  if (medias)
    for (guint i = 0; i < medias->len; ++i) {
      auto* m = static_cast<SonqueMedia*>(g_ptr_array_index(medias, i));
      // The insert doubles as the duplicate test: a reference is taken just when the record is new
      // to the set, which keeps one reference per entry of the vector.
      if (m && priv->pending_set.insert(m).second)
        priv->pending.push_back(static_cast<SonqueMedia*>(g_object_ref(m)));
    }
  schedule_pass(self);
}

// Evaluates the snapshot and posts the pass back to the main loop. From g_idle_add_full on, the
// main loop may already be deleting the pass, so nothing here may touch it after that call.
static gpointer run_pass(gpointer data) {
  auto* pass = static_cast<Pass*>(data);
  // Assumed failed until the evaluation has returned; if the guarded body ends early, the flag
  // stays true and deliver_pass applies nothing.
  pass->failed = true;
  Sonque::guarded("smart playlist pass", [&] {
    if (Sonque::Testing::pass_started_on_worker) Sonque::Testing::pass_started_on_worker();
    pass->qualifies = Sonque::Rule::evaluate(pass->rule, *pass->snapshot);
    pass->failed = false;
  });
  // Pairs with the acquire load in deliver_pass and must come after the writes to qualifies and
  // failed, so that these are visible once the flag reads true.
  pass->evaluated.store(true, std::memory_order_release);
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, deliver_pass, pass, nullptr);
  return nullptr;
}

// Turns the waiting work into one running pass. It does nothing while another pass runs, since
// deliver_pass schedules again, nor without a request or after dispose.
static void start_pass(SonqueSmartPlaylist* self) {
  auto* priv = self->priv;
  if (priv->running || !priv->requested || priv->disposed) return;
  auto pass = std::make_unique<Pass>();
  pass->all = priv->pending_all;
  // The library's records come first, in its order, then pending records it does not list. With
  // library A, B and pending B, C the pass examines A, B, C.
  if (pass->all) {
    GPtrArray* library_medias = sonque_library_get_medias(priv->library);
    std::unordered_set<SonqueMedia*> seen;
    if (library_medias) {
      // The collection and its references are ours (see get_medias): the pass takes them over.
      gsize len = 0;
      // Stealing takes the elements together with their references and leaves the array empty, so
      // the unref that follows frees just the shell and releases no record.
      auto** taken = reinterpret_cast<SonqueMedia**>(g_ptr_array_steal(library_medias, &len));
      g_ptr_array_unref(library_medias);
      pass->medias.reserve(len + priv->pending.size());
      for (gsize i = 0; i < len; ++i)
        if (taken[i]) pass->medias.push_back(taken[i]);
      g_free(taken);
      // Filled only when there are pending records to compare against; otherwise the loop below
      // has nothing to do and hashing the whole library would be wasted.
      if (!priv->pending.empty()) seen.insert(pass->medias.begin(), pass->medias.end());
    }
    for (SonqueMedia* m : priv->pending)
      if (seen.insert(m).second) pass->medias.push_back(static_cast<SonqueMedia*>(g_object_ref(m)));
  } else {
    // The copied vector holds bare pointers, so the pass takes its own references before
    // clear_pending releases those of the request.
    pass->medias = priv->pending;
    for (SonqueMedia* m : pass->medias) g_object_ref(m);
  }
  // Emptied before the pass starts, so requests that arrive from here on count towards the next
  // one.
  priv->clear_pending();

  // The rule is copied by value together with its generation. Setters called while the worker runs
  // change the playlist's fields but not this copy.
  pass->generation = priv->generation;
  pass->rule.all = priv->conditional == SONQUE_SMART_PLAYLIST_CONDITIONAL_TYPE_ALL;
  pass->rule.limit = priv->limit;
  pass->rule.limit_amount = priv->limit_amount;
  for (guint i = 0; i < priv->queries->len; ++i) {
    auto test = Sonque::Rule::compile(static_cast<SonqueSmartQuery*>(g_ptr_array_index(priv->queries, i)));
    // Marks the field for copying into the snapshot. A compiled test may carry a field number
    // outside the known range; the check keeps it from indexing past reads, and the test itself is
    // still added.
    if (test.field >= 0 && test.field < Sonque::Rule::kFieldCount) pass->rule.reads[test.field] = true;
    pass->rule.tests.push_back(std::move(test));
  }
  // Has to be built here on the main loop, and after reads is complete, because the worker sees
  // nothing of the records but what is copied now.
  pass->snapshot = std::make_unique<Sonque::Rule::Snapshot>(pass->medias, pass->rule.reads);
  // Keeps the playlist alive until deliver_pass has finished, even if the last outside reference
  // goes away during the evaluation.
  pass->playlist = static_cast<SonqueSmartPlaylist*>(g_object_ref(self));

  ++Sonque::Testing::passes_started;
  // Ownership leaves the unique_ptr before the thread exists; from then on the pass belongs to
  // run_pass and later to deliver_pass.
  Pass* started = pass.release();
  priv->running = started;
  GError* error = nullptr;
  GThread* thread = g_thread_try_new("sonque-smart-pass", run_pass, started, &error);
  if (thread) {
    // Gives up the handle, not the thread: nobody joins it, as its result comes back through the
    // idle callback.
    g_thread_unref(thread);
  } else {
    HLOG_WARNING("Could not start a smart playlist pass thread: %s", error->message);
    g_error_free(error);
    // Evaluates on the main loop instead. The delivery still goes through an idle source, so
    // membership changes do not happen inside start_pass in this case either.
    run_pass(started);
  }
}

static gboolean start_pass_idle(gpointer data) {
  auto* self = static_cast<SonqueSmartPlaylist*>(data);
  // Returning G_SOURCE_REMOVE destroys the source, so its id is forgotten first. A stale id would
  // make schedule_pass refuse later requests and dispose remove a source that is gone.
  self->priv->start_source = 0;
  Sonque::guarded("smart playlist pass", [&] { start_pass(self); });
  return G_SOURCE_REMOVE;
}

// Can be called at any time: it adds a source only if work is waiting, no source is waiting
// already and no pass is running. In the last case deliver_pass calls it again when the pass ends.
static void schedule_pass(SonqueSmartPlaylist* self) {
  auto* priv = self->priv;
  if (priv->running || priv->start_source || !priv->requested) return;
  // Gathers a burst of requests (several rule changes, many library signals) into one pass.
  priv->start_source = g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, start_pass_idle, self, nullptr);
}

// Membership changes of a pass, in its order, on the main loop.
static void apply_pass(SonqueSmartPlaylist* self, Pass& pass) {
  auto* priv = self->priv;
  auto& queue = Base::queue(SONQUE_PLAYLIST(self));
  std::vector<SonqueMedia*> added;
  std::unordered_set<SonqueMedia*> added_set, removed_set;
  std::vector<SonqueMedia*> removed;
  // The size the queue will have once the changes gathered so far are made; the queue itself stays
  // untouched until the loop is over.
  size_t size = queue.size();
  for (size_t i = 0; i < pass.medias.size(); ++i) {
    SonqueMedia* m = pass.medias[i];
    // on_library_removed has already taken such a record out of the queue, and adding it here
    // would bring it back. If it rejoined the library meanwhile, its media-added signal has put it
    // into the next pass.
    if (priv->removed_while_running.count(m)) continue;
    // Membership as it will be after the changes gathered so far. A qualifying record listed twice
    // is added once, because the second time added_set already counts it as a member.
    const bool member = (queue.contains(m) && !removed_set.count(m)) || added_set.count(m);
    if (pass.qualifies[i] && !member) {
      added.push_back(m);
      added_set.insert(m);
      ++size;
    } else if (!pass.qualifies[i] && member) {
      removed.push_back(m);
      removed_set.insert(m);
      --size;
    }
    // Tested after the record has been handled. With a limit of 2, an empty queue and three
    // qualifying records, the size reaches 2 at the second and the third is not examined.
    if (pass.rule.limit && size >= pass.rule.limit_amount) break;
  }
  GPtrArray* added_array = Sonque::media_array(added);
  GPtrArray* removed_array = Sonque::media_array(removed);
  // Both queue changes are made before either signal goes out, so handlers of media-added already
  // see the final membership. The signals are sent even when their arrays are empty.
  queue.remove_first_of_each(removed_set);
  for (SonqueMedia* m : added) queue.append(m);
  Base::emit_media_added(SONQUE_PLAYLIST(self), added_array);
  Base::emit_media_removed(SONQUE_PLAYLIST(self), removed_array);
  g_ptr_array_unref(added_array);
  g_ptr_array_unref(removed_array);
}

// Ends a pass on the main loop: applies it, repeats it under a newer rule or drops it, then lets
// waiting requests start the next one. A failed pass under the current rule is not repeated by
// itself.
static gboolean deliver_pass(gpointer data) {
  std::unique_ptr<Pass> pass(static_cast<Pass*>(data));
  if (!pass->evaluated.load(std::memory_order_acquire))
    HLOG_FATAL("a pass was delivered before its evaluation");
  SonqueSmartPlaylist* self = pass->playlist;
  auto* priv = self->priv;
  Sonque::guarded("smart playlist pass", [&] {
    // Cleared first, because request_pass and schedule_pass below would otherwise see a running
    // pass and schedule nothing.
    priv->running = nullptr;
    if (!priv->disposed) {
      if (pass->generation != priv->generation) {
        // The rule changed while the pass ran: its records are examined again under the new rule.
        GPtrArray* again = g_ptr_array_new();
        // The array needs no references of its own, since the pass still holds the records while
        // request_pass takes new ones. Records removed from the library meanwhile are left out.
        for (SonqueMedia* m : pass->medias)
          if (!priv->removed_while_running.count(m)) g_ptr_array_add(again, m);
        request_pass(self, again, pass->all);
        g_ptr_array_unref(again);
      } else if (!pass->failed) {
        apply_pass(self, *pass);
      }
    }
    // Cleared only now, since both branches above consult it; the next pass must start with an
    // empty set.
    priv->removed_while_running.clear();
    schedule_pass(self);
  });
  pass.reset();
  // May be the last reference and finalize the playlist, so it comes after the last use of self.
  // An idle source scheduled just above is then removed by dispose.
  g_object_unref(self);
  return G_SOURCE_REMOVE;
}

// ---- library signals ----

static void on_library_changed(SonqueLibrary*, GPtrArray* medias, gpointer data) {
  // Serves media-added and media-updated alike: new records and records with changed fields both
  // need the rule, and just those records are examined.
  Sonque::guarded("smart playlist",
                  [&] { request_pass(static_cast<SonqueSmartPlaylist*>(data), medias, false); });
}

// Needs no evaluation: removed records leave the queue at once, whatever the rule says. They are
// also struck from the waiting request and barred from the pass under way.
static void on_library_removed(SonqueLibrary*, GPtrArray* medias, gpointer data) {
  auto* self = static_cast<SonqueSmartPlaylist*>(data);
  auto* priv = self->priv;
  GPtrArray* removed = nullptr;
  Sonque::guarded("smart playlist", [&] {
    auto& queue = Base::queue(SONQUE_PLAYLIST(self));
    std::unordered_set<SonqueMedia*> members;
    std::vector<SonqueMedia*> order;
    bool pending_changed = false;
    for (guint i = 0; medias && i < medias->len; ++i) {
      auto* m = static_cast<SonqueMedia*>(g_ptr_array_index(medias, i));
      if (!m) continue;
      // members drops duplicates while order keeps the sequence of the signal for the array that
      // is emitted.
      if (queue.contains(m) && members.insert(m).second) order.push_back(m);
      if (priv->running) priv->removed_while_running.insert(m);
      if (priv->pending_set.erase(m)) pending_changed = true;
    }
    if (pending_changed) {
      std::vector<SonqueMedia*> kept;
      // Rebuilds the vector from what is left in pending_set, keeping its order and releasing the
      // references of the struck records.
      for (SonqueMedia* m : priv->pending)
        if (priv->pending_set.count(m))
          kept.push_back(m);
        else
          g_object_unref(m);
      priv->pending.swap(kept);
    }
    removed = Sonque::media_array(order);
    queue.remove_first_of_each(members);
  });
  // If the guarded body ended before building the array, handlers still receive an empty array,
  // not null.
  if (!removed) removed = g_ptr_array_new_with_free_func(g_object_unref);
  Base::emit_media_removed(SONQUE_PLAYLIST(self), removed);
  g_ptr_array_unref(removed);
}

// ---- content operations: the rule decides them ----

static void refuse_add_media(SonquePlaylist*, SonqueMedia*) {
  HLOG_WARNING("Trying to force the media addition to a smart playlist!");
}
// The class's add and remove operations just log. Passes are not affected, as they change the
// queue directly through Base::queue.
static void refuse_add_medias(SonquePlaylist*, GPtrArray*) {
  HLOG_WARNING("Trying to force the media addition to a smart playlist!");
}
static void refuse_remove_media(SonquePlaylist*, SonqueMedia*) {
  HLOG_WARNING("Trying to force the media removal from a smart playlist!");
}
static void refuse_remove_medias(SonquePlaylist*, GPtrArray*) {
  HLOG_WARNING("Trying to force the media removal from a smart playlist!");
}
// Clearing is allowed, unlike adding and removing. The rule and its generation stay as they are,
// so later passes can fill the queue again.
static void real_clear(SonquePlaylist* base) {
  Base::queue(base).clear();
  Base::emit_cleared(base);
}

// ---- the rule ----

static void rule_changed(SonqueSmartPlaylist* self) { ++self->priv->generation; }

// Compares by pointer: the same object is stored once, while two query objects with equal contents
// are both kept. The array's free function releases the reference taken here.
static void add_to_set(SonqueSmartPlaylist* self, SonqueSmartQuery* q) {
  GPtrArray* queries = self->priv->queries;
  for (guint i = 0; i < queries->len; ++i)
    if (g_ptr_array_index(queries, i) == q) return;
  g_ptr_array_add(queries, g_object_ref(q));
}

// Returns before anything is evaluated; the membership changes later, when the pass is delivered.
static void real_analyse_all(SonqueSmartPlaylist* self) {
  Sonque::guarded("sonque_smart_playlist_analyse_all", [&] { request_pass(self, nullptr, true); });
}

// Shrinking the array to 0 releases the queries. No pass is requested, so current members stay
// until the next one, but a pass already running counts as stale.
static void real_clear_queries(SonqueSmartPlaylist* self) {
  sonque_smart_playlist_set_query_count(self, 0);
  g_ptr_array_set_size(self->priv->queries, 0);
  rule_changed(self);
  Base::emit_updated(SONQUE_PLAYLIST(self), nullptr);
}

// Lends the playlist's own array without a reference. Changing it directly would bypass the
// generation, so a pass under way would not notice.
static GPtrArray* real_get_queries(SonqueSmartPlaylist* self) { return self->priv->queries; }

static void real_add_query(SonqueSmartPlaylist* self, SonqueSmartQuery* s) {
  sonque_smart_playlist_set_query_count(self, self->priv->query_count + 1);
  add_to_set(self, s);
  rule_changed(self);
  real_analyse_all(self);
  Base::emit_updated(SONQUE_PLAYLIST(self), nullptr);
}

// One pass and one updated signal cover the whole batch. The count grows by the array's length, so
// 1 plus three entries gives 4, while null entries are skipped when storing.
static void real_add_queries(SonqueSmartPlaylist* self, GPtrArray* queries) {
  sonque_smart_playlist_set_query_count(self, self->priv->query_count + static_cast<gint>(queries->len));
  for (guint i = 0; i < queries->len; ++i)
    if (auto* q = static_cast<SonqueSmartQuery*>(g_ptr_array_index(queries, i))) add_to_set(self, q);
  rule_changed(self);
  real_analyse_all(self);
  Base::emit_updated(SONQUE_PLAYLIST(self), nullptr);
}

static SonqueSmartPlaylistConditionalType real_get_conditional(SonqueSmartPlaylist* self) {
  return self->priv->conditional;
}
// Like the two limit setters, marks a running pass as stale but requests none; callers that want
// the members examined afresh call analyse_all. Setting the same value again also counts as a
// change.
static void real_set_conditional(SonqueSmartPlaylist* self, SonqueSmartPlaylistConditionalType value) {
  self->priv->conditional = value;
  rule_changed(self);
  g_object_notify_by_pspec(G_OBJECT(self), smart_props[PROP_CONDITIONAL]);
}
static gboolean real_get_limit(SonqueSmartPlaylist* self) { return self->priv->limit; }
static void real_set_limit(SonqueSmartPlaylist* self, gboolean value) {
  self->priv->limit = value;
  rule_changed(self);
  g_object_notify_by_pspec(G_OBJECT(self), smart_props[PROP_LIMIT]);
}
static guint real_get_limit_amount(SonqueSmartPlaylist* self) { return self->priv->limit_amount; }
static void real_set_limit_amount(SonqueSmartPlaylist* self, guint value) {
  self->priv->limit_amount = value;
  rule_changed(self);
  g_object_notify_by_pspec(G_OBJECT(self), smart_props[PROP_LIMIT_AMOUNT]);
}

// ---- exported dispatchers ----

#define CLASS(self) SONQUE_SMART_PLAYLIST_GET_CLASS(self)

// The exported functions go through the class table, so a subclass can replace the behaviour. The
// query count is the exception and is read and written directly.
void sonque_smart_playlist_analyse_all(SonqueSmartPlaylist* self) {
  g_return_if_fail(self != NULL);
  CLASS(self)->analyse_all(self);
}
void sonque_smart_playlist_clear_queries(SonqueSmartPlaylist* self) {
  g_return_if_fail(self != NULL);
  CLASS(self)->clear_queries(self);
}
GPtrArray* sonque_smart_playlist_get_queries(SonqueSmartPlaylist* self) {
  g_return_val_if_fail(self != NULL, nullptr);
  return CLASS(self)->get_queries(self);
}
void sonque_smart_playlist_add_query(SonqueSmartPlaylist* self, SonqueSmartQuery* s) {
  g_return_if_fail(self != NULL);
  g_return_if_fail(s != NULL);
  CLASS(self)->add_query(self, s);
}
void sonque_smart_playlist_add_queries(SonqueSmartPlaylist* self, GPtrArray* queries) {
  g_return_if_fail(self != NULL);
  g_return_if_fail(queries != NULL);
  CLASS(self)->add_queries(self, queries);
}
SonqueSmartPlaylistConditionalType sonque_smart_playlist_get_conditional(SonqueSmartPlaylist* self) {
  g_return_val_if_fail(self != NULL, SONQUE_SMART_PLAYLIST_CONDITIONAL_TYPE_ANY);
  return CLASS(self)->get_conditional(self);
}
void sonque_smart_playlist_set_conditional(SonqueSmartPlaylist* self,
                                           SonqueSmartPlaylistConditionalType value) {
  g_return_if_fail(self != NULL);
  CLASS(self)->set_conditional(self, value);
}
gboolean sonque_smart_playlist_get_limit(SonqueSmartPlaylist* self) {
  g_return_val_if_fail(self != NULL, FALSE);
  return CLASS(self)->get_limit(self);
}
void sonque_smart_playlist_set_limit(SonqueSmartPlaylist* self, gboolean value) {
  g_return_if_fail(self != NULL);
  CLASS(self)->set_limit(self, value);
}
guint sonque_smart_playlist_get_limit_amount(SonqueSmartPlaylist* self) {
  g_return_val_if_fail(self != NULL, 0);
  return CLASS(self)->get_limit_amount(self);
}
void sonque_smart_playlist_set_limit_amount(SonqueSmartPlaylist* self, guint value) {
  g_return_if_fail(self != NULL);
  CLASS(self)->set_limit_amount(self, value);
}
gint sonque_smart_playlist_get_query_count(SonqueSmartPlaylist* self) {
  g_return_val_if_fail(self != NULL, 0);
  return self->priv->query_count;
}
void sonque_smart_playlist_set_query_count(SonqueSmartPlaylist* self, gint value) {
  g_return_if_fail(self != NULL);
  self->priv->query_count = value;
  g_object_notify_by_pspec(G_OBJECT(self), smart_props[PROP_QUERY_COUNT]);
}
#undef CLASS

// Evaluates one query against one record at once, on the caller's thread, without regard to the
// other queries, the conditional or the limit. A field outside the known range matches nothing.
gboolean sonque_smart_playlist_media_matches_query(SonqueSmartQuery* q, SonqueMedia* s) {
  g_return_val_if_fail(q != NULL, FALSE);
  g_return_val_if_fail(s != NULL, FALSE);
  return Sonque::guarded<gboolean>("sonque_smart_playlist_media_matches_query", FALSE, [&] {
    Sonque::Rule::Rule rule;
    rule.tests.push_back(Sonque::Rule::compile(q));
    const int field = rule.tests.front().field;
    if (field < 0 || field >= Sonque::Rule::kFieldCount) return FALSE;
    rule.reads[field] = true;
    // The rule alone decides here: a temporary record still answers for its fields.
    Sonque::Rule::Snapshot snapshot({s}, rule.reads);
    Sonque::Rule::Now now;
    std::optional<std::string_view> text;
    // Owns the characters that text points to, so it has to live until test_matches returns. text
    // stays empty when the record has no value, which keeps that apart from an empty string.
    std::string lowered;
    if (Sonque::Rule::kind_of(field) == Sonque::Rule::Kind::TEXT) {
      if (auto raw = snapshot.text(field, 0)) {
        Sonque::Text::append_lower(*raw, lowered);
        text = lowered;
      }
    }
    const guint number =
        Sonque::Rule::kind_of(field) == Sonque::Rule::Kind::TEXT ? 0 : snapshot.number(field, 0);
    return Sonque::Rule::test_matches(rule.tests.front(), text, number, now) ? TRUE : FALSE;
  });
}

// ---- object plumbing ----

SonqueSmartPlaylist* sonque_smart_playlist_construct(GType object_type, SonqueLibrary* library) {
  g_return_val_if_fail(library != NULL, nullptr);
  // object_type lets a subclass reuse the construction. No pass is requested here, so the playlist
  // starts empty.
  auto* self = static_cast<SonqueSmartPlaylist*>(g_object_new(object_type, nullptr));
  auto* priv = self->priv;
  priv->library = static_cast<SonqueLibrary*>(g_object_ref(library));
  // The handlers receive self without a reference, so they must be disconnected before the
  // playlist is gone. The reference on the library keeps it available for that in dispose.
  priv->handlers[0] = g_signal_connect(library, "media-added", G_CALLBACK(on_library_changed), self);
  priv->handlers[1] = g_signal_connect(library, "media-updated", G_CALLBACK(on_library_changed), self);
  priv->handlers[2] = g_signal_connect(library, "media-removed", G_CALLBACK(on_library_removed), self);
  return self;
}

SonqueSmartPlaylist* sonque_smart_playlist_new(SonqueLibrary* library) {
  return sonque_smart_playlist_construct(SONQUE_TYPE_SMART_PLAYLIST, library);
}

static void sonque_smart_playlist_get_property(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
  auto* self = SONQUE_SMART_PLAYLIST(object);
  switch (id) {
    case PROP_CONDITIONAL:
      g_value_set_enum(value, sonque_smart_playlist_get_conditional(self));
      break;
    case PROP_QUERY_COUNT:
      g_value_set_int(value, sonque_smart_playlist_get_query_count(self));
      break;
    case PROP_LIMIT:
      g_value_set_boolean(value, sonque_smart_playlist_get_limit(self));
      break;
    case PROP_LIMIT_AMOUNT:
      g_value_set_uint(value, sonque_smart_playlist_get_limit_amount(self));
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
      break;
  }
}

// Goes through the public setters, so g_object_set bumps the generation and notifies just as a
// direct call does.
static void sonque_smart_playlist_set_property(GObject* object, guint id, const GValue* value,
                                               GParamSpec* pspec) {
  auto* self = SONQUE_SMART_PLAYLIST(object);
  switch (id) {
    case PROP_CONDITIONAL:
      sonque_smart_playlist_set_conditional(
          self, static_cast<SonqueSmartPlaylistConditionalType>(g_value_get_enum(value)));
      break;
    case PROP_QUERY_COUNT:
      sonque_smart_playlist_set_query_count(self, g_value_get_int(value));
      break;
    case PROP_LIMIT:
      sonque_smart_playlist_set_limit(self, g_value_get_boolean(value));
      break;
    case PROP_LIMIT_AMOUNT:
      sonque_smart_playlist_set_limit_amount(self, g_value_get_uint(value));
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
      break;
  }
}

// Can run more than once, so what it releases is reset to zero or null. disposed is set first,
// which makes request_pass refuse anything that arrives during the teardown.
static void sonque_smart_playlist_dispose(GObject* object) {
  auto* self = SONQUE_SMART_PLAYLIST(object);
  auto* priv = self->priv;
  priv->disposed = true;
  if (priv->start_source) {
    g_source_remove(priv->start_source);
    priv->start_source = 0;
  }
  priv->clear_pending();
  if (priv->library) {
    for (gulong& id : priv->handlers)
      if (id) g_signal_handler_disconnect(priv->library, id), id = 0;
    g_clear_object(&priv->library);
  }
  // Releases the queries but keeps the array itself until finalize, so get_queries still has an
  // array to return.
  if (priv->queries) g_ptr_array_set_size(priv->queries, 0);
  G_OBJECT_CLASS(sonque_smart_playlist_parent_class)->dispose(object);
}

// GObject frees the private block as raw memory, so the C++ destructor is called by hand, before
// the parent's finalize.
static void sonque_smart_playlist_finalize(GObject* object) {
  auto* priv = SONQUE_SMART_PLAYLIST(object)->priv;
  g_ptr_array_unref(priv->queries);
  priv->~SonqueSmartPlaylistPrivate();
  G_OBJECT_CLASS(sonque_smart_playlist_parent_class)->finalize(object);
}

static void sonque_smart_playlist_init(SonqueSmartPlaylist* self) {
  self->priv = static_cast<SonqueSmartPlaylistPrivate*>(sonque_smart_playlist_get_instance_private(self));
  // GObject hands out zeroed bytes, not constructed objects. Placement new constructs the vector
  // and sets and applies the default values; finalize holds the matching destructor call.
  new (self->priv) SonqueSmartPlaylistPrivate();
  self->priv->queries = g_ptr_array_new_with_free_func(g_object_unref);
  SONQUE_PLAYLIST(self)->icon = g_themed_icon_new("playlist-automatic");
}

static void sonque_smart_playlist_class_init(SonqueSmartPlaylistClass* klass) {
  SonquePlaylistClass* playlist_class = SONQUE_PLAYLIST_CLASS(klass);
  playlist_class->add_media = refuse_add_media;
  playlist_class->add_medias = refuse_add_medias;
  playlist_class->remove_media = refuse_remove_media;
  playlist_class->remove_medias = refuse_remove_medias;
  playlist_class->clear = real_clear;
  klass->analyse_all = real_analyse_all;
  klass->clear_queries = real_clear_queries;
  klass->get_queries = real_get_queries;
  klass->add_query = real_add_query;
  klass->add_queries = real_add_queries;
  klass->get_conditional = real_get_conditional;
  klass->set_conditional = real_set_conditional;
  klass->get_limit = real_get_limit;
  klass->set_limit = real_set_limit;
  klass->get_limit_amount = real_get_limit_amount;
  klass->set_limit_amount = real_set_limit_amount;

  GObjectClass* object_class = G_OBJECT_CLASS(klass);
  object_class->get_property = sonque_smart_playlist_get_property;
  object_class->set_property = sonque_smart_playlist_set_property;
  object_class->dispose = sonque_smart_playlist_dispose;
  object_class->finalize = sonque_smart_playlist_finalize;
  // With G_PARAM_EXPLICIT_NOTIFY, g_object_set does not notify by itself; the setters do it.
  const auto rw =
      static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | G_PARAM_EXPLICIT_NOTIFY);
  smart_props[PROP_CONDITIONAL] = g_param_spec_enum("conditional", "conditional", "conditional",
                                                    SONQUE_SMART_PLAYLIST_TYPE_CONDITIONAL_TYPE,
                                                    SONQUE_SMART_PLAYLIST_CONDITIONAL_TYPE_ALL, rw);
  smart_props[PROP_QUERY_COUNT] =
      g_param_spec_int("query-count", "query-count", "query-count", G_MININT, G_MAXINT, 0, rw);
  smart_props[PROP_LIMIT] = g_param_spec_boolean("limit", "limit", "limit", FALSE, rw);
  // The default of 50 repeats the initializer of limit_amount; the two have to be changed
  // together.
  smart_props[PROP_LIMIT_AMOUNT] =
      g_param_spec_uint("limit-amount", "limit-amount", "limit-amount", 0, G_MAXUINT, 50, rw);
  g_object_class_install_properties(object_class, N_PROPS, smart_props);
}
