#pragma once
// One mail server as the engine connects to it: address, how TLS starts, socket time-out, which
// certificate problems count, and the user's trust decision about a certificate that has them.
//
// A certificate with problems is rejected and reported through "untrusted-host"; the client asks the
// user and records the answer with set_trust_untrusted_host(). A "yes" holds for the certificate the
// user was shown (get_untrusted_certificate() at that moment) and for no other: a server that later
// presents a different problematic certificate is rejected and reported again, and the trust returns
// to unknown, so the user is asked again.
#include <gio/gio.h>
#include <giomm/cancellable.h>
#include <giomm/iostream.h>
#include <giomm/networkaddress.h>
#include <giomm/socketconnection.h>
#include <giomm/tlscertificate.h>
#include <giomm/tlsclientconnection.h>
#include <giomm/tlsconnection.h>
#include <giomm/tlsdatabase.h>
#include <sigc++/signal.h>

#include <cstdint>
#include <memory>
#include <string>

#include "common/property.h"
#include "common/task.h"
#include "mail/engine/common/base-object.h"
#include "mail/engine/util/trillian.h"

namespace Mirel {

enum class EndpointFlags : unsigned {
  NONE = 0,
  SSL = 1,       // TLS from the first byte
  STARTTLS = 2,  // a plain connection upgraded with STARTTLS
  GRACEFUL_DISCONNECT = 4,
};
constexpr EndpointFlags operator|(EndpointFlags a, EndpointFlags b) {
  return EndpointFlags(unsigned(a) | unsigned(b));
}
constexpr EndpointFlags operator&(EndpointFlags a, EndpointFlags b) {
  return EndpointFlags(unsigned(a) & unsigned(b));
}
constexpr bool is_all_set(EndpointFlags flags, EndpointFlags wanted) { return (flags & wanted) == wanted; }
constexpr bool is_any_set(EndpointFlags flags, EndpointFlags wanted) { return unsigned(flags & wanted) != 0; }

// On which kind of TLS start a certificate problem arose.
enum class EndpointSecurityType { NONE = 0, SSL = 1, STARTTLS = 2 };
// "none", "ssl", "starttls".
std::string to_string(EndpointSecurityType type);

enum class EndpointAttemptStarttls { YES = 0, NO = 1, HALT = 2 };

class Endpoint : public BaseObject, public std::enable_shared_from_this<Endpoint> {
 public:
  using UntrustedHostSignal =
      sigc::signal<void(EndpointSecurityType, const Glib::RefPtr<Gio::TlsConnection>&)>;

  // `timeout_sec` bounds every operation of the endpoint's sockets; 0 means none.
  static std::shared_ptr<Endpoint> create(const std::string& host, uint16_t port, EndpointFlags flags,
                                          unsigned timeout_sec);
  Endpoint(const Endpoint&) = delete;
  Endpoint& operator=(const Endpoint&) = delete;
  ~Endpoint();

  const Glib::RefPtr<Gio::NetworkAddress>& get_remote_address() const { return remote_address_; }
  EndpointFlags get_flags() const { return flags_; }
  unsigned get_timeout_sec() const { return timeout_sec_; }
  bool get_is_ssl() const { return is_any_set(flags_, EndpointFlags::SSL); }
  bool get_use_starttls() const { return is_any_set(flags_, EndpointFlags::STARTTLS); }

  // Which certificate problems count; applies to connections started after the change.
  GTlsCertificateFlags get_tls_validation_flags() const { return validation_flags_.get(); }
  void set_tls_validation_flags(GTlsCertificateFlags flags) { validation_flags_.set(flags); }
  // The problems of the last certificate that had any, and that certificate; a clean handshake
  // leaves them as they were.
  GTlsCertificateFlags get_tls_validation_warnings() const { return warnings_.get(); }
  const Glib::RefPtr<Gio::TlsCertificate>& get_untrusted_certificate() const {
    return untrusted_certificate_.get();
  }
  // The user's decision; the endpoint itself only ever moves it back to unknown (see above).
  Trillian get_trust_untrusted_host() const { return trust_.get(); }
  void set_trust_untrusted_host(Trillian trust);
  // Unknown counts as trusted while no problem has been seen.
  bool get_is_trusted_or_never_connected() const;

  // A connected socket, TLS-wrapped when the endpoint uses TLS from the start.
  Halcyra::Task<Glib::RefPtr<Gio::SocketConnection>> connect_async(
      Glib::RefPtr<Gio::Cancellable> cancellable = {});
  // Whether to send STARTTLS: HALT when the endpoint wants it and the server does not offer it, so
  // the caller stops rather than go on in clear.
  EndpointAttemptStarttls attempt_starttls(bool server_supports_starttls) const;
  // Upgrades an open connection after the server accepted STARTTLS.
  Halcyra::Task<Glib::RefPtr<Gio::TlsClientConnection>> starttls_handshake_async(
      Glib::RefPtr<Gio::IOStream> base_stream, Glib::RefPtr<Gio::Cancellable> cancellable = {});

  // "host/default:port", in logs and as the text that names the server.
  std::string to_string() const;
  // The name of one problem bit ("UNKNOWN_CA"), "(unknown=%Xh)" for any other value.
  static std::string tls_flag_to_string(unsigned flag);
  // The names of every set bit joined by " | ", "(none)" for none.
  static std::string tls_flags_to_string(GTlsCertificateFlags flags);
  // Certificates are checked against the system's trusted ones, or, when set, against this database
  // instead (tests trust their own certificate this way); null goes back to the system's.
  static void set_trust_database_for_testing(Glib::RefPtr<Gio::TlsDatabase> database);

  UntrustedHostSignal& signal_untrusted_host() { return untrusted_host_; }
  sigc::signal<void()>& signal_trust_untrusted_host_changed() { return trust_.signal_changed(); }
  sigc::signal<void()>& signal_tls_validation_warnings_changed() { return warnings_.signal_changed(); }
  sigc::signal<void()>& signal_untrusted_certificate_changed() {
    return untrusted_certificate_.signal_changed();
  }

 private:
  Endpoint(const std::string& host, uint16_t port, EndpointFlags flags, unsigned timeout_sec);

  GSocketClient* socket_client();
  GTlsClientConnection* new_tls_connection(GIOStream* base, EndpointSecurityType type);
  void prepare_tls(GTlsClientConnection* connection, EndpointSecurityType type);
  // The problems that count, of the chain checked against the trust database.
  GTlsCertificateFlags verify_chain(GTlsConnection* connection, GTlsCertificate* certificate);
  bool accept_certificate(EndpointSecurityType type, GTlsConnection* connection, GTlsCertificate* certificate,
                          GTlsCertificateFlags problems);
  static GTlsDatabase* trust_database();
  static Glib::RefPtr<Gio::TlsDatabase>& trust_database_for_testing();

  Glib::RefPtr<Gio::NetworkAddress> remote_address_;
  EndpointFlags flags_;
  unsigned timeout_sec_;
  Halcyra::Property<GTlsCertificateFlags> validation_flags_{G_TLS_CERTIFICATE_VALIDATE_ALL};
  Halcyra::Property<GTlsCertificateFlags> warnings_{GTlsCertificateFlags(0)};
  Halcyra::Property<Glib::RefPtr<Gio::TlsCertificate>> untrusted_certificate_;
  Halcyra::Property<Trillian> trust_{Trillian::UNKNOWN};
  // The certificate that the user's "yes" is about.
  Glib::RefPtr<Gio::TlsCertificate> trusted_certificate_;
  GSocketClient* socket_client_ = nullptr;
  UntrustedHostSignal untrusted_host_;
};

}  // namespace Mirel
