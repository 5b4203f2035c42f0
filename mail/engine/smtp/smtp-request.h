#pragma once
// One SMTP command as it goes on the wire: the word, then each argument after one space.
//
// Arguments are refused (MALFORMED) when they hold CR, LF or NUL: an address taken from a received
// mail could otherwise end the line early and smuggle in commands of its own.
#include <giomm/inetaddress.h>

#include <concepts>
#include <string>
#include <vector>

#include "mail/engine/smtp/smtp-command.h"

namespace Mirel::Smtp {

class Request {
 public:
  Request(Command cmd, std::vector<std::string> args = {});
  virtual ~Request() = default;

  Command get_cmd() const { return cmd_; }
  const std::vector<std::string>& get_args() const { return args_; }

  // The line to send, without its line break.
  std::string serialize() const;
  std::string to_string() const { return serialize(); }

 private:
  Command cmd_;
  std::vector<std::string> args_;
};

class HeloRequest : public Request {
 public:
  explicit HeloRequest(const std::string& domain) : Request(Command::HELO, {domain}) {}
  // The address literal "[a.b.c.d]"; IPv6 without a tag as well.
  static HeloRequest for_local_address(const Glib::RefPtr<Gio::InetAddress>& address);
};

class EhloRequest : public Request {
 public:
  explicit EhloRequest(const std::string& domain) : Request(Command::EHLO, {domain}) {}
  static EhloRequest for_local_address(const Glib::RefPtr<Gio::InetAddress>& address);
};

// A mailbox whose SMTP path form ("<user@host>") can be asked for.
template <class T>
concept SimpleAddressed = requires(const T& m) {
  { m.get_simple_address() } -> std::convertible_to<std::string>;
};

class MailRequest : public Request {
 public:
  template <SimpleAddressed Mailbox>
  explicit MailRequest(const Mailbox& from) : MailRequest(std::string(from.get_simple_address()), 0) {}
  // From a bare address, which gets its angle brackets here.
  static MailRequest create_plain(const std::string& address) { return MailRequest("<" + address + ">", 0); }

 private:
  MailRequest(const std::string& path, int) : Request(Command::MAIL, {"from:" + path}) {}
};

class RcptRequest : public Request {
 public:
  template <SimpleAddressed Mailbox>
  explicit RcptRequest(const Mailbox& to) : RcptRequest(std::string(to.get_simple_address()), 0) {}
  static RcptRequest create_plain(const std::string& address) { return RcptRequest("<" + address + ">", 0); }

 private:
  RcptRequest(const std::string& path, int) : Request(Command::RCPT, {"to:" + path}) {}
};

}  // namespace Mirel::Smtp
