/*
 * Gives the command tests a library, a command manager and a host that writes down what commands
 * ask of the window. SetUp installs the RecordingHost before it creates the manager, and TearDown
 * lets go of them in the reverse order, the library last. For each display asked for, the host
 * appends a Progress record and returns a Display that writes into that record by index, so the
 * records can still be read after the displays are gone.
 */
#pragma once
// A real library (photo.db, real JPEG masters) with the window side of the commands recorded: the
// busy cursor, each progress display with the updates it got, and the error reports. A test may
// cancel a run at one of its progress updates, as the Cancel button does.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "photos/commands/command-host.h"
#include "photos/commands/command-manager.h"
#include "photos/core/data-view.h"
#include "photos/library-photo/tests/library-fixture.h"

namespace CommandsTest {

struct Progress {
  std::string text;
  bool cancellable = false;
  bool owned = false;
  bool shown_at_once = false;
  bool closed = false;
  int update_every = 1;
  std::vector<int> fractions;  // the current count of each update
  // The count passed to each monitor call, kept apart from the set_fraction counts above because a
  // command may report through either.
  std::vector<uint64_t> monitored;
};

class RecordingHost : public CommandHost {
 public:
  class Display : public CommandProgress {
   public:
    Display(RecordingHost& host, size_t index, Glib::RefPtr<Gio::Cancellable> cancel)
        : host_(host), index_(index), cancel_(std::move(cancel)) {}
    // The update is recorded before cancel_at is asked, so the predicate already sees the current
    // count in fractions. Without a cancellable it is not asked at all.
    void set_fraction(int current, int) override {
      record().fractions.push_back(current);
      if (host_.cancel_at && cancel_ && host_.cancel_at(record())) cancel_->cancel();
    }
    void update_display_every(int every) override { record().update_every = every; }
    // The count is recorded even when the answer is false, so the last entry of a cancelled run is
    // the step at which the command was told to stop.
    bool monitor(uint64_t count, uint64_t, bool) override {
      record().monitored.push_back(count);
      return !cancel_ || !cancel_->is_cancelled();
    }
    void close() override { record().closed = true; }
    void show_now() override { record().shown_at_once = true; }

   private:
    // Looked up anew on each call: a later open_progress can make the vector reallocate, which
    // would leave a stored reference dangling.
    Progress& record() { return host_.progress[index_]; }
    RecordingHost& host_;
    size_t index_;
    Glib::RefPtr<Gio::Cancellable> cancel_;
  };

  std::unique_ptr<CommandProgress> open_progress(const std::string& text,
                                                 const Glib::RefPtr<Gio::Cancellable>& cancellable,
                                                 bool owned) override {
    Progress p;
    p.text = text;
    p.cancellable = bool(cancellable);
    p.owned = owned;
    progress.push_back(p);
    return std::make_unique<Display>(*this, progress.size() - 1, cancellable);
  }
  // The two cursor calls count up and down, so busy is back at 0 once they are balanced.
  void set_busy_cursor() override { ++busy; }
  void set_normal_cursor() override { --busy; }
  void error_message(const std::string& message) override { errors.push_back(message); }
  void multiple_object_error(const std::vector<std::shared_ptr<DataObject>>& objects, const std::string& message,
                             const std::string& title) override {
    errors.push_back(title + ": " + message + " (" + std::to_string(objects.size()) + ")");
  }

  std::vector<Progress> progress;
  std::vector<std::string> errors;
  int busy = 0;
  // Asked after each update of a cancellable display; true cancels.
  std::function<bool(const Progress&)> cancel_at;
};

class Commands : public LibraryTest::Library {
 protected:
  void SetUp() override {
    Library::SetUp();
    host = std::make_shared<RecordingHost>();
    CommandHost::install(host);
    manager = CommandManager::create(20);
  }
  void TearDown() override {
    // The manager goes first, while the host and the library that its commands may refer to are
    // still in place.
    manager.reset();
    CommandHost::install(nullptr);
    Library::TearDown();
  }

  // n library photos "pN.jpg"; with files, each is a real JPEG.
  std::vector<std::shared_ptr<LibraryPhoto>> make_photos(int n, bool files = false) {
    for (int i = 0; i < n; ++i) {
      const std::string name = "p" + std::to_string(i) + ".jpg";
      if (files) jpeg(name, i % 2 ? "navy" : "orange");
      row(name);
    }
    load();
    std::vector<std::shared_ptr<LibraryPhoto>> result;
    // Takes all that the collection holds after loading, not just the rows added by this call.
    for (const auto& object : photos->get_all()) result.push_back(std::dynamic_pointer_cast<LibraryPhoto>(object));
    return result;
  }
  template <typename T>
  static DataViewList views(const std::vector<std::shared_ptr<T>>& sources) {
    DataViewList list;
    for (const auto& s : sources) list.push_back(DataView::create(s));
    return list;
  }
  template <typename T>
  static MediaSourceList media(const std::vector<std::shared_ptr<T>>& sources) {
    return MediaSourceList(sources.begin(), sources.end());
  }
  void destroy(const std::shared_ptr<LibraryPhoto>& photo) {
    auto marker = photos->mark(photo);
    photos->destroy_marked(*marker, false);
  }

  std::shared_ptr<RecordingHost> host;
  std::shared_ptr<CommandManager> manager;
};

}  // namespace CommandsTest
