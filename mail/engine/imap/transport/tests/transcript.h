#pragma once
// IMAP exchanges written as the RFCs write them: "C: " lines are what the client sends, "S: " lines
// what the server sends, one wire line each (CR LF added); '#' lines are comments.
#include <giomm/init.h>
#include <giomm/memoryinputstream.h>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/connections.h"
#include "mail/engine/imap/parameter/root-parameters.h"
#include "mail/engine/imap/transport/deserializer.h"
#include "tests/support/main-loop.h"

namespace Mirel::Imap::Test {

struct Transcript {
  std::string client;
  std::string server;
};

inline Transcript parse_transcript(const std::string& text) {
  Transcript t;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("C: ", 0) == 0 || line == "C:")
      t.client += (line.size() > 3 ? line.substr(3) : "") + "\r\n";
    else if (line.rfind("S: ", 0) == 0 || line == "S:")
      t.server += (line.size() > 3 ? line.substr(3) : "") + "\r\n";
  }
  return t;
}

#ifdef IMAP_TEST_DATA_DIR
inline Transcript load_transcript(const std::string& name) {
  std::ifstream f(std::string(IMAP_TEST_DATA_DIR) + "/" + name, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  if (!f) ADD_FAILURE() << "cannot read " << name;
  return parse_transcript(ss.str());
}
#endif

// Everything a reader reported while it read one stream to its end.
struct Reading {
  std::shared_ptr<Deserializer> des;
  std::vector<std::shared_ptr<RootParameters>> lines;
  std::vector<unsigned long> bytes_received;
  std::vector<std::string> receive_failures;
  int deserialize_failures = 0;
  int eos = 0;
  Halcyra::Connections connections;

  Reading() = default;
  Reading(const Reading&) = delete;
  Reading& operator=(const Reading&) = delete;
  // A reader still waiting on its stream would report, from a later case's main loop, into this
  // freed record: its loop ends here, before the case does.
  ~Reading() {
    connections.clear();
    if (!des) return;
    try {
      Halcyra::Test::run_task(des->stop_async());
    } catch (const std::exception& e) {
      ADD_FAILURE() << "the reader did not stop: " << e.what();
    }
  }

  std::string text(size_t i) const { return i < lines.size() ? lines[i]->to_string() : "<none>"; }
};

inline std::unique_ptr<Reading> attach(std::shared_ptr<Deserializer> des) {
  auto r = std::make_unique<Reading>();
  r->des = des;
  auto* raw = r.get();
  r->connections += des->signal_parameters_ready().connect(
      [raw](std::shared_ptr<RootParameters> root) { raw->lines.push_back(root); });
  r->connections +=
      des->signal_bytes_received().connect([raw](unsigned long n) { raw->bytes_received.push_back(n); });
  r->connections += des->signal_receive_failure().connect(
      [raw](const Glib::Error& e) { raw->receive_failures.push_back(e.what()); });
  r->connections += des->signal_deserialize_failure().connect([raw] { ++raw->deserialize_failures; });
  r->connections += des->signal_eos().connect([raw] { ++raw->eos; });
  return r;
}

// For EXPECT_PRED2: an error message that contains `part`.
inline bool mentions(const Glib::ustring& message, const std::string& part) {
  return message.raw().find(part) != std::string::npos;
}

inline bool finished(const Reading& r) { return r.eos > 0 || r.deserialize_failures > 0; }

// Reads `bytes` from memory until the end of the stream or a parse failure.
inline std::unique_ptr<Reading> read_all(const std::string& bytes,
                                         std::optional<Deserializer::Limits> limits = std::nullopt) {
  Gio::init();
  auto ins = Gio::MemoryInputStream::create();
  if (!bytes.empty()) ins->add_bytes(Glib::Bytes::create(bytes.data(), bytes.size()));
  auto des = Deserializer::create("0001", ins);
  if (limits) des->set_limits(*limits);
  auto r = attach(des);
  Halcyra::Test::run_task(des->start_async());
  EXPECT_TRUE(Halcyra::Test::run_until([&] { return finished(*r); }));
  return r;
}

}  // namespace Mirel::Imap::Test
