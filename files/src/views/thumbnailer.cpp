/*
 * Follows each batch of files through three stages, with one map for each: held back until the
 * service's lists arrive, its Queue call in flight, and accepted under a handle the service chose.
 * queue_files() hands out the number that names the batch throughout, and dequeue() can withdraw
 * it at whichever stage it is. Signals come back by handle and are applied later from idle
 * handlers. Calls and idle handlers hold the instance strongly, subscriptions only weakly, so a
 * shared_ptr must own it before connect(), fetch_supported() or send() runs.
 */
#include "files/src/views/thumbnailer.h"

#include <giomm/file.h>
#include <glibmm/main.h>

#include "common/log.h"
#include "platform/files-core/core/gof-directory-async.h"

namespace Vindle {

namespace {

constexpr const char* kName = "org.freedesktop.thumbnails.Thumbnailer1";
constexpr const char* kPath = "/org/freedesktop/thumbnails/Thumbnailer1";
constexpr const char* kInterface = "org.freedesktop.thumbnails.Thumbnailer1";
// Results are applied below drawing and input, so bursts from the service do not hold them up.
constexpr int kNoticePriority = 300;

// Weak, so that the shared instance goes with its last user and get() makes a new one after that.
std::weak_ptr<Thumbnailer>& shared_instance() {
  static std::weak_ptr<Thumbnailer> instance;
  return instance;
}

// A call's reply holds the instance until it comes.
struct Reply {
  std::shared_ptr<Thumbnailer> self;
  uint32_t request = 0;
  GCancellable* cancellable = nullptr;
};

// The "&s" format lends pointers into the variant without copying; emplace_back makes the copies,
// so the result stays valid after the callers unref the array, as they do before an idle handler
// uses it.
std::vector<std::string> strings_of(GVariant* array) {
  std::vector<std::string> out;
  GVariantIter iter;
  const char* s = nullptr;
  g_variant_iter_init(&iter, array);
  while (g_variant_iter_next(&iter, "&s", &s)) out.emplace_back(s);
  return out;
}

}  // namespace

Thumbnailer::Thumbnailer() = default;

// connect() cannot run in the constructor: weak_from_this() is empty until a shared_ptr owns the
// object, and the subscriptions would never reach it.
std::shared_ptr<Thumbnailer> Thumbnailer::create() {
  std::shared_ptr<Thumbnailer> t(new Thumbnailer());
  t->connect();
  return t;
}

std::shared_ptr<Thumbnailer> Thumbnailer::get() {
  if (auto t = shared_instance().lock()) return t;
  auto t = create();
  shared_instance() = t;
  return t;
}

void Thumbnailer::connect() {
  GError* error = nullptr;
  bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus_) {
    HLOG_WARNING("no session bus for thumbnails: %s", error->message);
    g_error_free(error);
    return;
  }
  for (const char* member : {"Error", "Finished", "Ready"}) {
    // Each subscription owns a heap-allocated weak pointer. A strong one would keep the instance
    // alive through its own subscriptions, and the destructor that ends them would never run.
    subscriptions_.push_back(g_dbus_connection_signal_subscribe(
        bus_, kName, kInterface, member, kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const char*, const char*, const char*, const char* signal, GVariant* parameters,
           gpointer data) {
          if (auto self = static_cast<std::weak_ptr<Thumbnailer>*>(data)->lock()) self->on_signal(signal, parameters);
        },
        new std::weak_ptr<Thumbnailer>(weak_from_this()),
        [](gpointer data) { delete static_cast<std::weak_ptr<Thumbnailer>*>(data); }));
  }
}

Thumbnailer::~Thumbnailer() {
  if (bus_) {
    for (auto& [request, cancellable] : request_to_call_) {
      g_cancellable_cancel(cancellable);
      g_object_unref(cancellable);
    }
    if (supported_call_) g_object_unref(supported_call_);
    // Ending a subscription also frees its weak pointer through the destroy callback; the
    // connection must still be held for that.
    for (guint id : subscriptions_) g_dbus_connection_signal_unsubscribe(bus_, id);
    g_object_unref(bus_);
  }
}

bool Thumbnailer::candidate(const GOF::File& file) {
  const std::string& type = file.get_ftype();
  return !type.empty() && !g_content_type_is_a(type.c_str(), "audio/*");
}

bool Thumbnailer::supported(const GOF::File& file) const {
  if (!supported_ || !candidate(file)) return false;
  if (!file.get_location()) {
    HLOG_WARNING("a file without a location cannot have a thumbnail");
    return false;
  }
  std::string scheme = file.get_location()->get_uri_scheme();
  // The lists are parallel: entry i of one belongs with entry i of the other. With schemes {file,
  // file} and types {image/png, image/jpeg}, a local JPEG matches at i = 1, while the same picture
  // under sftp matches nothing. Should the lengths differ, surplus entries are ignored.
  const auto& [schemes, types] = *supported_;
  for (size_t i = 0; i < schemes.size() && i < types.size(); ++i)
    if (schemes[i] == scheme && g_content_type_is_a(file.get_ftype().c_str(), types[i].c_str())) return true;
  return false;
}

uint32_t Thumbnailer::next_request() {
  // 0 means "no request" in the maps, so the numbers wrap round to 1.
  last_request_ = last_request_ == UINT32_MAX ? 1 : last_request_ + 1;
  return last_request_;
}

bool Thumbnailer::queue_file(const Glib::RefPtr<GOF::File>& file, uint32_t* request, bool large) {
  return queue_files({file}, request, large);
}

bool Thumbnailer::queue_files(const std::vector<Glib::RefPtr<GOF::File>>& files, uint32_t* request, bool large) {
  if (!bus_) return false;
  Batch batch{{}, large};
  for (const auto& f : files) {
    if (!f) continue;
    // While the lists are unknown only the cheap test is possible; send() checks the files again
    // once they are there.
    if (supported_ ? supported(*f.get()) : candidate(*f.get()))
      batch.files.push_back(f);
    else
      f->set_thumb_state(GOF::ThumbState::NONE);
  }
  if (batch.files.empty()) return false;
  uint32_t number = 0;
  if (supported_) {
    number = next_request();
    send(number, batch);
  } else {
    // The files wait, in state loading, for the service to say what it supports.
    number = next_request();
    for (const auto& f : batch.files) f->set_thumb_state(GOF::ThumbState::LOADING);
    waiting_.emplace(number, std::move(batch));
    fetch_supported();
  }
  if (request) *request = number;
  return true;
}

void Thumbnailer::fetch_supported() {
  // The pending call doubles as a flag: batches queued while it runs just wait for the same
  // answer.
  if (supported_call_) return;
  supported_call_ = g_cancellable_new();
  g_dbus_connection_call(
      // No time-out of our own: the bus bounds the service's start and answers with an error when it
      // fails, while a start slower than the usual call time-out (a loaded machine) left every file of
      // the folder without a thumbnail.
      bus_, kName, kPath, kInterface, "GetSupported", nullptr, G_VARIANT_TYPE("(asas)"), G_DBUS_CALL_FLAGS_NONE,
      G_MAXINT, supported_call_,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        // Frees the reply when the callback ends, and with it perhaps the last reference to the
        // instance, so nothing may use the instance after that.
        std::unique_ptr<Reply> reply(static_cast<Reply*>(data));
        GError* error = nullptr;
        GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (!answer) {
          HLOG_WARNING("the thumbnail service does not say what it supports: %s", error->message);
          g_error_free(error);
        }
        // Called with null after an error as well, as the waiting batches have to be settled
        // either way.
        reply->self->on_supported(answer);
        if (answer) g_variant_unref(answer);
      },
      new Reply{shared_from_this(), 0, nullptr});
}

void Thumbnailer::on_supported(GVariant* answer) {
  g_clear_object(&supported_call_);
  if (answer) {
    GVariant* schemes = g_variant_get_child_value(answer, 0);
    GVariant* types = g_variant_get_child_value(answer, 1);
    supported_.emplace(strings_of(schemes), strings_of(types));
    g_variant_unref(schemes);
    g_variant_unref(types);
  }
  // Taken out of the member before the loop, so that a batch queued or withdrawn while states are
  // being set does not disturb the iteration.
  auto waiting = std::move(waiting_);
  waiting_.clear();
  for (auto& [number, batch] : waiting) {
    // Without the lists nothing is known to be supported; the next batch asks again.
    if (supported_) {
      send(number, batch);
    } else {
      for (const auto& f : batch.files) f->set_thumb_state(GOF::ThumbState::NONE);
    }
  }
}

bool Thumbnailer::send(uint32_t request, const Batch& batch) {
  GVariantBuilder uris, types;
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  g_variant_builder_init(&types, G_VARIANT_TYPE("as"));
  size_t count = 0;
  // The service gets the files in the reverse of the given order.
  for (auto it = batch.files.rbegin(); it != batch.files.rend(); ++it) {
    const auto& f = *it;
    // Batches that waited were only checked by candidate(); skipping a file here leaves both
    // arrays in step, entry for entry.
    if (!supported(*f.get())) {
      f->set_thumb_state(GOF::ThumbState::NONE);
      continue;
    }
    g_variant_builder_add(&uris, "s", f->get_uri().c_str());
    g_variant_builder_add(&types, "s", f->get_ftype().c_str());
    f->set_thumb_state(GOF::ThumbState::LOADING);
    ++count;
  }
  if (count == 0) {
    g_variant_builder_clear(&uris);
    g_variant_builder_clear(&types);
    return false;
  }
  auto* reply = new Reply{shared_from_this(), request, g_cancellable_new()};
  // The cancellable has two owners, this map and the reply, so dequeue() can drop the map's
  // reference while the callback still holds its own.
  request_to_call_[request] = G_CANCELLABLE(g_object_ref(reply->cancellable));
  g_dbus_connection_call(
      bus_, kName, kPath, kInterface, "Queue",
      g_variant_new("(asasssu)", &uris, &types, batch.large ? "large" : "normal", "foreground", 0u),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, reply->cancellable,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Reply> reply(static_cast<Reply*>(data));
        GError* error = nullptr;
        GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        Thumbnailer& self = *reply->self;
        // A withdrawn request's call is no longer in the map; its files keep their states.
        auto it = self.request_to_call_.find(reply->request);
        // Numbers can come round again after a wrap, so the cancellable is compared too: a late
        // reply must not take a newer call's entry.
        if (it != self.request_to_call_.end() && it->second == reply->cancellable) {
          g_object_unref(it->second);
          self.request_to_call_.erase(it);
          if (answer) {
            guint32 handle = 0;
            g_variant_get(answer, "(u)", &handle);
            // Both directions are kept and must change together: dequeue() starts from the
            // request, the signals from the handle. If request 7 gets handle 42, one map holds 7
            // to 42 and the other 42 to 7.
            self.request_to_handle_[reply->request] = handle;
            self.handle_to_request_[handle] = reply->request;
          }
        }
        if (answer) g_variant_unref(answer);
        if (error) g_error_free(error);
        g_object_unref(reply->cancellable);
      },
      reply);
  return true;
}

void Thumbnailer::dequeue(uint32_t request) {
  if (!bus_) return;
  // A request is in one of the three stages at a time, so at most one of these steps finds it; for
  // an unknown number none does.
  waiting_.erase(request);
  if (auto it = request_to_call_.find(request); it != request_to_call_.end()) {
    g_cancellable_cancel(it->second);
    g_object_unref(it->second);
    request_to_call_.erase(it);
  }
  if (auto it = request_to_handle_.find(request); it != request_to_handle_.end()) {
    uint32_t handle = it->second;
    // Not waited for: its answer changes nothing here.
    g_dbus_connection_call(bus_, kName, kPath, kInterface, "Unqueue", g_variant_new("(u)", handle), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
    handle_to_request_.erase(handle);
    request_to_handle_.erase(it);
  }
}

void Thumbnailer::on_signal(const char* member, GVariant* parameters) {
  std::string name = member;
  if (name == "Ready" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uas)"))) {
    GVariant* list = g_variant_get_child_value(parameters, 1);
    auto uris = strings_of(list);
    g_variant_unref(list);
    // Whoever asked: a thumbnail another program requested refreshes the files shown here too.
    if (uris.empty()) return;
    Glib::signal_idle().connect_once([self = shared_from_this(), uris] { self->apply_ready(uris); },
                                     kNoticePriority);
  } else if (name == "Error" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uasis)"))) {
    guint32 handle = 0;
    g_variant_get_child(parameters, 0, "u", &handle);
    // Unlike Ready, an error counts only for a request of this instance that is neither withdrawn
    // nor finished.
    if (!handle_to_request_.count(handle)) return;
    GVariant* list = g_variant_get_child_value(parameters, 1);
    auto uris = strings_of(list);
    g_variant_unref(list);
    Glib::signal_idle().connect_once([self = shared_from_this(), uris] { self->apply_error(uris); },
                                     kNoticePriority);
  } else if (name == "Finished" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(u)"))) {
    guint32 handle = 0;
    g_variant_get(parameters, "(u)", &handle);
    if (auto it = handle_to_request_.find(handle); it != handle_to_request_.end()) {
      request_to_handle_.erase(it->second);
      handle_to_request_.erase(it);
    }
  }
}

void Thumbnailer::apply_ready(const std::vector<std::string>& uris) {
  for (const auto& uri : uris) {
    // Only the files this process has: thumbnails of others' files need no object of their own.
    if (auto file = GOF::File::lookup(Gio::File::create_for_uri(uri))) {
      file->set_thumb_state(GOF::ThumbState::READY);
      file->query_thumbnail_update();
      // The views showing the folder draw it again now, not at the pointer's next pass.
      if (auto dir = GOF::DirectoryAsync::cache_lookup(file->get_directory())) dir->notify_icon_changed(file);
    }
  }
}

// A file already READY keeps that state, so an error that is applied after a success does not take
// its thumbnail away.
void Thumbnailer::apply_error(const std::vector<std::string>& uris) {
  for (const auto& uri : uris)
    if (auto file = GOF::File::lookup(Gio::File::create_for_uri(uri)))
      if (file->get_thumb_state() != GOF::ThumbState::READY) file->set_thumb_state(GOF::ThumbState::NONE);
}

}  // namespace Vindle
