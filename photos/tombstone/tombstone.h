#pragma once
// Files that must not come back into the library by themselves: removed by the user with the file
// kept, or found to be duplicates by the automatic import. Loaded at start-up into one global
// collection that the library monitor asks by file; a scan after each discovery of the library
// folder forgets the tombstones whose files are gone. Main loop only.
#include <giomm/cancellable.h>
#include <giomm/file.h>
#include <giomm/fileinfo.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/task.h"
#include "photos/core/database-source-collection.h"
#include "photos/db/tombstone-table.h"
#include "photos/media/media-source.h"

struct TombstonedFile {
  Glib::RefPtr<Gio::File> file;
  int64_t filesize = 0;
  std::optional<std::string> md5;
};

class Tombstone : public DataSource {
 public:
  static constexpr const char* TYPENAME = "tombstone";

  explicit Tombstone(TombstoneRow row);

  // Loads every stored tombstone into a new global collection; a database error is fatal.
  static void init();
  static void terminate() {}
  // Every backing file of each source. Raises DatabaseError.
  static void entomb_many_sources(const std::vector<std::shared_ptr<MediaSource>>& sources, TombstoneReason reason);
  // A file with a tombstone already gets a new one in its place. Raises DatabaseError; rows stored
  // before the failure stay for the next start, but none joins the collection.
  static void entomb_many_files(const std::vector<TombstonedFile>& files, TombstoneReason reason);

  std::string get_name() const override { return row_.filepath; }
  std::string to_string() const override { return "Tombstone " + get_name(); }
  std::string get_typename() const override { return TYPENAME; }
  int64_t get_instance_id() const override { return row_.tombstone_id.id; }
  // Deletes the row; a database error is fatal.
  void destroy() override;

  TombstoneID get_tombstone_id() const { return row_.tombstone_id; }
  Glib::RefPtr<Gio::File> get_file() const;
  // None for an empty checksum.
  std::optional<std::string> get_md5() const;
  TombstoneReason get_reason() const { return row_.reason; }
  // The file was moved or renamed; a database error is fatal.
  void move(const Glib::RefPtr<Gio::File>& file);
  // An empty checksum counts as none on both sides.
  bool matches(const Glib::RefPtr<Gio::File>& file, int64_t filesize, const std::optional<std::string>& md5) const;

 private:
  TombstoneRow row_;
  mutable Glib::RefPtr<Gio::File> file_;
};

class TombstoneSourceCollection : public DatabaseSourceCollection {
 public:
  TombstoneSourceCollection();
  // Replaced by each init().
  static const std::shared_ptr<TombstoneSourceCollection>& global();

  std::shared_ptr<Tombstone> locate(const Glib::RefPtr<Gio::File>& file) const;
  bool matches(const Glib::RefPtr<Gio::File>& file) const { return locate(file) != nullptr; }
  // Forgets tombstones; their files are left alone.
  void resurrect(const std::shared_ptr<Tombstone>& tombstone);
  void resurrect_many(const std::vector<std::shared_ptr<Tombstone>>& tombstones);

  // What a directory monitor learned of a file during its discovery, or null.
  using KnownInfo = std::function<Glib::RefPtr<Gio::FileInfo>(const Glib::RefPtr<Gio::File>&)>;
  // Starts the scan and returns at once.
  void launch_scan(KnownInfo known, const Glib::RefPtr<Gio::Cancellable>& cancellable);
  // Forgets the tombstones whose files no longer exist. A file that cannot be checked for another
  // reason (no permission to look) keeps its tombstone: only a file known to be gone may come back.
  Halcyra::Task<void> async_scan(KnownInfo known, Glib::RefPtr<Gio::Cancellable> cancellable);

  bool holds_type_of_source(const DataSource& source) const override;

 protected:
  void notify_contents_altered(const DataObjectList* added, const DataObjectList* removed) override;
  void notify_items_altered(const AlterationMap& items) override;

 private:
  // Without touching the files; a database error is fatal.
  void destroy_in_transaction(Marker& marker);

  std::unordered_map<std::string, std::shared_ptr<Tombstone>> by_file_;
};
