// Setting a composer up: replies, replies to all and forwards, "mailto:" links, reopened drafts,
// the start of the body with the signature, and the From choice.
#include <glib/gi18n-lib.h>
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>
#include <gtkmm/comboboxtext.h>

#include <map>

#include "common/log.h"
#include "common/printf.h"
#include "mail/client/composer/composer-headerbar.h"
#include "mail/client/composer/composer-widget.h"
#include "mail/client/util/util-webkit.h"
#include "mail/engine/api/account-information.h"
#include "mail/engine/api/email.h"
#include "mail/engine/api/engine.h"
#include "mail/engine/rfc822/rfc822-message-id-list.h"
#include "mail/engine/rfc822/rfc822-message.h"
#include "mail/engine/rfc822/rfc822-reply-utils.h"
#include "mail/engine/rfc822/rfc822-subject.h"
#include "mail/engine/util/util-html.h"

namespace {

// The line break after the empty span gives the marker a line of its own, so a body that starts
// with this has one more line at its top.
const char* const CURSOR_MARKER = "<span id=\"cursormarker\"></span></br>";

// An empty string counts as blank too, so an empty signature and one of nothing but spaces are
// treated alike.
bool blank(const std::string& text) { return text.find_first_not_of(" \t\n\r\f\v") == std::string::npos; }

// GLib's unescaping, which gives nothing for a broken escape: such text is taken as it stands.
std::string unescape(const std::string& text) {
  // The result is newly allocated, so it is copied and then freed. "a%20b" comes back as "a b",
  // while "100%" is a broken escape and is returned unchanged.
  gchar* out = g_uri_unescape_string(text.c_str(), nullptr);
  if (!out) return text;
  std::string result(out);
  g_free(out);
  return result;
}

}  // namespace

using Mirel::RFC822::MailboxAddresses;
namespace Utils = Mirel::RFC822::Utils;

// Identifiers are compared by value, as two loads of one e-mail may give different pointers. This
// keeps an e-mail from being listed twice and tells change_compose_type whether a quoted e-mail is
// new to this composer.
bool ComposerWidget::refers_to(const std::shared_ptr<Mirel::EmailIdentifier>& id) const {
  for (const auto& known : referred_ids)
    if (Mirel::EmailIdentifier::Equal()(known, id)) return true;
  return false;
}

// Puts the marker, and the signature if wanted, in front of what initial_body_ already holds. It
// must therefore run after set_up_referred has stored the quote there and before create_editor.
// The account's own signature wins; if that is unset or blank, the signature file in the home
// directory is tried.
void ComposerWidget::prepare_body_start(bool signature) {
  std::optional<std::string> text;
  if (signature && account_ && account_->get_information()) {
    const auto& own = account_->get_information()->get_email_signature();
    if (own && !blank(*own))
      text = smart_escape(own, true);
    else
      text = read_signature();
  }
  // With a signature the order is marker, two breaks, signature, quoted text: the user types above
  // the signature, and the signature stands above the quote.
  if (text)
    initial_body_ = std::string(CURSOR_MARKER) + "<br /><br />" + *text + initial_body_;
  else
    initial_body_ = CURSOR_MARKER + initial_body_;
}

// A missing, blank or unreadable file all give nullopt, and prepare_body_start then writes the
// marker alone.
std::optional<std::string> ComposerWidget::read_signature() const {
  const std::string path = Glib::build_filename(Glib::get_home_dir(), ".signature");
  // Having no such file is the ordinary case, so it is tested first and not logged as an error.
  // The read below can still fail, for instance for lack of permission.
  if (!Glib::file_test(path, Glib::FILE_TEST_EXISTS)) return std::nullopt;
  try {
    std::string text = Glib::file_get_contents(path);
    if (blank(text)) return std::nullopt;
    return smart_escape(text, false);
  } catch (const Glib::Error& e) {
    HLOG_DEBUG("Error reading signature file %s: %s", path.c_str(), e.what().c_str());
    return std::nullopt;
  }
}

// Gathers what a reply to `referred` needs, adding to what earlier e-mails brought. The reply_*
// lists grow whatever the type is, so that change_compose_type can switch to a reply later. The
// visible fields change only with modify_headers; a restored draft passes false to keep the
// recipients it was saved with.
void ComposerWidget::add_recipients_and_ids(ComposeType type, const Mirel::Email& referred, bool modify_headers) {
  Mirel::AccountInformation::MailboxList own;
  if (account_ && account_->get_information()) own = account_->get_information()->get_all_mailboxes();
  auto to = Utils::create_to_addresses_for_reply(referred, &own);
  auto cc = Utils::create_cc_addresses_for_reply_all(referred, &own);
  reply_to_recipients_ = Utils::merge_addresses(reply_to_recipients_.get(), to.get());
  // To wins over Cc: if one e-mail puts Ann in Cc and another makes her a To recipient, she ends
  // up in To alone. This needs the To list of the line above to be merged already.
  reply_cc_recipients_ = Utils::remove_addresses(Utils::merge_addresses(reply_cc_recipients_.get(), cc.get()).get(),
                                                 reply_to_recipients_.get());
  // This stands before the early return, so the From address is chosen even when the header fields
  // are to be left alone.
  set_preferred_from_address(referred, type);
  if (!modify_headers) return;
  // One edited field protects all three: after the user has touched Bcc, To and Cc are not filled
  // in either.
  if (!to_entry_.modified && !cc_entry_.modified && !bcc_entry_.modified) {
    if (type == ComposeType::REPLY || type == ComposeType::REPLY_ALL)
      to_entry_.set_addresses(Utils::merge_addresses(to_entry_.get_addresses().get(), to.get()));
    // Only a reply to all adds Cc recipients. The other types still drop from Cc whoever To now
    // holds.
    if (type == ComposeType::REPLY_ALL)
      cc_entry_.set_addresses(Utils::remove_addresses(
          Utils::merge_addresses(cc_entry_.get_addresses().get(), cc.get()).get(), to_entry_.get_addresses().get()));
    else
      cc_entry_.set_addresses(
          Utils::remove_addresses(cc_entry_.get_addresses().get(), to_entry_.get_addresses().get()));
    // Addresses filled in here must not count as the user's edits, or the next quoted e-mail could
    // no longer add its recipients.
    to_entry_.modified = false;
    cc_entry_.modified = false;
  }
  // Message-IDs are compared by value, so quoting two passages of one message lists it once.
  if (const auto& id = referred.get_message_id()) {
    bool known = false;
    for (const auto& have : in_reply_to) known = known || have->equal_to(*id);
    if (!known) in_reply_to.push_back(id);
  }
  if (referred.get_id() && !refers_to(referred.get_id())) referred_ids.push_back(referred.get_id());
}

// Picks the user's own address that the e-mail was sent to, so that the answer comes from it. The
// lists are searched in the order To, Cc, Bcc, From, and the first hit ends the search. If the
// user's work address is in Cc and his private one in Bcc, work is taken. Without a hit from_
// keeps its value, which the constructor set to the account's primary address.
void ComposerWidget::set_preferred_from_address(const Mirel::Email& referred, ComposeType type) {
  if (type == ComposeType::NEW_MESSAGE) {
    if (referred.get_from()) from_ = referred.get_from();
    return;
  }
  if (!account_ || !account_->get_information()) return;
  const auto own = account_->get_information()->get_all_mailboxes();
  for (const auto* list : {&referred.get_to(), &referred.get_cc(), &referred.get_bcc(), &referred.get_from()}) {
    // A header the e-mail lacks is a null pointer and is passed over.
    if (!*list) continue;
    for (const auto& address : own) {
      if ((*list)->contains(address->get_address())) {
        from_ = MailboxAddresses::create_single(address);
        return;
      }
    }
  }
}

// Fills the fields from a link. "mailto:ann?Subject=Hi%20there&cc=bob" gives To "ann", Subject "Hi
// there" and Cc "bob". The caller must have checked the scheme: the first seven characters are cut
// off unread.
void ComposerWidget::apply_mailto(const std::string& mailto) {
  if (mailto.size() <= 7) return;
  const std::string rest = mailto.substr(7);
  const size_t question = rest.find('?');
  // Without a question mark `question` is npos, and substr then takes the whole rest as the
  // address.
  const std::string address = unescape(rest.substr(0, question));
  std::multimap<std::string, std::string> headers;
  if (question != std::string::npos) {
    const std::string query = rest.substr(question + 1);
    size_t start = 0;
    // Splitting comes before unescaping, so a "%26" inside a value becomes an ampersand there and
    // does not end the value. With "a=1&b=2" the pieces start at 0 and 4, and start 8 ends the
    // loop. A trailing "&" yields one empty piece, which has no "=" and is skipped.
    while (start <= query.size()) {
      size_t end = query.find('&', start);
      if (end == std::string::npos) end = query.size();
      const std::string piece = query.substr(start, end - start);
      // Only the first "=" separates; later ones belong to the value.
      const size_t equals = piece.find('=');
      if (equals != std::string::npos) {
        // Names are lowered so that "Subject" and "SUBJECT" are both found by the lower-case
        // lookups below.
        gchar* name = g_ascii_strdown(unescape(piece.substr(0, equals)).c_str(), -1);
        headers.emplace(name, unescape(piece.substr(equals + 1)));
        g_free(name);
      }
      start = end + 1;
    }
  }
  auto first = [&](const char* name) -> std::optional<std::string> {
    auto found = headers.find(name);
    return found == headers.end() ? std::nullopt : std::optional<std::string>(found->second);
  };
  // A link may name recipients both before the question mark and in a "to" header; both are kept,
  // joined by a comma.
  if (!address.empty())
    set_to(first("to") ? Halcyra::format("%s,%s", address.c_str(), first("to")->c_str()) : address);
  else if (first("to"))
    set_to(*first("to"));
  if (auto cc = first("cc")) set_cc(*cc);
  if (auto bcc = first("bcc")) set_bcc(*bcc);
  if (auto subject = first("subject")) set_subject(*subject);
  // The link's body is plain text, so it is escaped: markup in it is shown as typed and does not
  // take effect.
  if (auto body = first("body")) set_message(Mirel::Html::preserve_whitespace(Mirel::Html::escape_markup(*body)));
  // A link from any web page could otherwise stage a private file for sending: the files it names
  // ("attach", "attachment") are not attached; the user attaches files himself.
  if (headers.count("attach") || headers.count("attachment"))
    HLOG_MESSAGE("Ignoring attachments named by a mailto: link");
}

// The composer is a managed widget, so the container it is added to will own it. The link is
// applied after construction because the setters need the entries that the constructor builds.
ComposerWidget* ComposerWidget::create_from_mailto(std::shared_ptr<Mirel::Account> account, const std::string& mailto,
                                                   Glib::RefPtr<Gio::Settings> settings,
                                                   GSettings* desktop_interface) {
  auto* composer = Gtk::make_managed<ComposerWidget>(std::move(account), ComposeType::NEW_MESSAGE,
                                                     std::move(settings), desktop_interface);
  composer->apply_mailto(mailto);
  return composer;
}

// Handles a further quote for an open composer, or else a switch between reply, reply to all and
// forward. A new quote leaves compose_type_ alone, and either way the composer is brought forward
// and focused.
void ComposerWidget::change_compose_type(ComposeType type, std::shared_ptr<Mirel::Email> referred,
                                         std::optional<std::string> quote) {
  // The same passage asked for twice running is inserted once.
  if (referred && quote && *quote != current_quote_) {
    current_quote_ = *quote;
    insert_quote(Utils::quote_email_for_reply(*referred, quote, Mirel::RFC822::TextFormat::HTML));
    // An e-mail already referred to gives only its quote. A new one also brings its recipients,
    // and the composer leaves its compact form so that they can be seen.
    if (!refers_to(referred->get_id())) {
      add_recipients_and_ids(type, *referred);
      ensure_paned();
    }
  } else if (type != compose_type_) {
    // Read before the switch, since filling the fields below could change the flags.
    const bool modified = to_entry_.modified || cc_entry_.modified || bcc_entry_.modified;
    switch (type) {
      case ComposeType::REPLY:
      case ComposeType::REPLY_ALL:
        set_subject(reply_subject_);
        if (!modified) {
          to_entry_.set_addresses(reply_to_recipients_);
          cc_entry_.set_addresses(type == ComposeType::REPLY_ALL ? reply_cc_recipients_ : nullptr);
        }
        break;
      case ComposeType::FORWARD:
        // The compact form hides the recipient fields, and a forward starts with none filled in,
        // so the user has to see them.
        if (state_ == ComposerState::INLINE_COMPACT) set_state(ComposerState::INLINE);
        set_subject(forward_subject_);
        if (!modified) {
          set_to("");
          set_cc("");
        }
        break;
      case ComposeType::NEW_MESSAGE:
        // Callers must not ask an open reply or forward to become a new message: this aborts the
        // program.
        g_assert_not_reached();
    }
    if (!modified) {
      to_entry_.modified = false;
      cc_entry_.modified = false;
    } else {
      // Recipients the user edited are kept, but selected, so that typing replaces them.
      to_entry_.select_region(0, -1);
    }
    compose_type_ = type;
  }
  if (auto* container = get_container()) container->present();
  set_focus();
}

// Finds the e-mails that a reopened draft answers and rebuilds the reply lists from them. The
// draft's own recipients are then compared with those lists to decide which fields count as
// edited. Needs account_ to be set.
Halcyra::Task<void> ComposerWidget::restore_draft_state_async() {
  // This copy of the shared flag outlives the composer, whose destructor sets it to false.
  auto alive = alive_;
  std::vector<std::shared_ptr<Mirel::Email>> found;
  // Copied because in_reply_to can grow while a search is awaited, which would invalidate the
  // loop's iterators.
  const auto ids = in_reply_to;
  const auto drafts = Mirel::EmailFlags::create_with(Mirel::EmailFlags::get_DRAFT());
  for (const auto& id : ids) {
    std::optional<Mirel::Account::EmailPaths> emails;
    try {
      emails = co_await account_->local_search_message_id_async(id, Mirel::EmailField::ENVELOPE, true,
                                                                std::nullopt, drafts);
    } catch (const Glib::Error&) {
      continue;
    }
    if (!*alive) co_return;
    if (!emails) continue;
    for (const auto& [email, paths] : *emails) {
      // One message can be found more than once, so the first exact match is enough for this id.
      if (email->get_message_id() && email->get_message_id()->equal_to(*id)) {
        found.push_back(email);
        break;
      }
    }
  }
  if (found.empty()) co_return;
  for (size_t i = 0; i < found.size(); ++i) {
    add_recipients_and_ids(compose_type_, *found[i], false);
    // With several originals the first one found names the subject.
    if (i == 0) {
      reply_subject_ = Utils::create_subject_for_reply(*found[i]);
      forward_subject_ = Utils::create_subject_for_forward(*found[i]);
    }
  }
  compose_type_ = get_cc().empty() ? ComposeType::REPLY : ComposeType::REPLY_ALL;
  to_entry_.modified = cc_entry_.modified = bcc_entry_.modified = false;
  // Two missing lists are equal; a missing one differs from a present one, even an empty one.
  auto differs = [](const std::shared_ptr<MailboxAddresses>& a, const std::shared_ptr<MailboxAddresses>& b) {
    if (!a || !b) return bool(a) != bool(b);
    return !a->equal_to(*b);
  };
  to_entry_.modified = differs(to_entry_.get_addresses(), reply_to_recipients_);
  // An empty Cc means a plain reply, so it is not an edit even when a reply to all would have had
  // Cc recipients.
  cc_entry_.modified = !get_cc().empty() && differs(cc_entry_.get_addresses(), reply_cc_recipients_);
  bcc_entry_.modified = !get_bcc().empty();
  // The compact form hides the recipients, so it is used only for a single original with the
  // recipients a reply would get anyway. A draft to Ann and Bob that answers Ann alone opens in
  // full.
  if (in_reply_to.size() > 1 || to_entry_.modified || cc_entry_.modified || bcc_entry_.modified) {
    set_state(ComposerState::INLINE);
  } else {
    set_state(ComposerState::INLINE_COMPACT);
    check_send();
  }
}

// Rebuilds the From choice. The handler is blocked because emptying and refilling the list emits
// "changed", which would run on_from_changed on a half-built list.
void ComposerWidget::update_from_field() {
  from_changed_.block();
  auto* label = widget<Gtk::Widget>("from label");
  auto* multiple = widget<Gtk::ComboBoxText>("from_multiple");
  // Everything is hidden first, so that each early return below leaves no stale choice on screen.
  label->hide();
  multiple->hide();
  widget<Gtk::Widget>("from_single")->hide();
  const Mirel::Engine::AccountMap* accounts = nullptr;
  try {
    accounts = &Mirel::Engine::get_instance()->get_accounts();
  } catch (const Glib::Error& e) {
    HLOG_DEBUG("Could not fetch account info: %s", e.what().c_str());
    return;
  }
  if (state_ == ComposerState::INLINE || state_ == ComposerState::INLINE_COMPACT || !account_ ||
      !account_->get_information())
    return;
  // One account with no alternate addresses leaves nothing to choose.
  if (accounts->size() <= 1 && !account_->get_information()->get_alternate_mailboxes()) return;
  static_cast<Gtk::Label*>(label)->set_text_with_mnemonic(_("_From:"));
  static_cast<Gtk::Label*>(label)->set_mnemonic_widget(*multiple);
  label->show();
  multiple->show();
  multiple->remove_all();
  // Row n of the box and from_list_[n] belong together; on_from_changed relies on it, so both are
  // emptied and filled in step.
  from_list_.clear();
  bool matched = false;
  auto add_account = [&](const std::shared_ptr<Mirel::Account>& account) {
    const auto& info = account->get_information();
    auto add = [&](std::shared_ptr<MailboxAddresses> list, const std::string& text) {
      from_list_.push_back({account, list});
      multiple->append(text);
      if (!matched && from_ && list->equal_to(*from_)) {
        multiple->set_active(int(from_list_.size()) - 1);
        matched = true;
      }
    };
    auto primary = MailboxAddresses::create_single(info->get_primary_mailbox_address());
    add(primary, primary->to_rfc822_string());
    if (const auto& alternates = info->get_alternate_mailboxes()) {
      for (const auto& alternate : *alternates) {
        auto list = MailboxAddresses::create_single(alternate);
        // The numbered placeholders let a translation swap the address and the account.
        gchar* text = g_strdup_printf(_("%1$s via %2$s"), list->to_rfc822_string().c_str(),
                                      info->get_email().value_or("").c_str());
        add(list, text);
        g_free(text);
      }
    }
  };
  // The current account goes first, which makes row 0 its primary address, the fallback below.
  add_account(account_);
  // Only a new message may move to another account; a reply or forward keeps to its own.
  if (compose_type_ == ComposeType::NEW_MESSAGE) {
    for (const auto& [email, info] : *accounts) {
      if (info == account_->get_information()) continue;
      try {
        add_account(Mirel::Engine::get_instance()->get_account_instance(info));
      } catch (const Glib::Error& e) {
        HLOG_DEBUG("Error getting account in composer: %s", e.what().c_str());
      }
    }
  }
  // No row matched from_, so row 0 is taken. The handler is called by hand, since its signal is
  // still blocked.
  if (!matched) {
    multiple->set_active(0);
    on_from_changed();
  }
  from_changed_.unblock();
}

// Takes over the chosen address. A row of another account also switches the composer to that
// account, with its contacts and a draft manager opened anew. Within the same account a draft
// manager is opened only if there is none yet.
void ComposerWidget::on_from_changed() {
  auto* multiple = widget<Gtk::ComboBoxText>("from_multiple");
  const int active = multiple->get_active_row_number();
  if (active >= 0) {
    g_assert(size_t(active) < from_list_.size());
    const auto& entry = from_list_[size_t(active)];
    from_ = entry.from;
    sender_.reset();
    if (entry.account != account_) {
      account_ = entry.account;
      set_up_completions();
      open_draft_manager();
      reset_draft_timer();
      return;
    }
  }
  if (!draft_manager_) {
    open_draft_manager();
    reset_draft_timer();
  }
}

// Called by the constructor before there is an editor, so the body and the files are only stored
// here, in initial_body_ and attach_on_load_, for later steps to use. `referred.email` must not be
// null.
void ComposerWidget::set_up_referred(const Referred& referred) {
  const auto& email = *referred.email;
  if (compose_type_ != ComposeType::NEW_MESSAGE) {
    add_recipients_and_ids(compose_type_, email);
    // Both subjects are prepared whatever the type, since change_compose_type may need the other
    // one.
    reply_subject_ = Utils::create_subject_for_reply(email);
    forward_subject_ = Utils::create_subject_for_forward(email);
    current_quote_ = referred.quote.value_or("");
    if (compose_type_ == ComposeType::FORWARD) {
      set_subject(forward_subject_);
      initial_body_ = "\n\n" + Utils::quote_email_for_forward(email, referred.quote, Mirel::RFC822::TextFormat::HTML);
      // A forward takes the original's files along at once; a reply only remembers them in
      // referred_attachments_.
      attach_on_load_ = email.get_attachments();
    } else {
      set_subject(reply_subject_);
      references = Utils::reply_references(email);
      initial_body_ = "\n\n" + Utils::quote_email_for_reply(email, referred.quote, Mirel::RFC822::TextFormat::HTML);
      if (!referred.quote) set_can_delete_quote(true);
    }
    referred_attachments_ = email.get_attachments();
    return;
  }
  // From here on the e-mail is opened again as the message itself: its headers and body are
  // copied, not quoted.
  current_quote_ = referred.quote.value_or("");
  if (email.get_to()) to_entry_.set_addresses(email.get_to());
  if (email.get_cc()) cc_entry_.set_addresses(email.get_cc());
  if (email.get_bcc()) bcc_entry_.set_addresses(email.get_bcc());
  if (const auto& ids = email.get_in_reply_to())
    for (const auto& id : ids->get_list()) in_reply_to.push_back(id);
  if (email.get_references()) references = email.get_references()->to_rfc822_string();
  if (email.get_subject()) set_subject(email.get_subject()->get_value());
  // A body that cannot be read leaves the editor empty, but the headers filled in above remain.
  try {
    if (auto message = email.get_message()) initial_body_ = message->get_body(true);
  } catch (const Glib::Error& e) {
    HLOG_DEBUG("Error getting message body: %s", e.what().c_str());
  }
  if (referred.is_draft) reopened_draft_id = email.get_id();
  attach_on_load_ = email.get_attachments();
}
