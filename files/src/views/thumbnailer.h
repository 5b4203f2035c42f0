#pragma once
// The client of the desktop's thumbnail service (org.freedesktop.thumbnails.Thumbnailer1 on the
// session bus): sends the files it can thumbnail in one request per batch and, as the service
// reports thumbnails ready or failed, sets the files' thumbnail states and reloads ready thumbnails.
//
// Nothing waits for the service: it may have to be started by the bus first, so every call to it,
// the question of what it supports included, is asynchronous.
#include <gio/gio.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/files-core/core/gof-file.h"

namespace Vindle {

class Thumbnailer : public std::enable_shared_from_this<Thumbnailer> {
 public:
  // A separate instance; get() the one the whole process shares (made again once it is gone).
  static std::shared_ptr<Thumbnailer> create();
  static std::shared_ptr<Thumbnailer> get();
  ~Thumbnailer();
  Thumbnailer(const Thumbnailer&) = delete;
  Thumbnailer& operator=(const Thumbnailer&) = delete;

  // Asks for thumbnails of those `files` the service can make ("large" or "normal" ones); the others
  // get the state NONE. True when a request was made, its number then in `request`. Until the
  // service has said what it supports, the request waits for that answer and is sent after it.
  bool queue_files(const std::vector<Glib::RefPtr<GOF::File>>& files, uint32_t* request, bool large);
  bool queue_file(const Glib::RefPtr<GOF::File>& file, uint32_t* request, bool large);
  // Withdraws a request; an unknown or finished one is left alone.
  void dequeue(uint32_t request);

  // The URI schemes and content types the service supports, once known.
  bool has_supported() const { return supported_.has_value(); }

 private:
  struct Batch {
    std::vector<Glib::RefPtr<GOF::File>> files;
    bool large = false;
  };
  Thumbnailer();
  void connect();
  // Whether a file is worth asking about at all: content type known and not a sound.
  static bool candidate(const GOF::File& file);
  bool supported(const GOF::File& file) const;
  uint32_t next_request();
  void fetch_supported();
  void on_supported(GVariant* reply);
  // Sends the supported files of `batch` under `request`; false when there were none.
  bool send(uint32_t request, const Batch& batch);
  void on_signal(const char* member, GVariant* parameters);
  void apply_ready(const std::vector<std::string>& uris);
  void apply_error(const std::vector<std::string>& uris);

  GDBusConnection* bus_ = nullptr;
  std::vector<guint> subscriptions_;
  std::map<uint32_t, uint32_t> handle_to_request_;
  std::map<uint32_t, uint32_t> request_to_handle_;
  std::map<uint32_t, GCancellable*> request_to_call_;
  // Requests made before the supported lists were known, sent once they are.
  std::map<uint32_t, Batch> waiting_;
  GCancellable* supported_call_ = nullptr;
  std::optional<std::pair<std::vector<std::string>, std::vector<std::string>>> supported_;
  uint32_t last_request_ = 0;
};

}  // namespace Vindle
