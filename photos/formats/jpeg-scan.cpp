#include "photos/formats/jpeg-scan.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

constexpr int kFastBits = 9;
// An AC code and the bits of its value read at once, when both fit in this many bits.
constexpr int kFastAcBits = 10;

// A table as the decoder builds it from the file's counts and symbols, and the codes to write with.
struct HuffmanTable {
  bool defined = false;
  std::array<uint16_t, 1 << kFastBits> fast{};  // (length << 8) | symbol for codes of up to kFastBits bits
  std::array<int32_t, 17> max_code{};           // the largest code of each length, -1 for none
  std::array<int32_t, 17> offset{};             // index in `values` of each length's codes, less the first
  std::array<uint8_t, 256> values{};
  std::array<uint16_t, 256> code{};
  std::array<uint8_t, 256> length{};  // 0: no code for the symbol
  // For an AC table: (coefficients passed << 5) | bits read, for a code and its value in the next
  // kFastAcBits bits (an end of block passes all that are left); 0 otherwise.
  std::array<uint16_t, 1 << kFastAcBits> fast_ac{};
};

// False for a table the decoder would refuse (more codes than a length holds).
bool build_table(HuffmanTable& table, const uint8_t* counts, const uint8_t* values) {
  table = HuffmanTable();
  int code = 0, index = 0;
  for (int length = 1; length <= 16; ++length) {
    table.offset[size_t(length)] = index - code;
    for (int i = 0; i < counts[length - 1]; ++i, ++index, ++code) {
      const uint8_t symbol = values[index];
      table.values[size_t(index)] = symbol;
      table.code[symbol] = uint16_t(code);
      table.length[symbol] = uint8_t(length);
      if (length <= kFastBits) {
        const int shift = kFastBits - length;
        for (int low = 0; low < (1 << shift); ++low)
          table.fast[size_t((code << shift) | low)] = uint16_t(length << 8 | symbol);
      }
    }
    table.max_code[size_t(length)] = counts[length - 1] ? code - 1 : -1;
    if (code >= (1 << length)) return false;
    code <<= 1;
  }
  for (int symbol = 0; symbol < 256; ++symbol) {
    const int length = table.length[size_t(symbol)], run = symbol >> 4, size = symbol & 15;
    const int bits = length + size;
    if (length == 0 || bits > kFastAcBits) continue;
    const int passed = size ? run + 1 : run == 15 ? 16 : 64;
    const int first = table.code[size_t(symbol)] << (kFastAcBits - length);
    for (int low = 0; low < (1 << (kFastAcBits - length)); ++low)
      table.fast_ac[size_t(first | low)] = uint16_t(passed << 5 | bits);
  }
  table.defined = true;
  return true;
}

int category(int value) { return value == 0 ? 0 : std::bit_width(unsigned(std::abs(value))); }

// Bits into bytes as the scan holds them: a 0xFF byte is followed by a zero.
struct BitWriter {
  std::vector<uint8_t>& out;
  uint32_t pending = 0;
  int count = 0;     // bits in `pending`
  long written = 0;  // bits put in all

  void put(uint32_t value, int length) {
    pending = pending << length | (value & ((1u << length) - 1));
    count += length;
    written += length;
    while (count >= 8) {
      const auto byte = uint8_t(pending >> (count - 8));
      out.push_back(byte);
      if (byte == 0xFF) out.push_back(0);
      count -= 8;
    }
    pending &= (1u << count) - 1;
  }
};

}  // namespace

struct JpegScanReader::State {
  std::span<const uint8_t> file;
  std::array<HuffmanTable, 4> dc, ac;
  struct Block {
    const HuffmanTable* dc;
    const HuffmanTable* ac;
    int component;  // of the scan
  };
  std::vector<Block> blocks;  // of one MCU, in order
  int components = 0;
  std::array<int, 4> horizontal{}, vertical{};  // each scan component's blocks in an MCU
  int height = 0, mcu_height = 0, mcus_per_row = 0, mcu_rows = 0;
  size_t height_at = 0;  // of the frame's height in the file
  size_t scan_at = 0;    // the scan's first byte

  // Reading: bits not yet taken are the low `bits` of `buffer`.
  uint64_t buffer = 0;
  int bits = 0;
  size_t at = 0;     // the next byte to load
  int made_up = 0;   // zero bytes loaded past the data's end, as a decoder loads them
  int row = 0;
  bool damaged = false;
  std::array<int, 4> dc_value{};

  void fill() {
    // Four bytes at once when none of them is 0xFF.
    if (bits <= 32 && at + 4 <= file.size()) {
      uint32_t word;
      std::memcpy(&word, file.data() + at, 4);
      const uint32_t inverted = ~word;
      if (((inverted - 0x01010101u) & ~inverted & 0x80808080u) == 0) {
        buffer = buffer << 32 | __builtin_bswap32(word);
        bits += 32;
        at += 4;
      }
    }
    while (bits <= 56) {
      uint8_t byte = 0;
      if (at < file.size() && file[at] != 0xFF) {
        byte = file[at++];
      } else if (at + 1 < file.size() && file[at] == 0xFF && file[at + 1] == 0x00) {
        byte = 0xFF;
        at += 2;
      } else {
        ++made_up;
      }
      buffer = buffer << 8 | byte;
      bits += 8;
    }
  }

  // Of at least 16 bits in the buffer; -1 for no code.
  int decode(const HuffmanTable& table) {
    const auto peek = uint32_t(buffer >> (bits - 16)) & 0xFFFF;
    if (const uint16_t entry = table.fast[peek >> (16 - kFastBits)]) {
      bits -= entry >> 8;
      return entry & 0xFF;
    }
    for (int length = kFastBits + 1; length <= 16; ++length) {
      const auto code = int32_t(peek >> (16 - length));
      if (code <= table.max_code[size_t(length)]) {
        bits -= length;
        return table.values[size_t(code + table.offset[size_t(length)])];
      }
    }
    return -1;
  }

  // The coefficients are passed over as the decoder takes them, so that it and this read the same
  // codes whatever the data holds.
  bool read_block(const Block& block) {
    if (bits < 32) fill();
    const int size = decode(*block.dc);
    if (size < 0 || size > 11) return false;
    if (size) {
      int value = int(buffer >> (bits - size)) & ((1 << size) - 1);
      bits -= size;
      if (value < (1 << (size - 1))) value -= (1 << size) - 1;
      dc_value[size_t(block.component)] += value;
    }
    for (int k = 1; k < 64;) {
      if (bits < 32) fill();
      if (const uint16_t entry = block.ac->fast_ac[size_t(buffer >> (bits - kFastAcBits)) & ((1u << kFastAcBits) - 1)]) {
        bits -= entry & 31;
        k += entry >> 5;
        continue;
      }
      const int symbol = decode(*block.ac);
      if (symbol < 0) return false;
      const int run = symbol >> 4, bits_of_value = symbol & 15;
      if (bits_of_value) {
        k += run + 1;
        bits -= bits_of_value;
      } else {
        if (run != 15) break;
        k += 16;
      }
    }
    return true;
  }

  bool read_row() {
    for (int mcu = 0; mcu < mcus_per_row; ++mcu)
      for (const Block& block : blocks)
        if (!read_block(block)) return false;
    // Bits taken from past the data's end: the data ended early.
    return bits >= 8 * made_up;
  }

  size_t byte_before(size_t position) const {
    return position >= scan_at + 2 && file[position - 1] == 0x00 && file[position - 2] == 0xFF ? position - 2
                                                                                                : position - 1;
  }
};

JpegScanReader::JpegScanReader(std::unique_ptr<State> state) : state_(std::move(state)) {}
JpegScanReader::~JpegScanReader() = default;
JpegScanReader::JpegScanReader(JpegScanReader&&) noexcept = default;
JpegScanReader& JpegScanReader::operator=(JpegScanReader&&) noexcept = default;

int JpegScanReader::height() const { return state_->height; }
int JpegScanReader::mcu_height() const { return state_->mcu_height; }
int JpegScanReader::mcu_rows() const { return state_->mcu_rows; }

std::optional<JpegScanReader> JpegScanReader::open(std::span<const uint8_t> file) {
  auto state = std::make_unique<State>();
  State& s = *state;
  s.file = file;
  if (file.size() < 4 || file[0] != 0xFF || file[1] != 0xD8) return std::nullopt;
  struct FrameComponent {
    int id, horizontal, vertical;
  };
  std::vector<FrameComponent> frame;
  int width = 0, height = 0;
  size_t at = 2;
  for (;;) {
    if (at + 4 > file.size() || file[at] != 0xFF) return std::nullopt;
    const uint8_t marker = file[at + 1];
    if (marker == 0xFF) {
      ++at;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9)) return std::nullopt;
    const size_t length = size_t(file[at + 2]) << 8 | file[at + 3];
    if (length < 2 || at + 2 + length > file.size()) return std::nullopt;
    const uint8_t* payload = file.data() + at + 4;
    const size_t size = length - 2;
    if (marker == 0xC0 || marker == 0xC1) {
      if (!frame.empty() || size < 6 || payload[0] != 8) return std::nullopt;
      height = payload[1] << 8 | payload[2];
      width = payload[3] << 8 | payload[4];
      const int count = payload[5];
      if (count < 2 || count > 4 || size < 6 + 3 * size_t(count)) return std::nullopt;
      for (int i = 0; i < count; ++i) {
        const uint8_t* c = payload + 6 + 3 * i;
        frame.push_back({c[0], c[1] >> 4, c[1] & 15});
        if (frame.back().horizontal < 1 || frame.back().horizontal > 4 || frame.back().vertical < 1 ||
            frame.back().vertical > 4)
          return std::nullopt;
      }
      s.height_at = at + 5;
    } else if ((marker >= 0xC2 && marker <= 0xCF && marker != 0xC4) || marker == 0xC8) {
      return std::nullopt;  // progressive, lossless, hierarchical, arithmetic coding
    } else if (marker == 0xC4) {
      for (size_t read = 0; read < size;) {
        if (read + 17 > size) return std::nullopt;
        const int kind = payload[read] >> 4, slot = payload[read] & 15;
        if (kind > 1 || slot > 3) return std::nullopt;
        const uint8_t* counts = payload + read + 1;
        size_t total = 0;
        for (int i = 0; i < 16; ++i) total += counts[i];
        if (total > 256 || read + 17 + total > size) return std::nullopt;
        HuffmanTable& table = (kind == 0 ? s.dc : s.ac)[size_t(slot)];
        if (!build_table(table, counts, payload + read + 17)) return std::nullopt;
        read += 17 + total;
      }
    } else if (marker == 0xDD) {
      if (size < 2 || (payload[0] | payload[1]) != 0) return std::nullopt;
    } else if (marker == 0xDA) {
      if (frame.empty() || size < 1) return std::nullopt;
      const int count = payload[0];
      if (count != int(frame.size()) || size != 4 + 2 * size_t(count)) return std::nullopt;
      const uint8_t* spectral = payload + 1 + 2 * count;
      if (spectral[0] != 0 || spectral[1] != 63 || spectral[2] != 0) return std::nullopt;
      s.components = count;
      int most_horizontal = 1, most_vertical = 1;
      for (const FrameComponent& c : frame) {
        most_horizontal = std::max(most_horizontal, c.horizontal);
        most_vertical = std::max(most_vertical, c.vertical);
      }
      for (int i = 0; i < count; ++i) {
        const uint8_t id = payload[1 + 2 * i], tables = payload[2 + 2 * i];
        const auto c = std::find_if(frame.begin(), frame.end(), [&](const FrameComponent& f) { return f.id == id; });
        if (c == frame.end() || (tables >> 4) > 3 || (tables & 15) > 3) return std::nullopt;
        const HuffmanTable& dc = s.dc[tables >> 4];
        const HuffmanTable& ac = s.ac[tables & 15];
        if (!dc.defined || !ac.defined) return std::nullopt;
        s.horizontal[size_t(i)] = c->horizontal;
        s.vertical[size_t(i)] = c->vertical;
        for (int b = 0; b < c->horizontal * c->vertical; ++b) s.blocks.push_back({&dc, &ac, i});
      }
      if (s.blocks.size() > 10 || width == 0 || height == 0) return std::nullopt;
      s.height = height;
      s.mcu_height = 8 * most_vertical;
      s.mcus_per_row = (width + 8 * most_horizontal - 1) / (8 * most_horizontal);
      s.mcu_rows = (height + s.mcu_height - 1) / s.mcu_height;
      s.scan_at = s.at = at + 2 + length;
      return JpegScanReader(std::move(state));
    }
    at += 2 + length;
  }
}

std::optional<JpegScanReader::RowStart> JpegScanReader::read_to(int row) {
  State& s = *state_;
  if (s.damaged || row < s.row || row >= s.mcu_rows) return std::nullopt;
  while (s.row < row) {
    if (!s.read_row()) {
      s.damaged = true;
      return std::nullopt;
    }
    ++s.row;
  }
  RowStart start;
  start.row = row;
  std::copy(s.dc_value.begin(), s.dc_value.end(), start.dc);
  // The bits not taken are the last ones loaded, of the bytes just before the next to load.
  int left = s.bits - 8 * s.made_up;
  size_t position = s.at;
  for (; left >= 8; left -= 8) position = s.byte_before(position);
  if (left == 0) {
    start.byte = position;
  } else {
    start.byte = s.byte_before(position);
    start.bit = 8 - left;
  }
  return start;
}

std::optional<JpegScanReader::Stretch> JpegScanReader::stretch_from(const RowStart& start, int height) const {
  const State& s = *state_;
  const int total = s.mcu_height + height;
  if (start.byte < s.scan_at || start.byte >= s.file.size() || total > 0xFFFF) return std::nullopt;
  Stretch stretch;
  stretch.head.assign(s.file.begin(), s.file.begin() + long(s.scan_at));
  stretch.head[s.height_at] = uint8_t(total >> 8);
  stretch.head[s.height_at + 1] = uint8_t(total & 0xFF);

  // The made-up row: each component's first block carries its DC value over from 0, every other
  // block stays at it, and no block has more; a few coefficients in the first block make the row
  // end on the bit where the real row begins.
  const HuffmanTable& first_ac = *s.blocks[0].ac;
  auto code_length = [](const HuffmanTable& table, int symbol) { return int(table.length[size_t(symbol)]); };
  // False when a table has no code the row needs.
  auto write_row = [&](BitWriter& writer, const std::vector<int>& padding) {
    for (int mcu = 0; mcu < s.mcus_per_row; ++mcu) {
      for (size_t b = 0; b < s.blocks.size(); ++b) {
        const State::Block& block = s.blocks[b];
        const bool carries = mcu == 0 && (b == 0 || s.blocks[b - 1].component != block.component);
        const int value = carries ? start.dc[block.component] : 0;
        const int size = category(value);
        if (size > 11 || !code_length(*block.dc, size) || !code_length(*block.ac, 0)) return false;
        writer.put(block.dc->code[size_t(size)], block.dc->length[size_t(size)]);
        if (size) writer.put(uint32_t(value > 0 ? value : value + (1 << size) - 1), size);
        if (mcu == 0 && b == 0)
          for (const int symbol : padding) {
            writer.put(first_ac.code[size_t(symbol)], first_ac.length[size_t(symbol)]);
            writer.put(1, symbol & 15);
          }
        writer.put(block.ac->code[0], block.ac->length[0]);
      }
    }
    return true;
  };
  std::vector<uint8_t> measure;
  BitWriter measured{measure};
  if (!write_row(measured, {})) return std::nullopt;
  const int wanted = int(((start.bit - measured.written) % 8 + 8) % 8);
  // Up to three coefficients of one bit count each: the first found whose lengths sum to `wanted`.
  std::vector<int> padding;
  auto cost = [&](int symbol) { return code_length(first_ac, symbol) + (symbol & 15); };
  bool found = wanted == 0;
  for (int a = 1; a <= 15 && !found; ++a) {
    if (!code_length(first_ac, a)) continue;
    for (int b = 0; b <= 15 && !found; ++b) {
      if (b && !code_length(first_ac, b)) continue;
      for (int c = 0; c <= (b ? 15 : 0) && !found; ++c) {
        if (c && !code_length(first_ac, c)) continue;
        const int sum = cost(a) + (b ? cost(b) : 0) + (c ? cost(c) : 0);
        if (sum % 8 != wanted) continue;
        padding = {a};
        if (b) padding.push_back(b);
        if (c) padding.push_back(c);
        found = true;
      }
    }
  }
  if (!found) return std::nullopt;

  BitWriter writer{stretch.head};
  write_row(writer, padding);
  if (writer.count != start.bit) return std::nullopt;
  size_t tail = start.byte;
  if (writer.count > 0) {
    const uint8_t own = s.file[start.byte];
    const auto joined = uint8_t(writer.pending << (8 - writer.count) | (own & ((1u << (8 - writer.count)) - 1)));
    stretch.head.push_back(joined);
    if (joined == 0xFF) stretch.head.push_back(0);
    tail += own == 0xFF ? 2 : 1;
  }
  if (tail > s.file.size()) return std::nullopt;
  stretch.tail = s.file.subspan(tail);
  return stretch;
}
