// Search folding, matching, star ratings, media comparisons and the string utilities.
#include "sonque-search.h"

#include <string>
#include <unordered_set>

#include "fundamental.h"
#include "sonque-media.h"
#include "sonque-utils.h"
#include "text.h"

namespace {

// Works on single bytes without consulting the locale. Bytes of multi-byte UTF-8 characters are
// 0x80 or above, so none of them can be mistaken for a space.
bool ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Returns a view into the caller's buffer, which has to stay alive while the view is used.
std::string_view strip_ascii(std::string_view text) {
  while (!text.empty() && ascii_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && ascii_space(text.back())) text.remove_suffix(1);
  return text;
}

// Decides which characters leave no trace in folded text. Spaces and hyphens are among them, so
// "AC-DC Live" and "acdc live" both fold to "acdclive". A change here affects search text and
// media fields alike, since both go through fold().
bool dropped(gunichar c) {
  switch (g_unichar_type(c)) {
    case G_UNICODE_CONTROL:
    case G_UNICODE_FORMAT:
    case G_UNICODE_UNASSIGNED:
    case G_UNICODE_SPACING_MARK:
    case G_UNICODE_ENCLOSING_MARK:
    case G_UNICODE_NON_SPACING_MARK:
    case G_UNICODE_DASH_PUNCTUATION:
    case G_UNICODE_OTHER_PUNCTUATION:
    case G_UNICODE_OPEN_PUNCTUATION:
    case G_UNICODE_LINE_SEPARATOR:
    case G_UNICODE_PARAGRAPH_SEPARATOR:
    case G_UNICODE_SPACE_SEPARATOR:
      return true;
    default:
      return false;
  }
}

// Six bytes is the most g_unichar_to_utf8() writes. It adds no terminator, so the returned length
// sets how much is appended.
void append_char(std::string& out, gunichar c) {
  char buffer[6];
  out.append(buffer, g_unichar_to_utf8(c, buffer));
}

// Folding walks characters, so broken UTF-8 is replaced first rather than stepped over.
std::string fold(const char* text) {
  // Keeps one base character for each input character that survives: "Café-Bar" becomes "cafebar",
  // because é decomposes to e plus an accent, of which the first is kept, and the hyphen is
  // dropped.
  std::string out;
  gchar* valid = g_utf8_make_valid(text, -1);
  for (const gchar* p = valid; *p; p = g_utf8_next_char(p)) {
    gunichar c = sonque_string_strip_char(g_utf8_get_char(p));
    if (c == 0) continue;
    // A Hangul syllable decomposes into its jamo, and its first one alone would match every syllable
    // that starts with that consonant.
    if (c >= 0xAC00 && c <= 0xD7A3) {
      append_char(out, c);
      continue;
    }
    gunichar decomposition[G_UNICHAR_MAX_DECOMPOSITION_LENGTH];
    // FALSE asks for canonical decomposition, so accents are split off while compatibility forms
    // such as ligatures stay as they are.
    gsize n = g_unichar_fully_decompose(c, FALSE, decomposition, G_UNICHAR_MAX_DECOMPOSITION_LENGTH);
    if (n > 0) append_char(out, decomposition[0]);
  }
  g_free(valid);
  return out;
}

// Folds the field but not the search text, which the caller must have folded already. An empty
// search is found in any field that is not null.
bool folded_contains(const char* field, const std::string& search) {
  if (!field) return false;
  return fold(field).find(search) != std::string::npos;
}

// Takes ownership of both strings and frees them, so pass newly allocated ones, not pointers
// borrowed from a record. Null is accepted and ordered by sonque_string_compare().
gint compare_taken(gchar* a, gchar* b) {
  gint result = sonque_string_compare(a, b);
  g_free(a);
  g_free(b);
  return result;
}

gint compare_title(SonqueMedia* a, SonqueMedia* b) {
  return compare_taken(sonque_media_get_display_title(a), sonque_media_get_display_title(b));
}
gint compare_genre(SonqueMedia* a, SonqueMedia* b) {
  return compare_taken(sonque_media_get_display_genre(a), sonque_media_get_display_genre(b));
}
gint compare_artist(SonqueMedia* a, SonqueMedia* b) {
  return compare_taken(sonque_media_get_display_artist(a), sonque_media_get_display_artist(b));
}
gint compare_album_artist(SonqueMedia* a, SonqueMedia* b) {
  return compare_taken(sonque_media_get_display_album_artist(a, TRUE),
                       sonque_media_get_display_album_artist(b, TRUE));
}
gint compare_album(SonqueMedia* a, SonqueMedia* b) {
  return compare_taken(sonque_media_get_display_album(a), sonque_media_get_display_album(b));
}
gint compare_year(SonqueMedia* a, SonqueMedia* b) {
  return sonque_compare_standard_unsigned(sonque_media_get_year(a), sonque_media_get_year(b));
}
gint compare_album_number(SonqueMedia* a, SonqueMedia* b) {
  return sonque_compare_standard_unsigned(sonque_media_get_album_number(a), sonque_media_get_album_number(b));
}
gint compare_track(SonqueMedia* a, SonqueMedia* b) {
  return sonque_compare_standard_unsigned(sonque_media_get_track(a), sonque_media_get_track(b));
}

// The first key that tells the two apart decides.
template <class... Keys>
gint by_keys(SonqueMedia* a, SonqueMedia* b, Keys... keys) {
  // A null record logs a critical warning and compares as equal.
  g_return_val_if_fail(a != NULL && b != NULL, 0);
  gint result = 0;
  // The fold over || stops at the first key with a nonzero result, which stays in result. For two
  // records of the same album with album numbers 1 and 2, sonque_compare_albums() yields -1 and
  // the track numbers are not read. If all keys tie, result is 0.
  auto decides = [&](auto key) { return (result = key(a, b)) != 0; };
  (void)(decides(keys) || ...);
  return result;
}

// Frees the display string and leaves choice to its owner. The match is exact, with no folding of
// case or accents.
bool equals_display(gchar* display, const char* choice) {
  bool same = g_strcmp0(display, choice) == 0;
  g_free(display);
  return same;
}

}  // namespace

// Null counts as empty in both modes. A string of two spaces is empty only when check_white_space
// is set.
gboolean sonque_string_is_empty(const gchar* text, gboolean check_white_space) {
  if (!text) return TRUE;
  if (!check_white_space) return text[0] == '\0';
  return strip_ascii(text).empty();
}

// An empty string counts as white space. Null gives FALSE here, unlike in
// sonque_string_is_empty().
gboolean sonque_string_is_white_space(const gchar* text) {
  g_return_val_if_fail(text != NULL, FALSE);
  return strip_ascii(text).empty();
}

// Null sorts before any string, and two nulls are equal. Otherwise the order is that of the
// current locale.
gint sonque_string_compare(const gchar* a, const gchar* b) {
  if (!a || !b) return (a ? 1 : 0) - (b ? 1 : 0);
  // Collation keys require valid UTF-8, so broken bytes are replaced before the keys are built.
  gchar* valid_a = g_utf8_make_valid(a, -1);
  gchar* valid_b = g_utf8_make_valid(b, -1);
  gchar* key_a = g_utf8_collate_key(valid_a, -1);
  gchar* key_b = g_utf8_collate_key(valid_b, -1);
  gint result = strcmp(key_a, key_b);
  g_free(key_a);
  g_free(key_b);
  g_free(valid_a);
  g_free(valid_b);
  return result;
}

// Returns a new string that the caller frees. Its result is the form
// sonque_search_match_string_to_media() expects as its search argument.
gchar* sonque_string_canonicalize_for_search(const gchar* str) {
  g_return_val_if_fail(str != NULL, nullptr);
  return g_strdup(fold(str).c_str());
}

// Zero means the character is to be left out, and fold() skips it on that signal. Any other result
// is the lower-case character.
gunichar sonque_string_strip_char(gunichar c) { return dropped(c) ? 0 : g_unichar_tolower(c); }

// Capitalises the first character and each one that follows white space or a control character,
// and lower-cases the rest: "hELLO wORLD" becomes "Hello World". A hyphen does not start a word,
// so "jean-luc" gives "Jean-luc".
gchar* sonque_string_to_title_case(const gchar* text) {
  g_return_val_if_fail(text != NULL, nullptr);
  std::string out;
  gchar* valid = g_utf8_make_valid(text, -1);
  bool first = true;
  for (const gchar* p = valid; *p; p = g_utf8_next_char(p)) {
    gunichar c = g_utf8_get_char(p);
    if (first) {
      append_char(out, g_unichar_totitle(c));
      first = false;
    } else {
      append_char(out, g_unichar_tolower(c));
      // Runs of spaces keep the flag set, so the next word is still capitalised.
      first = g_unichar_isspace(c) || g_unichar_iscntrl(c);
    }
  }
  g_free(valid);
  return g_strdup(out.c_str());
}

gchar* sonque_string_locale_to_utf8(const gchar* string_locale) {
  g_return_val_if_fail(string_locale != NULL, nullptr);
  return Sonque::Text::locale_to_utf8(string_locale);
}

void sonque_string_base_search_method(const gchar* search, gboolean* valid_rating,
                                      gchar** parsed_search_string) {
  // Both outputs are optional and are given a defined value before the null check, so a caller can
  // read them even when search is null.
  if (valid_rating) *valid_rating = FALSE;
  if (parsed_search_string) *parsed_search_string = nullptr;
  g_return_if_fail(search != NULL);
  std::string stripped(strip_ascii(search));
  // The rating test accepts nothing but asterisks, so surrounding spaces are removed first. " ***
  // " is reported as a valid rating, while its parsed string is empty because asterisks are
  // punctuation and get folded away.
  gint* rating = sonque_search_get_rating_from_string(stripped.c_str());
  if (valid_rating) *valid_rating = rating != nullptr;
  g_free(rating);
  if (parsed_search_string) *parsed_search_string = sonque_search_get_valid_search_string(search);
}

// Collects digits from anywhere in the text and joins them, so "Track 12 of 30" yields 1230. Text
// without digits yields 0.
guint64 sonque_string_uint_from_string(const gchar* str) {
  g_return_val_if_fail(str != NULL, 0);
  std::string digits;
  int count = 0;
  gchar* valid = g_utf8_make_valid(str, -1);
  // Stopping at 18 digits keeps the number below 10^18, which fits in 64 bits without overflow.
  for (const gchar* p = valid; *p && count < 18; p = g_utf8_next_char(p)) {
    gunichar c = g_utf8_get_char(p);
    if (g_unichar_isdigit(c)) {
      append_char(digits, c);
      ++count;
    }
  }
  g_free(valid);
  if (digits.empty()) return 0;
  // Base 0 reads a leading zero as octal; digits of other scripts end the number.
  return g_ascii_strtoull(digits.c_str(), nullptr, 0);
}

gchar* sonque_search_get_valid_search_string(const gchar* s) {
  g_return_val_if_fail(s != NULL, nullptr);
  return sonque_string_canonicalize_for_search(s);
}

// Reads a string made wholly of asterisks as a star count: "***" gives 3, while "" and "**a" give
// null. The result is heap memory the caller must free, and null is the sign that the text is not
// a rating. No upper limit on stars is applied here.
gint* sonque_search_get_rating_from_string(const gchar* rating_string) {
  g_return_val_if_fail(rating_string != NULL, nullptr);
  gint stars = 0;
  for (const gchar* p = rating_string; *p; ++p) {
    if (*p != '*') return nullptr;
    // The count stops at G_MAXINT, since going past it would overflow a signed integer.
    if (stars < G_MAXINT) ++stars;
  }
  if (stars < 1) return nullptr;
  return static_cast<gint*>(g_memdup2(&stars, sizeof stars));
}

// The search must already be canonicalised, as it is compared with folded fields without being
// folded itself. A year has to match in full: "1999" finds a record from 1999, but "199" does not
// find it through the year.
gboolean sonque_search_match_string_to_media(SonqueMedia* m, const gchar* search) {
  g_return_val_if_fail(m != NULL, FALSE);
  g_return_val_if_fail(search != NULL, FALSE);
  std::string wanted = search;
  if (wanted == std::to_string(sonque_media_get_year(m))) return TRUE;
  // The display title is an owned copy and is freed before the early return. The fields read below
  // are borrowed and must not be freed.
  gchar* title = sonque_media_get_display_title(m);
  bool in_title = folded_contains(title, wanted);
  g_free(title);
  if (in_title) return TRUE;
  const gchar* fields[] = {sonque_media_get_album(m),        sonque_media_get_artist(m),
                           sonque_media_get_album_artist(m), sonque_media_get_genre(m),
                           sonque_media_get_composer(m),     sonque_media_get_grouping(m),
                           sonque_media_get_comment(m),      sonque_media_get_lyrics(m)};
  for (const gchar* field : fields)
    if (folded_contains(field, wanted)) return TRUE;
  return FALSE;
}

// Each argument is a filter and all active ones must hold. An empty string or -1 switches a filter
// off, so a call with nothing but those values matches any record. The strings themselves must not
// be null.
gboolean sonque_search_match_fields_to_media(SonqueMedia* media, const gchar* album_artist,
                                             const gchar* album, const gchar* genre, const gchar* grouping,
                                             const gchar* composer, gint year, gint rating) {
  g_return_val_if_fail(media != NULL, FALSE);
  g_return_val_if_fail(album_artist != NULL && album != NULL && genre != NULL, FALSE);
  g_return_val_if_fail(grouping != NULL && composer != NULL, FALSE);
  // The numbers are checked first, which avoids allocating display strings for records they
  // already rule out.
  if (rating != -1 && static_cast<gint>(sonque_media_get_rating(media)) != rating) return FALSE;
  if (year != -1 && static_cast<gint>(sonque_media_get_year(media)) != year) return FALSE;
  if (*genre && !equals_display(sonque_media_get_display_genre(media), genre)) return FALSE;
  if (*album_artist && !equals_display(sonque_media_get_display_album_artist(media, TRUE), album_artist))
    return FALSE;
  if (*album && !equals_display(sonque_media_get_display_album(media), album)) return FALSE;
  // Grouping is compared as stored, without a display form. g_strcmp0() accepts null, so a record
  // without a grouping fails a non-empty filter.
  if (*grouping && g_strcmp0(sonque_media_get_grouping(media), grouping) != 0) return FALSE;
  if (*composer && !equals_display(sonque_media_get_display_composer(media), composer)) return FALSE;
  return TRUE;
}

// Returns a new array in input order that holds its own reference to each match, released when the
// array is freed. Cancelling ends the loop early and returns the matches found so far, so a caller
// that needs a complete result must check the cancellable itself.
GPtrArray* sonque_search_search_in_media_list(GPtrArray* to_search, const gchar* album_artist,
                                              const gchar* album, const gchar* genre, const gchar* grouping,
                                              const gchar* composer, gint year, gint rating,
                                              GCancellable* cancellable) {
  g_return_val_if_fail(to_search != NULL, nullptr);
  GPtrArray* found = g_ptr_array_new_with_free_func(g_object_unref);
  std::unordered_set<SonqueMedia*> seen;
  for (guint i = 0; i < to_search->len; ++i) {
    if (sonque_utils_is_cancelled(cancellable)) break;
    auto* m = static_cast<SonqueMedia*>(g_ptr_array_index(to_search, i));
    g_return_val_if_fail(m != NULL, found);
    // A record listed twice is returned once. Identity is the pointer, so two separate records
    // with equal fields are both kept.
    if (seen.count(m)) continue;
    if (sonque_search_match_fields_to_media(m, album_artist, album, genre, grouping, composer, year,
                                            rating)) {
      seen.insert(m);
      g_ptr_array_add(found, g_object_ref(m));
    }
  }
  return found;
}

gint sonque_compare_titles(SonqueMedia* a, SonqueMedia* b) { return by_keys(a, b, compare_title); }
// The order of the keys is the sort order: within a genre, records group by album artist, then
// album, then album number and track.
gint sonque_compare_genres(SonqueMedia* a, SonqueMedia* b) {
  return by_keys(a, b, compare_genre, compare_album_artist, compare_album, compare_album_number,
                 compare_track);
}
// The year comes before the album, so an artist's records run chronologically, and the album name
// then separates two albums of the same year.
gint sonque_compare_artists(SonqueMedia* a, SonqueMedia* b) {
  return by_keys(a, b, compare_artist, compare_year, compare_album, compare_album_number, compare_track);
}
gint sonque_compare_album_artists(SonqueMedia* a, SonqueMedia* b) {
  return by_keys(a, b, compare_album_artist, compare_album, compare_album_number, compare_track);
}
gint sonque_compare_albums(SonqueMedia* a, SonqueMedia* b) {
  return by_keys(a, b, compare_album, compare_album_number, compare_track);
}
gint sonque_compare_track_numbers(SonqueMedia* a, SonqueMedia* b) { return by_keys(a, b, compare_track); }

// Returns -1, 0 or 1. Subtracting instead could overflow, for example with G_MAXINT and -1, and
// the unsigned variant would wrap: 3 - 5 becomes a huge positive number.
gint sonque_compare_standard(gint a, gint b) { return (a > b) - (a < b); }
gint sonque_compare_standard_unsigned(guint a, guint b) { return (a > b) - (a < b); }
gint sonque_compare_standard_64(gint64 a, gint64 b) { return (a > b) - (a < b); }

// ---- the comparison holder ----

namespace {
// Registers a reference-counted type of its own, not derived from GObject. The lambdas capture
// nothing, which lets them serve as the C callbacks GLib expects.
GType holder_type_once() {
  return Sonque::Fundamental::register_type(
      "SonqueCompareFuncHolder", sizeof(SonqueCompareFuncHolderClass),
      [](gpointer klass, gpointer) {
        // Releases the target through its destroy notify. A holder without a notify leaves the
        // target to whoever owns it.
        reinterpret_cast<SonqueCompareFuncHolderClass*>(klass)->finalize = [](SonqueCompareFuncHolder* self) {
          if (self->compare_func_target_destroy_notify)
            self->compare_func_target_destroy_notify(self->compare_func_target);
        };
      },
      sizeof(SonqueCompareFuncHolder),
      [](GTypeInstance* instance, gpointer) {
        // A new holder starts with one reference, which belongs to the code that created it.
        reinterpret_cast<SonqueCompareFuncHolder*>(instance)->ref_count = 1;
      });
}
}  // namespace

GType sonque_compare_func_holder_get_type(void) {
  static gsize type = 0;
  // GLib lets one thread run the registration while others wait for it, so the type name is
  // registered once.
  if (g_once_init_enter(&type)) g_once_init_leave(&type, holder_type_once());
  return type;
}

// object_type may be a type derived from the holder. The target has to stay valid as long as
// compare_func can be called, and passing a destroy notify hands its release to the holder.
SonqueCompareFuncHolder* sonque_compare_func_holder_construct(GType object_type,
                                                              SonqueCompareFunc compare_func, gpointer target,
                                                              GDestroyNotify target_destroy_notify) {
  auto* self = reinterpret_cast<SonqueCompareFuncHolder*>(g_type_create_instance(object_type));
  self->compare_func = compare_func;
  self->compare_func_target = target;
  self->compare_func_target_destroy_notify = target_destroy_notify;
  return self;
}
SonqueCompareFuncHolder* sonque_compare_func_holder_new(SonqueCompareFunc compare_func, gpointer target,
                                                        GDestroyNotify target_destroy_notify) {
  return sonque_compare_func_holder_construct(SONQUE_TYPE_COMPARE_FUNC_HOLDER, compare_func, target,
                                              target_destroy_notify);
}
gpointer sonque_compare_func_holder_ref(gpointer instance) {
  g_return_val_if_fail(instance != NULL, nullptr);
  return Sonque::Fundamental::ref(instance);
}
void sonque_compare_func_holder_unref(gpointer instance) {
  g_return_if_fail(instance != NULL);
  Sonque::Fundamental::unref(instance);
}
// Accepts the holder type or one derived from it; for others it logs a critical warning and
// returns null.
GParamSpec* sonque_param_spec_compare_func_holder(const gchar* name, const gchar* nick, const gchar* blurb,
                                                  GType object_type, GParamFlags flags) {
  g_return_val_if_fail(g_type_is_a(object_type, SONQUE_TYPE_COMPARE_FUNC_HOLDER), nullptr);
  return Sonque::Fundamental::param_spec(Sonque::Fundamental::param_type(SONQUE_TYPE_COMPARE_FUNC_HOLDER),
                                         object_type, name, nick, blurb, flags);
}
// Differs from the take variant in the last argument alone. By GObject convention, a set function
// leaves the caller's reference with the caller, while a take function adopts it.
void sonque_value_set_compare_func_holder(GValue* value, gpointer v_object) {
  Sonque::Fundamental::value_set(value, v_object, SONQUE_TYPE_COMPARE_FUNC_HOLDER, false);
}
void sonque_value_take_compare_func_holder(GValue* value, gpointer v_object) {
  Sonque::Fundamental::value_set(value, v_object, SONQUE_TYPE_COMPARE_FUNC_HOLDER, true);
}
// The value must have been initialised for the holder type or a derived one; otherwise the result
// is null.
gpointer sonque_value_get_compare_func_holder(const GValue* value) {
  g_return_val_if_fail(G_VALUE_HOLDS(value, SONQUE_TYPE_COMPARE_FUNC_HOLDER), nullptr);
  return Sonque::Fundamental::value_get(value);
}
