// A document source as read: its settings, sections and lines, before
// they are laid out in an image.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/docimage/line_filler.h"
#include "tools/docimage/source_escapes.h"

namespace docimage {

// The information lines a document gets when its source names none.
extern const std::array<std::string_view, 9> kDefaultInfoLines;

enum class LineKind { Text, Cells, ColourCells, Raw };

struct SourceLineItem {
  std::size_t sourceLine = 0;
  LineKind kind = LineKind::Text;
  ByteString bytes;  // text: the author's bytes; cells: run values; raw: stored bytes
  std::size_t width = 0;  // cells: the sum of the counts
  bool literal = false;
  std::optional<std::size_t> at;
};

struct SectionItem {
  std::size_t sourceLine = 0;
  ByteString title;
  std::size_t firstLine = 0;
  std::uint8_t level = 1;  // 1 @section, 2 @subsection, 3 @subsubsection
};

struct PatchItem {
  std::size_t sourceLine = 0;
  bool header = true;
  std::size_t offset = 0;
  ByteString bytes;
};

struct SourceDocument {
  std::optional<ByteString> title;
  std::optional<std::uint8_t> margin, scheme, menuStyle, output;
  std::optional<bool> compressed;
  std::vector<ByteString> banners;
  std::vector<ByteString> infos;
  bool noInfo = false;
  std::vector<SectionItem> sections;
  std::vector<SourceLineItem> lines;
  std::vector<PatchItem> patches;
  bool pendingLiteral = false;
  std::optional<std::size_t> pendingAt;
  bool large = false;  // @long: built as a long image
  // The text is UTF-8 (a UTF-8 long image); the note says why when the
  // source did not ask for it with @utf-8.
  bool utf8 = false;
  std::string utf8Note;
  // The links' starts and ends and the anchors, numbered by the marks in
  // the lines' bytes.
  std::vector<SourceMark> marks;
};

// A Tab-free copy of a text line's bytes as a line without colours draws
// them: each character once, in runs.
ByteString RunsOfText(const ByteString& text);

// Tells report each new percent of count done, counted from first to last.
class Progress {
 public:
  Progress(const std::function<void(int)>& report, std::size_t count, int first, int last)
      : report_(report), count_(std::max<std::size_t>(count, 1)), first_(first), last_(last) {}
  void At(std::size_t done) {
    if (!report_) return;
    const int percent = first_ + static_cast<int>(static_cast<std::size_t>(last_ - first_) * done / count_);
    if (percent == shown_) return;
    shown_ = percent;
    report_(percent);
  }

 private:
  const std::function<void(int)>& report_;
  std::size_t count_;
  int first_, last_, shown_ = -1;
};

}  // namespace docimage
