#pragma once
// Capabilities only some media kinds have, each with bulk operations that apply one change to many
// items inside one controller transaction.
#include <giomm/file.h>
#include <giomm/fileinfo.h>

#include <map>
#include <memory>
#include <vector>

#include "photos/media/media-source.h"
#include "photos/media/transaction-controller.h"

class Flaggable {
 public:
  virtual ~Flaggable() = default;
  virtual bool is_flagged() const = 0;
  virtual void mark_flagged() = 0;
  virtual void mark_unflagged() = 0;

  // Either list may be null; one begin and one commit whatever they hold.
  static void mark_many_flagged_unflagged(const std::vector<std::shared_ptr<Flaggable>>* flag,
                                          const std::vector<std::shared_ptr<Flaggable>>* unflag,
                                          TransactionController& controller);
};

// An item whose master file is watched on disk and can go offline, move or change.
class Monitorable {
 public:
  virtual ~Monitorable() = default;
  virtual bool is_offline() const = 0;
  virtual void mark_online() = 0;
  virtual void mark_offline() = 0;
  virtual void set_master_file(const Glib::RefPtr<Gio::File>& file) = 0;
  virtual void set_master_timestamp(const Glib::RefPtr<Gio::FileInfo>& info) = 0;

  static void mark_many_online_offline(const std::vector<std::shared_ptr<Monitorable>>* online,
                                       const std::vector<std::shared_ptr<Monitorable>>* offline,
                                       TransactionController& controller);
  static void set_many_master_file(const std::map<std::shared_ptr<Monitorable>, Glib::RefPtr<Gio::File>>& map,
                                   TransactionController& controller);
  static void set_many_master_timestamp(
      const std::map<std::shared_ptr<Monitorable>, Glib::RefPtr<Gio::FileInfo>>& map,
      TransactionController& controller);
};

class Dateable {
 public:
  virtual ~Dateable() = default;
  virtual void set_exposure_time(int64_t time) = 0;
  virtual int64_t get_exposure_time() const = 0;
};
