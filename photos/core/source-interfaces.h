#pragma once
// Capabilities that cut across the source class tree: a source that contains other sources (events,
// tags), a source that offers keywords for text search, and a source that can be recreated after it
// was destroyed.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "photos/core/data-source.h"
#include "photos/core/source-backlink.h"

class SourceProxy;

class ContainerSource {
 public:
  virtual ~ContainerSource() = default;

  // Whether the container still holds any source.
  virtual bool has_links() const = 0;
  // The backlink that names this container on the sources it held.
  virtual SourceBacklink get_backlink() const = 0;
  virtual void break_link(DataSource& source) = 0;
  virtual void break_link_many(const DataSourceList& sources) = 0;
  virtual void establish_link(DataSource& source) = 0;
  virtual void establish_link_many(const DataSourceList& sources) = 0;
};

class Indexable {
 public:
  virtual ~Indexable() = default;

  // The prepared search text of the source, or none.
  virtual std::optional<std::string> get_indexable_keywords() const = 0;

  // Lower case (Unicode-aware) without diacritics; none for a missing or empty text.
  static std::optional<std::string> prepare_indexable_string(const std::optional<std::string>& text);
  // The lower-case form of every element that is neither missing nor empty, each but the one at the
  // last position followed by one blank; diacritics are kept. None when nothing was appended.
  static std::optional<std::string> prepare_indexable_strings(
      const std::vector<std::optional<std::string>>& texts);
};

class Proxyable {
 public:
  virtual ~Proxyable() = default;

  // A new proxy for this source.
  virtual std::shared_ptr<SourceProxy> get_proxy() = 0;
};
