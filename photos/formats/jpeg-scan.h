#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

// Where each row of MCUs of a baseline JPEG starts in its scan, found by reading the scan's Huffman
// codes once, in order: a decoder given the stretch from a row on (`stretch_from`) starts there at
// once, where skipping to it would decode every row above it again. Reads one interleaved scan of
// 8-bit samples in Huffman coding with no restart intervals; anything else, or data it finds damaged,
// is left to the decoder's own skipping.
class JpegScanReader {
 public:
  ~JpegScanReader();
  JpegScanReader(JpegScanReader&&) noexcept;
  JpegScanReader& operator=(JpegScanReader&&) noexcept;

  // None when the picture is not of the kind read here; `file` outlives the reader and what it makes.
  static std::optional<JpegScanReader> open(std::span<const uint8_t> file);

  int height() const;  // of the picture
  int mcu_height() const;
  int mcu_rows() const;

  // Where row `row` of MCUs starts in the scan, and the DC values its first blocks follow on from.
  struct RowStart {
    int row = 0;
    size_t byte = 0;  // in the file, of the byte that holds the row's first bit
    int bit = 0;      // bits of that byte that belong to the rows above
    int dc[4] = {};
  };
  // Reads on to the start of `row` (rows asked in increasing order); none when the data is damaged
  // before it, after which nothing more is read.
  std::optional<RowStart> read_to(int row);

  // A JPEG of the picture's rows of MCUs from `start` on, `height` rows of pixels tall, before which
  // comes one row of MCUs made up to carry the DC values over: a decoder skips that first row and
  // decodes the rest as the whole picture's would. `head` ends where the file's own bytes take over,
  // `tail` is the file from there to its end. None when the tables cannot code the made-up row.
  struct Stretch {
    std::vector<uint8_t> head;
    std::span<const uint8_t> tail;
  };
  std::optional<Stretch> stretch_from(const RowStart& start, int height) const;

 private:
  struct State;
  explicit JpegScanReader(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};
