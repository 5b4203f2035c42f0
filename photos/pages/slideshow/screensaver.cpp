/*
 * A nonzero cookie_ stands for the one inhibition in force, so repeated requests and releases do
 * nothing, and destruction gives back what is still held.
 */
#include "photos/pages/slideshow/screensaver.h"

#include <glib/gi18n-lib.h>

#include "photos/main/application.h"

Screensaver::Inhibitor Screensaver::application_inhibitor() {
  return {[](const std::string& reason) -> uint32_t {
            // Answering 0 without an application reads as a refusal.
            if (!Application::exists()) return 0;
            return Application::get_instance()->app_inhibit(
                Gtk::APPLICATION_INHIBIT_SUSPEND | Gtk::APPLICATION_INHIBIT_IDLE, reason);
          },
          [](uint32_t cookie) {
            if (Application::exists()) Application::get_instance()->app_uninhibit(cookie);
          }};
}

Screensaver::Screensaver(Inhibitor inhibitor) : inhibitor_(std::move(inhibitor)) {}

Screensaver::~Screensaver() { uninhibit(); }

void Screensaver::inhibit(const std::string&) {
  // After a refusal cookie_ stays 0, so the next call asks again.
  if (cookie_ != 0) return;
  // The session shows what the program is doing, whatever the caller's reason.
  cookie_ = inhibitor_.inhibit(_("Slideshow"));
}

void Screensaver::uninhibit() {
  if (cookie_ == 0) return;
  inhibitor_.uninhibit(cookie_);
  cookie_ = 0;
}
