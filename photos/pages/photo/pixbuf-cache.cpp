#include "photos/pages/photo/pixbuf-cache.h"

#include <glibmm/error.h>

#include <algorithm>
#include <atomic>

#include "common/log.h"
#include "photos/formats/jpeg-stream.h"
#include "photos/photo/photo.h"
#include "photos/threads/workers.h"

// A read of one photo's image. The state word decides, without a lock, who does the read when the
// main loop asks for the image while the job still waits in the queue: whoever moves it out of
// WAITING first.
class PixbufCache::FetchJob : public BackgroundJob {
 public:
  enum State : int { WAITING, RUNNING, TAKEN_OVER };

  FetchJob(PhotoType type, int priority, std::shared_ptr<Photo> photo, const Scaling& scaling, Callback done)
      : BackgroundJob({}, std::move(done), Gio::Cancellable::create(), {}, std::make_shared<Semaphore>()),
        type(type), priority(priority), photo(std::move(photo)), scaling(scaling) {}

  int get_priority() const override { return priority; }

  void execute() override {
    int expected = WAITING;
    if (!state.compare_exchange_strong(expected, RUNNING) || is_cancelled()) return;
    const JpegReadCancellable stoppable(stop_reading);
    try {
      pixbuf = type == PhotoType::BASELINE ? photo->get_pixbuf(scaling) : photo->get_master_pixbuf(scaling, true);
    } catch (const Glib::Error& e) {
      pixbuf = {};
      // A read abandoned as the program ends is no failure.
      if (!e.matches(G_IO_ERROR, G_IO_ERROR_CANCELLED)) err = std::current_exception();
    }
    // A waiter on a cancelled read gets nothing.
    if (is_cancelled()) pixbuf = {};
  }

  // From the main loop: true when the read is now the caller's to do.
  bool take_over() {
    int expected = WAITING;
    return state.compare_exchange_strong(expected, TAKEN_OVER);
  }

  PhotoType type;
  int priority;
  std::shared_ptr<Photo> photo;
  Scaling scaling;
  PixbufPtr pixbuf;
  std::exception_ptr err;
  std::atomic<int> state{WAITING};
  // Apart from the job's own cancellation, which an edit of the photo asks for while its file's
  // decoding is still of use: this one stops the decoding too.
  Glib::RefPtr<Gio::Cancellable> stop_reading = Gio::Cancellable::create();
};

namespace {
std::string message_of(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const Glib::Error& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}
}  // namespace

namespace {
std::unique_ptr<Workers>& shared_workers() {
  static auto* workers = new std::unique_ptr<Workers>;  // outlives every static that reads use
  return *workers;
}
}  // namespace

Workers& PixbufCache::get_workers() {
  auto& workers = shared_workers();
  if (!workers) workers = std::make_unique<Workers>(Workers::thread_per_cpu_minus_one(), false);
  return *workers;
}

void PixbufCache::terminate() {
  auto& workers = shared_workers();
  if (!workers) return;
  workers->shutdown();
  workers.reset();
}

std::shared_ptr<PixbufCache> PixbufCache::create(std::shared_ptr<DataCollection> sources, PhotoType type,
                                                 const Scaling& scaling, int max_count, PrefetchFilter filter) {
  if (!sources) {
    g_critical("pixbuf_cache_new: assertion 'sources != NULL' failed");
    return nullptr;
  }
  if (max_count < 1) g_error("pixbuf_cache_new: max_count %d is below 1", max_count);
  auto cache = std::shared_ptr<PixbufCache>(new PixbufCache(std::move(sources), type, scaling, max_count,
                                                            std::move(filter)));
  get_workers();
  PixbufCache* self = cache.get();
  self->source_connections_ += self->sources_->signal_items_removed().connect(
      [self](const DataObjectList& removed) { self->on_sources_removed(removed); });
  if (type != PhotoType::MASTER)
    self->source_connections_ += self->sources_->signal_items_altered().connect(
        [self](const AlterationMap& map) { self->on_sources_altered(map); });
  return cache;
}

PixbufCache::PixbufCache(std::shared_ptr<DataCollection> sources, PhotoType type, const Scaling& scaling,
                         int max_count, PrefetchFilter filter)
    : sources_(std::move(sources)), type_(type), max_count_(max_count), scaling_(scaling), filter_(std::move(filter)) {}

PixbufCache::~PixbufCache() {
  source_connections_.clear();
  cancel_all();
}

std::vector<Photo*> PixbufCache::get_lru() const { return {lru_.begin(), lru_.end()}; }

bool PixbufCache::file_exists(Photo& photo) {
  auto file = photo.get_file();
  return file && file->query_exists();
}

void PixbufCache::decache(Photo& photo) {
  auto it = cache_.find(&photo);
  auto in_list = std::find(lru_.begin(), lru_.end(), &photo);
  if (it == cache_.end()) {
    if (in_list != lru_.end()) g_error("pixbuf cache: %s is in the recency list but not cached", photo.to_string().c_str());
    return;
  }
  if (in_list == lru_.end()) g_error("pixbuf cache: %s is cached but not in the recency list", photo.to_string().c_str());
  lru_.erase(in_list);
  cache_.erase(it);
}

void PixbufCache::encache(const std::shared_ptr<Photo>& photo, const PixbufPtr& pixbuf) {
  decache(*photo);
  cache_[photo.get()] = Entry{photo, pixbuf};
  lru_.push_front(photo.get());
  while (static_cast<int>(lru_.size()) > max_count_) {
    Photo* last = lru_.back();
    lru_.pop_back();
    if (cache_.erase(last) != 1) g_error("pixbuf cache: evicted photo was not cached");
  }
  if (lru_.size() != cache_.size()) g_error("pixbuf cache: assertion 'lru.size == cache.size' failed");
}

void PixbufCache::prioritize(Photo& photo) {
  auto it = std::find(lru_.begin(), lru_.end(), &photo);
  if (it == lru_.end()) g_error("pixbuf cache: %s is not in the recency list", photo.to_string().c_str());
  if (it != lru_.begin()) lru_.splice(lru_.begin(), lru_, it);
}

PixbufPtr PixbufCache::get_ready_pixbuf(Photo& photo) {
  auto it = cache_.find(&photo);
  if (it == cache_.end()) return {};
  prioritize(photo);
  return it->second.pixbuf;
}

void PixbufCache::prefetch(const std::shared_ptr<Photo>& photo, int priority, bool force) {
  if (!file_exists(*photo)) decache(*photo);
  if (!force && cache_.count(photo.get())) {
    prioritize(*photo);
    return;
  }
  if (in_progress_.count(photo.get())) return;
  if (filter_ && !filter_(*photo)) return;
  std::weak_ptr<PixbufCache> weak = weak_from_this();
  auto job = std::make_shared<FetchJob>(type_, priority, photo, scaling_, [weak](BackgroundJob& done) {
    if (auto self = weak.lock()) self->on_fetched(static_cast<FetchJob&>(done));
  });
  in_progress_[photo.get()] = job;
  get_workers().enqueue(job);
}

void PixbufCache::prefetch_many(const std::vector<std::shared_ptr<Photo>>& photos, int priority, bool force) {
  for (const auto& photo : photos) prefetch(photo, priority, force);
}

void PixbufCache::prefetch_batch(const Batch& batch, bool force) {
  for (const auto& [priority, photo] : batch) prefetch(photo, priority, force);
}

void PixbufCache::on_fetched(FetchJob& job) {
  auto it = in_progress_.find(job.photo.get());
  // A job that was replaced (a forced read, or one taken over and then asked for again) is not ours.
  if (it == in_progress_.end() || it->second.get() != &job) return;
  auto keep = it->second;
  in_progress_.erase(it);
  if (job.err) {
    if (job.pixbuf) g_error("pixbuf cache: a failed read left an image");
    // The user's file missing or damaged, not a fault of the program's.
    HLOG_WARNING("Unable to readahead %s: %s", job.photo->to_string().c_str(), message_of(job.err).c_str());
    fetched_.emit(job.photo, PixbufPtr(), job.err);
    return;
  }
  encache(job.photo, job.pixbuf);
  fetched_.emit(job.photo, job.pixbuf, nullptr);
}

PixbufPtr PixbufCache::fetch(const std::shared_ptr<Photo>& photo) {
  if (!file_exists(*photo)) decache(*photo);
  if (auto ready = get_ready_pixbuf(*photo)) return ready;
  auto it = in_progress_.find(photo.get());
  if (it != in_progress_.end()) {
    auto job = it->second;
    if (!job->take_over()) {
      // Already on a worker: only that one read stands between the caller and the image.
      job->wait_for_completion();
      if (job->err) std::rethrow_exception(job->err);
      return job->pixbuf;
    }
    // Still queued: the read is done here instead, ahead of everything else in the queue.
    in_progress_.erase(it);
    job->cancel();
  }
  PixbufPtr pixbuf = photo->get_pixbuf(scaling_);
  encache(photo, pixbuf);
  return pixbuf;
}

bool PixbufCache::deliver_by(Photo& photo, std::chrono::steady_clock::time_point deadline) {
  auto it = in_progress_.find(&photo);
  if (it == in_progress_.end()) return false;
  const std::shared_ptr<FetchJob> job = it->second;
  if (!job->wait_for_completion_until(deadline) || job->is_cancelled()) return false;
  // Reported here, the read leaves those in flight: the main loop's own report of it passes it by.
  on_fetched(*job);
  return true;
}

bool PixbufCache::cancel_prefetch(Photo& photo) {
  auto it = in_progress_.find(&photo);
  if (it == in_progress_.end()) return false;
  auto job = it->second;
  in_progress_.erase(it);
  job->cancel();
  return true;
}

void PixbufCache::drop(Photo& photo) {
  cancel_prefetch(photo);
  decache(photo);
}

void PixbufCache::cancel_all() {
  for (auto& [photo, job] : in_progress_) job->cancel();
  in_progress_.clear();
}

void PixbufCache::stop_reads_except(const Photo* kept) {
  for (auto it = in_progress_.begin(); it != in_progress_.end();) {
    if (it->first == kept) {
      ++it;
      continue;
    }
    it->second->stop_reading->cancel();
    it->second->cancel();
    it = in_progress_.erase(it);
  }
}

void PixbufCache::on_sources_altered(const AlterationMap& map) {
  for (const auto& [object, alteration] : map) {
    if (!alteration->has_subject("image")) continue;
    auto photo = std::dynamic_pointer_cast<Photo>(object);
    if (!photo) continue;
    // A read in flight reads what the photo was: it makes way for a read of what it is now, which
    // whoever waits for the picture (the page showing it) takes instead.
    const bool was_reading = cancel_prefetch(*photo);
    if (was_reading || cache_.count(photo.get())) {
      decache(*photo);
      prefetch(photo, BackgroundJob::HIGH, false);
    }
  }
}

void PixbufCache::on_sources_removed(const DataObjectList& removed) {
  for (const auto& object : removed) {
    auto* photo = dynamic_cast<Photo*>(object.get());
    if (!photo) g_error("pixbuf cache: a removed source is not a photo");
    decache(*photo);
  }
}
