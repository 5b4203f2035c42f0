// The checks before sending, sending itself, and the message built from the composer's content.
#include <glib/gi18n-lib.h>
#include <glibmm/regex.h>

#include "common/log.h"
#include "mail/client/composer/composer-widget.h"
#include "mail/client/dialogs/alert-dialog.h"
#include "mail/client/util/util-error.h"
#include "mail/client/util/util-webkit.h"
#include "mail/engine/api/account-information.h"
#include "mail/engine/rfc822/rfc822-message-id-list.h"

namespace {

const char* const MAILER = "halcyra-mail/1.0.2";

std::vector<std::string> split(const std::string& text, const std::string& separators) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t end = text.find_first_of(separators, start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

std::string casefold(const std::string& text) {
  gchar* folded = g_utf8_casefold(text.c_str(), -1);
  std::string result(folded ? folded : "");
  g_free(folded);
  return result;
}

bool ends_with(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

// Whether the text (subject and unquoted body) speaks of an attachment: a word of the list as a
// whole token, or a file name with one of the suffixes that is not part of a web address.
bool ComposerWidget::text_mentions_attachment(const std::string& text) {
  Glib::RefPtr<Glib::Regex> addresses;
  try {
    addresses = Glib::Regex::create(address_pattern(), Glib::REGEX_CASELESS);
  } catch (const Glib::Error& e) {
    HLOG_DEBUG("Error building regex in keyword checker: %s", e.what().c_str());
  }
  const auto suffixes = split(casefold(".doc|.pdf|.xls|.ppt|.rtf|.pps"), "|");
  const auto words = split(
      casefold(_("attach|attaching|attaches|attachment|attachments|attached|enclose|enclosed|enclosing|encloses|"
                 "enclosure|enclosures")),
      "|");
  for (const auto& raw : split(text, "\n")) {
    if (raw.rfind("--", 0) == 0) return false;
    const std::string line = trim(casefold(raw));
    auto tokens = split(line, " \t");
    std::optional<std::string> found;
    for (const auto& word : words)
      for (const auto& token : tokens)
        if (!found && token == word) found = word;
    if (!found)
      for (const auto& suffix : suffixes)
        for (const auto& token : tokens)
          if (!found && ends_with(token, suffix)) found = suffix;
    if (!found) continue;
    std::string rest = line;
    if (addresses) {
      try {
        rest = addresses->replace(line, 0, "", Glib::RegexMatchFlags(0));
      } catch (const Glib::Error& e) {
        HLOG_DEBUG("Regex replacement error in keyword checker: %s", e.what().c_str());
        return false;
      }
    }
    if (rest.find(*found) != std::string::npos) return true;
  }
  return false;
}

Halcyra::Task<bool> ComposerWidget::email_contains_attachment_keywords() {
  std::string body = co_await Util::DOM::get_text_representation(*document_, "blockquote");
  co_return text_mentions_attachment(get_subject() + "\n" + body);
}

Halcyra::Task<bool> ComposerWidget::should_send() {
  auto alive = alive_;
  const bool subject_empty = trim(get_subject()).empty();
  const bool body_empty = (co_await get_html()).empty();
  if (!*alive) co_return false;
  const bool no_attachment = attached_files_.empty();
  const char* question = nullptr;
  if (subject_empty && body_empty && no_attachment)
    question = _("Send message with an empty subject and body?");
  else if (subject_empty)
    question = _("Send message with an empty subject?");
  else if (body_empty && no_attachment)
    question = _("Send message with an empty body?");
  else if (!body_empty && no_attachment && co_await email_contains_attachment_keywords())
    question = _("Send message without an attachment?");
  if (!*alive) co_return false;
  if (!question) co_return true;
  ComposerContainer* container = get_container();
  auto dialog = confirmation_dialog_new(container ? container->get_top_window() : nullptr, std::string(question),
                                        std::nullopt, std::string(_("_OK")));
  const int answer = co_await dialog->run_async();
  co_return *alive && answer == Gtk::RESPONSE_OK;
}

void ComposerWidget::on_send() {
  if (closing_started_ || sending_checks_) return;
  sending_checks_ = true;
  Halcyra::spawn(
      [](ComposerWidget* self, std::shared_ptr<bool> alive) -> Halcyra::Task<void> {
        const bool go = co_await self->should_send();
        if (!*alive) co_return;
        self->sending_checks_ = false;
        if (go) co_await send_async(self, alive);
      }(this, alive_),
      "send email");
}

Halcyra::Task<void> ComposerWidget::send_async(ComposerWidget* self, std::shared_ptr<bool> alive) {
  ComposerContainer* container = self->get_container();
  const ComposerState state = self->state_;
  if (container) container->vanish();
  self->closing_started_ = true;
  std::optional<Glib::Error> failure;
  try {
    co_await linkify_document(*self->document_);
    if (!*alive) co_return;
    auto email = co_await self->get_composed_email(std::nullopt, false);
    if (!*alive) co_return;
    co_await self->account_->send_email_async(email);
  } catch (const Glib::Error& e) {
    failure = e;
  }
  if (!*alive) co_return;
  if (failure) {
    HLOG_MESSAGE("Error sending email: %s", failure->what().c_str());
    // The message is still here to send again or save: the composer comes back with the reason.
    self->closing_started_ = false;
    container = self->get_container();
    if (container) {
      if (auto* widget = dynamic_cast<Gtk::Widget*>(container)) widget->show();
      if (self->state_ != state) self->set_state(state);
      container->present();
    }
    const std::string reason = describe_error(*failure);
    self->send_finished_.emit(reason);
    auto dialog = error_dialog_new(container ? container->get_top_window() : nullptr,
                                   std::string(_("Unable to send the message")), reason);
    co_await dialog->run_async();
    co_return;
  }
  self->send_finished_.emit(std::nullopt);
  if (auto semaphore = self->discard_draft()) {
    try {
      co_await semaphore->wait_async();
    } catch (const Glib::Error&) {
    }
    if (!*alive) co_return;
  }
  if (auto* c = self->get_container()) c->close_container();
}

Halcyra::Task<std::shared_ptr<Mirel::ComposedEmail>> ComposerWidget::get_composed_email(
    std::optional<Glib::DateTime> date, bool html_only) {
  auto email = Mirel::ComposedEmail::create(date ? *date : Glib::DateTime::create_now_local(), from_);
  email->set_sender(sender_);
  if (!to_entry_.get_empty() && to_entry_.get_addresses()) email->set_to(to_entry_.get_addresses());
  if (!cc_entry_.get_empty() && cc_entry_.get_addresses()) email->set_cc(cc_entry_.get_addresses());
  if (!bcc_entry_.get_empty() && bcc_entry_.get_addresses()) email->set_bcc(bcc_entry_.get_addresses());
  if (!reply_to_entry_.get_empty() && reply_to_entry_.get_addresses())
    email->set_reply_to(reply_to_entry_.get_addresses());
  if ((compose_type_ == ComposeType::REPLY || compose_type_ == ComposeType::REPLY_ALL) && !in_reply_to.empty())
    email->set_in_reply_to(Mirel::RFC822::MessageIDList::create(in_reply_to)->to_rfc822_string());
  if (!references.empty()) email->set_references(references);
  if (!get_subject().empty()) email->set_subject(get_subject());
  for (const auto& file : attached_files_) email->get_attachment_files().insert(file);
  if (html_only || get_compose_as_html()) email->set_body_html(co_await get_html());
  if (!html_only) {
    auto body = co_await Util::DOM::select(*document_, WebKitDom::Node{0}, "#message-body");
    if (body) email->set_body_text(co_await html_to_flowed_text(*document_, *body));
  }
  email->set_mailer(std::string(MAILER));
  co_return email;
}
