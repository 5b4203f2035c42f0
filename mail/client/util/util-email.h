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

namespace EmailUtil {

// The subject without its reply and forward prefixes, or the translated "(no subject)".
std::string strip_subject_prefixes(const Mirel::Email& email);

}  // namespace EmailUtil
