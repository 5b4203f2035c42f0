/*
 * Ties one mailbox to a server session for as long as the folder is open. open_async claims a
 * session, connects the handlers and sends SELECT; close_async gives the session back, as does the
 * destructor if the folder is dropped early. In between, the session's untagged data flows through
 * the on_ handlers, which update the properties, gather FETCH and SEARCH results in the
 * accumulators and, once the folder is open, emit its signals. Handlers run during SELECT too, so
 * they must work before is_open_ is set.
 */
#include "mail/engine/imap/api/imap-folder.h"

#include "common/awaiters.h"
#include "common/log.h"
#include "common/printf.h"
#include "mail/engine/api/engine-error.h"
#include "mail/engine/api/folder-path.h"
#include "mail/engine/imap/api/imap-error.h"
#include "mail/engine/imap/api/imap-folder-properties.h"
#include "mail/engine/imap/command/mailbox-specifier.h"
#include "mail/engine/imap/message/message-flags.h"
#include "mail/engine/imap/message/sequence-number.h"
#include "mail/engine/imap/parameter/string-parameter.h"
#include "mail/engine/imap/response/fetched-data.h"
#include "mail/engine/imap/response/mailbox-information.h"
#include "mail/engine/imap/response/response-code-type.h"
#include "mail/engine/imap/response/response-code.h"
#include "mail/engine/imap/response/status-data.h"
#include "mail/engine/imap/response/status-response.h"
#include "mail/engine/imap/transport/client-session-manager.h"
#include "mail/engine/nonblocking/mutex.h"

namespace Mirel::Imap {

GQuark folder_error_quark() { return g_quark_from_static_string("mirel_imap_folder_error-quark"); }

Folder::Folder(std::shared_ptr<FolderPath> path, std::shared_ptr<ClientSessionManager> session_mgr,
               std::shared_ptr<FolderProperties> properties, std::shared_ptr<MailboxInformation> info)
    : path_(std::move(path)),
      properties_(std::move(properties)),
      info_(std::move(info)),
      session_mgr_(std::move(session_mgr)),
      cmd_mutex_(Nonblocking::Mutex::create()) {}

Folder::~Folder() {
  // A folder dropped while open hands its session back rather than leaving it reserved.
  if (session_ && session_mgr_) {
    // The handlers are members of this object and the spawned release can outlast it, so they are
    // dropped first.
    session_connections_.clear();
    // A destructor cannot co_await, hence the spawned task. The folder's own release_session_async
    // is no help here, as it calls shared_from_this, which throws once the last owner is gone.
    Halcyra::spawn(session_mgr_->release_session_async(session_), "imap-folder-release");
  }
}

std::shared_ptr<Folder> Folder::create(std::shared_ptr<FolderPath> path,
                                       std::shared_ptr<ClientSessionManager> session_mgr,
                                       const StatusData& status, std::shared_ptr<MailboxInformation> info) {
  // Differing names are logged and otherwise tolerated; the folder keeps the path it was given.
  if (status.get_mailbox() && info->get_mailbox() && !status.get_mailbox()->equal_to(*info->get_mailbox()))
    HLOG_MESSAGE("%s: IMAP folder created with differing mailbox names (STATUS=%s LIST=%s)",
                 path->to_string().c_str(), status.to_string().c_str(), info->to_string().c_str());
  // Has to come before the next statement, which moves info away.
  auto props = FolderProperties::create_status(status, info->get_attrs());
  return std::make_shared<Folder>(std::move(path), std::move(session_mgr), std::move(props), std::move(info));
}

std::shared_ptr<Folder> Folder::create_unselectable(std::shared_ptr<FolderPath> path,
                                                    std::shared_ptr<ClientSessionManager> session_mgr,
                                                    std::shared_ptr<MailboxInformation> info) {
  // The zeros count as known values, unlike -1, so an unforced STATUS count would not change the
  // total. The null UID values are skipped by have_contents_changed.
  auto props = FolderProperties::create(0, 0, 0, nullptr, nullptr, info->get_attrs());
  return std::make_shared<Folder>(std::move(path), std::move(session_mgr), std::move(props), std::move(info));
}

std::string Folder::to_string() const { return path_->to_string(); }

// Both tests are needed. While opening, session_ is set but is_open_ is still false; while
// closing, session_ is already gone but is_open_ stays true until the release has finished.
void Folder::check_open() const {
  if (!is_open_ || !session_)
    raise_engine_error(EngineError::NOT_OPEN,
                       Halcyra::format("Imap.Folder %s not open", to_string().c_str()));
}

Halcyra::Task<void> Folder::open_async(Glib::RefPtr<Gio::Cancellable> cancellable) {
  auto self = shared_from_this();
  if (is_open_)
    raise_engine_error(EngineError::ALREADY_OPEN, Halcyra::format("%s already open", to_string().c_str()));
  // Untagged data can be left over from an earlier opening. highest_modseq_ is reset because a
  // SELECT answer without that code would otherwise leave the old mailbox state's value standing.
  fetch_accumulator_.clear();
  search_accumulator_.clear();
  highest_modseq_ = 0;
  auto session = co_await session_mgr_->claim_authorized_session_async(cancellable);
  // Stored before SELECT so that release_session_async finds it if the SELECT fails.
  session_ = session;
  // From here the session's untagged data updates the folder, though it is not open yet.
  session_connections_ += session->signal_exists().connect(sigc::mem_fun(*this, &Folder::on_exists));
  session_connections_ += session->signal_expunge().connect(sigc::mem_fun(*this, &Folder::on_expunge));
  session_connections_ += session->signal_fetch().connect(sigc::mem_fun(*this, &Folder::on_fetch));
  session_connections_ += session->signal_recent().connect(sigc::mem_fun(*this, &Folder::on_recent));
  session_connections_ += session->signal_search().connect(sigc::mem_fun(*this, &Folder::on_search));
  session_connections_ +=
      session->signal_status_response_received().connect(sigc::mem_fun(*this, &Folder::on_status_response));
  session_connections_ +=
      session->signal_disconnected().connect(sigc::mem_fun(*this, &Folder::on_disconnected));
  // Set again at each opening, since capabilities belong to the session that was claimed.
  if (session->get_capabilities()) properties_->set_from_session_capabilities(*session->get_capabilities());

  // C++ forbids co_await inside a catch block, so the error is kept here and thrown again after
  // the session has been released.
  std::optional<Glib::Error> failure;
  std::shared_ptr<StatusResponse> response;
  try {
    auto mailbox = MailboxSpecifier::create_from_folder_path(*path_, info_->get_delim());
    response = co_await session->select_async(mailbox, cancellable);
  } catch (const Glib::Error& err) {
    failure = err;
  }
  // failure is tested first because response is still null when select_async threw.
  if (failure || response->get_status() != Status::OK) {
    // Passes no cancellable, so an open that was cancelled still hands its session back.
    co_await release_session_async({});
    if (failure) throw *failure;
    auto text = response->to_string();
    // NO and BAD mean the server refused this SELECT; another status that is not OK is reported as
    // SERVER_ERROR.
    if (response->get_status() == Status::NO || response->get_status() == Status::BAD)
      throw_error(Error::NOT_SUPPORTED,
                  Halcyra::format("Server disallowed SELECT %s: %s", to_string().c_str(), text.c_str()));
    throw_error(Error::SERVER_ERROR,
                Halcyra::format("Unable to SELECT %s: %s", to_string().c_str(), text.c_str()));
  }
  // Still UNKNOWN means that no PERMANENTFLAGS code came with the SELECT, in which case IMAP
  // clients assume that flags can be stored. This relies on close_async resetting the value.
  if (accepts_user_flags_ == Trillian::UNKNOWN) accepts_user_flags_ = Trillian::TRUE_;
  // Set last, so the EXISTS that SELECT brings, say from -1 to 50, updates the properties without
  // being announced as 50 new messages.
  is_open_ = true;
}

Halcyra::Task<void> Folder::close_async(Glib::RefPtr<Gio::Cancellable> cancellable) {
  auto self = shared_from_this();
  if (!is_open_) co_return;
  co_await release_session_async(cancellable);
  fetch_accumulator_.clear();
  // Back to UNKNOWN so that the next opening takes these from its own SELECT.
  readonly_ = Trillian::UNKNOWN;
  accepts_user_flags_ = Trillian::UNKNOWN;
  is_open_ = false;
}

Halcyra::Task<void> Folder::release_session_async(Glib::RefPtr<Gio::Cancellable> cancellable) {
  auto self = shared_from_this();
  if (!session_) co_return;
  // Taken out of the member before the await, so a second call made meanwhile finds no session and
  // returns instead of releasing it twice.
  auto session = std::move(session_);
  session_.reset();
  session_connections_.clear();
  // A failed release is logged and not passed on, so close_async can finish and open_async can
  // throw the error that made it give up.
  try {
    co_await session_mgr_->release_session_async(session, cancellable);
  } catch (const Glib::Error& err) {
    HLOG_DEBUG("Unable to release session %s: %s", session->to_string().c_str(), err.what().c_str());
  }
}

void Folder::on_exists(int total) {
  HLOG_DEBUG("%s EXISTS %d", to_string().c_str(), total);
  // Read before the setter overwrites it, as the growth test below needs the previous count.
  int old_total = properties_->get_select_examine_messages();
  properties_->set_select_examine_message_count(total);
  if (!is_open_) return;
  exists_.emit(total);
  // Going from 10 to 12 emits appended_ with 12, the new total and not the number of new messages.
  // An EXISTS that repeats the count emits exists_ alone.
  if (total > old_total) appended_.emit(total);
}

void Folder::on_expunge(const std::shared_ptr<SequenceNumber>& position) {
  HLOG_DEBUG("%s EXPUNGE %s", to_string().c_str(), position->to_string().c_str());
  // EXPUNGE names one message and carries no total, so the count is worked out here. With 10
  // messages, EXPUNGE 3 leads to removed_ with position 3 and 9 remaining. At 0 or -1 the result
  // is negative and the setter ignores it.
  properties_->set_select_examine_message_count(properties_->get_select_examine_messages() - 1);
  if (!is_open_) return;
  expunge_.emit(position);
  removed_.emit(position, properties_->get_select_examine_messages());
}

void Folder::on_recent(int total) {
  HLOG_DEBUG("%s RECENT %d", to_string().c_str(), total);
  properties_->set_recent(total);
  if (is_open_) recent_.emit(total);
}

void Folder::on_fetch(const std::shared_ptr<FetchedData>& data) {
  if (!executing_) {
    // Between our commands (in IDLE above all) FETCH data is the server's news: FLAGS are announced.
    // The data still goes to the next batch, as all untagged data does.
    auto& items = data->get_data_map();
    auto flags_it = items.find(FetchDataSpecifier::FLAGS);
    auto flags =
        flags_it == items.end() ? nullptr : std::dynamic_pointer_cast<MessageFlags>(flags_it->second);
    if (flags && is_open_) {
      auto uid_it = items.find(FetchDataSpecifier::UID);
      // Stays null when the server sent FLAGS without a UID, so listeners must be ready to go by
      // the sequence number.
      auto uid = uid_it == items.end() ? nullptr : std::dynamic_pointer_cast<UID>(uid_it->second);
      HLOG_DEBUG("%s FETCH %s FLAGS %s", to_string().c_str(), data->get_seq_num()->to_string().c_str(),
                 flags->to_string().c_str());
      flags_pushed_.emit(data->get_seq_num(), uid, flags);
    }
  }
  auto key = data->get_seq_num()->get_value();
  // try_emplace leaves an existing entry alone. If message 7 is answered first with UID and then
  // with FLAGS, the second answer is merged into the object stored by the first, which is shared
  // and not a copy.
  auto [it, inserted] = fetch_accumulator_.try_emplace(key, data);
  if (inserted) return;
  // A listing's several FETCH commands answer each message several times: merged in place (the newer
  // item wins), as combining into a new object would copy every item again for each answer.
  auto& held = *it->second;
  for (const auto& [item, value] : data->get_data_map()) held.get_data_map()[item] = value;
  for (const auto& [spec, bytes] : data->get_body_data_map()) held.get_body_data_map()[spec] = bytes;
}

// Results are appended in arrival order, so several SEARCH responses add up and duplicates are
// kept. An invalid number is skipped without losing the rest.
void Folder::on_search(const std::vector<int64_t>& numbers) {
  for (auto number : numbers) {
    if (!UID::is_value_valid(number)) {
      HLOG_DEBUG("%s Unable to process SEARCH UID result: Invalid UID %lld", to_string().c_str(),
                 static_cast<long long>(number));
      continue;
    }
    search_accumulator_.push_back(number);
  }
}

void Folder::on_status_response(const std::shared_ptr<StatusResponse>& response) {
  const auto& code = response->get_response_code();
  if (!code) return;
  // A code that cannot be parsed is logged below and does not fail the response that carried it.
  try {
    auto type = code->get_response_code_type();
    if (type->is_value(ResponseCodeType::READONLY)) {
      readonly_ = Trillian::TRUE_;
    } else if (type->is_value(ResponseCodeType::READWRITE)) {
      readonly_ = Trillian::FALSE_;
    } else if (type->is_value(ResponseCodeType::UIDNEXT)) {
      properties_->set_uid_next(code->get_uid_next());
    } else if (type->is_value(ResponseCodeType::UIDVALIDITY)) {
      properties_->set_uid_validity(code->get_uid_validity());
    } else if (type->is_value(ResponseCodeType::COPYUID)) {
      // Kept just for a running command that succeeded; a later COPYUID replaces an earlier one.
      if (executing_ && response->get_status() == Status::OK) copyuid_accumulator_ = code;
    } else if (type->is_value("highestmodseq")) {
      // Index 0 is the code's name and index 1 its value, so HIGHESTMODSEQ 715 gives 715. Zero
      // stands for no known value, as it does after NOMODSEQ.
      const int64_t value = code->get_as_string(1)->as_int64();
      highest_modseq_ = value > 0 ? uint64_t(value) : 0;
    } else if (type->is_value("nomodseq")) {
      highest_modseq_ = 0;
    } else if (type->is_value(ResponseCodeType::PERMANENTFLAGS)) {
      permanent_flags_ = code->get_permanent_flags();
      // The allows-new flag in the list means that clients may store keywords of their own.
      accepts_user_flags_ = trillian_from_boolean(permanent_flags_->contains(*MessageFlag::get_ALLOWS_NEW()));
    }
  } catch (const Glib::Error& err) {
    HLOG_DEBUG("Unable to parse ResponseCode %s: %s", code->to_string().c_str(), err.what().c_str());
  }
}

// Passes the reason on and changes no state: session_ and is_open_ stay as they are until
// close_async runs.
void Folder::on_disconnected(ClientSession::DisconnectReason reason) {
  HLOG_DEBUG("%s DISCONNECTED %s", to_string().c_str(), ClientSession::disconnect_reason_to_string(reason));
  disconnected_.emit(reason);
}

}  // namespace Mirel::Imap
