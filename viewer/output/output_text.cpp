#include "viewer/output/output_text.h"

#include "image/line_decoder.h"

namespace output {

bool IsScreenOnlyLine(std::string_view text, bool cell_line) {
  return !cell_line && text.starts_with(kScreenOnlyPrefix);
}

std::string WithMargin(std::string_view text, int margin, bool utf8) {
  std::string line(static_cast<std::size_t>(margin > 0 ? margin : 0), ' ');
  line += text;
  if (!utf8 && line.size() > kMaxLineText) line.resize(kMaxLineText);
  return line;
}

std::string TranslateForFile(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    auto c = static_cast<std::uint8_t>(ch);
    if (image::IsEmphasisCode(c)) out += image::IsEmphasisOn(c) ? '<' : '>';
    else if (c == image::kFormFeed) out += ' ';
    else if (c != image::kSoftPageBreak) out += ch;
  }
  return out;
}

}  // namespace output
