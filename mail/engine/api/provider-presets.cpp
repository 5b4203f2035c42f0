/*
 * Builds a new endpoint per call from the host names and time-outs in the header, pairing each
 * port with the TLS mode it expects.
 */
#include "mail/engine/api/provider-presets.h"

namespace Mirel::ImapEngine {

namespace {
// TLS begins with the connection itself, so this goes with ports 993 and 465.
constexpr auto kImplicitTls = EndpointFlags::SSL | EndpointFlags::GRACEFUL_DISCONNECT;
// The connection opens in plain text and is upgraded by command, so this goes with port 587.
constexpr auto kStarttls = EndpointFlags::STARTTLS | EndpointFlags::GRACEFUL_DISCONNECT;
}  // namespace

std::shared_ptr<Endpoint> gmail_account_generate_imap_endpoint() {
  return Endpoint::create(kGmailImapHost, 993, kImplicitTls, kImapTimeoutSec);
}
std::shared_ptr<Endpoint> gmail_account_generate_smtp_endpoint() {
  return Endpoint::create(kGmailSmtpHost, 465, kImplicitTls, kSmtpTimeoutSec);
}
std::shared_ptr<Endpoint> yahoo_account_generate_imap_endpoint() {
  return Endpoint::create(kYahooImapHost, 993, kImplicitTls, kImapTimeoutSec);
}
std::shared_ptr<Endpoint> yahoo_account_generate_smtp_endpoint() {
  return Endpoint::create(kYahooSmtpHost, 465, kImplicitTls, kSmtpTimeoutSec);
}
std::shared_ptr<Endpoint> outlook_account_generate_imap_endpoint() {
  return Endpoint::create(kOutlookImapHost, 993, kImplicitTls, kImapTimeoutSec);
}
// The only preset using STARTTLS; port and flags must change together.
std::shared_ptr<Endpoint> outlook_account_generate_smtp_endpoint() {
  return Endpoint::create(kOutlookSmtpHost, 587, kStarttls, kSmtpTimeoutSec);
}

}  // namespace Mirel::ImapEngine
