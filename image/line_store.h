// Encoded lines kept in memory as they arrive (the text of a pipe): lines
// are appended, never changed, and read by number like an image's. The
// text lies in 64 KB chunks that never move, so a line read stays where it
// is while more arrive; the offset of every 16th line is kept, and a line
// between two of them is found by stepping over the line ends before it.
// Beyond the text the store keeps about 1/8 byte per line and 32 bytes
// per chunk. Standard library only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace image {

class LineStore {
 public:
  static constexpr std::size_t kChunkSize = 65536;
  static constexpr std::uint32_t kMarkEvery = 16;

  // At most max_bytes of text and max_lines lines are kept.
  explicit LineStore(std::uint64_t max_bytes, std::uint32_t max_lines) : max_bytes_(max_bytes), max_lines_(max_lines) {}

  // Appends one encoded line (without its CR, at most 16 KB); false when
  // the store is full (the line is not kept).
  bool Append(std::string_view encoded);
  std::uint32_t LineCount() const { return line_count_; }
  std::uint64_t TextSize() const { return text_size_; }
  bool Full() const { return full_; }
  // Line 1..LineCount: the chunk it lies in and where it starts; the line
  // ends at the first CR (past the chunk's end every byte reads as CR).
  struct Place {
    std::span<const std::uint8_t> text;
    std::size_t start = 0;
  };
  Place Line(std::uint32_t line) const;

 private:
  struct Chunk {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::uint32_t used = 0;
    std::uint32_t first_line = 1;
  };
  const Chunk& ChunkOf(std::uint32_t line) const;

  std::vector<Chunk> chunks_;
  std::vector<std::uint16_t> marks_;  // where line k*16+1 starts in its chunk
  std::uint32_t line_count_ = 0;
  std::uint64_t text_size_ = 0;
  std::uint64_t max_bytes_;
  std::uint32_t max_lines_;
  bool full_ = false;
};

}  // namespace image
