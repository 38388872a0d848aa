// The text of the main document as the end-to-end tests expect to see it.
#pragma once

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "image/image_store.h"
#include "image/line_decoder.h"
#include "platform/cp437.h"

namespace e2e {

// The bound main document in the package folder. It has sections, so it
// opens on its section menu; Enter there shows section 1, which starts at
// line 1.
inline const std::string kMainDocument = std::string(DOCVIEW_PACKAGE_DIR) + "/FD\x7F" "LAW.EXE";
// The notice has no sections: it opens on its text, and Esc asks to quit.
inline const std::string kNoticeDocument = std::string(DOCVIEW_PACKAGE_DIR) + "/NOTICE.EXE";
// The bottom row of the section menu starts with this.
inline const std::string kMenuHint = " Select with arrow keys";

class DocumentText {
 public:
  explicit DocumentText(const std::string& executable) : image_(image::LoadImageFromExecutable(executable).image) {}
  bool Loaded() const { return image_ != nullptr; }
  int LineCount() const { return image_->header.LineCount.Value(); }
  // What the screen shows of an ordinary line at offset 0 with no margin,
  // as UTF-8, with trailing blanks dropped: at most 79 columns, so that a
  // line that goes on past the window compares by its visible part.
  std::string Shown(int line) {
    std::string bytes = image::GetLineText(*image_, decoder_, static_cast<std::uint16_t>(line), false);
    if (bytes.rfind("-C-", 0) == 0) bytes.erase(0, 3);
    bytes.resize(std::min<std::size_t>(bytes.size(), 79));
    for (char& c : bytes)
      if (c == '\x0C' || c == '~') c = ' ';
    while (!bytes.empty() && bytes.back() == ' ') bytes.pop_back();
    return Utf8(bytes);
  }
  // The line's bytes as GetLineText gives them with their emphasis codes.
  std::string Marked(int line) { return image::GetLineText(*image_, decoder_, static_cast<std::uint16_t>(line), true); }
  // The first line whose shown text holds text; 0 when none does.
  int Find(const std::string& text) {
    for (int line = 1; line <= LineCount(); ++line)
      if (Shown(line).find(text) != std::string::npos) return line;
    return 0;
  }
  int SectionCount() const { return image_->header.SectionCount; }
  int SectionStart(int i) const { return image_->header.SectionStarts[i - 1].Value(); }
  std::string SectionTitle(int i) const { return Utf8(image_->header.SectionTitles[i - 1].View()); }
  int BannerCount() const { return image_->header.BannerCount; }
  std::string Banner(int i) const { return Utf8(image_->header.BannerLines[i - 1].View()); }
  // Position indicator text for the last line shown: "  last percent%".
  std::string Indicator(int last) const {
    const int n = LineCount();
    if (last > n) last = n;
    const long percent = static_cast<long>(last * 100.0 / n + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%5d%4ld%%", last, percent);
    return text;
  }

 private:
  static std::string Utf8(std::string_view bytes) {
    std::string text;
    for (char c : bytes) platform::AppendUtf8(text, platform::Cp437ToUnicode(static_cast<std::uint8_t>(c)));
    return text;
  }

  std::unique_ptr<image::DocumentImage> image_;
  image::LineDecoderState decoder_;
};

}  // namespace e2e
