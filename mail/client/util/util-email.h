#pragma once
// Conversation order and subject display shared by the conversation list and the notifications.
#include <memory>
#include <string>

namespace Mirel {
class Email;
namespace App {
class Conversation;
}
}  // namespace Mirel

// By the newest received e-mail, preferring one in the conversation's own folder; a conversation
// without mail sorts first. Distinct conversations with mail never compare equal.
int compare_conversation_ascending(const Mirel::App::Conversation& a, const Mirel::App::Conversation& b);
int compare_conversation_descending(const Mirel::App::Conversation& a, const Mirel::App::Conversation& b);
// The same order on the conversations' newest e-mails taken beforehand (none for no mail), for
// sorting many conversations without finding each one's newest e-mail at every comparison.
int compare_latest_ascending(const std::shared_ptr<Mirel::Email>& a, const std::shared_ptr<Mirel::Email>& b);

namespace EmailUtil {

// The subject without its reply and forward prefixes, or the translated "(no subject)".
std::string strip_subject_prefixes(const Mirel::Email& email);

}  // namespace EmailUtil
