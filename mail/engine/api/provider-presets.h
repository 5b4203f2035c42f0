#pragma once
// The fixed server endpoints of the known providers. Each call makes a new endpoint; the account
// settings share them among accounts (SharedEndpoints).
#include <memory>

#include "mail/engine/api/endpoint.h"

namespace Mirel::ImapEngine {

// Connect time-outs of every account's endpoints, in seconds.
inline constexpr unsigned kImapTimeoutSec = 615;
inline constexpr unsigned kSmtpTimeoutSec = 20;

// The providers' public server names.
inline constexpr const char* kGmailImapHost = "imap.gmail.com";
inline constexpr const char* kGmailSmtpHost = "smtp.gmail.com";
inline constexpr const char* kYahooImapHost = "imap.mail.yahoo.com";
inline constexpr const char* kYahooSmtpHost = "smtp.mail.yahoo.com";
inline constexpr const char* kOutlookImapHost = "imap-mail.outlook.com";
inline constexpr const char* kOutlookSmtpHost = "smtp-mail.outlook.com";

// Port 993 with TLS from the start; SMTP 465 with TLS from the start (Outlook: 587 with STARTTLS).
std::shared_ptr<Endpoint> gmail_account_generate_imap_endpoint();
std::shared_ptr<Endpoint> gmail_account_generate_smtp_endpoint();
std::shared_ptr<Endpoint> yahoo_account_generate_imap_endpoint();
std::shared_ptr<Endpoint> yahoo_account_generate_smtp_endpoint();
std::shared_ptr<Endpoint> outlook_account_generate_imap_endpoint();
std::shared_ptr<Endpoint> outlook_account_generate_smtp_endpoint();

}  // namespace Mirel::ImapEngine
