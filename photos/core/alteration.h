#pragma once
// What changed in a data object, as pairs of a subject ("metadata", "image") and a detail ("name",
// "orientation"). Immutable once built, so one instance can be handed to every listener; merging
// makes a new one. Subjects and details compare without regard to ASCII case.
//
// Text form: "subject:detail" for one pair, the pairs joined by ", " otherwise. Nothing is escaped:
// the form is for logging and for literals in code, not for round-tripping arbitrary text.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class Alteration : public std::enable_shared_from_this<Alteration> {
 public:
  using Ptr = std::shared_ptr<const Alteration>;

  // Subject and detail are stripped of surrounding white space and must not be empty.
  static Ptr create(std::string_view subject, std::string_view detail);
  // Comma-separated "subject:detail" pieces; null (with a critical) for an empty text.
  static Ptr from_list(std::string_view list);
  // Each element one "subject:detail"; null (with a critical) for an empty array.
  static Ptr from_array(const std::vector<std::string>& array);

  ~Alteration();
  Alteration(const Alteration&) = delete;
  Alteration& operator=(const Alteration&) = delete;

  bool has_subject(std::string_view subject) const;
  bool has_detail(std::string_view subject, std::string_view detail) const;
  // One pair: a one-element list when the subject matches, else none. Several: the (possibly empty)
  // details under the subject.
  std::optional<std::vector<std::string>> get_details(std::string_view subject) const;

  std::string to_string() const;

  // A single pair never equals the map form, even one holding only that pair.
  bool equals(const Alteration& other) const;
  bool contains_any(const Alteration& other) const;
  // This very alteration when the two are equal, else a new one with the union of their pairs.
  Ptr compress(const Alteration& other) const;

 private:
  struct Map;

  Alteration();
  void add_detail(std::string_view subject, std::string_view detail);
  void add_all_to(Alteration& target) const;
  // Whether `map_` holds subject:detail (the map form only).
  bool map_has(std::string_view subject, std::string_view detail) const;

  std::string subject_;
  std::string detail_;
  std::unique_ptr<Map> map_;
};
