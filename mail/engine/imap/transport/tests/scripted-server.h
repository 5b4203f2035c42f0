#pragma once
// A scripted IMAP peer on a loopback port (port 0), for what a real server will not do on request: a
// NO before the literal's "+", LOGIN NO [UNAVAILABLE], a stream that ends without BYE. It accepts
// connections one after the other and plays the same script to each:
//   "S: text"  sends text CR LF;
//   "C: text"  waits for the client's next line and fails the script unless it is text ("C: *" takes
//              any line);
//   "TLS"      starts TLS as the server side of STARTTLS, with the test certificate;
//   "SYNC"     waits until the test calls release();
//   "QUIET"    fails the script if the client has sent anything beyond the lines read so far;
//   "CLOSE"    closes the connection (the script ends there);
//   "FORWARD p" hands the connection to the server on loopback port p, both ways, until either side
//              closes it (the script ends there, and the next connection is taken meanwhile).
// At the end of the script the connection is held open until the client closes it. A "S:" text may
// hold several lines ("\r\n" inside), which then go in one write.
#include <gio/gio.h>

#include <memory>
#include <string>
#include <vector>

#include "common/awaiters.h"
#include "common/task.h"
#include "tests/support/test-certificate.h"

namespace Mirel::Imap::ImapTest {

class ScriptedServer : public std::enable_shared_from_this<ScriptedServer> {
 public:
  // Listens on `host` (an IPv4 address of this machine; loopback when empty).
  static std::shared_ptr<ScriptedServer> start(std::vector<std::string> script,
                                               const std::string& host = {}) {
    auto self = std::shared_ptr<ScriptedServer>(new ScriptedServer(std::move(script)));
    self->listener_ = g_socket_listener_new();
    GInetAddress* loopback = host.empty() ? g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4)
                                          : g_inet_address_new_from_string(host.c_str());
    if (!loopback) throw std::runtime_error("not an address: " + host);
    GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
    GSocketAddress* effective = nullptr;
    GError* error = nullptr;
    if (!g_socket_listener_add_address(self->listener_, address, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP,
                                       nullptr, &effective, &error))
      throw std::runtime_error(error->message);
    self->port_ = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(effective));
    g_object_unref(effective);
    g_object_unref(address);
    g_object_unref(loopback);
    self->stop_ = g_cancellable_new();
    Halcyra::spawn(accept_loop(self), "scripted-server");
    return self;
  }
  ~ScriptedServer() {
    g_object_unref(listener_);
    g_object_unref(stop_);
  }
  void stop() {
    g_cancellable_cancel(stop_);
    g_socket_listener_close(listener_);
  }

  uint16_t port() const { return port_; }
  // What the connections accepted from now on play.
  void set_script(std::vector<std::string> script) { script_ = std::move(script); }
  // Connections handed on by "FORWARD" that are still open (stop() ends them).
  int forwarding() const { return forwarding_; }
  // The script waits at "SYNC" until this.
  bool at_sync() const { return at_sync_; }
  void release() { released_ = true; }
  int connections() const { return connections_; }
  // Every step of the script has run for the last connection.
  bool done() const { return done_; }
  // The client closed the last connection.
  bool client_closed() const { return client_closed_; }
  const std::string& failure() const { return failure_; }
  // The client's lines, and how many reads brought them (one read for several lines means they were
  // written together).
  const std::vector<std::string>& received() const { return received_; }
  const std::vector<int>& read_index() const { return read_index_; }

 private:
  explicit ScriptedServer(std::vector<std::string> script) : script_(std::move(script)) {}

  static Halcyra::Task<void> accept_loop(std::shared_ptr<ScriptedServer> self) {
    while (!g_cancellable_is_cancelled(self->stop_)) {
      GSocketListener* listener = self->listener_;
      GCancellable* stop = self->stop_;
      auto res = co_await Halcyra::gio_c([&](GAsyncReadyCallback cb, gpointer data) {
        g_socket_listener_accept_async(listener, stop, cb, data);
      });
      GError* error = nullptr;
      GSocketConnection* cx = g_socket_listener_accept_finish(listener, res->gobj(), nullptr, &error);
      if (!cx) {
        g_error_free(error);
        co_return;
      }
      ++self->connections_;
      self->done_ = false;
      self->client_closed_ = false;
      GIOStream* stream = G_IO_STREAM(cx);
      // Its own copy: a new script for later connections leaves this one's as it was.
      std::vector<std::string> script = self->script_;
      co_await self->play(stream, script);
      self->client_closed_ = true;
      if (self->tls_) g_object_unref(self->tls_);
      self->tls_ = nullptr;
      g_object_unref(cx);
    }
  }

  Halcyra::Task<void> play(GIOStream* cx, const std::vector<std::string>& script) {
    GInputStream* in = g_io_stream_get_input_stream(cx);
    GOutputStream* out = g_io_stream_get_output_stream(cx);
    std::string pending;
    int reads = 0;
    for (const auto& step : script) {
      if (step.rfind("FORWARD ", 0) == 0) {
        Halcyra::Task<void> forwarding = forward(cx, uint16_t(std::stoi(step.substr(8))));
        co_await std::move(forwarding);
        co_return;
      }
      if (step == "TLS") {
        const auto& certificate = *Halcyra::Test::TestCertificate::shared();
        GError* error = nullptr;
        GTlsCertificate* cert = g_tls_certificate_new_from_files(certificate.cert_path().c_str(),
                                                                 certificate.key_path().c_str(), &error);
        if (!cert) {
          failure_ = error->message;
          g_error_free(error);
          co_return;
        }
        tls_ = G_IO_STREAM(g_tls_server_connection_new(cx, cert, &error));
        g_object_unref(cert);
        if (!tls_) {
          failure_ = error->message;
          g_error_free(error);
          co_return;
        }
        // Whatever the client sent in clear after the command is not part of the encrypted stream.
        pending.clear();
        GTlsConnection* tls = G_TLS_CONNECTION(tls_);
        GCancellable* stop = stop_;
        auto res = co_await Halcyra::gio_c([&](GAsyncReadyCallback cb, gpointer data) {
          g_tls_connection_handshake_async(tls, G_PRIORITY_DEFAULT, stop, cb, data);
        });
        if (!g_tls_connection_handshake_finish(tls, res->gobj(), &error)) {
          failure_ = std::string("TLS handshake: ") + error->message;
          g_error_free(error);
          co_return;
        }
        cx = tls_;
        in = g_io_stream_get_input_stream(cx);
        out = g_io_stream_get_output_stream(cx);
        continue;
      }
      if (step.rfind("S: ", 0) == 0) {
        std::string line = step.substr(3) + "\r\n";
        g_output_stream_write_all(out, line.data(), line.size(), nullptr, nullptr, nullptr);
      } else if (step.rfind("C: ", 0) == 0) {
        size_t eol;
        while ((eol = pending.find("\r\n")) == std::string::npos) {
          char buf[4096];
          GCancellable* stop = stop_;
          auto res = co_await Halcyra::gio_c([&](GAsyncReadyCallback cb, gpointer data) {
            g_input_stream_read_async(in, buf, sizeof buf, G_PRIORITY_DEFAULT, stop, cb, data);
          });
          gssize got = g_input_stream_read_finish(in, res->gobj(), nullptr);
          if (got <= 0) {
            failure_ = "client closed before: " + step;
            co_return;
          }
          ++reads;
          pending.append(buf, size_t(got));
        }
        std::string line = pending.substr(0, eol);
        pending.erase(0, eol + 2);
        received_.push_back(line);
        read_index_.push_back(reads);
        std::string want = step.substr(3);
        if (want != "*" && want != line) {
          failure_ = "expected \"" + want + "\", got \"" + line + "\"";
          co_return;
        }
      } else if (step == "SYNC") {
        at_sync_ = true;
        while (!released_) co_await Halcyra::sleep_ms(1);
        at_sync_ = false;
        released_ = false;
      } else if (step == "QUIET") {
        char byte;
        GError* error = nullptr;
        gssize got = G_IS_POLLABLE_INPUT_STREAM(in)
                         ? g_pollable_input_stream_read_nonblocking(G_POLLABLE_INPUT_STREAM(in), &byte, 1,
                                                                    nullptr, &error)
                         : -1;
        if (error) g_error_free(error);
        if (!pending.empty() || got > 0) {
          failure_ =
              "the client sent before the go-ahead: " + pending + (got > 0 ? std::string(1, byte) : "");
          co_return;
        }
      } else if (step == "CLOSE") {
        g_io_stream_close(cx, nullptr, nullptr);
        done_ = true;
        co_return;
      }
    }
    done_ = true;
    // Hold the connection until the client closes it.
    while (true) {
      char buf[4096];
      GCancellable* stop = stop_;
      auto res = co_await Halcyra::gio_c([&](GAsyncReadyCallback cb, gpointer data) {
        g_input_stream_read_async(in, buf, sizeof buf, G_PRIORITY_DEFAULT, stop, cb, data);
      });
      gssize got = g_input_stream_read_finish(in, res->gobj(), nullptr);
      if (got <= 0) break;
      pending.append(buf, size_t(got));
      size_t eol;
      while ((eol = pending.find("\r\n")) != std::string::npos) {
        received_.push_back(pending.substr(0, eol));
        pending.erase(0, eol + 2);
      }
    }
  }

  // The splice holds both connections until either side closes or stop() cancels it.
  Halcyra::Task<void> forward(GIOStream* cx, uint16_t port) {
    GSocketClient* client = g_socket_client_new();
    GCancellable* stop = stop_;
    auto res = co_await Halcyra::gio_c([&](GAsyncReadyCallback cb, gpointer data) {
      g_socket_client_connect_to_host_async(client, "127.0.0.1", port, stop, cb, data);
    });
    GError* error = nullptr;
    GSocketConnection* upstream = g_socket_client_connect_to_host_finish(client, res->gobj(), &error);
    g_object_unref(client);
    if (!upstream) {
      failure_ = std::string("forward: ") + error->message;
      g_error_free(error);
      co_return;
    }
    ++forwarding_;
    auto* keep = new std::shared_ptr<ScriptedServer>(shared_from_this());
    g_io_stream_splice_async(
        cx, G_IO_STREAM(upstream),
        GIOStreamSpliceFlags(G_IO_STREAM_SPLICE_CLOSE_STREAM1 | G_IO_STREAM_SPLICE_CLOSE_STREAM2), G_PRIORITY_DEFAULT,
        stop,
        [](GObject*, GAsyncResult* result, gpointer data) {
          auto* self = static_cast<std::shared_ptr<ScriptedServer>*>(data);
          g_io_stream_splice_finish(result, nullptr);
          --(*self)->forwarding_;
          delete self;
        },
        keep);
    g_object_unref(upstream);
    done_ = true;
  }

  std::vector<std::string> script_;
  int forwarding_ = 0;
  GSocketListener* listener_ = nullptr;
  GCancellable* stop_ = nullptr;
  uint16_t port_ = 0;
  int connections_ = 0;
  bool done_ = false;
  bool client_closed_ = false;
  bool at_sync_ = false;
  bool released_ = false;
  GIOStream* tls_ = nullptr;
  std::string failure_;
  std::vector<std::string> received_;
  std::vector<int> read_index_;
};

}  // namespace Mirel::Imap::ImapTest
