#pragma once
// What printing needs of the progress window shown while a spooling runs: a status line, the count
// of placed photos and a close. The window's cancel button cancels the cancellable it was made with.
#include <giomm/cancellable.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Gtk {
class Window;
}

class PrintProgress {
 public:
  virtual ~PrintProgress() = default;
  virtual void set_status(const std::string& text) = 0;
  virtual void monitor(uint64_t count, uint64_t total) = 0;
  virtual void close() = 0;

  // Opens one over `parent` (which may be null) with `text`; answers null when there is none to show.
  using Factory = std::function<std::unique_ptr<PrintProgress>(Gtk::Window* parent, const std::string& text,
                                                               const Glib::RefPtr<Gio::Cancellable>& cancellable)>;
};
