#pragma once
// Keeps the session from going idle or suspending while a slideshow plays: one inhibition at a time,
// held by the application for its window.
#include <cstdint>
#include <functional>
#include <string>

class Screensaver {
 public:
  // How an inhibition is asked for and given back; the application's by default. An answer of 0 is
  // a refusal.
  struct Inhibitor {
    std::function<uint32_t(const std::string& reason)> inhibit;
    std::function<void(uint32_t cookie)> uninhibit;
  };
  static Inhibitor application_inhibitor();

  explicit Screensaver(Inhibitor inhibitor = application_inhibitor());
  ~Screensaver();
  Screensaver(const Screensaver&) = delete;
  Screensaver& operator=(const Screensaver&) = delete;

  // Nothing happens while an inhibition is held.
  void inhibit(const std::string& reason);
  void uninhibit();
  bool is_inhibited() const { return cookie_ != 0; }

 private:
  Inhibitor inhibitor_;
  uint32_t cookie_ = 0;
};
