#pragma once
// Commands that change many sources in one go: one database transaction with every media collection
// frozen, so that the collections announce the whole change once. Destroying any of the sources drops
// the undo history.
#include <memory>
#include <vector>

#include "common/connections.h"
#include "photos/commands/page-command.h"
#include "photos/core/data-source.h"

class SourceCollection;

class MultipleDataSourceAtOnceCommand : public PageCommand {
 public:
  void execute() override;
  void undo() override;

 protected:
  MultipleDataSourceAtOnceCommand(const DataSourceList& sources, std::string name, std::string explanation);

  virtual void execute_on_all(const DataSourceList& sources) = 0;
  virtual void undo_on_all(const DataSourceList& sources) = 0;

  const DataSourceList& get_sources() const { return sources_; }

 private:
  void run(void (MultipleDataSourceAtOnceCommand::*work)(const DataSourceList&));

  DataSourceList sources_;
  std::vector<SourceCollection*> hooked_;
  Halcyra::Connections destroyed_;
};

// Runs on a source's proxy, so that it survives the source being destroyed and brought back: the
// proxy hands out the re-created object. A proxy whose saved state broke drops the undo history.
class SimpleProxyableCommand : public PageCommand {
 public:
  void execute() override;
  void undo() override;

 protected:
  SimpleProxyableCommand(class Proxyable& proxyable, std::string name, std::string explanation);
  template <typename Range>
  void add_proxyables(const Range& proxyables) {
    for (auto& proxyable : proxyables) add_proxyable(*proxyable);
  }
  void add_proxyable(class Proxyable& proxyable);
  void clear_added_proxies();

  virtual void execute_on_source(DataSource& source) = 0;
  virtual void undo_on_source(DataSource& source) = 0;

 private:
  void on_proxy_broken();

  std::shared_ptr<class SourceProxy> proxy_;
  Halcyra::ScopedConnection proxy_broken_;
  std::vector<std::shared_ptr<class SourceProxy>> added_;
  Halcyra::Connections added_broken_;
};
