#pragma once
// A smart playlist's rule, compiled on the main loop, and its evaluation over a snapshot of the record
// fields it reads. Evaluation touches no object, so it runs on any thread.
#include <glib-object.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sonque-media.h"
#include "sonque-smart-query.h"

namespace Sonque::Rule {

constexpr int kFieldCount = 15;
enum class Kind { TEXT, NUMBER, DATE };
Kind kind_of(int field);

// One query as values: the lower-cased text or the number it compares with.
struct Test {
  int field = 0;
  int comparator = 0;
  std::optional<std::string> text;  // text fields; nullopt when the value holds no text
  int32_t number = 0;               // number and date fields
};

Test compile(SonqueSmartQuery* query);

struct Rule {
  std::vector<Test> tests;
  bool all = true;
  bool limit = false;
  guint limit_amount = 50;
  std::array<bool, kFieldCount> reads{};  // the fields some test reads
};

// "Now" for date tests, fixed once per evaluation.
class Now {
 public:
  Now();
  ~Now();
  Now(const Now&) = delete;
  Now& operator=(const Now&) = delete;
  bool date_matches(guint field_time, int comparator, int32_t days, bool never_when_zero) const;

 private:
  GDateTime* local_;
  gint64 unix_;
  gint64 today_start_, today_end_;
  int year_, day_of_year_;
};

// The fields of a list of records that a rule reads, copied on the main loop.
class Snapshot {
 public:
  Snapshot(const std::vector<SonqueMedia*>& medias, const std::array<bool, kFieldCount>& reads);
  size_t size() const { return temporary_.size(); }
  bool temporary(size_t i) const { return temporary_[i] != 0; }
  guint number(int field, size_t i) const { return numbers_[field][i]; }
  // nullopt when the record's field holds no text.
  std::optional<std::string_view> text(int field, size_t i) const;

 private:
  friend class Evaluation;
  struct TextColumn {
    std::string bytes;
    std::vector<uint32_t> start;  // start[i]..start[i+1]; null marks no text
    std::vector<uint8_t> null;
  };
  std::vector<uint8_t> temporary_;
  std::array<std::vector<guint>, kFieldCount> numbers_;
  std::array<TextColumn, kFieldCount> texts_;
};

bool test_matches(const Test& test, const std::optional<std::string_view>& lowered_text, guint number,
                  const Now& now);

// Whether each record qualifies under the rule (the limit is applied by whoever changes membership).
std::vector<uint8_t> evaluate(const Rule& rule, const Snapshot& snapshot);

}  // namespace Sonque::Rule
