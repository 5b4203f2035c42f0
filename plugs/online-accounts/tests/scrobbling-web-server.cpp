#include "plugs/online-accounts/tests/scrobbling-web-server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace Halcyra::Test {

namespace {

std::string read_all(int fd) {
  std::string data;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    data.append(buffer, size_t(n));
    // A request is complete once its body (Content-Length) is in.
    auto end = data.find("\r\n\r\n");
    if (end != std::string::npos) {
      auto length_at = data.find("Content-Length: ");
      size_t length = length_at == std::string::npos ? 0 : std::stoul(data.substr(length_at + 16));
      if (data.size() >= end + 4 + length) break;
    }
  }
  return data;
}

void write_all(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n <= 0) return;
    done += size_t(n);
  }
}

}  // namespace

ScrobblingWebServer::ScrobblingWebServer(std::string user, std::string password, std::string session_name)
    : user_(std::move(user)), password_(std::move(password)), session_name_(std::move(session_name)) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_, 8) != 0)
    throw std::runtime_error("cannot listen on loopback");
  socklen_t size = sizeof address;
  getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

ScrobblingWebServer::~ScrobblingWebServer() {
  shutdown(listener_, SHUT_RDWR);
  thread_.join();
  close(listener_);
}

std::vector<std::string> ScrobblingWebServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void ScrobblingWebServer::serve() {
  for (;;) {
    int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return;
    std::string request = read_all(client);
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
    }
    std::string body = request.substr(request.find("\r\n\r\n") + 4);
    bool good = request.rfind("POST /2.0/ ", 0) == 0 &&
                body.find("method=auth.getMobileSession") != std::string::npos &&
                body.find("username=" + user_) != std::string::npos &&
                body.find("password=" + password_) != std::string::npos;
    std::string reply =
        good ? "<?xml version=\"1.0\"?>\n<lfm status=\"ok\"><session><name>" + session_name_ +
                   "</name><key>d580d57f32848f5dcf574d1ce18d78b2</key></session></lfm>\n"
             : "<?xml version=\"1.0\"?>\n<lfm status=\"failed\"><error code=\"4\">Authentication "
               "Failed</error></lfm>\n";
    write_all(client, std::string(good ? "HTTP/1.0 200 OK" : "HTTP/1.0 403 Forbidden") +
                          "\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(reply.size()) +
                          "\r\n\r\n" + reply);
    close(client);
  }
}

std::string http_post(uint16_t port, const std::string& path, const std::string& form) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    throw std::runtime_error("cannot connect");
  }
  write_all(fd, "POST " + path +
                    " HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n" +
                    "Content-Length: " + std::to_string(form.size()) + "\r\n\r\n" + form);
  shutdown(fd, SHUT_WR);
  std::string reply;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) reply.append(buffer, size_t(n));
  close(fd);
  auto end = reply.find("\r\n\r\n");
  if (reply.rfind("HTTP/1.0 200", 0) != 0 || end == std::string::npos) throw std::runtime_error("refused");
  return reply.substr(end + 4);
}

}  // namespace Halcyra::Test
