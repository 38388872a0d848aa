// A long image's compressed body: its block table, the blocks expanded and
// kept, and the text read across them. Compiled for size: the expansion
// itself (libdeflate, the caller's) takes the time.
#include <algorithm>
#include <cstring>

#include "image/long_image.h"
#include "image/long_image_bytes.h"

namespace image::longimage {

// The block table is checked whole when the image opens: blocks of 64 KB
// expanded (the last the rest), stored one after another and filling the
// stored text. A table in a damaged block leaves no line to read.
[[gnu::cold]] std::string LongImage::OpenBlocks(std::uint64_t offset, std::uint64_t size) {
  if (!RangeSound(offset, offset + size)) {
    tables_fault_ = "its table directory is damaged";  // the text's blocks are lost with it
    return {};
  }
  const std::uint8_t* p = bytes_.data() + offset;
  const std::uint64_t count = size >= kBlocksHeadSize ? Le32(p + 8) : 0,
                      body = size >= kBlocksHeadSize ? ReadLe(p + 12, 8) : 0;
  bool sound = Le32(p) == kRawDeflate && layout_.text == layout_.index && Le32(p + 4) == kBlockSize &&
               Le32(p + 20) == 0 && body > text_at_ && body - text_at_ <= kMaxTextSize &&
               count == (body + kBlockSize - 1) / kBlockSize && size == kBlocksHeadSize + kBlockRecordSize * count;
  std::uint64_t at = 0;
  for (std::uint64_t k = 0; sound && k < count; ++k) {
    const std::uint8_t* r = p + kBlocksHeadSize + kBlockRecordSize * k;
    sound = ReadLe(r, 8) == at && Le32(r + 8) != 0 &&
            Le32(r + 12) == std::min<std::uint64_t>(kBlockSize, body - k * kBlockSize);
    at += Le32(r + 8);
  }
  if (!sound || at != layout_.textSize) return "damaged image: its block table is inconsistent";
  blocks_ = offset;
  block_count_ = static_cast<std::uint32_t>(count);
  body_size_ = body;
  text_size_ = body - text_at_;
  expansion_ = std::make_unique<Expansion>();
  expansion_->state.assign(block_count_, 0);
  expansion_->bytes.reset(new std::uint8_t[kExpandedBlocks * (kBlockSize + kRunOn)]);
  for (std::size_t i = 0; i < kExpandedBlocks; ++i)
    expansion_->blocks[i].bytes = expansion_->bytes.get() + i * (kBlockSize + kRunOn);
  return {};
}

// The expanded block k, from the cache or expanded now in place of the one
// used longest ago; null when it is damaged or does not expand to its size.
LongImage::ExpandedBlock* LongImage::Expanded(std::uint32_t k) const {
  if (k >= block_count_) return nullptr;
  ExpandedBlock* oldest = nullptr;
  Expansion& e = *expansion_;
  for (ExpandedBlock& slot : e.blocks) {
    if (slot.block == k) {
      slot.used = ++e.clock;
      return &slot;
    }
    if (oldest == nullptr || slot.used < oldest->used) oldest = &slot;
  }
  if (e.state[k] != 2) {
    const std::uint8_t* r = bytes_.data() + blocks_ + kBlocksHeadSize + kBlockRecordSize * k;
    const std::uint64_t at = layout_.text + ReadLe(r, 8), stored = ReadLe(r + 8, 4);
    oldest->block = kNoBlock;
    oldest->size = Le32(r + 12);
    oldest->extended = 0;
    // Without the caller's expander every block reads as damaged.
    const bool sound = expand_ != nullptr && RangeSound(at, at + stored) &&
                       expand_(bytes_.subspan(at, stored), {oldest->bytes, oldest->size});
    e.state[k] = sound ? 1 : 2;
    if (sound) {
      // The block's index entries, stored as differences, made offsets
      // again: each the sum of its block's first entry and those after it.
      const std::uint64_t first = k * kEntriesPerBlock, end = std::min(first + kEntriesPerBlock, text_at_ / 4);
      std::uint32_t sum = 0;
      for (std::uint64_t i = first; i < end; ++i) {
        std::uint8_t* entry = oldest->bytes + 4 * (i - first);
        sum = i == first ? Le32(entry) : sum + Le32(entry);
        WriteLe(entry, sum, 4);
      }
      oldest->block = k;
      oldest->used = ++e.clock;
      return oldest;
    }
  }
  damaged_ = true;
  return nullptr;
}

// Bytes [first, end) of the expanded body, which may run on past the end of
// the block holding the first by up to kRunOn bytes: those are copied from
// the next block to follow the block's own.
const std::uint8_t* LongImage::ExpandedRange(std::uint64_t first, std::uint64_t end) const {
  const std::uint64_t start = first / kBlockSize * kBlockSize;
  if (end - start > kBlockSize + kRunOn) return nullptr;
  ExpandedBlock* block = Expanded(static_cast<std::uint32_t>(first / kBlockSize));
  if (block == nullptr) return nullptr;
  const std::uint64_t run_on = end - start > block->size ? end - start - block->size : 0;
  if (run_on > block->extended) {
    // The block just used is the latest: expanding the next never replaces it.
    const ExpandedBlock* next = Expanded(block->block + 1);
    if (next == nullptr) return nullptr;
    block->extended = std::min<std::uint32_t>(static_cast<std::uint32_t>(kRunOn), next->size);
    std::memcpy(block->bytes + block->size, next->bytes, block->extended);
    block->used = ++expansion_->clock;
  }
  return block->bytes + (first - start);
}

// Bytes [first, end) of the body however many blocks they span: as Body
// gives them within a block, copied together (up to kMostRun) across more.
const std::uint8_t* LongImage::BodyRun(std::uint64_t first, std::uint64_t end, std::vector<std::uint8_t>* copy) const {
  if (copy == nullptr || end - first / kBlockSize * kBlockSize <= kBlockSize + kRunOn) return Body(first, end);
  if (end - first > kMostRun || end > body_size_) return nullptr;
  copy->clear();
  for (std::uint64_t at = first; at < end;) {
    const std::uint64_t piece = std::min(at / kBlockSize * kBlockSize + kBlockSize, end);
    const std::uint8_t* bytes = ExpandedRange(at, piece);
    if (bytes == nullptr) return nullptr;
    copy->insert(copy->end(), bytes, bytes + (piece - at));
    at = piece;
  }
  return copy->data();
}

LongImage::TextPiece LongImage::TextPieceAt(std::uint64_t offset) const {
  if (offset >= text_size_) return {{}, text_size_};
  const std::uint64_t at = text_at_ + offset;
  // The body's blocks when it is expanded, the image's checked blocks when not.
  const std::uint64_t shift = blocks_ != 0 ? 0 : layout_.index - kHeaderSize;
  const std::uint64_t end = std::min((at + shift) / kBlockSize * kBlockSize + kBlockSize - shift, body_size_);
  const std::uint8_t* bytes = Body(at, end);
  return {bytes ? std::span<const std::uint8_t>(bytes, end - at) : std::span<const std::uint8_t>(), end - text_at_};
}

[[gnu::cold]] std::uint32_t LongImage::LineAt(std::uint64_t offset) const {
  if (offset >= text_size_) return 0;
  // The first line whose end is past offset.
  std::uint32_t low = 1, high = line_count_;
  while (low < high) {
    const std::uint32_t mid = low + (high - low) / 2;
    const std::uint8_t* entry = Body(4 * std::uint64_t{mid}, 4 * std::uint64_t{mid} + 4);
    if (entry == nullptr) return 0;
    if (Le32(entry) > offset) high = mid;
    else low = mid + 1;
  }
  return low;
}

}  // namespace image::longimage
