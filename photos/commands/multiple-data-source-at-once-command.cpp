/*
 * Runs one operation over a whole list of sources, or on a single source reached through its
 * proxy, as an undoable command. For the list, execute and undo both go through run, which wraps
 * the subclass's work in a database transaction with the media collections frozen. The proxy
 * variant asks its proxy for the current object at each run. In both, losing what the command
 * depends on empties the undo history.
 */
#include "photos/commands/multiple-data-source-at-once-command.h"

#include <glibmm/error.h>

#include <algorithm>
#include <set>

#include "common/log.h"
#include "photos/core/source-collection.h"
#include "photos/core/source-interfaces.h"
#include "photos/core/source-proxy.h"
#include "photos/db/database-table.h"
#include "photos/media/media-collection-registry.h"

MultipleDataSourceAtOnceCommand::MultipleDataSourceAtOnceCommand(const DataSourceList& sources, std::string name,
                                                                 std::string explanation)
    : PageCommand(std::move(name), std::move(explanation)), sources_(sources) {
  // Each collection is hooked once, however many of the sources it holds; a source whose
  // membership is not a SourceCollection is not watched.
  for (const auto& source : sources_)
    if (auto* collection = dynamic_cast<SourceCollection*>(source->get_membership());
        collection && std::find(hooked_.begin(), hooked_.end(), collection) == hooked_.end())
      hooked_.push_back(collection);
  for (SourceCollection* collection : hooked_)
    destroyed_ += collection->signal_items_destroyed().connect([this](const DataSourceList& destroyed) {
      const std::set<const DataSource*> ours = [this] {
        std::set<const DataSource*> set;
        for (const auto& s : sources_) set.insert(s.get());
        return set;
      }();
      // One match is enough, so a signal that covers many of the sources resets the history once.
      if (std::any_of(destroyed.begin(), destroyed.end(), [&](const auto& s) { return ours.count(s.get()) > 0; }))
        reset_command_manager();
    });
}

void MultipleDataSourceAtOnceCommand::execute() { run(&MultipleDataSourceAtOnceCommand::execute_on_all); }

void MultipleDataSourceAtOnceCommand::undo() { run(&MultipleDataSourceAtOnceCommand::undo_on_all); }

void MultipleDataSourceAtOnceCommand::run(void (MultipleDataSourceAtOnceCommand::*work)(const DataSourceList&)) {
  CommandHost& host = CommandHost::get();
  host.set_busy_cursor();
  DatabaseTable::begin_transaction();
  auto registry = MediaCollectionRegistry::get_instance();
  if (registry) registry->freeze_all();
  (this->*work)(sources_);
  // Thawing comes before the commit, so database writes made by handlers that run on the thaw
  // still belong to this transaction.
  if (registry) registry->thaw_all();
  try {
    DatabaseTable::commit_transaction();
  } catch (const Glib::Error& error) {
    // A failed commit goes to the host rather than to the caller, so the normal cursor is still
    // restored below.
    host.database_error(error);
  }
  host.set_normal_cursor();
}

SimpleProxyableCommand::SimpleProxyableCommand(Proxyable& proxyable, std::string name, std::string explanation)
    : PageCommand(std::move(name), std::move(explanation)), proxy_(proxyable.get_proxy()) {
  proxy_broken_ = proxy_->signal_broken().connect([this] { on_proxy_broken(); });
}

void SimpleProxyableCommand::execute() {
  // When the proxy yields no source, the command quietly does nothing.
  if (auto source = proxy_->get_source()) execute_on_source(*source);
}

void SimpleProxyableCommand::undo() {
  if (auto source = proxy_->get_source()) undo_on_source(*source);
}

void SimpleProxyableCommand::add_proxyable(Proxyable& proxyable) {
  auto proxy = proxyable.get_proxy();
  added_broken_ += proxy->signal_broken().connect([this] { on_proxy_broken(); });
  added_.push_back(std::move(proxy));
}

void SimpleProxyableCommand::clear_added_proxies() {
  added_broken_.clear();
  added_.clear();
}

void SimpleProxyableCommand::on_proxy_broken() {
  HLOG_DEBUG("on_proxy_broken");
  reset_command_manager();
}
