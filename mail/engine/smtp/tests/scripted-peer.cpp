/*
 * Binds a listening socket to a free loopback port, then plays the script to the one client that
 * connects. The constructor binds and listens on the calling thread, so the port is known and a
 * client can already connect before run() reaches its accept. A single loop on the second thread
 * writes the replies and checks the client's lines; a wrong line is noted and the script goes on,
 * while a failed read or handshake ends it. Received lines and failures are stored without a lock,
 * so read them only after wait() has joined the thread.
 */
#include "mail/engine/smtp/tests/scripted-peer.h"

#include <gio/gio.h>

#include <stdexcept>

#include "tests/support/test-certificate.h"

namespace Mirel::Smtp::Test {

namespace {
// Consumes the error: the message is copied before the error is freed. A null error gives a fixed
// text.
std::string take_error(GError* error) {
  std::string text = error ? error->message : "unknown error";
  g_clear_error(&error);
  return text;
}
}  // namespace

ScriptedPeer::ScriptedPeer(std::vector<std::string> script) : script_(std::move(script)) {
  // Made on this thread: the certificate helper is not for use from several threads at once.
  (void)Halcyra::Test::TestCertificate::shared();
  GError* error = nullptr;
  GSocket* socket = g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, &error);
  if (!socket) throw std::runtime_error(take_error(error));
  GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
  // Port 0 lets the system pick a free port, so peers running side by side do not collide; the
  // number is read back after the bind.
  GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
  g_object_unref(loopback);
  const bool ok = g_socket_bind(socket, address, TRUE, &error) && g_socket_listen(socket, &error);
  g_object_unref(address);
  if (!ok) {
    // The destructor does not run when a constructor throws, so the socket is released here.
    g_object_unref(socket);
    throw std::runtime_error(take_error(error));
  }
  GSocketAddress* bound = g_socket_get_local_address(socket, nullptr);
  port_ = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
  g_object_unref(bound);
  // The time limit covers the accept too: a client that never connects becomes an "accept" failure
  // instead of blocking the join for good.
  g_socket_set_timeout(socket, 30);
  listener_ = socket;
  // Started last, because run() reads listener_ without a lock.
  thread_ = std::thread([this] { run(); });
}

ScriptedPeer::~ScriptedPeer() {
  // The join comes before the listener is released, since run() may still be accepting on it.
  if (thread_.joinable()) thread_.join();
  if (listener_) g_object_unref(static_cast<GSocket*>(listener_));
}

void ScriptedPeer::wait() {
  if (thread_.joinable()) thread_.join();
}

void ScriptedPeer::run() {
  GError* error = nullptr;
  GSocket* accepted = g_socket_accept(static_cast<GSocket*>(listener_), nullptr, &error);
  if (!accepted) {
    failures_.push_back("accept: " + take_error(error));
    return;
  }
  g_socket_set_timeout(accepted, 30);
  GIOStream* base = G_IO_STREAM(g_socket_connection_factory_create_connection(accepted));
  g_object_unref(accepted);
  // A second reference to the same connection, so that stream can later be swapped for the TLS one
  // while base lives on; each is released on its own at the end.
  GIOStream* stream = G_IO_STREAM(g_object_ref(base));
  GDataInputStream* in = g_data_input_stream_new(g_io_stream_get_input_stream(stream));
  // Only CRLF ends a line here, so a client that sent a bare LF would not match the script.
  g_data_input_stream_set_newline_type(in, G_DATA_STREAM_NEWLINE_TYPE_CR_LF);
  // The line reader over the plain stream goes away at TLS; the socket beneath it must not.
  g_filter_input_stream_set_close_base_stream(G_FILTER_INPUT_STREAM(in), FALSE);

  // Captures stream by reference: after the TLS step the same lambda writes encrypted.
  auto send = [&](const std::string& bytes) {
    if (!g_output_stream_write_all(g_io_stream_get_output_stream(stream), bytes.data(), bytes.size(), nullptr,
                                   nullptr, &error))
      failures_.push_back("write: " + take_error(error));
  };

  for (const auto& step : script_) {
    if (step.rfind("S: ", 0) == 0) {
      send(step.substr(3) + "\r\n");
    } else if (step.rfind("S+ ", 0) == 0) {
      send(step.substr(3));
    } else if (step.rfind("C: ", 0) == 0) {
      gsize length = 0;
      char* line = g_data_input_stream_read_line(in, &length, nullptr, &error);
      if (!line) {
        failures_.push_back("expected \"" + step.substr(3) + "\", got " +
                            (error ? take_error(error) : "end of stream"));
        break;
      }
      received_.emplace_back(line, length);
      g_free(line);
      if (step != "C: ?" && received_.back() != step.substr(3))
        failures_.push_back("expected \"" + step.substr(3) + "\", got \"" + received_.back() + "\"");
    } else if (step == "TLS") {
      auto certificate = Halcyra::Test::TestCertificate::shared();
      GTlsCertificate* cert = g_tls_certificate_new_from_files(certificate->cert_path().c_str(),
                                                               certificate->key_path().c_str(), &error);
      // TLS is laid over base, not over the line reader. A certificate that failed to load leaves
      // tls null and is reported by the same branch as a failed handshake.
      GIOStream* tls = cert ? g_tls_server_connection_new(base, cert, &error) : nullptr;
      if (cert) g_object_unref(cert);
      if (!tls || !g_tls_connection_handshake(G_TLS_CONNECTION(tls), nullptr, &error)) {
        failures_.push_back("TLS: " + take_error(error));
        if (tls) g_object_unref(tls);
        break;
      }
      g_object_unref(in);
      g_object_unref(stream);
      stream = tls;
      in = g_data_input_stream_new(g_io_stream_get_input_stream(stream));
      g_data_input_stream_set_newline_type(in, G_DATA_STREAM_NEWLINE_TYPE_CR_LF);
    } else if (step == "NOTLS") {
      // The client's first TLS record, answered in plain text.
      guint8 header[5];
      gsize got = 0;
      std::string record;
      if (g_input_stream_read_all(G_INPUT_STREAM(in), header, sizeof header, &got, nullptr, &error) &&
          got == sizeof header) {
        // Bytes 3 and 4 of a TLS record header hold the body length, high byte first: 0x02 0x00
        // gives 512.
        record.resize((size_t(header[3]) << 8) | header[4]);
        g_input_stream_read_all(G_INPUT_STREAM(in), record.data(), record.size(), &got, nullptr, &error);
      }
      if (error || got != record.size() || header[0] != 0x16) {
        failures_.push_back("expected a TLS handshake record, got " +
                            (error ? take_error(error) : "other bytes"));
        break;
      }
      send("500 not TLS after all\r\n");
    } else if (step == "NOQUIT") {
      // Everything is gathered before the search, so a QUIT split over two reads is still found.
      std::string rest;
      char buffer[4096];
      gssize n;
      while ((n = g_input_stream_read(G_INPUT_STREAM(in), buffer, sizeof buffer, nullptr, &error)) > 0)
        rest.append(buffer, size_t(n));
      g_clear_error(&error);  // a reset is an end too
      for (auto& c : rest) c = char(g_ascii_tolower(c));
      if (rest.find("quit") != std::string::npos) failures_.push_back("the client sent QUIT");
      break;
    } else if (step == "EOF") {
      gsize length = 0;
      char* line = g_data_input_stream_read_line(in, &length, nullptr, &error);
      if (line) {
        failures_.push_back("expected the end of the stream, got \"" + std::string(line, length) + "\"");
        g_free(line);
      } else if (error) {
        failures_.push_back("expected the end of the stream, got " + take_error(error));
      }
      break;
    } else if (step == "CLOSE") {
      break;
    } else {
      failures_.push_back("bad script step: " + step);
    }
  }
  g_object_unref(in);
  // The TLS stream closes first because it may still write its closing alert through base. Without
  // TLS both are one object, and closing it twice is harmless.
  g_io_stream_close(stream, nullptr, nullptr);
  g_io_stream_close(base, nullptr, nullptr);
  g_object_unref(stream);
  g_object_unref(base);
}

}  // namespace Mirel::Smtp::Test
