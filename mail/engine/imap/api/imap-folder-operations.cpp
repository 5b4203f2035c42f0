// The email operations of an open IMAP folder: each builds its commands, sends them as one batch on the
// folder's session and turns the completions and the collected FETCH and SEARCH data into its result.
#include "common/awaiters.h"
#include "common/log.h"
#include "common/printf.h"
#include "mail/engine/api/email.h"
#include "mail/engine/api/engine-error.h"
#include "mail/engine/api/folder-path.h"
#include "mail/engine/imap/api/imap-email-flags.h"
#include "mail/engine/imap/api/imap-email-properties.h"
#include "mail/engine/imap/api/imap-error.h"
#include "mail/engine/imap/api/imap-folder-properties.h"
#include "mail/engine/imap/api/imap-folder.h"
#include "mail/engine/imap/command/fetch-command.h"
#include "mail/engine/imap/command/mailbox-specifier.h"
#include "mail/engine/imap/command/message-commands.h"
#include "mail/engine/imap/command/search-command.h"
#include "mail/engine/imap/command/search-criteria.h"
#include "mail/engine/imap/message/envelope.h"
#include "mail/engine/imap/message/imap-db-email-identifier.h"
#include "mail/engine/imap/message/internal-date.h"
#include "mail/engine/imap/message/message-set.h"
#include "mail/engine/imap/message/rfc822-values.h"
#include "mail/engine/imap/message/sequence-number.h"
#include "mail/engine/imap/parameter/atom-parameter.h"
#include "mail/engine/imap/parameter/list-parameter.h"
#include "mail/engine/imap/parameter/number-parameter.h"
#include "mail/engine/imap/message/message-flags.h"
#include "mail/engine/imap/response/capabilities.h"
#include "mail/engine/imap/response/fetched-data.h"
#include "mail/engine/imap/response/response-code-type.h"
#include "mail/engine/imap/response/response-code.h"
#include "mail/engine/imap/response/status-response.h"
#include "mail/engine/nonblocking/concurrent.h"
#include "mail/engine/nonblocking/mutex.h"
#include "mail/engine/rfc822/rfc822-message.h"
#include "mail/engine/rfc822/rfc822-preview-text.h"

namespace Mirel::Imap {

namespace {

using Spec = FetchBodyDataSpecifier;
// Asking for a single part of the envelope, such as the subject, is enough to match this mask,
// because it is tested with wants().
constexpr EmailField ENVELOPE_OR_HEADER = EmailField::ENVELOPE | EmailField::HEADER;

// True when at least one bit of the group is requested, not necessarily the whole group. Code that
// needs the complete group tests is_all_set itself.
bool wants(EmailField fields, EmailField group) { return EmailFieldUtil::is_any_set(fields, group); }

// What a log line may say of fetched data: which items came, never their contents.
std::string describe_items(const FetchedData& data) {
  std::string text = Halcyra::format("#%s", data.get_seq_num()->to_string().c_str());
  for (const auto& [item, value] : data.get_data_map())
    text += std::string(" ") + fetch_data_specifier_to_string(item);
  for (const auto& [spec, bytes] : data.get_body_data_map())
    text += Halcyra::format(" %s(%llu bytes)", spec->serialize_response().c_str(),
                            static_cast<unsigned long long>(bytes ? bytes->get_size() : 0));
  return text;
}

// Called when a requested body section is not in the response, to log which sections the server
// did send.
void log_body_items(const std::string& folder, const FetchedData& data) {
  for (const auto& [spec, bytes] : data.get_body_data_map())
    HLOG_MESSAGE("[%s] has %s", folder.c_str(), spec->to_string().c_str());
}

// An absent or empty header gives null, so the parser never sees an empty string.
std::shared_ptr<RFC822::MailboxAddresses> addresses(const RFC822::Header& header, const char* name) {
  auto value = header.get_header(name);
  if (!value || value->empty()) return nullptr;
  return RFC822::MailboxAddresses::create_from_rfc822_string(*value);
}

// Operation names for errors (named, not literals: GCC 12 mishandles a literal inside co_await).
constexpr const char* OP_COPY_EMAIL = "copy_email";
constexpr const char* OP_MOVE_EMAIL = "move_email";
constexpr const char* OP_CREATE_EMAIL = "create_email";
constexpr const char* OP_LIST_EMAIL = "list_email";
constexpr const char* OP_LIST_UIDS = "list_uids";
constexpr const char* OP_LIST_FLAGS = "list_flags";
constexpr const char* OP_MARK_EMAIL = "mark_email";
constexpr const char* OP_REMOVE_EMAIL = "remove_email";
constexpr const char* OP_SEARCH = "search";
constexpr const char* OP_UID_TO_POSITION = "uid_to_position";

// A batch of one command. (Built outside co_await: GCC 12 miscompiles an initializer list there.)
std::vector<std::shared_ptr<Command>> one(std::shared_ptr<Command> cmd) {
  std::vector<std::shared_ptr<Command>> cmds;
  cmds.push_back(std::move(cmd));
  return cmds;
}

// Emails converted per worker job, so a large listing spreads over the pool's threads.
constexpr size_t CONVERSION_CHUNK = 500;

}  // namespace

// The body sections requested by one listing, kept so that convert_one can look up the matching
// data in the responses. A null member means that section was not requested.
struct Folder::ListSpecifiers {
  std::shared_ptr<Spec> header;
  std::shared_ptr<Spec> body;
  std::shared_ptr<Spec> preview;
  std::shared_ptr<Spec> preview_charset;
};

// Runs a batch under the command mutex and hands its completions and collected data to the caller.
// One batch at a time may use the accumulators, which is why the operations here send through this
// method. It throws when sending fails or when a completion reports something other than OK, so a
// returned batch holds no refused command.
Halcyra::Task<Folder::Batch> Folder::exec_commands_async(const char* op,
                                                         std::vector<std::shared_ptr<Command>> cmds,
                                                         Glib::RefPtr<Gio::Cancellable> cancellable) {
  // Keeps the folder alive while the coroutine is suspended, even if the caller drops its last
  // reference.
  auto self = shared_from_this();
  int token = co_await cmd_mutex_->claim_async(cancellable);
  Batch batch;
  std::optional<Glib::Error> failure;
  try {
    // The folder may have been closed while this call waited for the mutex, so the check the
    // callers made beforehand is not enough.
    check_open();
    // The local reference keeps the session object alive during the send even if session_ is reset
    // meanwhile.
    auto session = session_;
    executing_ = true;
    batch.completions = co_await session->send_multiple_commands_async(cmds, cancellable);
  } catch (const Glib::Error& err) {
    // The error is held back so that the flag, the accumulators and the mutex are restored on this
    // path just as after a successful send.
    failure = err;
  }
  executing_ = false;
  // The accumulators are emptied before the mutex is released; otherwise the next batch would
  // receive data belonging to this one. After a failure, whatever had been collected is discarded
  // with the batch.
  batch.copyuid = std::move(copyuid_accumulator_);
  copyuid_accumulator_.reset();
  batch.fetched.swap(fetch_accumulator_);
  batch.search.swap(search_accumulator_);
  cmd_mutex_->release(token);
  if (failure) {
    // Cancellation and NOT_OPEN pass through unaltered. Other errors gain the operation and folder
    // name but keep their domain and code, so tests on the code still match.
    if (Halcyra::is_cancelled(*failure) || is_engine_error(*failure, EngineError::NOT_OPEN)) throw *failure;
    // The session's own errors do not say what was being done.
    throw Glib::Error(
        failure->domain(), failure->code(),
        Halcyra::format("%s on %s failed: %s", op, to_string().c_str(), failure->what().c_str()));
  }
  // Completions are examined in the order the commands were given, and the first bad one decides
  // the error. Commands elsewhere in the batch may already have taken effect on the server. A
  // command without a completion raises nothing here, so callers that need its response look for
  // it themselves.
  for (const auto& cmd : cmds) {
    auto it = batch.completions.find(cmd);
    if (it != batch.completions.end()) throw_on_failed_status(op, *it->second, *cmd);
  }
  co_return batch;
}

// Turns a tagged response into an exception unless it is OK: NO becomes SERVER_ERROR, BAD becomes
// INVALID or a request to retry, and other statuses become NOT_SUPPORTED.
void Folder::throw_on_failed_status(const char*, const StatusResponse& response, const Command& cmd) {
  auto cmd_text = cmd.to_string();
  auto text = response.to_string();
  switch (response.get_status()) {
    case Status::OK:
      return;
    case Status::NO:
      throw_error(Error::SERVER_ERROR, Halcyra::format("Request %s failed on %s: %s", cmd_text.c_str(),
                                                       to_string().c_str(), text.c_str()));
    case Status::BAD:
      // Some servers reject the space in a header-fields section. A BAD for a FETCH that used it
      // sets the hack flag and throws RETRY, which list_email_async catches to rebuild the command
      // without the space. The rebuilt command no longer meets this condition, so a second BAD
      // ends as INVALID instead of looping. The flag stays set, so later listings on this folder
      // leave out the space from the start.
      if (auto fetch = dynamic_cast<const FetchCommand*>(&cmd)) {
        for (const auto& spec : fetch->get_for_body_data_specifiers()) {
          auto part = spec->get_section_part();
          if ((part == Spec::SectionPart::HEADER_FIELDS || part == Spec::SectionPart::HEADER_FIELDS_NOT) &&
              spec->get_request_header_fields_space()) {
            imap_header_fields_hack_ = true;
            throw Glib::Error(folder_error_quark(), int(FolderError::RETRY),
                              "BAD response to header.fields FETCH BODY, retry with hack");
          }
        }
      }
      throw_error(Error::INVALID, Halcyra::format("Bad request %s on %s: %s", cmd_text.c_str(),
                                                  to_string().c_str(), text.c_str()));
    default:
      throw_error(Error::NOT_SUPPORTED, Halcyra::format("Unknown response status to %s on %s: %s",
                                                        cmd_text.c_str(), to_string().c_str(), text.c_str()));
  }
}

// Uses UID SEARCH with the message set as its criterion, so a set of positions is translated to
// UIDs: positions 1:3 might give 7, 9 and 12. No match gives nullopt, not an empty set.
Halcyra::Task<std::optional<Folder::UIDSet>> Folder::list_uids_async(
    std::shared_ptr<MessageSet> msg_set, Glib::RefPtr<Gio::Cancellable> cancellable) {
  auto self = shared_from_this();
  check_open();
  SearchCriteria criteria(SearchCriterion::message_set(*msg_set));
  auto cmds = one(SearchCommand::create_uid(criteria));
  auto batch = co_await exec_commands_async(OP_LIST_UIDS, cmds, cancellable);
  if (batch.search.empty()) co_return std::nullopt;
  UIDSet uids;
  for (auto value : batch.search) uids.insert(UID::create(value));
  co_return uids;
}

// Every item of a listing goes in one FETCH: the server reads each message once and answers with
// one response per message, where a command per item would make it walk the set again for each.
std::vector<std::shared_ptr<Command>> Folder::assemble_list_commands(const MessageSet& msg_set,
                                                                     EmailField fields,
                                                                     ListSpecifiers& specs) {
  std::vector<FetchDataSpecifier> items;
  std::vector<std::shared_ptr<Spec>> bodies;
  // A UID FETCH returns the UID without being asked, but a fetch by position does not, and
  // convert_one drops messages that have none. With no fields requested, UID also gives the
  // command something to fetch.
  if (!msg_set.get_is_uid() || fields == EmailField::NONE) items.push_back(FetchDataSpecifier::UID);

  // The retry loop passes the same object again, so sections from the previous attempt must be
  // cleared.
  specs = {};
  if (wants(fields, ENVELOPE_OR_HEADER)) {
    std::vector<std::string> names;
    // The full envelope is fetched as one ENVELOPE item plus the References header. A partial
    // request names just the headers it needs: DATE and SUBJECT together ask for "Date" and
    // "Subject" and no ENVELOPE.
    const bool whole_envelope = EmailFieldUtil::is_all_set(fields, EmailField::ENVELOPE);
    if (whole_envelope) {
      items.push_back(FetchDataSpecifier::ENVELOPE);
      // The IMAP envelope has no References.
      names.push_back("References");
    } else {
      for (auto group : EmailFieldUtil::all()) {
        if (!wants(fields, group)) continue;
        switch (group) {
          case EmailField::DATE:
            names.insert(names.end(), {"Date"});
            break;
          case EmailField::ORIGINATORS:
            names.insert(names.end(), {"From", "Sender", "Reply-To"});
            break;
          case EmailField::RECEIVERS:
            names.insert(names.end(), {"To", "Cc", "Bcc"});
            break;
          // Threading data is set from the three headers together, so requesting this group brings
          // in all of them.
          case EmailField::REFERENCES:
            names.insert(names.end(), {"References", "Message-ID", "In-Reply-To"});
            break;
          case EmailField::SUBJECT:
            names.insert(names.end(), {"Subject"});
            break;
          default:
            break;
        }
      }
    }
    if (wants(fields, EmailField::HEADER)) items.push_back(FetchDataSpecifier::RFC822_HEADER);
    // The list is empty when HEADER was requested without any envelope group; the full header item
    // then covers the request and specs.header stays null.
    if (!names.empty()) {
      // The peek form keeps the fetch from setting \Seen on the server, as do the other sections
      // requested below.
      specs.header = Spec::create_peek(Spec::SectionPart::HEADER_FIELDS, {}, -1, -1, names);
      if (imap_header_fields_hack_) specs.header->omit_request_header_fields_space();
      bodies.push_back(specs.header);
    }
  }
  if (wants(fields, EmailField::BODY)) {
    specs.body = Spec::create_peek(Spec::SectionPart::TEXT, {}, -1, -1, std::nullopt);
    bodies.push_back(specs.body);
  }
  if (wants(fields, EmailField::PREVIEW)) {
    // The preview is the first 128 bytes of MIME part 1, starting at offset 0. The part's MIME
    // header is fetched with it because the bytes cannot be decoded without the charset and
    // transfer encoding.
    specs.preview = Spec::create_peek(Spec::SectionPart::NONE, {1}, 0, 128, std::nullopt);
    bodies.push_back(specs.preview);
    specs.preview_charset = Spec::create_peek(Spec::SectionPart::MIME, {1}, -1, -1, std::nullopt);
    bodies.push_back(specs.preview_charset);
  }
  // Both items are needed: convert_one sets the properties only when date and size have both
  // arrived.
  if (wants(fields, EmailField::PROPERTIES)) {
    items.push_back(FetchDataSpecifier::INTERNALDATE);
    items.push_back(FetchDataSpecifier::RFC822_SIZE);
  }
  if (wants(fields, EmailField::FLAGS)) items.push_back(FetchDataSpecifier::FLAGS);
  std::vector<std::shared_ptr<Command>> cmds;
  // With nothing to fetch the result is an empty batch, which list_email_async reports as INVALID.
  if (!items.empty() || !bodies.empty()) cmds.push_back(FetchCommand::create(msg_set, items, bodies));
  return cmds;
}

namespace {

// One entry of a listing; null when it is left out (logged).
std::shared_ptr<Email> convert_one(const std::string& folder, const FetchedData& data,
                                   const std::shared_ptr<Spec>& header_spec,
                                   const std::shared_ptr<Spec>& body_spec,
                                   const std::shared_ptr<Spec>& preview_spec,
                                   const std::shared_ptr<Spec>& preview_charset_spec, EmailField fields) {
  // The UID becomes the email's identity, so a response without one cannot be used whatever else
  // it holds.
  auto uid = data.get<UID>(FetchDataSpecifier::UID);
  if (!uid) {
    HLOG_MESSAGE("Unable to list message #%s on %s: No UID returned from server",
                 data.get_seq_num()->to_string().c_str(), folder.c_str());
    return nullptr;
  }
  auto email = Email::create(ImapDB::EmailIdentifier::create_no_message_id(uid));
  try {
    std::shared_ptr<RFC822::MessageID> message_id;
    std::shared_ptr<RFC822::MessageIDList> in_reply_to, references;
    std::shared_ptr<InternalDate> internaldate;
    std::shared_ptr<RFC822::Size> size;
    // The data items are applied first and the header section afterwards, so the section fills in
    // only what the envelope did not supply. Date, size and the message identifiers wait in locals
    // because their setters need several values at once.
    for (const auto& [item, value] : data.get_data_map()) {
      if (!value) continue;
      switch (item) {
        case FetchDataSpecifier::ENVELOPE:
          if (auto envelope = std::dynamic_pointer_cast<Envelope>(value)) {
            email->set_send_date(envelope->get_sent());
            email->set_message_subject(envelope->get_subject());
            email->set_originators(envelope->get_from(), envelope->get_sender(), envelope->get_reply_to());
            email->set_receivers(envelope->get_to(), envelope->get_cc(), envelope->get_bcc());
            message_id = envelope->get_message_id();
            in_reply_to = envelope->get_in_reply_to();
          }
          break;
        case FetchDataSpecifier::RFC822_HEADER:
          if (auto header = std::dynamic_pointer_cast<RFC822::Header>(value))
            email->set_message_header(header);
          break;
        case FetchDataSpecifier::RFC822_TEXT:
          if (auto text = std::dynamic_pointer_cast<RFC822::Text>(value)) email->set_message_body(text);
          break;
        case FetchDataSpecifier::FLAGS:
          if (auto flags = std::dynamic_pointer_cast<MessageFlags>(value))
            email->set_flags(EmailFlags::create(flags));
          break;
        case FetchDataSpecifier::INTERNALDATE:
          internaldate = std::dynamic_pointer_cast<InternalDate>(value);
          break;
        case FetchDataSpecifier::RFC822_SIZE:
          size = std::dynamic_pointer_cast<RFC822::Size>(value);
          break;
        default:
          break;
      }
    }
    if (internaldate && size) email->set_email_properties(EmailProperties::create(internaldate, size));

    // Evaluated at each call against what the email holds by then, so a group already filled from
    // the envelope is not overwritten from the header section.
    auto missing = [&](EmailField group) {
      return wants(fields, group) && !EmailFieldUtil::is_all_set(email->get_fields(), group);
    };
    if (header_spec) {
      auto bytes = data.get_body_data(*header_spec);
      // A missing section is logged and conversion goes on. The field check at the end drops the
      // message if a requested group was left unset.
      if (!bytes) {
        HLOG_MESSAGE("[%s] No header specifier \"%s\" found:", folder.c_str(),
                     header_spec->to_string().c_str());
        log_body_items(folder, data);
      } else {
        RFC822::Header header(bytes);
        if (missing(EmailField::DATE)) {
          auto date = header.get_header("Date");
          email->set_send_date(date && !date->empty() ? RFC822::Date::create(*date) : nullptr);
        }
        if (missing(EmailField::ORIGINATORS))
          email->set_originators(addresses(header, "From"), addresses(header, "Sender"),
                                 addresses(header, "Reply-To"));
        if (missing(EmailField::RECEIVERS))
          email->set_receivers(addresses(header, "To"), addresses(header, "Cc"), addresses(header, "Bcc"));
        // An identifier from the envelope takes precedence; the header is read only when there was
        // none. In-Reply-To is treated the same way below.
        if (!message_id) {
          auto value = header.get_header("Message-ID");
          if (value && !value->empty()) message_id = RFC822::MessageID::create(*value);
        }
        if (!in_reply_to) {
          auto value = header.get_header("In-Reply-To");
          if (value && !value->empty())
            in_reply_to = RFC822::MessageIDList::create_from_rfc822_string(*value);
        }
        if (auto value = header.get_header("References"); value && !value->empty())
          references = RFC822::MessageIDList::create_from_rfc822_string(*value);
        if (missing(EmailField::SUBJECT)) {
          auto subject = header.get_header("Subject");
          email->set_message_subject(subject ? RFC822::Subject::create_decode(*subject) : nullptr);
        }
      }
    }
    // This must come after both sources have been read: with a full envelope, the first two values
    // come from ENVELOPE and the References from the header section.
    if (missing(EmailField::REFERENCES)) email->set_full_references(message_id, in_reply_to, references);
    if (body_spec) {
      if (auto bytes = data.get_body_data(*body_spec)) {
        email->set_message_body(RFC822::Text::create(bytes));
      } else {
        HLOG_MESSAGE("[%s] No body specifier \"%s\" found", folder.c_str(), body_spec->to_string().c_str());
        log_body_items(folder, data);
      }
    }
    if (preview_spec && preview_charset_spec) {
      auto preview = data.get_body_data(*preview_spec);
      auto charset = data.get_body_data(*preview_charset_spec);
      // One section without the other gives no preview, since the text is decoded according to the
      // part's MIME header.
      if (preview && charset) {
        email->set_message_preview(RFC822::PreviewText::create_with_header(preview, charset));
      } else {
        HLOG_MESSAGE("[%s] No preview specifiers \"%s\" and \"%s\" found", folder.c_str(),
                     preview_spec->to_string().c_str(), preview_charset_spec->to_string().c_str());
        log_body_items(folder, data);
      }
    }
  } catch (const Glib::Error& err) {
    // A message that cannot be parsed costs only its own entry; the rest of the listing is still
    // returned.
    HLOG_DEBUG("%s: Unable to convert email for %s %s: %s", folder.c_str(), uid->to_string().c_str(),
               describe_items(data).c_str(), err.what().c_str());
    return nullptr;
  }
  // An email lacking a requested field is left out, so callers can rely on the fields they asked
  // for. If PROPERTIES was requested and the server sent INTERNALDATE without RFC822.SIZE, the
  // message is dropped here.
  if (!EmailFieldUtil::fulfills(email->get_fields(), fields)) {
    HLOG_MESSAGE("%s: %s missing=%s fetched=%s", folder.c_str(), email->get_id()->to_string().c_str(),
                 EmailFieldUtil::to_list_string(EmailFieldUtil::clear(fields, email->get_fields())).c_str(),
                 describe_items(data).c_str());
    return nullptr;
  }
  return email;
}

}  // namespace

// Works purely on its arguments and touches no folder object, so it can run on a worker thread.
// Rejected messages are skipped, which means the result may be shorter than the input.
std::vector<std::shared_ptr<Email>> Folder::fetched_data_to_emails(const std::string& folder,
                                                                   const FetchMap& fetched,
                                                                   const ListSpecifiers& specs,
                                                                   EmailField fields) {
  std::vector<std::shared_ptr<Email>> emails;
  emails.reserve(fetched.size());
  for (const auto& [seq, data] : fetched)
    if (auto email = convert_one(folder, *data, specs.header, specs.body, specs.preview,
                                 specs.preview_charset, fields))
      emails.push_back(std::move(email));
  return emails;
}

// Fetches the requested fields for a set of messages and converts the responses on the worker
// pool. Messages that fail conversion are missing from the result without an error, while a
// refused FETCH throws.
Halcyra::Task<std::vector<std::shared_ptr<Email>>> Folder::list_email_async(
    std::shared_ptr<MessageSet> msg_set, EmailField fields, Glib::RefPtr<Gio::Cancellable> cancellable,
    std::optional<uint64_t> answer_bound) {
  auto self = shared_from_this();
  check_open();
  ListSpecifiers specs;
  Batch batch;
  // The commands are rebuilt on each pass because a retry changes how the header section is
  // written.
  while (true) {
    auto cmds = assemble_list_commands(*msg_set, fields, specs);
    for (auto& cmd : cmds)
      if (auto fetch = std::dynamic_pointer_cast<FetchCommand>(cmd)) fetch->set_answer_bound(answer_bound);
    if (cmds.empty())
      throw_error(Error::INVALID, Halcyra::format("No FETCH commands generate for list request %s %s",
                                                  msg_set->to_string().c_str(),
                                                  EmailFieldUtil::to_list_string(fields).c_str()));
    try {
      batch = co_await exec_commands_async(OP_LIST_EMAIL, std::move(cmds), cancellable);
      break;
    } catch (const Glib::Error& err) {
      // RETRY is raised after exec_commands_async has done its error wrapping, so it arrives with
      // its own domain and code. Everything else goes to the caller.
      if (err.domain() != folder_error_quark() || err.code() != int(FolderError::RETRY)) throw;
      HLOG_DEBUG("Retryable server failure detected for %s: %s", to_string().c_str(), err.what().c_str());
    }
  }
  if (batch.fetched.empty()) co_return std::vector<std::shared_ptr<Email>>{};

  // The folder's text is copied: the jobs never read the folder itself.
  const std::string folder = to_string();
  // The responses are split in map order into pieces of at most CONVERSION_CHUNK: 1200 messages
  // become pieces of 500, 500 and 200.
  std::vector<FetchMap> chunks;
  for (auto& entry : batch.fetched) {
    if (chunks.empty() || chunks.back().size() >= CONVERSION_CHUNK) chunks.emplace_back();
    chunks.back().insert(entry);
  }
  batch.fetched.clear();
  // Sized before the jobs start, so each job writes to its own element without a lock and the
  // vector never reallocates under them.
  std::vector<std::vector<std::shared_ptr<Email>>> results(chunks.size());
  std::vector<Halcyra::Task<void>> jobs;
  auto pool = Nonblocking::Concurrent::get_global();
  for (size_t i = 0; i < chunks.size(); ++i) {
    // The jobs refer to locals of this coroutine by reference, which is valid because the
    // coroutine waits for them below. The index is captured by value since the loop variable
    // changes.
    jobs.push_back(pool->schedule_async(
        [&folder, &chunks, &results, &specs, fields, i](const Glib::RefPtr<Gio::Cancellable>&) {
          results[i] = fetched_data_to_emails(folder, chunks[i], specs, fields);
        },
        cancellable));
  }
  // The chunks, results and specifiers must outlive the jobs, so nothing may leave this function
  // between scheduling and this wait.
  co_await Halcyra::when_all(std::move(jobs));
  std::vector<std::shared_ptr<Email>> emails;
  // Joining by chunk index keeps the order of the fetched map, whichever job finished first.
  for (auto& part : results)
    for (auto& email : part) emails.push_back(std::move(email));
  co_return emails;
}

// Fetches the UIDs of the set and maps each to its current position: a response for position 40
// with UID 812 gives 812 to 40. Responses without a UID are skipped, and nullopt means that no
// FETCH data came at all. Positions shift when messages are expunged, so the map describes the
// mailbox only as it was at the time of the fetch.
Halcyra::Task<std::optional<Folder::PositionMap>> Folder::uid_to_position_async(
    std::shared_ptr<MessageSet> msg_set, Glib::RefPtr<Gio::Cancellable> cancellable) {
  auto self = shared_from_this();
  check_open();
  auto cmds = one(FetchCommand::create_data_type(*msg_set, FetchDataSpecifier::UID));
  auto batch = co_await exec_commands_async(OP_UID_TO_POSITION, cmds, cancellable);
  if (batch.fetched.empty()) co_return std::nullopt;
  PositionMap map;
  for (const auto& [seq, data] : batch.fetched)
    if (auto uid = data->get<UID>(FetchDataSpecifier::UID)) map[uid] = data->get_seq_num();
  co_return map;
}

// Translates the engine flags to IMAP flags and sends up to two STORE commands per set, one adding
// and one removing. Three sets with changes both ways make six commands in one batch.
Halcyra::Task<void> Folder::mark_email_async(std::vector<std::shared_ptr<MessageSet>> msg_sets,
                                             std::shared_ptr<Mirel::EmailFlags> flags_to_add,
                                             std::shared_ptr<Mirel::EmailFlags> flags_to_remove,
                                             Glib::RefPtr<Gio::Cancellable> cancellable) {
  auto self = shared_from_this();
  check_open();
  std::vector<std::shared_ptr<MessageFlag>> add, remove;
  MessageFlag::from_email_flags(flags_to_add.get(), flags_to_remove.get(), add, remove);
  // When the translation leaves nothing to store, no command is sent.
  if (add.empty() && remove.empty()) co_return;
  std::vector<std::shared_ptr<Command>> cmds;
  for (const auto& set : msg_sets) {
    if (!add.empty()) cmds.push_back(StoreCommand::create(*set, add, StoreCommandOption::ADD_FLAGS));
    if (!remove.empty()) cmds.push_back(StoreCommand::create(*set, remove, StoreCommandOption::REMOVE_FLAGS));
  }
  if (cmds.empty()) co_return;
  co_await exec_commands_async(OP_MARK_EMAIL, std::move(cmds), cancellable);
}

namespace {
// Pairs the source and destination UIDs of a COPYUID by index: sources 3 and 5 with destinations
// 101 and 102 give 3 to 101 and 5 to 102. If the lists differ in length, the surplus is ignored.
std::optional<Folder::UIDMap> copyuid_map(const std::shared_ptr<ResponseCode>& code) {
  if (!code) return std::nullopt;
  std::shared_ptr<UIDValidity> validity;
  std::vector<std::shared_ptr<UID>> source, dest;
  try {
    code->get_copyuid(validity, source, dest, MessageSet::DEFAULT_MAX_PARSED);
  } catch (const Glib::Error& err) {
    // By now the server has done the copy or move, so an unreadable code just means an unknown
    // mapping and must not look like a failed operation.
    HLOG_DEBUG("Unable to retrieve COPYUID UIDs: %s", err.what().c_str());
    return std::nullopt;
  }
  Folder::UIDMap map;
  for (size_t i = 0; i < source.size() && i < dest.size(); ++i) map[source[i]] = dest[i];
  if (map.empty()) return std::nullopt;
  return map;
}
}  // namespace

// A refused copy throws. Nullopt therefore means that the copy was accepted but the new UIDs are
// not known, and repeating it would create duplicates.
Halcyra::Task<std::optional<Folder::UIDMap>> Folder::copy_email_async(
    std::shared_ptr<MessageSet> msg_set, std::shared_ptr<FolderPath> destination,
    Glib::RefPtr<Gio::Cancellable> cancellable) {
  auto self = shared_from_this();
  check_open();
  auto mailbox = MailboxSpecifier::create_from_folder_path(*destination, std::nullopt);
  auto cmd = CopyCommand::create(*msg_set, *mailbox);
  auto cmds = one(cmd);
  auto batch = co_await exec_commands_async(OP_COPY_EMAIL, cmds, cancellable);
  auto it = batch.completions.find(cmd);
  // The response code is optional, and a copy by position returns no mapping even when the server
  // sends one.
  if (it == batch.completions.end() || !it->second->get_response_code() || !msg_set->get_is_uid())
    co_return std::nullopt;
  co_return copyuid_map(it->second->get_response_code());
}

// False without a session or before its capabilities are known, so a caller then takes the path
// for servers lacking the extension.
bool Folder::supports_move() const {
  return session_ && session_->get_capabilities() && session_->get_capabilities()->supports_move();
}

bool Folder::supports_condstore() const {
  return session_ && session_->get_capabilities() && session_->get_capabilities()->has_capability("CONDSTORE");
}

// Lists UID and flags, either for msg_set or, with a nonzero modseq on a CONDSTORE server, for
// what changed since then. In the second case msg_set is not consulted: the request covers UIDs
// from 1 to the highest, so the result may name messages outside the set and omits unchanged ones.
Halcyra::Task<Folder::FlagsList> Folder::list_flags_async(std::shared_ptr<MessageSet> msg_set, uint64_t modseq,
                                                          Glib::RefPtr<Gio::Cancellable> cancellable) {
  auto self = shared_from_this();
  check_open();
  std::vector<FetchDataSpecifier> items;
  items.push_back(FetchDataSpecifier::UID);
  items.push_back(FetchDataSpecifier::FLAGS);
  std::shared_ptr<Command> cmd;
  if (modseq > 0 && supports_condstore()) {
    // RFC 7162 3.1.4.1: the server answers only for the messages changed since.
    auto fetch = FetchCommand::create(*MessageSet::create_uid_range_to_highest(UID(1)), items);
    // Sent as a parenthesized list after the fetch items; a modseq of 900 yields (CHANGEDSINCE
    // 900).
    auto modifier = ListParameter::create();
    modifier->add(AtomParameter::create("CHANGEDSINCE"));
    modifier->add(NumberParameter::create_uint64(modseq));
    fetch->add(std::move(modifier));
    cmd = std::move(fetch);
  } else {
    cmd = FetchCommand::create(*msg_set, items);
  }
  auto cmds = one(std::move(cmd));
  auto batch = co_await exec_commands_async(OP_LIST_FLAGS, std::move(cmds), cancellable);
  FlagsList listed;
  for (const auto& [position, data] : batch.fetched) {
    auto& map = data->get_data_map();
    auto uid_it = map.find(FetchDataSpecifier::UID);
    auto flags_it = map.find(FetchDataSpecifier::FLAGS);
    // Servers may send FETCH data on their own when flags change, and such responses need not
    // carry a UID. Without both items the entry cannot be assigned to a message.
    if (uid_it == map.end() || flags_it == map.end()) continue;
    auto uid = std::dynamic_pointer_cast<UID>(uid_it->second);
    auto flags = std::dynamic_pointer_cast<MessageFlags>(flags_it->second);
    if (uid && flags) listed.emplace_back(std::move(uid), std::move(flags));
  }
  co_return listed;
}

// Moves with the MOVE command itself and has no fallback, so callers consult supports_move first.
// As with a copy, a refusal throws and nullopt means that the move was accepted without a usable
// mapping.
Halcyra::Task<std::optional<Folder::UIDMap>> Folder::move_email_async(
    std::shared_ptr<MessageSet> msg_set, std::shared_ptr<FolderPath> destination,
    Glib::RefPtr<Gio::Cancellable> cancellable) {
  auto self = shared_from_this();
  check_open();
  auto mailbox = MailboxSpecifier::create_from_folder_path(*destination, std::nullopt);
  auto cmd = MoveCommand::create(*msg_set, *mailbox);
  auto cmds = one(cmd);
  auto batch = co_await exec_commands_async(OP_MOVE_EMAIL, cmds, cancellable);
  if (!msg_set->get_is_uid()) co_return std::nullopt;
  // The server sends COPYUID untagged, before the expunges (RFC 6851 4.3); some put it in the tagged OK.
  auto it = batch.completions.find(cmd);
  // The untagged code takes precedence, and the tagged response is consulted only when none was
  // collected.
  if (batch.copyuid) co_return copyuid_map(batch.copyuid);
  if (it != batch.completions.end()) co_return copyuid_map(it->second->get_response_code());
  co_return std::nullopt;
}

// Marks the messages \Deleted and expunges them. With UIDs throughout and UIDPLUS on the server,
// UID EXPUNGE limits the removal to the given sets. Otherwise a plain EXPUNGE is used, after a
// search has shown no other marked messages.
Halcyra::Task<void> Folder::remove_email_async(std::vector<std::shared_ptr<MessageSet>> msg_sets,
                                               Glib::RefPtr<Gio::Cancellable> cancellable) {
  auto self = shared_from_this();
  check_open();
  if (msg_sets.empty()) co_return;
  // A single set given by position rules out UID EXPUNGE for the whole call.
  bool all_uid = true;
  for (const auto& set : msg_sets) all_uid = all_uid && set->get_is_uid();
  const bool uidplus = session_->get_capabilities() && session_->get_capabilities()->supports_uidplus();
  const bool precise = all_uid && uidplus;
  if (!precise) {
    // A plain EXPUNGE removes every message marked \Deleted, not only ours: refuse while others are.
    SearchCriteria others(SearchCriterion::has_flag(*MessageFlag::get_DELETED()));
    // The criteria combine to "marked \Deleted and in none of our sets". If we remove UIDs 5 and 6
    // while 9 is also marked, the search returns 9 and the removal is refused.
    for (const auto& set : msg_sets) others.not_(*SearchCriterion::message_set(*set));
    auto search = one(SearchCommand::create_uid(others));
    auto found = co_await exec_commands_async(OP_REMOVE_EMAIL, search, cancellable);
    if (!found.search.empty()) {
      std::string uids;
      for (auto uid : found.search)
        uids += Halcyra::format("%s%lld", uids.empty() ? "" : ",", (long long)uid);
      // Thrown before a STORE has been sent, so a refusal leaves the mailbox as it was.
      throw_error(
          Error::NOT_SUPPORTED,
          Halcyra::format("Unable to remove emails from %s: without UID EXPUNGE the server would also "
                          "expunge %d other message(s) marked \\Deleted (UID %s)",
                          to_string().c_str(), int(found.search.size()), uids.c_str()));
    }
  }
  std::vector<std::shared_ptr<Command>> cmds;
  // The STORE commands go ahead of the expunges in the batch, because both forms of EXPUNGE remove
  // only messages that already carry \Deleted.
  std::vector<std::shared_ptr<MessageFlag>> deleted{MessageFlag::get_DELETED()};
  for (const auto& set : msg_sets)
    cmds.push_back(StoreCommand::create(*set, deleted, StoreCommandOption::ADD_FLAGS));
  if (precise) {
    for (const auto& set : msg_sets) cmds.push_back(ExpungeCommand::create_uid(*set));
  } else {
    // One plain EXPUNGE covers the whole mailbox, so it is not repeated per set.
    cmds.push_back(ExpungeCommand::create());
  }
  co_await exec_commands_async(OP_REMOVE_EMAIL, std::move(cmds), cancellable);
}

// An ordinary function, not a coroutine: a closed folder is reported at the call itself, before
// the message is serialized. The message must not be null.
Halcyra::Task<std::shared_ptr<ImapDB::EmailIdentifier>> Folder::create_email_async(
    std::shared_ptr<RFC822::Message> message, std::shared_ptr<Mirel::EmailFlags> flags,
    std::optional<Glib::DateTime> date_received) {
  check_open();
  return create_email_async(message->get_network_buffer(false), std::move(flags), std::move(date_received));
}

// Appends the bytes to this folder's mailbox and returns the new message's identifier. A refused
// append throws; null means that the message was stored but the server gave no usable UID, so a
// caller must not append it again on that account.
Halcyra::Task<std::shared_ptr<ImapDB::EmailIdentifier>> Folder::create_email_async(
    std::shared_ptr<const Memory::Buffer> bytes, std::shared_ptr<Mirel::EmailFlags> flags,
    std::optional<Glib::DateTime> date_received) {
  auto self = shared_from_this();
  check_open();
  // Without flags the message is stored as read. Given flags are converted first, so a set lacking
  // unread also yields \Seen.
  auto msg_flags = flags ? EmailFlags::from_api_email_flags(flags)->get_message_flags()
                         : MessageFlags::create({MessageFlag::get_SEEN()});
  std::shared_ptr<InternalDate> internaldate;
  if (date_received) internaldate = InternalDate::create_from_date_time(*date_received);
  auto mailbox = MailboxSpecifier::create_from_folder_path(*path_, std::nullopt);
  auto cmd = AppendCommand::create(*mailbox, msg_flags, internaldate, bytes);
  auto cmds = one(cmd);
  // The empty cancellable means that a caller cannot interrupt the append once it has been sent.
  auto batch = co_await exec_commands_async(OP_CREATE_EMAIL, cmds, {});
  auto it = batch.completions.find(cmd);
  if (it == batch.completions.end() || it->second->get_status() != Status::OK) co_return nullptr;
  const auto& code = it->second->get_response_code();
  if (!code) co_return nullptr;
  // The message is on the server whatever follows: an unreadable APPENDUID is no failure.
  try {
    // Other response codes say nothing about the UID. In an APPENDUID, index 0 is the name, 1 the
    // UIDVALIDITY and 2 the UID, so "APPENDUID 77 310" yields 310.
    if (!code->get_response_code_type()->is_value(ResponseCodeType::APPENDUID)) co_return nullptr;
    auto uid = UID::create_checked(code->get_as_string(2)->as_int64());
    // The mailbox's UIDNEXT has moved past our own append, which the server announces only with
    // EXISTS: a normalization after it must look for the new message too.
    auto next = properties_->get_uid_next();
    // The stored value is only ever raised: after an append with UID 310, a known UIDNEXT of 310
    // becomes 311, while 315 is left alone. An unknown one is set to 311.
    if (!next || next->get_value() <= uid->get_value()) properties_->set_uid_next(UID::create(uid->get_value() + 1));
    co_return ImapDB::EmailIdentifier::create_no_message_id(uid);
  } catch (const Glib::Error& err) {
    HLOG_DEBUG("%s: appended, but the APPENDUID %s cannot be read: %s", to_string().c_str(),
               code->to_string().c_str(), err.what().c_str());
  }
  co_return nullptr;
}

// Runs the criteria as a UID SEARCH, so the results are UIDs even if the criteria mention
// positions. As in list_uids_async, no match gives nullopt.
Halcyra::Task<std::optional<Folder::UIDSet>> Folder::search_async(
    std::shared_ptr<SearchCriteria> criteria, Glib::RefPtr<Gio::Cancellable> cancellable) {
  auto self = shared_from_this();
  check_open();
  auto cmds = one(SearchCommand::create_uid(*criteria));
  auto batch = co_await exec_commands_async(OP_SEARCH, cmds, cancellable);
  if (batch.search.empty()) co_return std::nullopt;
  UIDSet uids;
  for (auto value : batch.search) uids.insert(UID::create(value));
  co_return uids;
}

}  // namespace Mirel::Imap
