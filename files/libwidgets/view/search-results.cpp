/*
 * Searches files and folders by name and lists the matches in a popup below an anchor widget, in
 * three categories. A new request cancels the running search and starts once that has wound down;
 * then a worker thread walks the folder tree while the main loop checks the bookmarks and queries
 * the activity log over the bus. Their batches meet in add_results() on the main loop and are held
 * back until a reveal timer fires. The search ends when walk, log query and reveal are all done.
 * Each search has an id, by which late results of an earlier one are dropped.
 */
#include "files/libwidgets/view/search-results.h"

#include <gdk/gdkkeysyms.h>
#include <giomm/dbusconnection.h>
#include <giomm/fileenumerator.h>
#include <glib/gi18n-lib.h>
#include <glibmm/main.h>
#include <glibmm/markup.h>
#include <glibmm/miscutils.h>
#include <gtkmm/accelgroup.h>
#include <gdkmm/monitor.h>
#include <gtkmm/icontheme.h>

#include <deque>
#include <functional>

#include "common/log.h"
#include "common/time-scale.h"
#include "platform/files-core/core/file-utils.h"
#include "platform/files-core/core/gof-preferences.h"
#include "platform/files-core/core/vindle-bookmark-list.h"

namespace Vindle::View::Chrome {

namespace {

// Both the walk and the activity log lookup request this set. SearchMatch::from_info and the
// filters in walk read nothing beyond it, so a newly used attribute has to be added here first.
constexpr const char* ATTRIBUTES =
    "standard::name,standard::display-name,standard::content-type,standard::is-hidden,standard::type,"
    "standard::icon";
constexpr int MAX_WALK_MATCHES = 10;
// The root has depth 0 and a folder is skipped when its depth exceeds this, so folders at depth 5
// are still listed but their subfolders are not.
constexpr int MAX_DEPTH = 5;
constexpr int MAX_RECENT = 10;
constexpr const char* NFO_FILE_DATA_OBJECT =
    "http://www.semanticdesktop.org/ontologies/2007/03/22/nfo#FileDataObject";

// Runs `fn` on the main loop at the default idle priority; callable from any thread.
void post_to_main(std::function<void()> fn) {
  // The function is moved to the heap because it outlives this call; the destroy notify deletes it
  // once the source is removed. All posts share one priority and so run in the order they were
  // queued, which lets a walk's batches arrive before its walk_ended call.
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(fn)), [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace

// What one walk needs, taken when its search starts: the worker reads only this, and hands back
// through idle callbacks that check the popup still wants this search.
struct SearchResults::WalkJob {
  struct Folder {
    Glib::RefPtr<Gio::File> location;
    int depth;
    // Relative to the search root and empty for the root itself. It is shown beside each match
    // found in this folder.
    std::string path;
  };
  uint64_t id = 0;
  bool show_hidden = false;
  // Already folded by search(), as term_matches expects.
  std::string term;
  bool current_directory_only = false;
  bool begins_with_only = false;
  Glib::RefPtr<Gio::Cancellable> cancellable;
  std::deque<Folder> queue;
  // Matches handed over so far, not counting a closing ellipsis.
  int match_count = 0;
};

// The file is built from the raw name, not the display name, because the display name is a UTF-8
// rendering that need not lead back to the file on disk.
SearchMatch SearchMatch::from_info(const Glib::RefPtr<Gio::FileInfo>& info, const std::string& path,
                                   const Glib::RefPtr<Gio::File>& parent) {
  return {info->get_display_name(), info->get_content_type(), path, info->get_icon(),
          parent->get_child(info->get_name())};
}

// Default normalization splits accented letters into base letter and mark before case is folded,
// so "École" starts with a plain "e" and is found by the term "e". Text that isn't valid UTF-8
// can't be normalized and is returned unchanged.
std::string SearchResults::fold(const std::string& text) {
  gchar* normal = g_utf8_normalize(text.c_str(), -1, G_NORMALIZE_DEFAULT);
  if (!normal) return text;
  gchar* folded = g_utf8_casefold(normal, -1);
  std::string out(folded);
  g_free(folded);
  g_free(normal);
  return out;
}

// Only the name is folded here; the term must come in folded, or capitals in it would match
// nothing. Searching backwards from position 0 can succeed only at the very start, which makes it
// a prefix test. An empty term matches every name.
bool SearchResults::term_matches(const std::string& term, const std::string& name, bool begins_with_only) {
  const std::string folded = fold(name);
  return begins_with_only ? folded.rfind(term, 0) == 0 : folded.find(term) != std::string::npos;
}

// receiver_ owns a pointer to this object, and asynchronous callbacks hold weak references to it.
// When locking one fails, the popup is gone and the callback does nothing.
SearchResults::SearchResults(Gtk::Widget& anchor)
    : Gtk::Window(Gtk::WINDOW_POPUP), anchor_(&anchor), receiver_(std::make_shared<SearchResults*>(this)) {
  set_type_hint(Gdk::WINDOW_TYPE_HINT_COMBO);
  set_resizable(false);
  get_style_context()->add_class("completion-popup");
  get_accessible()->set_name(_("Search results"));
  frame_.set_shadow_type(Gtk::SHADOW_ETCHED_IN);
  scroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);

  store_ = Gtk::TreeStore::create(columns_);
  filter_ = Gtk::TreeModelFilter::create(store_);
  // Matches are always visible, while a category heading (depth 0) shows only when it has
  // children. The headings themselves stay in the store for good.
  filter_->set_visible_func([this](const Gtk::TreeModel::const_iterator& row) {
    return store_->iter_depth(row) > 0 || !row->children().empty();
  });
  view_.set_model(filter_);
  view_.get_selection()->set_mode(Gtk::SELECTION_BROWSE);
  view_.set_headers_visible(false);
  view_.set_show_expanders(false);
  view_.set_level_indentation(12);
  view_.set_hover_selection(true);
  auto* column = Gtk::manage(new Gtk::TreeViewColumn());
  column->set_sizing(Gtk::TREE_VIEW_COLUMN_FIXED);
  column->pack_start(icon_cell_, false);
  column->add_attribute(icon_cell_.property_pixbuf(), columns_.icon);
  // Headings have no icon, so the cell is hidden for them and their text starts at the left edge.
  column->add_attribute(icon_cell_.property_visible(), columns_.is_match);
  column->pack_start(name_cell_, true);
  column->add_attribute(name_cell_.property_markup(), columns_.name);
  name_cell_.property_ellipsize() = Pango::ELLIPSIZE_MIDDLE;
  column->pack_start(path_cell_, false);
  column->add_attribute(path_cell_.property_markup(), columns_.path);
  path_cell_.property_xpad() = 6;
  path_cell_.property_ellipsize() = Pango::ELLIPSIZE_MIDDLE;
  view_.append_column(*column);
  scroll_.add(view_);
  frame_.add(scroll_);
  add(frame_);

  const char* titles[] = {N_("In This Folder"), N_("Bookmarks"), N_("Everywhere Else")};
  for (int i = 0; i < 3; ++i) {
    auto row = store_->append();
    (*row)[columns_.name] =
        Glib::ustring::compose("<span weight='bold' %1>%2</span>", grey_attribute(), Glib::Markup::escape_text(_(titles[i])));
    (*row)[columns_.is_match] = false;
    // A row reference follows its row through later changes to the store, so category_row() can
    // find the heading at any time.
    categories_[i] = Gtk::TreeRowReference(store_, store_->get_path(row));
  }

  // Path "0:0" is the first match under the first category. insert_batch() writes a row column by
  // column and each write emits this signal, so listeners can get an empty file until the uri
  // column is set.
  store_->signal_row_changed().connect([this](const Gtk::TreeModel::Path& path, const Gtk::TreeModel::iterator& row) {
    if (path.to_string() == "0:0") signal_first_match_found().emit(file_of(row));
  });
  // Connected ahead of the view's default handler and returning true, so a click accepts a match
  // instead of merely moving the cursor. The primary button selects the file, the others activate
  // it. Clicks that hit no row are swallowed.
  view_.signal_button_press_event().connect(
      [this](GdkEventButton* event) {
        Gtk::TreeModel::Path path;
        if (!view_.get_path_at_pos(int(event->x), int(event->y), path)) return true;
        auto row = filter_->convert_iter_to_child_iter(filter_->get_iter(path));
        accept(&row, event->button > 1);
        return true;
      },
      false);
  add_events(Gdk::BUTTON_PRESS_MASK);
  follow_cursor(true);
}

// Dropping receiver_ first turns callbacks still queued on the main loop into no-ops. Both
// cancellables are cancelled before the joins so that the walks stop early, and each thread has to
// be joined because destroying a joinable std::thread ends the program.
SearchResults::~SearchResults() {
  receiver_.reset();
  deferred_search_.disconnect();
  reveal_timer_.disconnect();
  cursor_connection_.disconnect();
  if (search_cancellable_) search_cancellable_->cancel();
  if (walk_cancellable_) walk_cancellable_->cancel();
  for (auto& [id, worker] : workers_)
    if (worker.joinable()) worker.join();
}

// Builds a Pango colour attribute with four hex digits per channel, so 0.5 becomes 7fff. If the
// theme doesn't define the colour, the result is empty and the span keeps the normal text colour.
std::string SearchResults::grey_attribute() {
  GdkRGBA colour;
  if (!gtk_style_context_lookup_color(get_style_context()->gobj(), "placeholder_text_color", &colour)) return "";
  gchar* attribute = g_strdup_printf("color='#%04x%04x%04x'", unsigned(colour.red * 65535),
                                     unsigned(colour.green * 65535), unsigned(colour.blue * 65535));
  std::string out(attribute);
  g_free(attribute);
  return out;
}

Gtk::TreeModel::iterator SearchResults::category_row(Category category) const {
  return store_->get_iter(categories_[category].get_path());
}

// Returns an empty reference for rows without a uri, such as headings and the closing ellipsis.
// Selection and accept() rely on this to tell real matches from other rows.
Glib::RefPtr<Gio::File> SearchResults::file_of(const Gtk::TreeModel::iterator& row) const {
  if (!row) return {};
  const std::string uri = (*row)[columns_.uri];
  return uri.empty() ? Glib::RefPtr<Gio::File>() : Gio::File::create_for_uri(uri);
}

// The flag is stored before the signal goes out because a waiting search reads working_ in its
// handler.
void SearchResults::set_working(bool working) {
  working_ = working;
  working_changed_.emit();
}

void SearchResults::search(const std::string& term, const Glib::RefPtr<Gio::File>& folder) {
  if (!folder) {
    g_warning("search: folder != NULL");
    return;
  }
  // The device behind the current event is remembered for the grab in resize_popup(). A keyboard
  // is swapped for its associated pointer, since the grab is for pointer events.
  // gtk_get_current_event() returns a copy, which has to be freed.
  if (GdkEvent* event = gtk_get_current_event()) {
    GdkDevice* device = gdk_event_get_device(event);
    if (device && gdk_device_get_source(device) == GDK_SOURCE_KEYBOARD)
      device = gdk_device_get_associated_device(device);
    if (device) grab_device_ = device;
    gdk_event_free(event);
  }
  folded_term_ = fold(term);
  if (search_cancellable_ && !search_cancellable_->is_cancelled()) search_cancellable_->cancel();
  if (walk_cancellable_) walk_cancellable_->cancel();
  // If the timer is stopped before it fires, reveal() won't run, so the flag is set by hand;
  // otherwise send_search_finished() would keep returning early and the waiting search would never
  // start. If walk and log query have both ended already, nothing else will report the end, so it
  // is done here.
  if (reveal_timer_.connected()) {
    reveal_timer_.disconnect();
    rows_revealed_ = true;
    if (walk_done_ && recent_done_) set_working(false);
  }
  if (working_) {
    // Only the latest request waits for the running search to stop.
    deferred_search_.disconnect();
    // The folder is captured, but the term is read from folded_term_ when the handler runs. The
    // handler disconnects itself before searching, so it fires for one end of work only.
    deferred_search_ = working_changed_.connect([this, folder] {
      if (working_) return;
      deferred_search_.disconnect();
      search(folded_term_, folder);
    });
    return;
  }
  start_search(folded_term_, folder);
}

void SearchResults::start_search(const std::string& term, const Glib::RefPtr<Gio::File>& folder) {
  auto job = std::make_shared<WalkJob>();
  // From here on, callbacks that carry an older id no longer match job_id_ and leave the new
  // search's rows and flags alone.
  job->id = ++job_id_;
  job->show_hidden = GOF::Preferences::get_default()->get_show_hidden_files();
  job->term = term;
  job->current_directory_only = current_directory_only;
  job->begins_with_only = begins_with_only;
  for (auto& pending : pending_batches_) pending.clear();
  search_root_ = folder;
  search_cancellable_ = Gio::Cancellable::create();
  // The walk has a cancellable of its own because it cancels itself on reaching its match limit.
  // Sharing one with the search would make add_results() reject the walk's own final batch and
  // would stop the activity log query.
  walk_cancellable_ = Gio::Cancellable::create();
  job->cancellable = walk_cancellable_;
  // working_ is still false here, so the resize inside clear() hides a popup left open by the
  // previous search.
  clear();
  set_working(true);
  n_results_ = 0;
  job->queue.push_back({folder, 0, ""});
  rows_revealed_ = false;
  walk_done_ = false;
  reveal_timer_ = Glib::signal_timeout().connect(
      [this] {
        reveal();
        return false;
      },
      Halcyra::scaled_ms(reveal_delay_ms));
  std::weak_ptr<SearchResults*> receiver = receiver_;
  // The thread gets the job and a weak reference, not this object. What it posts runs on the main
  // loop, so none of it can be handled before start_search() has finished setting up.
  workers_.emplace(job->id, std::thread([job, receiver] { walk(job, receiver); }));

  if (current_directory_only) {
    // A search limited to the current folder asks neither the log nor the bookmarks. Marking the
    // log part as done lets the search finish on the walk and the reveal alone.
    recent_done_ = true;
    return;
  }
  get_zg_results(term);
  SearchBatch bookmarks;
  auto& list = BookmarkList::get_instance();
  for (size_t i = 0; i < list.length(); ++i) {
    auto bookmark = list.item_at(i);
    if (!bookmark || !term_matches(term, bookmark->get_label(), begins_with_only)) continue;
    bookmarks.push_back({bookmark->get_label(), "inode/directory", "", bookmark->get_icon(), bookmark->get_location()});
  }
  add_results(std::move(bookmarks), BOOKMARKS);
}

// On the worker thread: breadth first below the root, at most MAX_DEPTH levels and
// MAX_WALK_MATCHES matches; each folder's matches go back in one batch.
void SearchResults::walk(const std::shared_ptr<WalkJob>& job, std::weak_ptr<SearchResults*> receiver) {
  const int max_depth = job->current_directory_only ? 1 : MAX_DEPTH;
  while (!job->cancellable->is_cancelled() && !job->queue.empty()) {
    const auto folder = job->queue.front();
    job->queue.pop_front();
    // With current_directory_only no subfolder is ever queued, so just the root is listed.
    if (folder.depth > max_depth) continue;
    Glib::RefPtr<Gio::FileEnumerator> children;
    try {
      children = folder.location->enumerate_children(job->cancellable, ATTRIBUTES, Gio::FILE_QUERY_INFO_NONE);
    } catch (const Glib::Error&) {
      // A folder that can't be listed is passed over and the walk goes on. After a cancel, the
      // loop condition ends it.
      continue;
    }
    SearchBatch batch;
    while (!job->cancellable->is_cancelled()) {
      Glib::RefPtr<Gio::FileInfo> info;
      try {
        info = children->next_file();
      } catch (const Glib::Error&) {
        HLOG_WARNING("Error enumerating in visit");
        break;
      }
      if (!info) break;
      // Hidden folders are dropped before they can be queued, so nothing below them is searched
      // either.
      if (info->is_hidden() && !job->show_hidden) continue;
      if (info->get_file_type() == Gio::FILE_TYPE_DIRECTORY && !job->current_directory_only) {
        // Below the root, "Docs" gets the path "Docs" and its subfolder "Work" gets "Docs/Work". A
        // folder can be both queued for the walk and a match itself.
        const std::string path =
            folder.path.empty() ? info->get_name() : folder.path + "/" + info->get_name();
        job->queue.push_back({folder.location->get_child(info->get_name()), folder.depth + 1, path});
      }
      if (term_matches(job->term, info->get_display_name(), job->begins_with_only))
        batch.push_back(SearchMatch::from_info(info, folder.path, folder.location));
    }
    if (batch.empty() || job->cancellable->is_cancelled()) continue;
    int n = job->match_count + int(batch.size());
    // With 7 matches so far and a batch of 5, n is 12: the walk is cancelled, the batch is cut to
    // 3 and an ellipsis is appended. Exactly 10 matches add no ellipsis, and the walk goes on
    // until another one turns up. The batch is still posted because the cancel check came before
    // this point.
    if (n > MAX_WALK_MATCHES) {
      job->cancellable->cancel();
      batch.resize(size_t(MAX_WALK_MATCHES - job->match_count));
      batch.push_back(SearchMatch::ellipsis());
      n = MAX_WALK_MATCHES;
    }
    job->match_count = n;
    post_to_main([receiver, id = job->id, batch = std::move(batch)]() mutable {
      auto self = receiver.lock();
      if (self && (*self)->job_id_ == id) (*self)->add_results(std::move(batch), HERE);
    });
  }
  // Posted after a cancelled walk too, since walk_ended() must join the thread and let the search
  // finish.
  post_to_main([receiver, id = job->id] {
    if (auto self = receiver.lock()) (*self)->walk_ended(id);
  });
}

void SearchResults::walk_ended(uint64_t job_id) {
  auto worker = workers_.find(job_id);
  if (worker != workers_.end()) {
    // Its last act was to queue this call: the join only waits for the thread to return.
    worker->second.join();
    workers_.erase(worker);
  }
  // The thread of an outdated search is joined above as well, but only the current search may set
  // the flag.
  if (job_id != job_id_) return;
  walk_done_ = true;
  send_search_finished();
}

void SearchResults::reveal() {
  // Set before the loop, or add_results() would put the batches straight back into the pending
  // list.
  rows_revealed_ = true;
  for (int c = 0; c < 3; ++c) {
    auto batches = std::move(pending_batches_[c]);
    pending_batches_[c].clear();
    for (auto& batch : batches) add_results(std::move(batch), Category(c));
  }
  // Walk and log query may have ended before the timer fired; their own calls returned early then,
  // so the end is checked again.
  send_search_finished();
}

void SearchResults::add_results(SearchBatch batch, Category category) {
  if (search_cancellable_ && search_cancellable_->is_cancelled()) return;
  if (!rows_revealed_) {
    pending_batches_[category].push_back(std::move(batch));
    return;
  }
  insert_batch(batch, category);
}

void SearchResults::insert_batch(const SearchBatch& batch, Category category) {
  auto theme = Gtk::IconTheme::get_default();
  for (const auto& match : batch) {
    // A file appears in just one of these two categories, and the searched folder wins. A match
    // from the log that is already listed under HERE is skipped; a HERE match already under
    // ELSEWHERE removes the row there. Bookmarks may repeat either. The loop breaks right after
    // the erase because the row it stands on is gone.
    const Category other = category == ELSEWHERE ? HERE : ELSEWHERE;
    if (match.file && (category == ELSEWHERE || category == HERE)) {
      bool duplicate = false;
      for (auto& row : category_row(other)->children()) {
        auto file = file_of(row);
        if (!file || !file->equal(match.file)) continue;
        if (category == ELSEWHERE) {
          duplicate = true;
        } else {
          store_->erase(row);
        }
        break;
      }
      if (duplicate) continue;
    }
    Glib::RefPtr<Gdk::Pixbuf> pixbuf;
    if (match.icon) {
      try {
        if (auto info = theme->lookup_icon(match.icon, 16, Gtk::IconLookupFlags(0))) pixbuf = info.load_icon();
      } catch (const Glib::Error&) {
      }
    }
    auto row = store_->append(category_row(category)->children());
    (*row)[columns_.icon] = pixbuf;
    (*row)[columns_.path] =
        Glib::ustring::compose("<span %1>%2</span>", grey_attribute(), Glib::Markup::escape_text(match.path_string));
    (*row)[columns_.uri] = match.file ? match.file->get_uri() : std::string();
    (*row)[columns_.is_match] = true;
    (*row)[columns_.name] = Glib::Markup::escape_text(match.name);
    ++n_results_;
    // A category that has just become visible starts out collapsed, which would show the heading
    // without its matches.
    view_.expand_all();
  }
  // While a search is working, sizing and showing the popup is left to send_search_finished().
  if (!working_) resize_popup();
}

// Called whenever one of the three parts ends; it acts once all of them have. working_ is cleared
// for a cancelled search too, because a waiting search starts on that change.
void SearchResults::send_search_finished() {
  if (!walk_done_ || !recent_done_ || !rows_revealed_) return;
  set_working(false);
  if (search_cancellable_ && search_cancellable_->is_cancelled()) return;
  filter_->refilter();
  if (list_empty()) {
    view_.get_selection()->unselect_all();
    signal_first_match_found().emit({});
  } else {
    select_first();
  }
  resize_popup();
}

// Once per process a warning: without the activity log every search would say so again.
static void tell_activity_log_failure(const std::string& term, const Glib::Error& error) {
  if (Zilm::FileUtils::first_activity_log_failure())
    HLOG_WARNING("Fetching results for term '%s' from zeitgeist failed: %s", term.c_str(), error.what().c_str());
  else
    HLOG_DEBUG("Fetching results for term '%s' from zeitgeist failed: %s", term.c_str(), error.what().c_str());
}

// The activity log's full-text index, asked over the bus for the most popular matching files.
void SearchResults::get_zg_results(const std::string& term) {
  recent_done_ = false;
  std::weak_ptr<SearchResults*> receiver = receiver_;
  const uint64_t id = job_id_;
  // Both outcomes go through here. A failed query must still set recent_done_, otherwise working_
  // would stay true and no later search could start.
  auto finish = [receiver, id](std::vector<std::string> uris, bool failed) {
    auto self = receiver.lock();
    if (!self || (*self)->job_id_ != id) return;
    if (!failed) (*self)->zg_results_arrived(id, uris);
    else {
      (*self)->recent_done_ = true;
      post_to_main([receiver, id] {
        if (auto again = receiver.lock(); again && (*again)->job_id_ == id) (*again)->send_search_finished();
      });
    }
  };
  auto cancellable = search_cancellable_;
  Gio::DBus::Connection::get(Gio::DBus::BUS_TYPE_SESSION, [term, finish, cancellable](Glib::RefPtr<Gio::AsyncResult>& result) {
    Glib::RefPtr<Gio::DBus::Connection> bus;
    try {
      bus = Gio::DBus::Connection::get_finish(result);
    } catch (const Glib::Error& error) {
      tell_activity_log_failure(term, error);
      finish({}, true);
      return;
    }
    GVariantBuilder templates;
    g_variant_builder_init(&templates, G_VARIANT_TYPE("a(asaasay)"));
    // Both arrays end in nullptr because g_variant_new_strv() is given -1 and counts up to it.
    const char* event_fields[] = {"", "", "", "", "", "", nullptr};
    const char* subject_fields[] = {"", "", NFO_FILE_DATA_OBJECT, "", "", "", "", "", "", nullptr};
    GVariantBuilder subjects;
    g_variant_builder_init(&subjects, G_VARIANT_TYPE("aas"));
    g_variant_builder_add_value(&subjects, g_variant_new_strv(subject_fields, -1));
    g_variant_builder_add(&templates, "(@as@aas@ay)", g_variant_new_strv(event_fields, -1),
                          g_variant_builder_end(&subjects), g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, nullptr, 0, 1));
    // One result more than MAX_RECENT is requested, so that zg_results_arrived() can tell that
    // there are further matches and add the ellipsis.
    GVariant* args = g_variant_new("(s(xx)a(asaasay)uuu)", term.c_str(), gint64(0), G_MAXINT64, &templates, 0u,
                                   guint(MAX_RECENT + 1), 4u);
    bus->call("/org/gnome/zeitgeist/index/activity", "org.gnome.zeitgeist.Index", "Search",
              Glib::VariantContainerBase(args, false),
              [bus, term, finish](Glib::RefPtr<Gio::AsyncResult>& reply) {
                std::vector<std::string> uris;
                try {
                  auto value = bus->call_finish(reply);
                  // g_variant_get_child_value() returns a new reference each time, so each one
                  // taken in these loops is released again.
                  GVariant* events = g_variant_get_child_value(value.gobj(), 0);
                  const gsize n = g_variant_n_children(events);
                  for (gsize i = 0; i < n; ++i) {
                    GVariant* event = g_variant_get_child_value(events, i);
                    GVariant* event_subjects = g_variant_get_child_value(event, 1);
                    for (gsize s = 0; s < g_variant_n_children(event_subjects); ++s) {
                      GVariant* subject = g_variant_get_child_value(event_subjects, s);
                      if (g_variant_n_children(subject) > 0) {
                        GVariant* uri = g_variant_get_child_value(subject, 0);
                        uris.emplace_back(g_variant_get_string(uri, nullptr));
                        g_variant_unref(uri);
                      }
                      g_variant_unref(subject);
                    }
                    g_variant_unref(event_subjects);
                    g_variant_unref(event);
                  }
                  g_variant_unref(events);
                } catch (const Glib::Error& error) {
                  // Cancelling is normal when a new search replaces this one, so it isn't logged,
                  // but it still goes through finish().
                  if (!g_error_matches(error.gobj(), G_IO_ERROR, G_IO_ERROR_CANCELLED))
                    tell_activity_log_failure(term, error);
                  finish({}, true);
                  return;
                }
                finish(std::move(uris), false);
              },
              cancellable, "org.gnome.zeitgeist.Engine");
  });
}

void SearchResults::zg_results_arrived(uint64_t job_id, const std::vector<std::string>& uris) {
  SearchBatch matches;
  const auto home = Gio::File::create_for_path(Glib::get_home_dir());
  for (const auto& uri : uris) {
    if (search_cancellable_->is_cancelled()) break;
    // With 11 uris that can all be read, ten become matches and the eleventh becomes the ellipsis.
    // If one of the first ten is gone, the eleventh takes its place and no ellipsis is added.
    if (int(matches.size()) == MAX_RECENT) {
      matches.push_back(SearchMatch::ellipsis());
      break;
    }
    auto file = Gio::File::create_for_uri(uri);
    auto parent = file->get_parent();
    std::string path;
    // Climbs from the file's folder and puts each name in front until it meets the search root or
    // home. With the root at /home/u/Docs, a file in /home/u/Docs/a/b gets "a/b"; one in
    // /home/u/Music/x gets "~/Music/x".
    for (auto folder = parent; folder; folder = folder->get_parent()) {
      if (search_root_ && folder->equal(search_root_)) break;
      if (folder->equal(home)) {
        path = "~/" + path;
        break;
      }
      if (!folder->get_parent()) break;
      path = path.empty() ? folder->get_basename() : folder->get_basename() + "/" + path;
    }
    try {
      // A local query: the activity log names files this machine holds.
      auto info = file->query_info(search_cancellable_, ATTRIBUTES, Gio::FILE_QUERY_INFO_NONE);
      matches.push_back(SearchMatch::from_info(info, path, parent));
    } catch (const Glib::Error&) {
      // A logged file that is gone or unreadable is left out.
    }
  }
  if (job_id != job_id_) return;
  if (!search_cancellable_->is_cancelled()) add_results(std::move(matches), ELSEWHERE);
  recent_done_ = true;
  std::weak_ptr<SearchResults*> receiver = receiver_;
  post_to_main([receiver, job_id] {
    if (auto self = receiver.lock(); self && (*self)->job_id_ == job_id) (*self)->send_search_finished();
  });
}

void SearchResults::clear() {
  // Erasing rows can move the cursor, and each move would be reported as a user's choice, so the
  // handler is detached until the list is empty.
  follow_cursor(false);
  for (int c = 0; c < 3; ++c) {
    auto category = category_row(Category(c));
    while (!category->children().empty()) store_->erase(category->children().begin());
  }
  resize_popup();
  follow_cursor(true);
}

bool SearchResults::list_empty() {
  for (auto& row : store_->children())
    if (!row.children().empty()) return false;
  return true;
}

// Returns the name column as stored, so headings come with their span markup and names are
// escaped.
std::vector<std::string> SearchResults::shown_rows() {
  std::vector<std::string> rows;
  for (auto& category : filter_->children()) {
    rows.push_back(Glib::ustring(category[columns_.name]));
    for (auto& row : category.children()) rows.push_back(Glib::ustring(row[columns_.name]));
  }
  return rows;
}

void SearchResults::follow_cursor(bool on) {
  // Disconnecting first keeps repeated calls with true from stacking up handlers.
  cursor_connection_.disconnect();
  if (!on) return;
  cursor_connection_ = view_.signal_cursor_changed().connect([this] {
    auto selected = view_.get_selection()->get_selected();
    Glib::RefPtr<Gio::File> file;
    if (selected) file = file_of(filter_->convert_iter_to_child_iter(selected));
    signal_cursor_changed().emit(file);
  });
}

void SearchResults::resize_popup() {
  auto anchor_window = anchor_->get_window();
  // Without a window the anchor isn't realized, and there is no position to place the popup at.
  if (!anchor_window) return;
  int ox = 0, oy = 0;
  anchor_window->get_origin(ox, oy);
  const auto alloc = anchor_->get_allocation();
  const int ax = ox + alloc.get_x(), ay = oy + alloc.get_y();
  Gdk::Rectangle area;
  auto display = anchor_->get_display();
  if (auto monitor = display->get_monitor_at_window(anchor_window)) monitor->get_workarea(area);

  int cell_height = 0, x_offset = 0, y_offset = 0, cell_width = 0;
  Gdk::Rectangle none;
  view_.get_column(0)->cell_get_size(none, x_offset, y_offset, cell_width, cell_height);
  int separator = 0;
  gtk_widget_style_get(GTK_WIDGET(view_.gobj()), "vertical-separator", &separator, nullptr);
  const int row_height = cell_height + separator;

  int categories = 0, rows = 0;
  for (auto& row : store_->children()) {
    const int n = int(row.children().size());
    if (n > 0) ++categories;
    rows += n;
  }
  // Headings count as rows. A category is counted only with at least one match, so the total is
  // either 0 or at least 2, and the tests against 1 below separate empty from filled.
  const int total = categories + rows;
  if (get_visible() && total <= 1 && !working_) {
    hide();
  } else if (!get_visible() && total > 1 && !working_ && !get_mapped()) {
    set_screen(anchor_->get_screen());
    show_all();
    view_.grab_focus();
    // The grab needs the window that show_all() has just created. It brings clicks outside the
    // popup to on_button_press_event(), which closes it. The flag keeps grab and release paired.
    if (!pointer_grabbed_ && grab_device_) {
      gtk_device_grab_add(GTK_WIDGET(gobj()), grab_device_, TRUE);
      G_GNUC_BEGIN_IGNORE_DEPRECATIONS
      gdk_device_grab(grab_device_, get_window()->gobj(), GDK_OWNERSHIP_WINDOW, TRUE,
                      GdkEventMask(GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK),
                      nullptr, GDK_CURRENT_TIME);
      G_GNUC_END_IGNORE_DEPRECATIONS
      pointer_grabbed_ = true;
    }
    follow_cursor(true);
  }
  int height = row_height * std::max(total, 2);
  int width_request = 0, height_request = 0;
  get_size_request(width_request, height_request);
  int x = ax;
  if (x < area.get_x())
    x = area.get_x();
  else if (x + width_request > area.get_x() + area.get_width())
    x = area.get_x() + area.get_width() - width_request;
  const int y = ay + alloc.get_height();
  // Keeps the popup 12 pixels clear of the bottom of the work area. With the area ending at 1080,
  // y at 900 and a height of 300, the height becomes 168.
  if (y + height > area.get_y() + area.get_height()) height = area.get_y() + area.get_height() - y - 12;
  scroll_.set_min_content_height(height);
  set_size_request(std::min(alloc.get_width(), area.get_width()), height);
  move(x, y);
  get_size_request(width_request, height_request);
  // A size request can be -1 when unset, while resize() needs at least 1 in each direction.
  resize(std::max(width_request, 1), std::max(height_request, 1));
}

// Releases the grab, hides the window, cancels both parts of the search and empties the list. The
// rows are gone afterwards, so callers must take what they need from them first.
void SearchResults::popdown() {
  follow_cursor(false);
  if (pointer_grabbed_) {
    if (!grab_device_) {
      HLOG_DEBUG("Reference to device was lost while grabbing - should not happen");
      grab_device_ = gtk_get_current_event_device();
    }
    if (grab_device_) {
      G_GNUC_BEGIN_IGNORE_DEPRECATIONS
      gdk_device_ungrab(grab_device_, GDK_CURRENT_TIME);
      G_GNUC_END_IGNORE_DEPRECATIONS
      gtk_device_grab_remove(GTK_WIDGET(gobj()), grab_device_);
    }
    pointer_grabbed_ = false;
  }
  hide();
  if (search_cancellable_) search_cancellable_->cancel();
  if (walk_cancellable_) walk_cancellable_->cancel();
  clear();
}

void SearchResults::accept(const Gtk::TreeModel::iterator* given, bool activate) {
  if (list_empty()) {
    error_bell();
    return;
  }
  // A null pointer means the row at the cursor. The file is fetched before popdown(), which erases
  // the row.
  Gtk::TreeModel::iterator row = given ? *given : get_iter_at_cursor();
  auto file = row ? file_of(row) : Glib::RefPtr<Gio::File>();
  if (!file) {
    error_bell();
    return;
  }
  popdown();
  if (activate)
    signal_file_activated().emit(file);
  else
    signal_file_selected().emit(file);
}

void SearchResults::select_iter(const Gtk::TreeModel::iterator& row) {
  // The row belongs to the store, but the view shows the filter, so the path is converted. It
  // comes back empty for a row the filter hides.
  Gtk::TreeModel::Path path = filter_->convert_child_path_to_path(store_->get_path(row));
  if (!path.empty()) view_.set_cursor(path);
}

Gtk::TreeModel::iterator SearchResults::get_iter_at_cursor() {
  Gtk::TreeModel::Path path;
  Gtk::TreeViewColumn* column = nullptr;
  view_.get_cursor(path, column);
  if (path.empty()) return {};
  auto at = filter_->get_iter(path);
  return at ? filter_->convert_iter_to_child_iter(at) : Gtk::TreeModel::iterator();
}

void SearchResults::select_first() {
  for (auto& category : store_->children())
    if (!category.children().empty()) {
      select_iter(category.children().begin());
      break;
    }
  // Scrolls to the very top so that the heading above the first match can be seen as well.
  scroll_.get_vadjustment()->set_value(0);
}

// Looks backwards through the categories before the given one, which is itself left out; passing
// the end covers them all. For the rows a, b and "..." it selects b. Returns false if no earlier
// category has matches.
bool SearchResults::select_last_before(Gtk::TreeModel::iterator category) {
  auto categories = store_->children();
  for (auto c = category; c != categories.begin();) {
    --c;
    auto children = c->children();
    if (children.empty()) continue;
    // The last match of the category, passing over a closing "...".
    auto last = children.end();
    --last;
    if (!file_of(last) && last != children.begin()) --last;
    select_iter(last);
    return true;
  }
  return false;
}

void SearchResults::select_last() { select_last_before(store_->children().end()); }

// Moves one match up or down, passing over headings and ellipses and wrapping at both ends. With
// a, b and "..." in one category and c in the next, down from b goes to c, and down from c returns
// to a.
void SearchResults::select_adjacent(bool up) {
  auto row = get_iter_at_cursor();
  if (!row) return;
  auto parent = row->parent();
  if (parent) {
    auto sibling = row;
    auto siblings = parent->children();
    if (up && row != siblings.begin()) {
      --sibling;
      if (file_of(sibling)) return select_iter(sibling);
    } else if (!up) {
      ++sibling;
      if (sibling != siblings.end() && file_of(sibling)) return select_iter(sibling);
    }
  }
  auto categories = store_->children();
  auto category = parent ? parent : row;
  if (up) {
    if (!select_last_before(category)) select_last();
  } else {
    for (auto c = ++category; c != categories.end(); ++c)
      if (!c->children().empty()) return select_iter(c->children().begin());
    select_first();
  }
}

bool SearchResults::on_button_press_event(GdkEventButton* event) {
  // The grab delivers clicks from anywhere. Those inside the popup are passed on to the list, and
  // any other closes it.
  if (event->x >= 0 && event->x < get_width() && event->y >= 0 && event->y < get_height()) {
    gtk_widget_event(GTK_WIDGET(view_.gobj()), reinterpret_cast<GdkEvent*>(event));
    return true;
  }
  popdown();
  return false;
}

bool SearchResults::on_key_press_event(GdkEventKey* event) {
  if (event->is_modifier) return true;
  // The mask leaves out lock keys such as Caps Lock, which would otherwise defeat the comparisons
  // below.
  const auto mods = event->state & Gtk::AccelGroup::get_default_mod_mask();
  const guint key = event->keyval;
  const bool enter = key == GDK_KEY_Return || key == GDK_KEY_KP_Enter || key == GDK_KEY_ISO_Enter;
  if (mods == 0 || mods == GDK_SHIFT_MASK) {
    switch (key) {
      case GDK_KEY_Escape:
        popdown();
        signal_exit().emit(true);
        return true;
      case GDK_KEY_Up:
      case GDK_KEY_Down:
        if (list_empty()) {
          error_bell();
        } else if (view_.get_selection()->count_selected_rows() > 0) {
          select_adjacent(key == GDK_KEY_Up);
        } else if (key == GDK_KEY_Up) {
          select_last();
        } else {
          select_first();
        }
        return true;
      default:
        if (enter) {
          accept(nullptr, false);
          return true;
        }
        break;
    }
  } else if (mods == GDK_CONTROL_MASK) {
    if (key == GDK_KEY_f) {
      // Widens the search: both restrictions are lifted and the same term is searched again from
      // the same folder.
      current_directory_only = false;
      begins_with_only = false;
      search(folded_term_, search_root_);
      return true;
    }
    if (key == GDK_KEY_l) {
      popdown();
      signal_exit().emit(false);
      return true;
    }
  } else if ((key == GDK_KEY_Return && mods == GDK_MOD1_MASK) || key == GDK_KEY_KP_Enter || key == GDK_KEY_ISO_Enter) {
    accept(nullptr, true);
    return true;
  }
  // Typing goes on in the location entry while the popup has the keyboard.
  gboolean handled = FALSE;
  g_signal_emit_by_name(anchor_->gobj(), "key-press-event", event, &handled);
  return handled;
}

}  // namespace Vindle::View::Chrome
