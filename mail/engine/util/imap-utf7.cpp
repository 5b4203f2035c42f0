/*
 * Converts mailbox names between UTF-8 and IMAP's modified UTF-7. Encoding copies ASCII through,
 * gathers each stretch of other characters as UTF-16 bytes and hands it to the base64 writer.
 * Decoding reverses this: base64 digits become bytes in a four-byte ring, from which UTF-16 units
 * are taken as soon as it is full. Any malformed input on the decoding side throws, so the partly
 * built string is dropped.
 */
#include "mail/engine/util/imap-utf7.h"

#include <glib.h>
#include <glibmm/convert.h>

#include <array>

namespace Mirel::ImapUtf7 {

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+,";
// Lies outside the digit values 0 to 63, so it cannot be mistaken for one.
constexpr uint8_t INVALID = 255;

constexpr std::array<uint8_t, 256> make_b64dec() {
  std::array<uint8_t, 256> table{};
  for (auto& entry : table) entry = INVALID;
  // Inverts the alphabet: 'A' maps to 0 and ',' to 63, while bytes not in it keep INVALID.
  for (uint8_t i = 0; i < 64; i++) table[uint8_t(alphabet[i])] = i;
  return table;
}
constexpr auto imap_b64dec = make_b64dec();

// Only valid from U+10000 upwards. U+1F600 gives 0xD83D here and 0xDE00 from surrogate_low, which
// can skip the subtraction because 0x10000 has no bits in the low ten.
constexpr uint16_t surrogate_high(gunichar ch) { return uint16_t(0xD800 + ((ch - 0x10000) >> 10)); }
constexpr uint16_t surrogate_low(gunichar ch) { return uint16_t(0xDC00 | (ch & 0x3FF)); }

[[noreturn]] void fail(const char* message) { throw Glib::ConvertError(Glib::ConvertError::ILLEGAL_SEQUENCE, message); }

// Past the end reads as the terminator, which is never valid base64 nor "-".
uint8_t at(std::string_view s, size_t i) { return i < s.size() ? uint8_t(s[i]) : 0; }

void append_utf8(std::string& dest, gunichar ch) {
  char buf[6];
  dest.append(buf, g_unichar_to_utf8(ch, buf));
}

}  // namespace

int first_encode_index(std::string_view str) {
  for (size_t i = 0; i < str.size(); i++) {
    auto b = uint8_t(str[i]);
    // A NUL ends the search, so a special byte behind it is not found and the encoder returns the
    // string unchanged.
    if (b == 0) break;
    if (b == '&' || b >= 0x80) return int(i);
  }
  return -1;
}

void mbase64_encode(std::string& dest, const uint8_t* bytes, size_t count) {
  dest += '&';
  size_t i = 0;
  for (; i + 3 <= count; i += 3) {
    dest += alphabet[bytes[i] >> 2];
    dest += alphabet[((bytes[i] & 0x03) << 4) | (bytes[i + 1] >> 4)];
    dest += alphabet[((bytes[i + 1] & 0x0F) << 2) | (bytes[i + 2] >> 6)];
    dest += alphabet[bytes[i + 2] & 0x3F];
  }
  // One leftover byte makes two digits and two make three, with the unused low bits zero. U+00E9
  // is the bytes 00 E9, which come out as "&AOk-".
  if (count - i == 1) {
    dest += alphabet[bytes[i] >> 2];
    dest += alphabet[(bytes[i] & 0x03) << 4];
  } else if (count - i == 2) {
    dest += alphabet[bytes[i] >> 2];
    dest += alphabet[((bytes[i] & 0x03) << 4) | (bytes[i + 1] >> 4)];
    dest += alphabet[(bytes[i + 1] & 0x0F) << 2];
  }
  dest += '-';
}

std::string utf8_to_imap_utf7(std::string_view str) {
  int first = first_encode_index(str);
  if (first < 0) return std::string(str);
  std::string out(str.substr(0, size_t(first)));
  std::string utf16;
  size_t i = size_t(first);
  while (i < str.size()) {
    auto b = uint8_t(str[i]);
    if (b == '&') {
      out += "&-";
      i++;
    } else if (b < 0x80) {
      out += char(b);
      i++;
    } else {
      utf16.clear();
      // Neighbouring non-ASCII characters share one run, because the decoder rejects two runs that
      // touch.
      while (i < str.size() && uint8_t(str[i]) >= 0x80) {
        gunichar ch = g_utf8_get_char_validated(str.data() + i, gssize(str.size() - i));
        size_t length;
        // GLib answers -1 for an invalid sequence and -2 for one cut off by the end. Stepping a
        // single byte lets the loop pick up again at the next valid character.
        if (ch == gunichar(-1) || ch == gunichar(-2)) {
          ch = 0xFFFD;
          length = 1;
        } else {
          length = size_t(g_utf8_skip[uint8_t(str[i])]);
        }
        i += length;
        auto put = [&](uint16_t unit) {
          utf16 += char(unit >> 8);
          utf16 += char(unit & 0xFF);
        };
        if (ch >= 0x10000) {
          put(surrogate_high(ch));
          put(surrogate_low(ch));
        } else {
          put(uint16_t(ch));
        }
      }
      mbase64_encode(out, reinterpret_cast<const uint8_t*>(utf16.data()), utf16.size());
    }
  }
  return out;
}

// Takes one character from the ring. A plain unit uses two bytes and moves `start` on by two; a
// surrogate pair uses all four, so `start` comes back to the same place and is left alone. A zero
// unit is consumed without output.
void utf16buf_to_utf8(std::string& dest, const uint8_t ring[4], size_t& start, size_t count) {
  if (count % 2 != 0) fail("Odd number of bytes in UTF-16 data");
  uint16_t high = uint16_t((ring[start % 4] << 8) | ring[(start + 1) % 4]);
  if (high < 0xD800 || high > 0xDFFF) {
    if (high != 0) append_utf8(dest, high);
    start = (start + 2) % 4;
    return;
  }
  // A low surrogate cannot come first, and a high one needs the two bytes after it.
  if (high > 0xDBFF) fail("UTF-16 data out of range");
  if (count != 4) fail("Truncated UTF-16 data");
  uint16_t low = uint16_t((ring[(start + 2) % 4] << 8) | ring[(start + 3) % 4]);
  if (low < 0xDC00 || low > 0xDFFF) fail("Illegal UTF-16 surrogate");
  append_utf8(dest, 0x10000 + (gunichar(high & 0x3FF) << 10 | (low & 0x3FF)));
}

void mbase64_decode_to_utf8(std::string& dest, std::string_view text, size_t& pos) {
  uint8_t ring[4] = {};
  size_t start = 0, count = 0;
  auto store = [&](unsigned value) {
    ring[count % 4] = uint8_t(value);
    count++;
    // The write position has caught up with `start`, so the ring is full and must be drained
    // before the next byte overwrites it. Waiting for four bytes guarantees that both halves of a
    // surrogate pair are there.
    if (count % 4 == start) utf16buf_to_utf8(dest, ring, start, 4);
  };
  constexpr const char* illegal = "Illegal character in IMAP base-64 encoded sequence";
  // Text that ends without "-" reads as 0 here, which is no base64 digit, so the loop fails
  // instead of running on.
  while (at(text, pos) != '-') {
    uint8_t c0 = imap_b64dec[at(text, pos)], c1 = imap_b64dec[at(text, pos + 1)];
    if (c0 == INVALID || c1 == INVALID) fail(illegal);
    store(unsigned(c0 << 2) | (c1 >> 4));

    uint8_t c2 = imap_b64dec[at(text, pos + 2)];
    if (c2 == INVALID) {
      if (at(text, pos + 2) != '-') fail(illegal);
      // Leaves `pos` on the "-", where the shared step after the loop expects it.
      pos += 2;
      break;
    }
    store(unsigned(c1 << 4) | (c2 >> 2));

    uint8_t c3 = imap_b64dec[at(text, pos + 3)];
    if (c3 == INVALID) {
      if (at(text, pos + 3) != '-') fail(illegal);
      pos += 3;
      break;
    }
    store(unsigned(c2 << 6) | c3);
    pos += 4;
  }
  // Handles bytes the ring still holds. After "AOk", `count` is 2 and `start` is 0, so two bytes
  // remain and give U+00E9; an odd remainder is rejected.
  if (start != count % 4) utf16buf_to_utf8(dest, ring, start, (4 + count - start) % 4);
  pos++;  // the closing "-"
}

std::string imap_utf7_to_utf8(std::string_view str) {
  size_t i = 0;
  while (i < str.size() && str[i] != '&' && uint8_t(str[i]) < 0x80) i++;
  // Plain ASCII without "&" is the same in both encodings.
  if (i == str.size()) return std::string(str);
  if (str[i] != '&') fail("IMAP UTF-7 input string contains 8-bit data");
  std::string out(str.substr(0, i));
  while (i < str.size()) {
    if (str[i] == '&') {
      i++;
      if (at(str, i) == '-') {
        out += '&';
        i++;
        continue;
      }
      // Moves `i` past the closing "-", so the check that follows looks at the first byte after
      // the run.
      mbase64_decode_to_utf8(out, str, i);
      // Two encoded runs may not touch.
      if (at(str, i) == '&' && at(str, i + 1) != '-') fail("Illegal break in encoded text");
    } else {
      out += str[i++];
    }
  }
  return out;
}

}  // namespace Mirel::ImapUtf7
