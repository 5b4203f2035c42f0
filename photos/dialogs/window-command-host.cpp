/*
 * Carries out what commands ask of the user interface by passing it to the application window and
 * to progress dialogs. Remembering a page and changing the cursor first check that a window exists
 * and otherwise do nothing. Pages and progress are handed out as small adapter objects, which the
 * command holds for as long as it needs them.
 */
#include "photos/dialogs/window-command-host.h"

#include "photos/dialogs/dialogs.h"
#include "photos/dialogs/progress-dialog.h"
#include "photos/pages/page.h"
#include "photos/windows/app-window.h"

namespace {

// Forgets the page when the page goes.
class CurrentPage : public PageMemento {
 public:
  // The page keeps this object's address as callback data, so the memento must stay where it was
  // built.
  explicit CurrentPage(Page& page) : page_(&page) { page_->add_destroy_notify_callback(this, &CurrentPage::gone); }
  ~CurrentPage() override {
    // Otherwise a page that outlives the memento would later call gone with a dangling pointer.
    if (page_) page_->remove_destroy_notify_callback(this);
  }
  void return_to_page() override {
    if (page_ && AppWindow::has_instance()) AppWindow::get_instance()->set_current_page(*page_);
  }

 private:
  static void* gone(void* data) {
    // Clearing the pointer turns return_to_page into a no-op and keeps the destructor from
    // touching the destroyed page.
    static_cast<CurrentPage*>(data)->page_ = nullptr;
    return nullptr;
  }
  Page* page_;
};

class DialogProgress : public CommandProgress {
 public:
  DialogProgress(Gtk::Window* owner, const std::string& text, const Glib::RefPtr<Gio::Cancellable>& cancellable)
      : dialog_(owner, text, cancellable) {}
  void set_fraction(int current, int total) override { dialog_.set_fraction(current, total); }
  void update_display_every(int every) override { dialog_.update_display_every(every); }
  bool monitor(uint64_t count, uint64_t total, bool do_event_loop) override {
    return dialog_.monitor(count, total, do_event_loop);
  }
  void close() override { dialog_.close(); }
  void show_now() override {
    // Showing only requests the window; it is mapped and drawn by the event loop, which a command
    // starting long work right away would not run.
    dialog_.show_all();
    ProgressDialog::spin_event_loop();
  }

 private:
  ProgressDialog dialog_;
};

}  // namespace

void WindowCommandHost::install() { CommandHost::install(std::make_shared<WindowCommandHost>()); }

std::shared_ptr<PageMemento> WindowCommandHost::remember_current_page() {
  if (!AppWindow::has_instance()) return nullptr;
  Page* page = AppWindow::get_instance()->get_current_page();
  // Null means there is no page to go back to, so callers have to test the result.
  return page ? std::make_shared<CurrentPage>(*page) : nullptr;
}

void WindowCommandHost::set_busy_cursor() {
  if (AppWindow::has_instance()) AppWindow::get_instance()->set_busy_cursor();
}

void WindowCommandHost::set_normal_cursor() {
  if (AppWindow::has_instance()) AppWindow::get_instance()->set_normal_cursor();
}

std::unique_ptr<CommandProgress> WindowCommandHost::open_progress(const std::string& text,
                                                                  const Glib::RefPtr<Gio::Cancellable>& cancellable,
                                                                  bool owned_by_window) {
  // An empty cancellable gives a dialog without a Cancel button. With one, the command learns of a
  // cancel when monitor returns false.
  return std::make_unique<DialogProgress>(owned_by_window ? AppWindow::get_instance() : nullptr, text, cancellable);
}

void WindowCommandHost::spin_event_loop() { ProgressDialog::spin_event_loop(); }

void WindowCommandHost::error_message(const std::string& message) { AppWindow::error_message(message); }

void WindowCommandHost::multiple_object_error(const std::vector<std::shared_ptr<DataObject>>& objects,
                                              const std::string& message, const std::string& title) {
  multiple_object_error_dialog(objects, message, title);
}

// Declared [[noreturn]], so the window's handler must not return either.
void WindowCommandHost::database_error(const Glib::Error& error) { AppWindow::database_error(error); }
