// Stored backlinks text comes back from the library database: reading it must never fail, and what is
// read must write back to text that reads the same again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "photos/core/source-collection.h"

namespace {

class Source : public DataSource {
 public:
  std::string get_name() const override { return "fuzz"; }
  std::string to_string() const override { return "fuzz"; }
  std::string get_typename() const override { return "thumb"; }
  int64_t get_instance_id() const override { return 1; }
  void commit_backlinks(SourceCollection*, const std::optional<std::string>&) override {}
  std::optional<std::string> text() const { return backlinks_text(); }
};

class Sources : public SourceCollection {
 public:
  Sources() : SourceCollection("fuzz") {}
  bool holds_type_of_source(const DataSource&) const override { return true; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto sources = std::make_shared<Sources>();
  std::string stored(reinterpret_cast<const char*>(data), size);
  auto first = std::make_shared<Source>();
  first->rehydrate_backlinks(*sources, stored);
  for (const char* name : {"tag", "event"}) first->get_backlinks(name);
  auto text = first->text();
  auto second = std::make_shared<Source>();
  second->rehydrate_backlinks(*sources, text);
  if (second->text() != text) std::abort();
  return 0;
}
