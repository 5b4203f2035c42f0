#pragma once
// The emails of a folder that the server finds for search criteria: hits the store holds come from it
// (completed from the server where groups are missing); when the lowest hit is not stored, the span
// from it up to the stored emails is discovered and fetched with its properties.
#include <functional>

#include "mail/engine/imap-engine/replay-ops/abstract-list-email.h"

namespace Mirel::Imap {
class SearchCriteria;
}

namespace Mirel::ImapEngine {

class ServerSearchEmail : public AbstractListEmail {
 public:
  // The search command takes the keys of the criteria it is given, so each attempt builds them anew.
  using CriteriaMaker = std::function<std::shared_ptr<Imap::SearchCriteria>()>;
  ServerSearchEmail(std::shared_ptr<MinimalFolder> owner, CriteriaMaker make_criteria,
                    EmailField required_fields, Glib::RefPtr<Gio::Cancellable> cancellable = {});

  Halcyra::Task<Status> replay_local_async() override { co_return Status::CONTINUE; }
  Halcyra::Task<Status> replay_remote_async() override;
  std::string describe_state() const override;

 private:
  CriteriaMaker make_criteria_;
  std::string criteria_text_;
};

}  // namespace Mirel::ImapEngine
