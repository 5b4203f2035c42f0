#pragma once
// One named group of settings kept as text, the unit in which a photo's non-destructive edits are
// stored ("crop", "redeye", "straighten", "adjustments").
//
// Contract for whoever stores state in a map (the transformation bundle, the photo table):
// - The stored text is the only form that survives a restart, so every setter writes one exact text
//   and the matching getter reads exactly that text back:
//     set_int      "%i"                         get_int    atoi-like: blanks, sign, digits; else 0
//     set_double   17 significant digits, "."   get_double C-locale number prefix; else 0
//                  (0.1 -> "0.10000000000000001", 2.5 -> "2.5"; reads back bit for bit)
//     set_float    "%g" with "."                get_float  as get_double, narrowed
//                  (12.5 -> "12.5", 0.00001 -> "1e-05")
//     set_bool     "true" / "false"             get_bool   true only for exactly "true"
//     set_point    "(%d, %d)"                   get_point  "(x, y)" or "(x,y)"; else the default
//     set_string   the text as given            get_string the text
//   The decimal point never depends on the user's locale.
// - A getter does not check which setter wrote a key: get_int of "12.5" is 12, get_bool of "1" is
//   false. A getter returns its default only when the key is absent (get_point also when the text
//   does not hold the pair).
// - Keys are unique and unordered; nothing is ever removed, a key is replaced by setting it again.
// - The group name becomes the key-file group when a photo's maps are written out.
//
// A map is a plain value (copying it copies every entry); copy() gives the shared form in which maps
// travel between the photo model and its stored rows.
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

class KeyValueMap {
 public:
  struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
  };

  explicit KeyValueMap(std::string group);

  static std::shared_ptr<KeyValueMap> create(std::string group);
  std::shared_ptr<KeyValueMap> copy() const;

  const std::string& get_group() const { return group_; }
  std::set<std::string> get_keys() const;
  bool has_key(const std::string& key) const;

  void set_string(const std::string& key, const std::string& value);
  void set_int(const std::string& key, int value);
  void set_double(const std::string& key, double value);
  void set_float(const std::string& key, float value);
  void set_bool(const std::string& key, bool value);
  void set_point(const std::string& key, Point value);

  std::optional<std::string> get_string(const std::string& key,
                                        std::optional<std::string> def = std::nullopt) const;
  int get_int(const std::string& key, int def) const;
  double get_double(const std::string& key, double def) const;
  float get_float(const std::string& key, float def) const;
  bool get_bool(const std::string& key, bool def) const;
  Point get_point(const std::string& key, Point def) const;

 private:
  const std::string* find(const std::string& key) const;

  std::string group_;
  // Ordered only so that a written-out group reads the same on every run; lookups are by key.
  std::map<std::string, std::string> entries_;
};
