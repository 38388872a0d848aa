#include "tools/docimage/line_filler.h"

#include <algorithm>
#include <array>

namespace docimage {
namespace {

constexpr std::uint8_t kTab = 0x09;

// Emphasis codes: on and off of underline, bold and italic.
constexpr std::array<std::uint8_t, 3> kOn = {0x03, 0x06, 0x10};
// Must keep the order of kOn: EmphasisIndex returns a position that serves both arrays and open_.
constexpr std::array<std::uint8_t, 3> kOff = {0x04, 0x05, 0x11};

int EmphasisIndex(std::uint8_t b, bool& on) {
  for (std::size_t i = 0; i < kOn.size(); ++i) {
    if (b == kOn[i]) return on = true, static_cast<int>(i);
    if (b == kOff[i]) return on = false, static_cast<int>(i);
  }
  return -1;
}

class Filler {
 public:
  Filler(std::size_t width, std::size_t hard, const ByteString& first, const ByteString& next, Charset charset)
      : width_(width), hard_(std::max(hard, width)), next_(next), charset_(charset) {
    Start(first);
  }

  void Word(const ByteString& word) {
    std::size_t w = ShownWidth(word, charset_);
    if (used_ > prefix_width_ && used_ + 1 + w > width_) Break();
    if (used_ > prefix_width_) Put(' ', 1);
    if (used_ + w <= hard_) {
      // The whole word fits: its emphasis codes noted, its cells counted once.
      for (std::uint8_t b : word) {
        bool on = false;
        if (const int e = EmphasisIndex(b, on); e >= 0) open_[static_cast<std::size_t>(e)] = on;
      }
      line_.insert(line_.end(), word.begin(), word.end());
      used_ += w;
      return;
    }
    for (std::size_t i = 0; i < word.size();) {
      const Piece piece = PieceAt(word, i, charset_);
      if (piece.cells > 0 && used_ + piece.cells > hard_ && used_ > prefix_width_) Break();
      if (piece.size == 1) {
        Put(word[i], piece.cells);
      } else {
        line_.insert(line_.end(), word.begin() + static_cast<std::ptrdiff_t>(i),
                     word.begin() + static_cast<std::ptrdiff_t>(i + piece.size));
        used_ += piece.cells;
      }
      i += piece.size;
    }
  }

  std::vector<ByteString> Finish() {
    Close();
    // Stored even without a word, so empty text still yields one line with the first prefix.
    lines_.push_back(line_);
    return lines_;
  }

 private:
  void Start(const ByteString& prefix) {
    line_ = prefix;
    used_ = prefix_width_ = ShownWidth(prefix, charset_);
    for (std::size_t i = 0; i < open_.size(); ++i)
      if (open_[i]) line_.push_back(kOn[i]);
  }

  void Close() {
    // Leaves open_ as it is, because Start reads it to reopen the same emphasis.
    for (std::size_t i = 0; i < open_.size(); ++i)
      if (open_[i]) line_.push_back(kOff[i]);
  }

  void Break() {
    Close();
    lines_.push_back(line_);
    Start(next_);
  }

  void Put(std::uint8_t b, std::size_t cells) {
    bool on = false;
    int e = EmphasisIndex(b, on);
    if (e >= 0) open_[static_cast<std::size_t>(e)] = on;
    line_.push_back(b);
    used_ += cells;
  }

  std::size_t width_, hard_;
  ByteString next_;
  Charset charset_;
  ByteString line_;
  std::size_t used_ = 0, prefix_width_ = 0;
  std::array<bool, 3> open_{};
  std::vector<ByteString> lines_;
};

}  // namespace

std::size_t ShownWidth(const ByteString& bytes, Charset charset) { return CellsOf(bytes, charset); }

std::size_t BytesWithin(const ByteString& bytes, std::size_t room, Charset charset) {
  std::size_t width = 0;
  for (std::size_t i = 0; i < bytes.size();) {
    const Piece piece = PieceAt(bytes, i, charset);
    width += piece.cells;
    if (width > room) return i;
    i += piece.size;
  }
  return bytes.size();
}

std::vector<ByteString> FillText(const ByteString& text, std::size_t width, const ByteString& first_prefix,
                                 const ByteString& next_prefix, std::size_t hard_width, Charset charset) {
  Filler filler(width, hard_width, first_prefix, next_prefix, charset);
  ByteString word;
  for (std::uint8_t b : text) {
    if (b == ' ' || b == kTab) {
      if (!word.empty()) filler.Word(word);
      word.clear();
    } else {
      word.push_back(b);
    }
  }
  if (!word.empty()) filler.Word(word);
  return filler.Finish();
}

}  // namespace docimage
