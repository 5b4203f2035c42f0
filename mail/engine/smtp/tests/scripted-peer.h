#pragma once
// A scripted SMTP server on a loopback port of its own, for what a real server will not do on
// request. The script reads like an RFC example, one step a line:
//   "S: 250 ok"   send the text and CRLF        "S+ 250-partial"  send the text alone
//   "C: ehlo x"   expect this client line       "C: ?"            accept any client line
//   "TLS"         server side of a TLS handshake with the test certificate
//   "CLOSE"       close the connection (also what happens after the last step)
//   "EOF"         expect the client to close without sending another line
//   "NOTLS"       read the client's first TLS record and answer it in plain text
//   "NOQUIT"      read to the end of the stream, which must hold no QUIT
// It serves one connection on its own thread; wait() joins it and reports what went otherwise.
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace Mirel::Smtp::Test {

class ScriptedPeer {
 public:
  explicit ScriptedPeer(std::vector<std::string> script);
  ~ScriptedPeer();
  ScriptedPeer(const ScriptedPeer&) = delete;
  ScriptedPeer& operator=(const ScriptedPeer&) = delete;

  uint16_t port() const { return port_; }
  // Joins the server; the client lines it read, and every step that did not go as scripted.
  void wait();
  const std::vector<std::string>& received() const { return received_; }
  const std::vector<std::string>& failures() const { return failures_; }

 private:
  void run();

  std::vector<std::string> script_;
  void* listener_ = nullptr;  // GSocket
  uint16_t port_ = 0;
  std::thread thread_;
  std::vector<std::string> received_;
  std::vector<std::string> failures_;
};

}  // namespace Mirel::Smtp::Test
