#include "image/line_store.h"

#include <algorithm>
#include <cstring>

#include "image/image.h"

namespace image {

bool LineStore::Append(std::string_view encoded) {
  const std::size_t size = encoded.size() + 1;
  if (full_ || line_count_ >= max_lines_ || text_size_ + size > max_bytes_ || size > kChunkSize) {
    full_ = true;
    return false;
  }
  if (chunks_.empty() || chunks_.back().used + size > kChunkSize) {
    chunks_.push_back({std::make_unique_for_overwrite<std::uint8_t[]>(kChunkSize), 0, line_count_ + 1});
  }
  Chunk& chunk = chunks_.back();
  if (line_count_ % kMarkEvery == 0) marks_.push_back(static_cast<std::uint16_t>(chunk.used));
  std::memcpy(chunk.bytes.get() + chunk.used, encoded.data(), encoded.size());
  chunk.bytes[chunk.used + encoded.size()] = kLineEnd;
  chunk.used += static_cast<std::uint32_t>(size);
  text_size_ += size;
  ++line_count_;
  return true;
}

const LineStore::Chunk& LineStore::ChunkOf(std::uint32_t line) const {
  auto after = std::upper_bound(chunks_.begin(), chunks_.end(), line,
                                [](std::uint32_t l, const Chunk& c) { return l < c.first_line; });
  return *(after - 1);
}

LineStore::Place LineStore::Line(std::uint32_t line) const {
  if (line == 0 || line > line_count_) return {};
  const Chunk& chunk = ChunkOf(line);
  const std::uint32_t mark = (line - 1) / kMarkEvery;
  std::uint32_t at_line = mark * kMarkEvery + 1;
  std::size_t at = marks_[mark];
  if (at_line < chunk.first_line) {
    at_line = chunk.first_line;
    at = 0;
  }
  const std::uint8_t* bytes = chunk.bytes.get();
  for (; at_line < line; ++at_line) {
    const void* end = std::memchr(bytes + at, kLineEnd, chunk.used - at);
    at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(end) - bytes) + 1;
  }
  return {std::span<const std::uint8_t>(bytes, chunk.used), at};
}

}  // namespace image
