/*
 * Turns folder and account events into queued operations that keep one folder's set of threaded
 * conversations current. Starting fills the queue with a local load, a reseed if the folder is not
 * closed, and a window fill, then opens the folder and spawns the loop that runs them. The signal
 * handlers mostly just queue more work, so changes to the set happen one after another, while flag
 * changes are applied at once. Each operation lists emails from the folder, threads them through a
 * job and reports through the notify methods. Stopping ends the loop before it drops the handlers
 * and closes the folder.
 */
#include "mail/engine/app/conversation-monitor/conversation-monitor.h"

#include <algorithm>

#include "common/awaiters.h"
#include "mail/engine/common/logging.h"

namespace Mirel::App {

namespace {
// Serves only as the reason text a reseed writes to the log. The switch has no default, so the
// final return covers a value outside the listed enumerators.
const char* open_state_value_name(FolderOpenState state) {
  switch (state) {
    case FolderOpenState::CLOSED:
      return "MIREL_FOLDER_OPEN_STATE_CLOSED";
    case FolderOpenState::OPENING:
      return "MIREL_FOLDER_OPEN_STATE_OPENING";
    case FolderOpenState::REMOTE:
      return "MIREL_FOLDER_OPEN_STATE_REMOTE";
    case FolderOpenState::LOCAL:
      return "MIREL_FOLDER_OPEN_STATE_LOCAL";
    case FolderOpenState::BOTH:
      return "MIREL_FOLDER_OPEN_STATE_BOTH";
  }
  return "";
}
// The signal traces go out under the conversations flag, while warnings, errors and the progress
// of loads use the plain form, which is tied to no particular flag.
#define CONV_DEBUG(...) MIREL_LOG_DEBUG(LoggingFlag::CONVERSATIONS, __VA_ARGS__)
#define PLAIN_DEBUG(...) MIREL_LOG_DEBUG(LoggingFlag::NONE, __VA_ARGS__)
// Emails to list for `missing` more conversations when `conversations` took `emails`: the window's
// emails per conversation with a quarter to spare, held to at most four per conversation so that one
// long thread does not make a step list a large folder whole.
int estimate_emails_for(int missing, int conversations, int emails) {
  // For 30 missing with 20 conversations holding 40 emails, the rate is 2.0, with the spare 2.5,
  // and the answer 75. With 100 emails in 10 conversations the rate of 12.5 is cut to 4, so 20
  // missing ask for 80. Zero or a negative `missing` comes back unchanged, and the callers raise
  // it to their own minimum.
  if (missing <= 0) return missing;
  double per_conversation = conversations > 0 ? double(emails) / conversations : 1.0;
  per_conversation = std::clamp(per_conversation * 1.25, 1.0, 4.0);
  // Multiplied as doubles and capped at the largest int before the cast, since an int product
  // could overflow for a huge window count.
  return int(std::min(double(missing) * per_conversation, double(ConversationMonitor::RESEED_ALL)));
}
}  // namespace

// Nothing is opened or loaded here. The three fields that threading and flag updates rely on are
// added to whatever the caller asks for, so each full listing made with `required_fields_` carries
// them.
ConversationMonitor::ConversationMonitor(std::shared_ptr<Folder> folder, FolderOpenFlags open_flags,
                                         EmailField required_fields, int min_window_count)
    : folder_(std::move(folder)),
      required_fields_(required_fields | ALWAYS_REQUIRED),
      open_flags_(open_flags),
      min_window_count_(min_window_count) {}

// By now shared_from_this() no longer works, so the operation that ends the loop is one that is
// built without the monitor.
ConversationMonitor::~ConversationMonitor() {
  if (get_is_monitoring()) {
    PLAIN_DEBUG("Warning: Conversations object destroyed without stopping monitoring");
    // The loop holds the queue, not the monitor: end it so that it does not wait for ever.
    operation_queue_->clear();
    // Must follow the clear, which would otherwise throw it away as well.
    operation_queue_->add(std::make_shared<TerminateOperation>());
  }
  handlers_.clear();
  // Clients may still hold conversations through shared pointers, so these are detached from the
  // monitor that is going away.
  conversations_->clear_owners();
}

// The new count is stored first because the fill reads it when it runs. A lower count removes
// nothing: the fill sees a window that is large enough and returns.
void ConversationMonitor::set_min_window_count(int count) {
  min_window_count_.set(count);
  operation_queue_->add(std::make_shared<FillWindowOperation>(shared_from_this(), false));
}

// Looks at the queue's contents by type, so a fill queued after an insertion counts as well as a
// plain one. A full window answers false even while fills are queued.
bool ConversationMonitor::get_is_filling() const {
  if (!get_is_monitoring() || conversations_->get_size() >= get_min_window_count()) return false;
  const auto& queued = operation_queue_->get_queued();
  return std::any_of(queued.begin(), queued.end(), [](const std::shared_ptr<ConversationOperation>& operation) {
    return dynamic_cast<const FillWindowOperation*>(operation.get()) != nullptr;
  });
}

// All connections are gathered in `handlers_`, so that one clear() on stop, on a failed open or on
// destruction cuts them together. The account's signals also concern emails of other folders,
// which the threads may contain; without an account only the folder is followed.
void ConversationMonitor::connect_handlers() {
  handlers_ += folder_->signal_email_appended().connect(
      sigc::mem_fun(*this, &ConversationMonitor::on_folder_email_appended));
  handlers_ += folder_->signal_email_inserted().connect(
      sigc::mem_fun(*this, &ConversationMonitor::on_folder_email_inserted));
  handlers_ += folder_->signal_email_removed().connect(
      sigc::mem_fun(*this, &ConversationMonitor::on_folder_email_removed));
  handlers_ += folder_->signal_opened().connect(sigc::mem_fun(*this, &ConversationMonitor::on_folder_opened));
  if (auto account = folder_->get_account()) {
    handlers_ += account->signal_email_flags_changed().connect(
        sigc::mem_fun(*this, &ConversationMonitor::on_account_email_flags_changed));
    handlers_ += account->signal_email_locally_complete().connect(
        sigc::mem_fun(*this, &ConversationMonitor::on_account_email_locally_complete));
  }
}

Halcyra::Task<bool> ConversationMonitor::start_monitoring_async(Glib::RefPtr<Gio::Cancellable> cancellable) {
  if (get_is_monitoring()) co_return false;
  // Before the first await: a second start made meanwhile answers false.
  is_monitoring_.set(true);
  // Keeps the monitor alive across the awaits below, even if the caller lets go of it meanwhile.
  auto self = shared_from_this();
  // Kept beyond the start: the local load, fills and reseeds pass it to their listings, so
  // cancelling it later affects those too. Appends and removals do not use it.
  monitoring_cancellable_ = cancellable;
  // A loop still running from an earlier start has to end first, or it would take the operations
  // meant for the new one.
  if (operation_queue_->get_is_processing()) co_await operation_queue_->stop_processing_async(cancellable);

  // Ahead of whatever the folder's signals queue while it opens.
  operation_queue_->clear();
  // Local mail comes first so that the reseed knows which emails the window already has, and the
  // fill comes last to make up what is still missing.
  operation_queue_->add(std::make_shared<LocalLoadOperation>(self));
  // on_folder_opened() only hears of openings after the handlers are connected, so a folder opened
  // before that gets its reseed here. A folder that is still opening counts too, and may be
  // reseeded again once its remote side is there.
  if (folder_->get_open_state() != FolderOpenState::CLOSED)
    operation_queue_->add(std::make_shared<ReseedOperation>(self, "already opened"));
  operation_queue_->add(std::make_shared<FillWindowOperation>(self, false));

  // Connected before the open, since the folder may emit while opening. What the handlers queue
  // then waits behind the operations above.
  connect_handlers();
  try {
    co_await folder_->open_async(open_flags_, cancellable);
  } catch (...) {
    // Undoes the start so that it can be tried again. Operations left in the queue do no harm to a
    // later start, which clears it before adding its own.
    is_monitoring_.set(false);
    handlers_.clear();
    throw;
  }
  // Emitted before the loop is spawned, so clients hear of the start ahead of the scans that the
  // queued operations announce.
  notify_monitoring_started();
  // Each start gets its own seed_completed, sent by the first reseed to finish.
  seed_notified_ = false;
  // Not awaited: the start answers true while the local load may still be under way. The loop is
  // given the queue alone, so it does not by itself keep the monitor alive.
  Halcyra::spawn(ConversationOperationQueue::run_process_async(operation_queue_),
                 "conversation operation queue");
  co_return true;
}

// The flag stays true until the loop has ended, so an operation that is finishing still sees a
// monitored folder. Only then are the handlers cut and the folder closed.
Halcyra::Task<bool> ConversationMonitor::stop_monitoring_async(Glib::RefPtr<Gio::Cancellable> cancellable) {
  if (!get_is_monitoring()) co_return false;
  auto self = shared_from_this();
  co_await operation_queue_->stop_processing_async(cancellable);
  // Another stop that waited beside this one has already closed the folder.
  if (!get_is_monitoring()) co_return false;
  is_monitoring_.set(false);
  handlers_.clear();

  // A close error is held back until monitoring_stopped has been emitted, because monitoring has
  // ended whether or not the close worked.
  std::optional<Glib::Error> close_error;
  bool closing = false;
  try {
    closing = co_await folder_->close_async(cancellable);
  } catch (const Glib::Error& error) {
    PLAIN_DEBUG("Unable to close monitored folder %s: %s", folder_->to_string().c_str(),
                error.what().c_str());
    close_error = error;
  }
  notify_monitoring_stopped();
  if (close_error) throw *close_error;
  co_return closing;
}

void ConversationMonitor::on_folder_email_appended(const IdList& ids) {
  operation_queue_->add(std::make_shared<AppendOperation>(shared_from_this(), ids));
}

// The ids are not needed: a fill with the insert flag lists the newest emails again and so finds
// those that belong in the window.
void ConversationMonitor::on_folder_email_inserted(const IdList&) {
  operation_queue_->add(std::make_shared<FillWindowOperation>(shared_from_this(), true));
}

// The removal goes first, so that the fill counts the conversations that are left and replaces the
// lost ones.
void ConversationMonitor::on_folder_email_removed(const IdList& ids) {
  operation_queue_->add(std::make_shared<RemoveOperation>(shared_from_this(), ids));
  operation_queue_->add(std::make_shared<FillWindowOperation>(shared_from_this(), false));
}

// Only a state with the remote side calls for a reseed. A purely local opening brings nothing that
// the local load does not already read.
void ConversationMonitor::on_folder_opened(FolderOpenState state, int) {
  if (state == FolderOpenState::REMOTE || state == FolderOpenState::BOTH)
    operation_queue_->add(
        std::make_shared<ReseedOperation>(shared_from_this(), open_state_value_name(state)));
}

// Handled at once and not through the queue, since no email enters or leaves a conversation. Ids
// outside the set are skipped.
void ConversationMonitor::on_account_email_flags_changed(const std::shared_ptr<Folder>&,
                                                         const Folder::FlagMap& flags) {
  for (const auto& [id, new_flags] : flags) {
    auto conversation = conversations_->get_by_email_identifier(id);
    if (!conversation) continue;
    auto email = conversation->get_email_by_id(id);
    if (!email) continue;
    // Set before the signal, so that listeners reading the email see the new flags.
    email->set_flags(new_flags);
    notify_email_flags_changed(conversation, email);
  }
}

// The source folder travels with the ids because it need not be the monitored one.
void ConversationMonitor::on_account_email_locally_complete(const std::shared_ptr<Folder>& folder,
                                                            const IdList& ids) {
  operation_queue_->add(std::make_shared<ExternalAppendOperation>(shared_from_this(), folder, ids));
}

// An error is logged and answered with null, just like a missing boundary. Both callers take null
// to mean that they should list from the newest email.
Halcyra::Task<std::shared_ptr<EmailIdentifier>> ConversationMonitor::get_lowest_email_id_async() {
  try {
    auto ids = conversations_->get_email_identifiers();
    auto boundaries = co_await folder_->find_boundaries_async(std::move(ids));
    co_return boundaries.lowest;
  } catch (const Glib::Error& error) {
    PLAIN_DEBUG("Error finding earliest email identifier: %s", error.what().c_str());
  }
  co_return nullptr;
}

// The work takes `self` by value, which keeps the monitor alive while the coroutine is suspended.
Halcyra::Task<void> ConversationMonitor::fill_window_async(std::shared_ptr<ConversationMonitor> self,
                                                           bool is_insert) {
  if (!self->get_is_monitoring()) co_return;
  int min_count = self->get_min_window_count();
  // An insertion is processed even when the window is full, because the new email may lie within
  // its range.
  if (!is_insert && self->conversations_->get_size() >= min_count) co_return;
  // Progress is measured in emails, not conversations: a step whose emails all join existing
  // threads adds no conversation but has still moved downwards.
  int initial_count = self->conversations_->get_email_count();
  // Until the remote side is open, which includes the opening state, the listing is confined to
  // the local store.
  auto state = self->folder_->get_open_state();
  auto flags = state == FolderOpenState::REMOTE || state == FolderOpenState::BOTH
                   ? FolderListFlags::NONE
                   : FolderListFlags::LOCAL_ONLY;
  auto lowest = co_await self->get_lowest_email_id_async();
  try {
    if (lowest && !is_insert) {
      // Every step asks for at least 5 emails, and for as many as the missing conversations should
      // take at the window's emails per conversation so far: a step that asked for one email per
      // missing conversation would fall short wherever threads hold several, and the window would
      // creep towards its size in ever smaller steps.
      int count = std::max(
          estimate_emails_for(min_count - self->conversations_->get_size(), self->conversations_->get_size(),
                              initial_count),
          5);
      co_await load_by_id_async(self, lowest, count, flags, self->monitoring_cancellable_);
    } else {
      // Without an id the listing starts at the newest email, both for an insertion and for a set
      // with no lowest email.
      co_await load_by_id_async(self, nullptr, min_count, flags, self->monitoring_cancellable_);
    }
  } catch (const Glib::Error& error) {
    // A failed listing adds no email, so a plain fill is not queued again and a failing folder is
    // not asked in a loop. A failed insertion fill that leaves the window short is followed by a
    // plain one.
    PLAIN_DEBUG("Error filling conversation window: %s", error.what().c_str());
  }
  // Repeats until the window is full or a step adds nothing. An insertion's fill reloads the newest
  // emails, which adds nothing when the insertion lay below them (a server listing that stored older
  // mail): the window, still short, then grows downwards as a plain fill would.
  if (self->conversations_->get_email_count() != initial_count)
    self->operation_queue_->add(std::make_shared<FillWindowOperation>(self, is_insert));
  else if (is_insert && self->conversations_->get_size() < min_count)
    self->operation_queue_->add(std::make_shared<FillWindowOperation>(self, false));
}

// Brings the window in line with the opened folder: it lists ids alone from the lowest known email
// up to the newest, then reads in full only those the set lacks. With no lowest email it loads the
// newest ones as a first window.
Halcyra::Task<void> ConversationMonitor::reseed_async(std::shared_ptr<ConversationMonitor> self,
                                                      std::string why) {
  auto lowest = co_await self->get_lowest_email_id_async();
  try {
    if (lowest) {
      PLAIN_DEBUG("ConversationMonitor (%s) reseeding starting from Email ID %s on opened %s", why.c_str(),
                  lowest->to_string().c_str(), self->folder_->to_string().c_str());
      // The window's emails are known: only those of its range that it lacks (new to the store, or
      // left out of the local load as incomplete) are read whole, so a large window is not listed twice.
      auto listed = co_await self->folder_->list_email_by_id_async(
          lowest, RESEED_ALL, EmailField::NONE, FolderListFlags::INCLUDING_ID | FolderListFlags::OLDEST_TO_NEWEST,
          self->monitoring_cancellable_);
      IdList missing;
      if (listed)
        for (const auto& email : *listed)
          if (!self->conversations_->get_by_email_identifier(email->get_id())) missing.push_back(email->get_id());
      // With nothing to read, the job still runs without emails. The scan is announced here
      // because the load helpers that otherwise do so are not called.
      if (missing.empty()) {
        self->notify_scan_started();
        auto job = std::make_shared<ProcessJob>(true);
        co_await process_email_async(self, std::nullopt, std::move(job));
      } else {
        co_await load_by_sparse_id_async(self, std::move(missing), FolderListFlags::NONE,
                                         self->monitoring_cancellable_);
      }
    } else {
      PLAIN_DEBUG("ConversationMonitor (%s) reseeding latest %d emails on opened %s", why.c_str(),
                  self->get_min_window_count(), self->folder_->to_string().c_str());
      co_await load_by_id_async(self, nullptr, self->get_min_window_count(), FolderListFlags::NONE,
                                self->monitoring_cancellable_);
    }
  } catch (const Glib::Error& error) {
    PLAIN_DEBUG("Reseed error: %s", error.what().c_str());
  }
  // Reached after an error too, so a client waiting for the seed is not left hanging. Later
  // reseeds of the same monitoring run find the flag set.
  if (!self->seed_notified_) {
    self->seed_notified_ = true;
    self->notify_seed_completed();
  }
}

// Errors end here in the log, so the queue goes on to the reseed and the fill.
Halcyra::Task<void> ConversationMonitor::local_load_async(std::shared_ptr<ConversationMonitor> self) {
  PLAIN_DEBUG("ConversationMonitor seeding with local email for %s", self->folder_->to_string().c_str());
  try {
    co_await load_local_window_async(self);
  } catch (const Glib::Error& error) {
    PLAIN_DEBUG("Error loading local messages: %s", error.what().c_str());
  }
  PLAIN_DEBUG("ConversationMonitor seeded for %s", self->folder_->to_string().c_str());
}

// The newest `min_window_count` emails, and while they make fewer conversations than that and the store
// has more, the next ones below them, as the window's fill would list them: threaded step by step and
// announced once, so the first window arrives whole and the fill that follows finds it full.
Halcyra::Task<void> ConversationMonitor::load_local_window_async(std::shared_ptr<ConversationMonitor> self) {
  self->notify_scan_started();
  // One job spans all steps, which is what lets their results be announced together at the end.
  auto job = std::make_shared<ProcessJob>(true);
  // Null for the first step, which therefore starts at the newest email.
  std::shared_ptr<EmailIdentifier> below;
  int count = self->get_min_window_count();
  for (;;) {
    std::optional<EmailList> emails;
    try {
      emails = co_await self->folder_->list_email_by_id_async(
          below, count, self->required_fields_, FolderListFlags::LOCAL_ONLY, self->monitoring_cancellable_);
    } catch (const Glib::Error& error) {
      // Only a failure of the first step ends the scan as an error, as nothing has been added yet.
      if (!below) {
        self->list_error(error);
        throw;
      }
      // The steps before stand; the window's fill takes it from there.
      PLAIN_DEBUG("Error filling conversation window: %s", error.what().c_str());
      // Leaves the loop, not the method, so that what earlier steps added is still announced.
      break;
    }
    // An empty store also goes on to announce(), since the scan has already been started.
    if (!emails || emails->empty()) break;
    const int initial_count = self->conversations_->get_email_count();
    co_await take_in_and_add_async(self, *emails, job);
    // The wanted size is read again after the await, as the client may have changed it meanwhile.
    const int size = self->conversations_->get_size(), wanted = self->get_min_window_count();
    // A short listing (the store's end, or rows it cannot answer yet) is left to the fill.
    if (int(emails->size()) < count || size >= wanted || !self->get_is_monitoring() ||
        self->conversations_->get_email_count() == initial_count)
      break;
    // Taken from this step's listing and not from the set, which may hold related emails of other
    // folders. The order of the listing is not relied on, and the check above ensures that there
    // is an element.
    below = (*std::min_element(emails->begin(), emails->end(), EmailIdentifier::EmailOrder{}))->get_id();
    // With 50 wanted and 40 conversations holding 70 emails, the rate is 1.75, with the spare
    // 2.1875, so the 10 missing ask for 21 emails. The minimum of 5 keeps the last steps from
    // becoming tiny.
    count = std::max(estimate_emails_for(wanted - size, size, self->conversations_->get_email_count()), 5);
  }
  self->announce(*job);
}

// Sends scan_completed after the error, so that a client showing progress from scan_started sees
// the scan end on failure as well.
void ConversationMonitor::list_error(const Glib::Error& error) {
  PLAIN_DEBUG("Error while assembling conversations in %s: %s", folder_->to_string().c_str(),
              error.what().c_str());
  notify_scan_error(error);
  notify_scan_completed();
}

// Listing errors are announced and then raised again, so a caller must catch them; the fill and
// the reseed do, and log them.
Halcyra::Task<void> ConversationMonitor::load_by_id_async(std::shared_ptr<ConversationMonitor> self,
                                                          std::shared_ptr<EmailIdentifier> initial_id,
                                                          int count, FolderListFlags flags,
                                                          Glib::RefPtr<Gio::Cancellable> cancellable) {
  self->notify_scan_started();
  std::optional<EmailList> emails;
  try {
    emails = co_await self->folder_->list_email_by_id_async(
        std::move(initial_id), count, self->required_fields_, flags, std::move(cancellable));
  } catch (const Glib::Error& error) {
    self->list_error(error);
    throw;
  }
  auto job = std::make_shared<ProcessJob>(true);
  co_await process_email_async(self, std::move(emails), std::move(job));
}

// Unlike the load by id, a listing error stops here after being announced. append_emails_async()
// has no handler of its own and depends on that.
Halcyra::Task<void> ConversationMonitor::load_by_sparse_id_async(std::shared_ptr<ConversationMonitor> self,
                                                                 IdList ids, FolderListFlags flags,
                                                                 Glib::RefPtr<Gio::Cancellable> cancellable) {
  self->notify_scan_started();
  std::optional<EmailList> emails;
  try {
    emails = co_await self->folder_->list_email_by_sparse_id_async(std::move(ids), self->required_fields_,
                                                                   flags, std::move(cancellable));
  } catch (const Glib::Error& error) {
    self->list_error(error);
    co_return;
  }
  auto job = std::make_shared<ProcessJob>(true);
  co_await process_email_async(self, std::move(emails), std::move(job));
}

Halcyra::Task<void> ConversationMonitor::append_emails_async(std::shared_ptr<ConversationMonitor> self,
                                                             IdList ids) {
  PLAIN_DEBUG("%d message(s) appended to %s, fetching to add to conversations...", int(ids.size()),
              self->folder_->to_string().c_str());
  co_await load_by_sparse_id_async(self, std::move(ids), FolderListFlags::NONE, {});
}

// Trimmed conversations lost some emails but remain, while removed ones are gone from the set.
// Both are announced before the search for related emails begins, so clients hear of the losses
// before anything that search adds.
Halcyra::Task<void> ConversationMonitor::remove_emails_async(std::shared_ptr<ConversationMonitor> self,
                                                             IdList ids) {
  PLAIN_DEBUG("%d messages(s) removed from %s, trimming/removing conversations...", int(ids.size()),
              self->folder_->to_string().c_str());
  auto account = self->folder_->get_account();
  auto path = self->folder_->get_path();
  auto result = co_await self->conversations_->remove_emails_and_check_in_folder_async(std::move(ids),
                                                                                       account, path, {});
  for (const auto& [conversation, emails] : result.trimmed)
    self->notify_conversation_trimmed(conversation, emails);
  for (const auto& conversation : result.removed) self->notify_conversation_removed(conversation);

  // Collects the Message-IDs the trimmed conversations still name, so that the account's store can
  // be searched again for emails connected to them.
  Email::MessageIDSet needed;
  for (const auto& [conversation, emails] : result.trimmed)
    for (const auto& message_id : conversation->get_message_ids()) needed.insert(message_id);
  // No scan was started for a removal, so the job is marked as running outside one.
  auto job = std::make_shared<ProcessJob>(false);
  co_await expand_conversations_async(self, std::move(needed), std::move(job));
}

// This and the notify methods below are virtual, and each emits its signal itself: an override
// that does not call the base version keeps clients from hearing of the event.
void ConversationMonitor::notify_monitoring_started() {
  monitoring_started_.emit();
  CONV_DEBUG("[%s] ConversationMonitor::monitoring_started", folder_->to_string().c_str());
}
void ConversationMonitor::notify_monitoring_stopped() {
  monitoring_stopped_.emit();
  CONV_DEBUG("[%s] ConversationMonitor::monitoring_stopped", folder_->to_string().c_str());
}
void ConversationMonitor::notify_scan_started() {
  scan_started_.emit();
  CONV_DEBUG("[%s] ConversationMonitor::scan_started", folder_->to_string().c_str());
}
void ConversationMonitor::notify_scan_error(const Glib::Error& error) {
  scan_error_.emit(error);
  CONV_DEBUG("[%s] ConversationMonitor::scan_error %s", folder_->to_string().c_str(), error.what().c_str());
}
void ConversationMonitor::notify_scan_completed() {
  scan_completed_.emit();
  CONV_DEBUG("[%s] ConversationMonitor::scan_completed", folder_->to_string().c_str());
}
void ConversationMonitor::notify_seed_completed() {
  seed_completed_.emit();
  CONV_DEBUG("[%s] ConversationMonitor::seed_completed", folder_->to_string().c_str());
}
// New conversations are passed on as one list, so a client can insert a whole batch at once,
// whereas removals are reported one by one.
void ConversationMonitor::notify_conversations_added(const ConversationList& conversations) {
  conversations_added_.emit(conversations);
  CONV_DEBUG("[%s] ConversationMonitor::conversations_added %d", folder_->to_string().c_str(),
             int(conversations.size()));
}
void ConversationMonitor::notify_conversation_removed(const std::shared_ptr<Conversation>& conversation) {
  conversation_removed_.emit(conversation);
  CONV_DEBUG("[%s] ConversationMonitor::conversation_removed", folder_->to_string().c_str());
}
void ConversationMonitor::notify_conversation_appended(const std::shared_ptr<Conversation>& conversation,
                                                       const EmailList& emails) {
  conversation_appended_.emit(conversation, emails);
  CONV_DEBUG("[%s] ConversationMonitor::conversation_appended", folder_->to_string().c_str());
}
void ConversationMonitor::notify_conversation_trimmed(const std::shared_ptr<Conversation>& conversation,
                                                      const EmailList& emails) {
  conversation_trimmed_.emit(conversation, emails);
  CONV_DEBUG("[%s] ConversationMonitor::conversation_trimmed", folder_->to_string().c_str());
}
void ConversationMonitor::notify_email_flags_changed(const std::shared_ptr<Conversation>& conversation,
                                                     const std::shared_ptr<Email>& email) {
  email_flags_changed_.emit(conversation, email);
  // Listeners on the conversation itself are told too, but only while it belongs to this monitor.
  if (conversation->get_owner() == this) conversation->notify_email_flags_changed(email);
  CONV_DEBUG("[%s] ConversationMonitor::email_flag_changed", folder_->to_string().c_str());
}

}  // namespace Mirel::App
