/*
 * Orders conversations by their newest received e-mail and prepares subjects for display. Both
 * conversation orders rest on compare_latest_ascending, so sorting on e-mails fetched beforehand
 * gives the same result.
 */
#include "mail/client/util/util-email.h"

#include <glib/gi18n.h>

#include "mail/client/util/util-international.h"
#include "mail/engine/api/email.h"
#include "mail/engine/app/conversation-monitor/conversation.h"
#include "mail/engine/rfc822/rfc822-subject.h"

int compare_conversation_ascending(const Mirel::App::Conversation& a, const Mirel::App::Conversation& b) {
  using Mirel::App::ConversationLocation;
  return compare_latest_ascending(a.get_latest_recv_email(ConversationLocation::IN_FOLDER_OUT_OF_FOLDER),
                                  b.get_latest_recv_email(ConversationLocation::IN_FOLDER_OUT_OF_FOLDER));
}

int compare_latest_ascending(const std::shared_ptr<Mirel::Email>& a, const std::shared_ptr<Mirel::Email>& b) {
  // Two missing e-mails are equal and one missing sorts first, so both pointers are set when the
  // dates are compared.
  if (!a && !b) return 0;
  if (!a) return -1;
  if (!b) return 1;
  return Mirel::Email::compare_recv_date_ascending(*a, *b);
}

int compare_conversation_descending(const Mirel::App::Conversation& a, const Mirel::App::Conversation& b) {
  // Swapping the arguments keeps this the exact reverse without negating a result.
  return compare_conversation_ascending(b, a);
}

namespace EmailUtil {

std::string strip_subject_prefixes(const Mirel::Email& email) {
  std::string stripped;
  if (const auto& subject = email.get_subject()) stripped = subject->strip_prefixes();
  // Reached both without a subject and with one made up of prefixes alone, such as "Re: Fwd:".
  if (stripped.empty()) return g_dgettext(International::TEXT_DOMAIN, "(no subject)");
  return stripped;
}

}  // namespace EmailUtil
