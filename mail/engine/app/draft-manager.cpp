#include "mail/engine/app/draft-manager.h"

#include <algorithm>

#include "common/awaiters.h"
#include "mail/engine/api/engine-error.h"
#include "mail/engine/common/logging.h"

namespace Mirel::App {

namespace {
#define PLAIN_DEBUG(...) MIREL_LOG_DEBUG(LoggingFlag::NONE, __VA_ARGS__)
}  // namespace

std::string to_string(DraftManager::DraftState state) {
  switch (state) {
    case DraftManager::DraftState::NOT_STORED:
      return "not-stored";
    case DraftManager::DraftState::STORING:
      return "storing";
    case DraftManager::DraftState::STORED:
      return "stored";
    case DraftManager::DraftState::ERROR:
      return "error";
  }
  return "";
}

DraftManager::DraftManager(std::shared_ptr<Account> account) : account_(std::move(account)) {}

DraftManager::~DraftManager() = default;

std::string DraftManager::to_string() const { return account_->to_string() + " DraftManager"; }

void DraftManager::check_open() const {
  if (!get_is_open()) raise_engine_error(EngineError::NOT_OPEN, to_string() + " is not open");
}

Halcyra::Task<void> DraftManager::open_async(std::shared_ptr<EmailIdentifier> initial_draft_id,
                                             Glib::RefPtr<Gio::Cancellable> cancellable) {
  if (get_is_open()) raise_engine_error(EngineError::ALREADY_OPEN, to_string() + " is already open");
  if (was_opened_) raise_engine_error(EngineError::UNSUPPORTED, to_string() + " cannot be re-opened");
  was_opened_ = true;
  auto self = shared_from_this();
  current_draft_id_.set(initial_draft_id);
  if (initial_draft_id) draft_state_.set(DraftState::STORED);

  auto folder = co_await account_->get_required_special_folder_async(SpecialFolderType::DRAFTS, cancellable);
  if (!folder) raise_engine_error(EngineError::NOT_FOUND, to_string() + ": No drafts folder found");
  auto* create = dynamic_cast<FolderSupportCreate*>(folder.get());
  auto* remove = dynamic_cast<FolderSupportRemove*>(folder.get());
  if (!create || !remove)
    raise_engine_error(EngineError::UNSUPPORTED, to_string() + ": Drafts folder " + folder->to_string() +
                                                     " does not support create and remove");
  drafts_folder_ = folder;
  create_support_ = create;
  remove_support_ = remove;
  folder_closed_ = folder->signal_closed().connect(sigc::mem_fun(*this, &DraftManager::on_folder_closed));

  co_await folder->open_async(FolderOpenFlags::NONE, cancellable);
  if (folder->get_properties()->get_create_never_returns_id()) {
    try {
      co_await folder->close_async();
    } catch (const Glib::Error&) {
    }
    raise_engine_error(EngineError::UNSUPPORTED, to_string() + ": Drafts folder " + folder->to_string() +
                                                     " does not return created mail ID");
  }
  Halcyra::spawn(operation_loop_async(self), "draft manager loop");
  is_open_.set(true);
}

DraftManager::SemaphorePtr DraftManager::update(std::shared_ptr<RFC822::Message> draft,
                                                std::shared_ptr<EmailFlags> flags,
                                                std::optional<Glib::DateTime> date_received) {
  check_open();
  return submit_push(std::move(draft), std::move(flags), std::move(date_received));
}

DraftManager::SemaphorePtr DraftManager::discard() {
  check_open();
  return submit_push(nullptr, nullptr, std::nullopt);
}

DraftManager::SemaphorePtr DraftManager::submit_push(std::shared_ptr<RFC822::Message> draft,
                                                     std::shared_ptr<EmailFlags> flags,
                                                     std::optional<Glib::DateTime> date_received) {
  if (draft && get_discard_on_close()) {
    versions_dropped_.set(get_versions_dropped() + 1);
    dropped_.emit(draft);
    return nullptr;
  }
  // At most one push waits: a newer one takes its place.
  auto revoked =
      mailbox_.revoke_matching([](const OperationPtr& op) { return op->op_type == OperationType::PUSH; });
  for (const auto& op : revoked) {
    if (!op->draft) continue;
    versions_dropped_.set(get_versions_dropped() + 1);
    dropped_.emit(op->draft);
  }
  auto semaphore = Nonblocking::Semaphore::create();
  mailbox_.send(std::make_shared<Operation>(Operation{OperationType::PUSH, std::move(draft), std::move(flags),
                                                      std::move(date_received), semaphore}));
  return semaphore;
}

Halcyra::Task<void> DraftManager::operation_loop_async(std::shared_ptr<DraftManager> self) {
  for (;;) {
    if (self->fatal_err_) break;
    OperationPtr operation;
    try {
      operation = co_await self->mailbox_.recv_async();
    } catch (const Glib::Error& error) {
      self->notify_fatal(error);
      break;
    }
    bool go_on = co_await self->operation_loop_iteration_async(*operation);
    if (operation->semaphore) {
      try {
        operation->semaphore->notify();
      } catch (const Glib::Error& error) {
        PLAIN_DEBUG("%s: Unable to notify semaphore: %s", self->to_string().c_str(), error.what().c_str());
      }
    }
    if (!go_on) break;
  }
}

Halcyra::Task<bool> DraftManager::remove_pending_async() {
  if (pending_removals_.empty()) co_return true;
  if (!remove_support_) co_return false;
  auto ids = pending_removals_;
  try {
    co_await remove_support_->remove_email_async(ids);
  } catch (const Glib::Error& error) {
    for (const auto& id : ids)
      PLAIN_DEBUG("%s: Unable to remove existing draft %s: %s", to_string().c_str(), id->to_string().c_str(),
                  error.what().c_str());
    co_return false;
  }
  // Only those removed leave the list; versions queued meanwhile stay.
  std::erase_if(pending_removals_, [&](const std::shared_ptr<EmailIdentifier>& id) {
    return std::any_of(ids.begin(), ids.end(), [&](const auto& removed) { return removed->equal_to(*id); });
  });
  co_return true;
}

Halcyra::Task<bool> DraftManager::operation_loop_iteration_async(const Operation& operation) {
  // After a fatal failure nothing more is stored, also what the loop was already waiting for.
  if (fatal_err_) co_return false;
  if (operation.op_type == OperationType::CLOSE) {
    // A last try for earlier versions the server still holds.
    if (drafts_folder_ && drafts_folder_->get_open_state() != FolderOpenState::CLOSED)
      co_await remove_pending_async();
    co_return false;
  }
  if (!drafts_folder_ || drafts_folder_->get_open_state() == FolderOpenState::CLOSED) {
    notify_fatal(
        make_engine_error(EngineError::NOT_AVAILABLE, to_string() + ": premature drafts folder close"));
    co_return false;
  }
  draft_state_.set(DraftState::STORING);

  if (!operation.draft) {
    if (auto current = get_current_draft_id()) {
      pending_removals_.push_back(current);
      current_draft_id_.set(nullptr);
      if (co_await remove_pending_async()) notify_discarded();
    } else {
      co_await remove_pending_async();
    }
    draft_state_.set(DraftState::NOT_STORED);
    co_return true;
  }

  // The new version is stored first and the one before removed after; an old version whose removal
  // fails keeps its identity until a later turn removes it.
  try {
    auto created = co_await create_support_->create_email_async(operation.draft, operation.flags,
                                                                operation.date_received, nullptr);
    if (auto previous = get_current_draft_id()) pending_removals_.push_back(previous);
    current_draft_id_.set(created);
    draft_state_.set(DraftState::STORED);
    notify_stored(operation.draft);
  } catch (const Glib::Error& error) {
    draft_state_.set(DraftState::ERROR);
    notify_draft_failed(operation.draft, error);
  }
  co_await remove_pending_async();
  co_return true;
}

void DraftManager::on_folder_closed(FolderCloseReason reason) {
  if (reason != FolderCloseReason::FOLDER_CLOSED) return;
  notify_fatal(make_engine_error(
      EngineError::NOT_AVAILABLE,
      to_string() + ": Unexpected drafts folder closed (MIREL_FOLDER_CLOSE_REASON_FOLDER_CLOSED)"));
}

Halcyra::Task<void> DraftManager::close_async(Glib::RefPtr<Gio::Cancellable> cancellable) {
  if (!get_is_open() || !drafts_folder_) co_return;
  auto self = shared_from_this();
  is_open_.set(false);
  if (!fatal_err_) {
    if (get_discard_on_close()) submit_push(nullptr, nullptr, std::nullopt);
    auto done = Nonblocking::Semaphore::create(cancellable);
    mailbox_.send(
        std::make_shared<Operation>(Operation{OperationType::CLOSE, nullptr, nullptr, std::nullopt, done}));
    try {
      co_await done->wait_async(cancellable);
    } catch (const Glib::Error& error) {
      if (Halcyra::is_cancelled(error)) throw;
    }
  } else {
    // A loop still waiting for work would wait for ever: let it end.
    mailbox_.send(std::make_shared<Operation>(
        Operation{OperationType::CLOSE, nullptr, nullptr, std::nullopt, nullptr}));
  }
  folder_closed_.disconnect();
  auto folder = std::move(drafts_folder_);
  create_support_ = nullptr;
  remove_support_ = nullptr;
  co_await folder->close_async(cancellable);
}

void DraftManager::notify_stored(const std::shared_ptr<RFC822::Message>& draft) {
  versions_saved_.set(get_versions_saved() + 1);
  stored_.emit(draft);
}

void DraftManager::notify_discarded() {
  versions_saved_.set(0);
  discarded_.emit();
}

void DraftManager::notify_draft_failed(const std::shared_ptr<RFC822::Message>& draft,
                                       const Glib::Error& error) {
  draft_failed_.emit(draft, error);
  PLAIN_DEBUG("%s: Unable to create draft: %s", to_string().c_str(), error.what().c_str());
}

void DraftManager::notify_fatal(const Glib::Error& error) {
  fatal_.emit(error);
  if (!fatal_err_) fatal_err_ = error;
  PLAIN_DEBUG("%s: Irrecoverable failure: %s", to_string().c_str(), error.what().c_str());
}

}  // namespace Mirel::App
