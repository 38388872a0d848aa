// Test support for the viewer: a builder for small document images made in
// the test, and a fixture that runs a Viewer over the scripted platform.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "image/document.h"
#include "image/image.h"
#include "platform/scripted.h"
#include "viewer/core/viewer.h"

namespace viewer_test {

// A document image built line by line. Lines are raw bytes of the text area
// (without their CR): markers, emphasis codes, phrase codes and cell runs are
// written as they are stored.
class ImageBuilder {
 public:
  ImageBuilder& Line(std::string_view bytes);
  // count lines "Line 1", "Line 2", ...
  ImageBuilder& NumberedLines(int count);
  ImageBuilder& Lines(std::initializer_list<std::string_view> lines);
  ImageBuilder& Section(std::string_view title, std::uint16_t first_line);
  // count sections titled "Section 1".., starting at lines 1, 1 + step, ...
  ImageBuilder& NumberedSections(int count, int step = 1);
  ImageBuilder& Margin(std::uint8_t margin);
  ImageBuilder& Scheme(std::uint8_t scheme);
  ImageBuilder& Title(std::string_view title);
  ImageBuilder& Banner(std::string_view line);
  ImageBuilder& MenuStyle(std::uint8_t style);
  ImageBuilder& Compressed(bool compressed = true);
  // The lines, title and sections are UTF-8: the document is a UTF-8 long
  // image, whatever kind the run asks for.
  ImageBuilder& Utf8();
  ImageBuilder& Info(std::string_view line);
  ImageBuilder& Output(std::uint8_t permission);

  std::unique_ptr<image::DocumentImage> Build() const;
  // The same document as a long image.
  image::Document BuildLong() const;
  // The kind the test run asks for: a long image when DOCVIEW_TEST_IMAGE_KIND
  // is "long" (the viewer suites run once for each kind), else the classic.
  image::Document BuildDocument() const;

 private:
  std::vector<std::string> lines_;
  std::vector<std::pair<std::string, std::uint16_t>> sections_;
  std::vector<std::string> banner_;
  std::vector<std::string> info_;
  std::string title_;
  std::uint8_t margin_ = 0;
  std::uint8_t scheme_ = 0;
  std::uint8_t menu_style_ = 1;
  std::uint8_t output_ = 3;
  bool compressed_ = false;
  bool utf8_ = false;
};

struct ScreenSetup {
  int rows = 25;
  int video_mode = 3;  // 7: monochrome
  std::vector<std::string> arguments;
};

// A Viewer over a ScriptedPlatform. Keys are queued first, then Start or
// Run drives the viewer until it ends or the keys run out.
class ViewerFixture {
 public:
  explicit ViewerFixture(const ImageBuilder& image, ScreenSetup setup = {});
  explicit ViewerFixture(image::Document document, ScreenSetup setup = {});

  platform::ScriptedPlatform platform;
  std::unique_ptr<viewer::Viewer> viewer;
  std::ostringstream standard_output;

  // Queue keys.
  ViewerFixture& Key(std::uint8_t ch);
  ViewerFixture& Ext(std::uint8_t scan);
  ViewerFixture& Text(std::string_view text);

  // StartViewer; the exit code if the viewer ended during start-up.
  std::optional<int> Start();
  // The command loop over the queued keys; the exit code if the viewer ended
  // (Q, the quit question, Q in the menu), nullopt when the keys ran out.
  std::optional<int> Run();
  // Start, then the command loop.
  std::optional<int> StartAndRun();
  // Runs any viewer operation over the queued keys, as Run does.
  std::optional<int> Call(const std::function<void()>& body);

  // Screen contents.
  std::string RowBytes(int row) const;  // raw code page 437 bytes, 80 of them
  std::string RowText(int row) const;   // the row as UTF-8 glyphs
  std::uint8_t Char(int column, int row) const;
  std::uint8_t Attr(int column, int row) const;
  std::string Describe() const;         // the whole screen, for failure messages
  std::vector<platform::Cell> Cells() const;
  int StatusRow() const { return platform.scripted_screen.Rows(); }

};

// A long image made of the lines and sections given (levels included).
image::Document LongDocument(const image::longimage::Document& document);
// A UTF-8 long image of the lines given (UTF-8, with the line codes as
// stored), laid out by the screen's width table.
image::Document Utf8Document(const std::vector<std::string>& lines);

// The bytes of a cell line with colours: ESC, then (attr, char, count) runs,
// with values the format must escape written as escapes.
std::string ColourCellLine(std::initializer_list<std::tuple<std::uint8_t, std::uint8_t, std::uint8_t>> runs);

// The keys the tests press, by their names.
namespace key = platform::key;
namespace scan = platform::scan;

}  // namespace viewer_test
