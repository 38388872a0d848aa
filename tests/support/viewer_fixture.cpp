#include "tests/support/viewer_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <tuple>

#include "platform/sha256.h"
#include "viewer/core/own_document.h"

namespace viewer_test {

namespace {

// Values with an escape become three bytes: two NULs and a digit. The explicit length 3 keeps the
// NULs, at which a plain C string would end, and the literal is split because "\01" would be read
// as one octal escape.
void AppendValue(std::string& out, std::uint8_t v) {
  switch (v) {
    case 0x09: out += std::string("\0\0" "1", 3); return;
    case 0x0A: out += std::string("\0\0" "2", 3); return;
    case 0x0D: out += std::string("\0\0" "3", 3); return;
    case 0x1A: out += std::string("\0\0" "4", 3); return;
    case 0x1B: out += std::string("\0\0" "5", 3); return;
    case 0x00: out += std::string("\0\0" "0", 3); return;  // always escaped: simplest safe form
    default: out += static_cast<char>(v);
  }
}

}  // namespace

// The leading ESC is written raw, while an ESC inside a run is escaped by AppendValue, so a raw
// one stands only at the start. The run (0x1E, 'A', 10) becomes 1E 41 00 00 32: the count 10 is
// 0x0A, which is escaped with the digit 2.
std::string ColourCellLine(std::initializer_list<std::tuple<std::uint8_t, std::uint8_t, std::uint8_t>> runs) {
  std::string out = "\x1B";
  for (auto [attr, ch, count] : runs) {
    AppendValue(out, attr);
    AppendValue(out, ch);
    AppendValue(out, count);
  }
  return out;
}

ImageBuilder& ImageBuilder::Line(std::string_view bytes) {
  lines_.emplace_back(bytes);
  return *this;
}

ImageBuilder& ImageBuilder::NumberedLines(int count) {
  for (int i = 1; i <= count; ++i) lines_.push_back("Line " + std::to_string(lines_.size() + 1));
  return *this;
}

ImageBuilder& ImageBuilder::Lines(std::initializer_list<std::string_view> lines) {
  for (std::string_view l : lines) Line(l);
  return *this;
}

ImageBuilder& ImageBuilder::Section(std::string_view title, std::uint16_t first_line) {
  sections_.emplace_back(std::string(title), first_line);
  return *this;
}

ImageBuilder& ImageBuilder::NumberedSections(int count, int step) {
  for (int i = 1; i <= count; ++i) Section("Section " + std::to_string(i), static_cast<std::uint16_t>(1 + (i - 1) * step));
  return *this;
}

ImageBuilder& ImageBuilder::Margin(std::uint8_t margin) { margin_ = margin; return *this; }
ImageBuilder& ImageBuilder::Scheme(std::uint8_t scheme) { scheme_ = scheme; return *this; }
ImageBuilder& ImageBuilder::Title(std::string_view title) { title_ = title; return *this; }
ImageBuilder& ImageBuilder::Banner(std::string_view line) { banner_.emplace_back(line); return *this; }
ImageBuilder& ImageBuilder::MenuStyle(std::uint8_t style) { menu_style_ = style; return *this; }
ImageBuilder& ImageBuilder::Compressed(bool compressed) { compressed_ = compressed; return *this; }
ImageBuilder& ImageBuilder::Utf8() {
  utf8_ = true;
  return *this;
}
ImageBuilder& ImageBuilder::Info(std::string_view line) { info_.emplace_back(line); return *this; }
ImageBuilder& ImageBuilder::Output(std::uint8_t permission) { output_ = permission; return *this; }

std::unique_ptr<image::DocumentImage> ImageBuilder::Build() const {
  auto image = std::make_unique<image::DocumentImage>();
  std::uint8_t* raw = image::ImageBytes(*image);
  std::fill(raw, raw + image::kHeaderSize, image::kSpareFiller);
  std::fill(image->text.bytes, image->text.bytes + image::kTextAreaSize, ' ');
  image::ImageHeader& h = image->header;
  h.FirstByte = 1;
  h.Margin = margin_;
  h.ColourScheme = scheme_;
  image::SetShortString(h.Title, title_);
  h.BannerCount = static_cast<std::uint8_t>(banner_.size());
  for (std::size_t i = 0; i < banner_.size() && i < image::kMaxBannerLines; ++i)
    image::SetShortString(h.BannerLines[i], banner_[i]);
  h.MenuStyle = menu_style_;
  h.SectionCount = static_cast<std::uint8_t>(sections_.size());
  h.SectionStartCount = h.SectionCount;
  for (std::size_t i = 0; i < sections_.size() && i < image::kMaxSections; ++i) {
    image::SetShortString(h.SectionTitles[i], sections_[i].first);
    h.SectionStarts[i].Set(sections_[i].second);
  }
  for (auto& w : h.SpareWords) w.Set(0);
  h.SpareWords[0].Set(static_cast<std::uint16_t>(lines_.size()));
  h.LineCount.Set(static_cast<std::uint16_t>(lines_.size()));
  std::size_t offset = 0;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (offset + lines_[i].size() + 1 > image::kTextAreaSize) throw std::length_error("test image text area full");
    h.LineStarts[i].Set(static_cast<std::uint16_t>(offset));
    for (char c : lines_[i]) image->text.bytes[offset++] = static_cast<std::uint8_t>(c);
    image->text.bytes[offset++] = image::kLineEnd;
  }
  h.Compressed = compressed_ ? 1 : 0;
  h.InfoCount = static_cast<std::uint8_t>(info_.size());
  for (std::size_t i = 0; i < info_.size() && i < image::kMaxInfoLines; ++i)
    image::SetShortString(h.InfoLines[i], info_[i]);
  h.OutputPermission = output_;
  return image;
}

image::Document ImageBuilder::BuildLong() const {
  image::longimage::Document d;
  d.settings.margin = margin_;
  d.settings.colourScheme = scheme_;
  d.settings.menuStyle = menu_style_;
  d.settings.outputPermission = output_;
  d.settings.compressed = compressed_;
  d.settings.title = title_.substr(0, image::longimage::kTitleRoom);
  d.settings.bannerLines = banner_;
  d.settings.infoLines = info_;
  d.lines = lines_;
  if (utf8_) d.characterSet = image::longimage::kUtf8;
  for (const auto& [title, first] : sections_)
    d.sections.push_back({first, 1, title.substr(0, image::longimage::kSectionTitleRoom)});
  return LongDocument(d);
}

image::Document LongDocument(const image::longimage::Document& d) {
  image::longimage::BuildResult built = image::longimage::BuildLongImage(d, platform::Sha256);
  if (!built.error.empty()) throw std::invalid_argument("test long image: " + built.error);
  auto bytes = std::make_shared<std::vector<std::uint8_t>>(std::move(built.bytes));
  image::longimage::LongImage image;
  image.SetTextTables(viewer::ViewerTextTables());
  if (std::string error = image.Open(*bytes); !error.empty()) throw std::invalid_argument(error);
  return image::Document(std::move(image), bytes);
}

image::Document Utf8Document(const std::vector<std::string>& lines) {
  image::longimage::Document d;
  d.characterSet = image::longimage::kUtf8;
  d.lines = lines;
  image::Document document = LongDocument(d);
  document.SetTextTables(viewer::ViewerTextTables());
  return document;
}

image::Document ImageBuilder::BuildDocument() const {
  const char* kind = std::getenv("DOCVIEW_TEST_IMAGE_KIND");
  if (utf8_ || (kind != nullptr && std::string_view(kind) == "long")) return BuildLong();
  return image::Document(Build());
}

// The image kind follows the environment through BuildDocument. The platform is declared before
// the viewer, so it exists when the viewer is built on it and outlives it.
ViewerFixture::ViewerFixture(const ImageBuilder& image, ScreenSetup setup)
    : platform(setup.rows, setup.video_mode),
      viewer(std::make_unique<viewer::Viewer>(platform, image.BuildDocument(), setup.arguments)) {
  // Set after the viewer is built, so the stream collects what the viewer writes through this
  // callback from then on. The callback holds the fixture's address.
  viewer->standard_output = [this](std::string_view text) { standard_output << text; };
}

ViewerFixture::ViewerFixture(image::Document document, ScreenSetup setup)
    : platform(setup.rows, setup.video_mode),
      viewer(std::make_unique<viewer::Viewer>(platform, std::move(document), setup.arguments)) {
  viewer->standard_output = [this](std::string_view text) { standard_output << text; };
}

// Only queues the key; nothing runs until Start, Run or Call. Returning the fixture lets keys be
// chained in the order they are to be read.
ViewerFixture& ViewerFixture::Key(std::uint8_t ch) {
  platform.scripted_keyboard.PushChar(ch);
  return *this;
}

ViewerFixture& ViewerFixture::Ext(std::uint8_t scan) {
  platform.scripted_keyboard.PushExt(scan);
  return *this;
}

ViewerFixture& ViewerFixture::Text(std::string_view text) {
  platform.scripted_keyboard.PushText(text);
  return *this;
}

// ScriptedExit carries the exit code out of the viewer. Running out of keys and a plain return of
// body both give nullopt, so a caller cannot tell them apart. Other exceptions pass through to the
// test.
std::optional<int> ViewerFixture::Call(const std::function<void()>& body) {
  try {
    body();
  } catch (const platform::ScriptedExit& e) {
    return e.code;
  } catch (const platform::ScriptExhausted&) {
  }
  return std::nullopt;
}

std::optional<int> ViewerFixture::Start() {
  return Call([&] { viewer->StartViewer(); });
}

// When the command loop returns by itself, QuitViewer follows within the same Call, so an exit
// raised there is reported too.
std::optional<int> ViewerFixture::Run() {
  return Call([&] {
    viewer->CommandLoop();
    viewer->QuitViewer();
  });
}

// Start gives nullopt also when the keys ran out during start-up, and the command loop is entered
// then as well.
std::optional<int> ViewerFixture::StartAndRun() {
  if (std::optional<int> code = Start()) return code;
  return Run();
}

std::string ViewerFixture::RowBytes(int row) const { return platform::RowBytes(platform.scripted_screen, row); }

// Glyphs take a varying number of UTF-8 bytes, so the row is found by counting line breaks: row 3
// begins after the second. The row must exist on the screen, because a failed find, plus 1, wraps
// to 0. A last row without a line break is taken to the end of the text.
std::string ViewerFixture::RowText(int row) const {
  std::string text = platform::ScreenText(platform.scripted_screen);
  std::size_t begin = 0;
  for (int r = 1; r < row; ++r) begin = text.find('\n', begin) + 1;
  return text.substr(begin, text.find('\n', begin) - begin);
}

std::uint8_t ViewerFixture::Char(int column, int row) const { return platform.scripted_screen.At(column, row).ch; }
std::uint8_t ViewerFixture::Attr(int column, int row) const { return platform.scripted_screen.At(column, row).attr; }
std::string ViewerFixture::Describe() const { return platform::DescribeScreen(platform.scripted_screen); }

// Cells come row by row, so with 80 columns the cell at column 3, row 2 is element 82. Two such
// lists can be compared to see whether the screen changed.
std::vector<platform::Cell> ViewerFixture::Cells() const {
  std::vector<platform::Cell> cells;
  const platform::Screen& s = platform.scripted_screen;
  for (int row = 1; row <= s.Rows(); ++row)
    for (int column = 1; column <= platform::kColumns; ++column) cells.push_back(s.At(column, row));
  return cells;
}

}  // namespace viewer_test
