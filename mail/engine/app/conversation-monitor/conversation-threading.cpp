// The monitor's threading of loaded emails: gather every email of the account's store connected to
// them by Message-ID, In-Reply-To and References (outside spam, trash and drafts), add them to the
// conversation set as one batch (a window step gives its listed emails while the search runs), and
// announce the outcome.
#include <algorithm>
#include <unordered_set>
#include <utility>

#include "mail/engine/app/conversation-monitor/conversation-monitor.h"
#include "mail/engine/app/conversation-monitor/local-search-operation.h"
#include "mail/engine/common/logging.h"
#include "mail/engine/nonblocking/batch.h"

namespace Mirel::App {

namespace {
#define CONV_DEBUG(...) MIREL_LOG_DEBUG(LoggingFlag::CONVERSATIONS, __VA_ARGS__)
#define PLAIN_DEBUG(...) MIREL_LOG_DEBUG(LoggingFlag::NONE, __VA_ARGS__)

const char* special_value_name(SpecialFolderType type) {
  switch (type) {
    case SpecialFolderType::SPAM:
      return "MIREL_SPECIAL_FOLDER_TYPE_SPAM";
    case SpecialFolderType::TRASH:
      return "MIREL_SPECIAL_FOLDER_TYPE_TRASH";
    case SpecialFolderType::DRAFTS:
      return "MIREL_SPECIAL_FOLDER_TYPE_DRAFTS";
    default:
      return "MIREL_SPECIAL_FOLDER_TYPE_NONE";
  }
}
}  // namespace

Halcyra::Task<Account::PathList> ConversationMonitor::get_search_blacklist_async() {
  Account::PathList blacklist;
  auto account = folder_->get_account();
  if (account) {
    for (auto type : {SpecialFolderType::SPAM, SpecialFolderType::TRASH, SpecialFolderType::DRAFTS}) {
      try {
        if (auto special = account->get_special_folder(type)) blacklist.push_back(special->get_path());
      } catch (const Glib::Error& error) {
        PLAIN_DEBUG("Error finding special folder %s on account %s: %s", special_value_name(type),
                    account->to_string().c_str(), error.what().c_str());
      }
    }
  }
  // Emails in no folder at all are left out too.
  blacklist.push_back(nullptr);
  co_return blacklist;
}

// Processing and expansion take turns until a pass finds no email new to the job; written as one loop,
// so that a long chain of replies costs no stack.
Halcyra::Task<void> ConversationMonitor::process_email_async(std::shared_ptr<ConversationMonitor> self,
                                                             std::optional<EmailList> emails,
                                                             std::shared_ptr<ProcessJob> job) {
  if (emails && !emails->empty()) co_await take_in_async(self, *emails, job);
  co_await process_email_complete_async(self, job);
}

Email::MessageIDSet ConversationMonitor::take_in(const EmailList& emails, ProcessJob& job) {
  CONV_DEBUG("[%s] ConversationMonitor::process_email: %d emails", folder_->to_string().c_str(),
             int(emails.size()));
  Email::MessageIDSet needed;
  // Most emails name themselves and one or two more.
  needed.reserve(emails.size() * 2);
  job.emails.reserve(job.emails.size() + emails.size());
  for (const auto& email : emails) {
    if (!job.emails.try_emplace(email->get_id(), email).second) continue;
    job.order.push_back(email);
    if (const auto& ancestors = email->get_ancestors()) needed.insert(ancestors->begin(), ancestors->end());
  }
  return needed;
}

Halcyra::Task<void> ConversationMonitor::take_in_async(std::shared_ptr<ConversationMonitor> self,
                                                       const EmailList& emails,
                                                       std::shared_ptr<ProcessJob> job) {
  auto needed = self->take_in(emails, *job);
  co_await gather_async(self, std::move(needed), job);
  CONV_DEBUG("[%s] ConversationMonitor::process_email completed: %d emails",
             self->folder_->to_string().c_str(), int(emails.size()));
}

// The emails given go to the set ahead of what the search then finds, as they would after it: so they
// are threaded while the store searches, and what the search finds follows them. Their folders are
// asked first, so that their threading does not wait behind the search's parts on the store's workers.
Halcyra::Task<void> ConversationMonitor::take_in_and_add_async(std::shared_ptr<ConversationMonitor> self,
                                                               const EmailList& emails,
                                                               std::shared_ptr<ProcessJob> job) {
  auto needed = self->take_in(emails, *job);
  std::optional<ConversationSet::AddResult> listed, found;
  std::vector<Halcyra::Task<void>> work;
  work.push_back(add_range_async(self, job, job->order.size(), listed));
  work.push_back(gather_async(self, std::move(needed), job));
  co_await Halcyra::when_all(std::move(work));
  CONV_DEBUG("[%s] ConversationMonitor::process_email completed: %d emails",
             self->folder_->to_string().c_str(), int(emails.size()));
  // The two additions answer as the one batch they stand for: one that fails takes the found emails
  // with it; a later failure leaves what is in the set to be announced.
  if (!listed) {
    job->added = job->order.size();
    co_return;
  }
  co_await add_range_async(self, job, SIZE_MAX, found);
  if (found) join_results(*listed, std::move(*found), true);
  join_results(job->result, std::move(*listed), false);
}

Halcyra::Task<void> ConversationMonitor::expand_conversations_async(std::shared_ptr<ConversationMonitor> self,
                                                                    Email::MessageIDSet needed,
                                                                    std::shared_ptr<ProcessJob> job) {
  co_await gather_async(self, std::move(needed), job);
  co_await process_email_complete_async(self, job);
}

Halcyra::Task<void> ConversationMonitor::gather_async(std::shared_ptr<ConversationMonitor> self,
                                                      Email::MessageIDSet needed,
                                                      std::shared_ptr<ProcessJob> job) {
  auto account = self->folder_->get_account();
  while (!needed.empty() && account) {
    CONV_DEBUG("[%s] ConversationMonitor::expand_conversations: %d email ids",
               self->folder_->to_string().c_str(), int(needed.size()));
    auto blacklist = co_await self->get_search_blacklist_async();
    auto flag_blacklist = EmailFlags::create_with(EmailFlags::get_DRAFT());

    // All of a pass's searches in one request to the store; when that fails, one search each, so
    // that a failing one loses only its own emails.
    std::vector<std::shared_ptr<RFC822::MessageID>> ids(needed.begin(), needed.end());
    std::vector<const Account::EmailPaths*> answers;
    std::optional<Account::MessageIDEmailPaths> together;
    // The job's own emails are answers it would drop: the store need not read them again.
    Account::IdList known;
    known.reserve(job->emails.size());
    for (const auto& [id, email] : job->emails) known.push_back(id);
    try {
      std::optional<Account::PathList> folders = blacklist;
      together = co_await account->local_search_message_ids_async(ids, self->required_fields_, false, folders,
                                                                  flag_blacklist, {}, std::move(known));
    } catch (const Glib::Error& error) {
      PLAIN_DEBUG("Searching %d Message-IDs together failed, searching each alone: %s", int(ids.size()),
                  error.what().c_str());
    }
    std::vector<std::shared_ptr<LocalSearchOperation>> searches;
    if (together) {
      for (const auto& message_id : ids) {
        auto it = together->find(message_id);
        if (it != together->end()) answers.push_back(&it->second);
      }
    } else {
      auto batch = Nonblocking::Batch::create();
      for (const auto& message_id : ids) {
        auto search = std::make_shared<LocalSearchOperation>(account, message_id, self->required_fields_,
                                                             blacklist, flag_blacklist);
        searches.push_back(search);
        batch->add(search);
      }
      try {
        co_await batch->execute_all_async();
      } catch (const Glib::Error& error) {
        PLAIN_DEBUG("Unable to search local mail for conversations: %s", error.what().c_str());
        break;
      }
      for (const auto& search : searches)
        if (search->emails) answers.push_back(&*search->emails);
    }

    // The first of several equal identifiers found stays; only emails new to the job search further.
    Email::Map found;
    EmailList found_order;
    for (const auto* emails : answers)
      for (const auto& [email, path] : *emails)
        if (found.emplace(email->get_id(), email).second) found_order.push_back(email);
    int needed_count = int(needed.size());
    needed.clear();
    for (const auto& email : found_order) {
      if (job->emails.count(email->get_id())) continue;
      job->emails.emplace(email->get_id(), email);
      job->order.push_back(email);
      if (const auto& ancestors = email->get_ancestors()) needed.insert(ancestors->begin(), ancestors->end());
    }
    CONV_DEBUG("[%s] ConversationMonitor::expand_conversations completed: %d email ids (%d found)",
               self->folder_->to_string().c_str(), needed_count, int(found.size()));
  }
}

Halcyra::Task<void> ConversationMonitor::process_email_complete_async(
    std::shared_ptr<ConversationMonitor> self, std::shared_ptr<ProcessJob> job) {
  co_await add_to_set_async(self, job);
  self->announce(*job);
}

Halcyra::Task<void> ConversationMonitor::add_range_async(std::shared_ptr<ConversationMonitor> self,
                                                         std::shared_ptr<ProcessJob> job, size_t end,
                                                         std::optional<ConversationSet::AddResult>& result) {
  end = std::min(end, job->order.size());
  if (end <= job->added) {
    result.emplace();
    co_return;
  }
  EmailList fresh(job->order.begin() + std::ptrdiff_t(job->added), job->order.begin() + std::ptrdiff_t(end));
  job->added = end;
  try {
    result = co_await self->conversations_->add_all_emails_async(std::move(fresh), *self);
  } catch (const Glib::Error& error) {
    PLAIN_DEBUG("Unable to add emails to conversation: %s", error.what().c_str());
  }
}

Halcyra::Task<void> ConversationMonitor::add_to_set_async(std::shared_ptr<ConversationMonitor> self,
                                                          std::shared_ptr<ProcessJob> job) {
  std::optional<ConversationSet::AddResult> step;
  co_await add_range_async(self, job, SIZE_MAX, step);
  if (step) join_results(job->result, std::move(*step), false);
}

void ConversationMonitor::join_results(ConversationSet::AddResult& total, ConversationSet::AddResult step,
                                       bool one_batch) {
  if (total.added.empty() && total.removed.empty() && total.appended.empty()) {
    total = std::move(step);
    return;
  }
  // A later step's merge may take away a conversation an earlier one added: that one was never
  // announced, so it is neither added nor removed; what joins one still to be announced as added goes
  // out with it. Within one batch, though, every conversation a merge takes away is reported removed,
  // also one the batch made itself.
  std::unordered_set<const Conversation*> added;
  for (const auto& conversation : total.added) added.insert(conversation.get());
  for (const auto& conversation : step.removed) {
    total.appended.remove_key(conversation);
    const bool was_added = added.erase(conversation.get()) != 0;
    if (was_added) std::erase(total.added, conversation);
    if (!was_added || one_batch) total.removed.push_back(conversation);
  }
  for (const auto& conversation : step.added) {
    total.added.push_back(conversation);
    added.insert(conversation.get());
  }
  for (const auto& [conversation, emails] : step.appended)
    if (!added.count(conversation.get()))
      for (const auto& email : emails) total.appended.add(conversation, email);
}

void ConversationMonitor::announce(ProcessJob& job) {
  auto result = std::exchange(job.result, {});
  // Fixed order: merged away, then added, then appended, then the end of the scan.
  for (const auto& conversation : result.removed) notify_conversation_removed(conversation);
  if (!result.added.empty()) notify_conversations_added(result.added);
  for (const auto& [conversation, emails] : result.appended)
    notify_conversation_appended(conversation, emails);
  if (job.inside_scan) notify_scan_completed();
}

Halcyra::Task<void> ConversationMonitor::external_append_emails_async(
    std::shared_ptr<ConversationMonitor> self, std::shared_ptr<Folder> folder, IdList ids) {
  auto blacklist = co_await self->get_search_blacklist_async();
  auto path = folder->get_path();
  for (const auto& excluded : blacklist)
    if (excluded && *excluded == *path) co_return;
  if (self->conversations_->get_is_empty()) co_return;
  PLAIN_DEBUG("%d out of folder message(s) appended to %s, fetching to add to conversations...",
              int(ids.size()), folder->to_string().c_str());
  co_await external_load_by_sparse_id_async(self, std::move(folder), std::move(ids), FolderListFlags::NONE,
                                            {});
}

Halcyra::Task<void> ConversationMonitor::external_load_by_sparse_id_async(
    std::shared_ptr<ConversationMonitor> self, std::shared_ptr<Folder> folder, IdList ids,
    FolderListFlags flags, Glib::RefPtr<Gio::Cancellable> cancellable) {
  bool opened = false;
  IdList relevant;
  std::optional<Glib::Error> failure;
  try {
    co_await folder->open_async(FolderOpenFlags::NONE, cancellable);
    opened = true;
    PLAIN_DEBUG("Listing %d external emails", int(ids.size()));
    auto listed =
        co_await folder->list_email_by_sparse_id_async(ids, EmailField::REFERENCES, flags, cancellable);
    PLAIN_DEBUG("List found %d emails", listed ? int(listed->size()) : 0);
    if (listed) {
      for (const auto& email : *listed) {
        const auto& ancestors = email->get_ancestors();
        if (!ancestors) continue;
        for (const auto& message_id : *ancestors)
          if (self->conversations_->has_message_id(message_id)) {
            relevant.push_back(email->get_id());
            break;
          }
      }
    }
    PLAIN_DEBUG("%d external emails are relevant to current conversations", int(relevant.size()));
    // Brings the missing fields of the relevant emails into the local store; the answer is not needed.
    if (!relevant.empty())
      co_await folder->list_email_by_sparse_id_async(relevant, self->required_fields_, flags, cancellable);
    opened = false;
    co_await folder->close_async(cancellable);
  } catch (const Glib::Error& error) {
    failure = error;
  }
  if (failure) {
    PLAIN_DEBUG("Error loading external emails: %s", failure->what().c_str());
    if (opened) {
      try {
        co_await folder->close_async(cancellable);
      } catch (const Glib::Error& error) {
        PLAIN_DEBUG("Error closing folder %s: %s", folder->to_string().c_str(), error.what().c_str());
      }
    }
    co_return;
  }

  EmailList collected;
  auto account = self->folder_->get_account();
  for (const auto& id : relevant) {
    if (!account) break;
    try {
      collected.push_back(co_await account->local_fetch_email_async(id, self->required_fields_, cancellable));
    } catch (const Glib::Error& error) {
      PLAIN_DEBUG("Error fetching out of folder message: %s", error.what().c_str());
    }
  }
  PLAIN_DEBUG("Fetched %d relevant emails locally", int(collected.size()));
  std::optional<EmailList> emails = std::move(collected);
  auto job = std::make_shared<ProcessJob>(false);
  co_await process_email_async(self, std::move(emails), std::move(job));
}

}  // namespace Mirel::App
