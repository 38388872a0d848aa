// What only the long image kind has: more lines than 16 bits count, a line
// figure that grows, the outline menu for thousands of sections, and damage
// found while reading.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/sha256.h"
#include "tests/support/viewer_fixture.h"

namespace viewer_test {
namespace {

struct LongFixture : ViewerFixture {
  explicit LongFixture(image::Document document) : ViewerFixture(std::move(document)) {}
  bool RowStartsWith(int row, std::string_view text) const { return RowBytes(row).substr(0, text.size()) == text; }
};

image::Document NumberedLong(int lines) {
  ImageBuilder image;
  image.NumberedLines(lines);
  return image.BuildLong();
}

TEST(LongDocument, PagesPastSixteenBitsWithAWiderLineFigure) {
  LongFixture f(NumberedLong(200'000));
  // The last page holds 23 lines, so 200000 on row 24 puts 199978 on row 2.
  f.Ext(scan::kEnd);
  f.StartAndRun();
  EXPECT_TRUE(f.RowStartsWith(24, "Line 200000")) << f.Describe();
  EXPECT_TRUE(f.RowStartsWith(2, "Line 199978")) << f.Describe();
  const std::string status = f.RowBytes(25);
  EXPECT_NE(status.find("200000 100%"), std::string::npos) << status;
  // The wider line figure must not push the hints off the 80-column row.
  EXPECT_NE(status.find("<Q>uit"), std::string::npos) << status;
  EXPECT_EQ(status.size(), 80u);

  // PgUp moves by 22 lines, one less than a page, to 199956, and Up goes one further to 199955.
  f.Ext(scan::kPgUp).Ext(scan::kUp);
  f.Run();
  EXPECT_TRUE(f.RowStartsWith(2, "Line 199955")) << f.Describe();
  f.Ext(scan::kHome);
  f.Run();
  EXPECT_TRUE(f.RowStartsWith(2, "Line 1 ")) << f.Describe();
}

// A document of chapters, each with sections below it.
image::Document Outline(int chapters, int per_chapter) {
  image::longimage::Document d;
  d.settings.bannerLines = {"Big book"};
  d.settings.menuStyle = 1;
  for (int c = 1; c <= chapters; ++c) {
    d.sections.push_back({static_cast<std::uint32_t>(d.lines.size() + 1), 1, "Chapter " + std::to_string(c)});
    d.lines.push_back("Start of chapter " + std::to_string(c));
    for (int s = 1; s <= per_chapter; ++s) {
      d.sections.push_back({static_cast<std::uint32_t>(d.lines.size() + 1), 2,
                            "Topic " + std::to_string(c) + "." + std::to_string(s)});
      for (int l = 0; l < 5; ++l) d.lines.push_back("Text of " + std::to_string(c) + "." + std::to_string(s));
    }
  }
  d.sections.push_back({static_cast<std::uint32_t>(d.lines.size() + 1), 1, "Zebra appendix"});
  d.lines.push_back("The appendix");
  auto built = image::longimage::BuildLongImage(d, platform::Sha256);
  auto bytes = std::make_shared<std::vector<std::uint8_t>>(std::move(built.bytes));
  image::longimage::LongImage image;
  EXPECT_EQ(image.Open(*bytes), "");
  return image::Document(std::move(image), bytes);
}

// Where an outline entry stands: the row whose text, after the marker, is
// the title.
int RowOf(const ViewerFixture& f, std::string_view entry) {
  // The search runs from the top and the first hit wins, so "+ Chapter 1" finds chapter 1 although
  // chapter 10 contains the same text.
  for (int row = 1; row <= 25; ++row)
    if (f.RowBytes(row).find(entry) != std::string::npos) return row;
  // Rows count from 1, so 0 can stand for an entry that is not on the screen.
  return 0;
}

TEST(LongDocument, ManySectionsOpenOnAScrollingOutline) {
  LongFixture f(Outline(40, 10));  // 441 sections
  f.Start();
  EXPECT_EQ(f.viewer->Shown(), viewer::ViewShown::SectionMenu);
  EXPECT_NE(RowOf(f, "Big book"), 0);
  const int first = RowOf(f, "+ Chapter 1");
  ASSERT_NE(first, 0) << f.Describe();
  EXPECT_EQ(RowOf(f, "+ Chapter 2"), first + 1) << "chapters start closed";
  EXPECT_EQ(RowOf(f, "Topic 1.1"), 0);
  EXPECT_EQ(f.Attr(5, first), 0x30) << "the first chapter is selected";

  f.Ext(scan::kRight);  // open chapter 1
  f.Call([&] { f.viewer->ChooseSection(); });
  EXPECT_EQ(RowOf(f, "- Chapter 1"), first);
  EXPECT_EQ(RowOf(f, "    Topic 1.1"), first + 1) << f.Describe();
  EXPECT_EQ(RowOf(f, "+ Chapter 2"), first + 11);

  f.Ext(scan::kRight).Ext(scan::kDown).Ext(scan::kDown).Key(key::kEnter);  // into topic 1.1, then 1.3
  f.Call([&] { f.viewer->SectionMenu(); });
  EXPECT_EQ(f.viewer->window().FirstLine, 12u) << "Topic 1.3 starts at line 12";
  EXPECT_TRUE(f.RowStartsWith(2, "Text of 1.3")) << f.Describe();
}

// A document under a single heading (one level-1 heading above all the
// rest): its one entry opens at once instead of standing alone, closed.
image::Document UnderOneHeading(int topics) {
  image::longimage::Document d;
  d.sections.push_back({1, 1, "Guide"});
  d.lines.push_back("Start of the guide");
  for (int s = 1; s <= topics; ++s) {
    d.sections.push_back({static_cast<std::uint32_t>(d.lines.size() + 1), 2, "Topic " + std::to_string(s)});
    d.lines.push_back("Text of " + std::to_string(s));
  }
  auto built = image::longimage::BuildLongImage(d, platform::Sha256);
  auto bytes = std::make_shared<std::vector<std::uint8_t>>(std::move(built.bytes));
  image::longimage::LongImage image;
  EXPECT_EQ(image.Open(*bytes), "");
  return image::Document(std::move(image), bytes);
}

TEST(LongDocument, ALoneHeadingOpensAndQQuitsAsTheBottomRowSays) {
  LongFixture f(UnderOneHeading(70));
  f.Start();
  ASSERT_EQ(f.viewer->Shown(), viewer::ViewShown::SectionMenu);
  auto entry = [](std::string text) {
    text.resize(76, ' ');
    return "\xB3 " + text + " \xB3";
  };
  EXPECT_EQ(f.RowBytes(2), entry("- Guide")) << f.Describe();
  EXPECT_EQ(f.RowBytes(3), entry("    Topic 1"));
  EXPECT_EQ(f.RowBytes(24), entry("    Topic 22"));
  EXPECT_EQ(f.RowBytes(25),
            "\xC0 Right/Left open or close, letters find, Enter accepts, Esc cancels, Q quits \xC4\xD9");
  // Q ends the viewer, also after letters typed to find a title.
  f.Text("toq");
  EXPECT_EQ(f.Call([&] { f.viewer->ChooseSection(); }), 0);
}

// Titles longer than a section record holds are drawn whole in the outline,
// cut at a word only at the window's edge; the record's title stays the
// section's name elsewhere.
TEST(LongDocument, TheOutlineShowsWholeTitles) {
  image::longimage::Document d;
  d.sections.push_back({1, 1, "Guide"});
  d.lines.push_back("Start of the guide");
  const std::string whole = "Topic one, whose title runs well past the forty characters";
  const std::string wide = "Topic two, whose title runs so far that it does not fit in the window at all, not nearly";
  for (int s = 1; s <= 70; ++s) {
    d.sections.push_back({static_cast<std::uint32_t>(d.lines.size() + 1), 2, "Topic " + std::to_string(s)});
    d.lines.push_back("Text of " + std::to_string(s));
  }
  d.fullTitles.resize(d.sections.size());
  d.sections[1].title = whole.substr(0, 40);
  d.fullTitles[1] = whole;
  d.fullTitles[2] = wide;
  LongFixture f(LongDocument(d));
  f.Start();
  ASSERT_EQ(f.viewer->Shown(), viewer::ViewShown::SectionMenu);
  auto entry = [](std::string text) {
    text.resize(76, ' ');
    return "\xB3 " + text + " \xB3";
  };
  EXPECT_EQ(f.RowBytes(3), entry("    " + whole)) << f.Describe();
  EXPECT_EQ(f.RowBytes(4), entry("    Topic two, whose title runs so far that it does not fit in the window at"))
      << f.Describe();
  EXPECT_EQ(f.RowBytes(5), entry("    Topic 3"));
}

// The entries shown change only where a chapter opens or closes: closing
// takes its topics away, opening again brings them back once.
TEST(LongDocument, ClosingAndOpeningAChapterAgainShowsItsTopicsOnce) {
  LongFixture f(Outline(40, 10));
  f.Start();
  const int first = RowOf(f, "+ Chapter 1");
  ASSERT_NE(first, 0) << f.Describe();
  f.Ext(scan::kRight).Ext(scan::kLeft).Ext(scan::kDown);  // open, close, then one step
  f.Call([&] { f.viewer->ChooseSection(); });
  EXPECT_EQ(RowOf(f, "+ Chapter 2"), first + 1) << f.Describe();
  EXPECT_EQ(f.Attr(5, first + 1), 0x30) << "the step lands on chapter 2, not on a topic closed away";
  f.Ext(scan::kUp)
      .Ext(scan::kRight)
      .Ext(scan::kRight)
      .Ext(scan::kRight);  // chapter 1 open again; into it; open nothing
  f.Call([&] { f.viewer->ChooseSection(); });
  for (int t = 1; t <= 10; ++t)
    EXPECT_EQ(RowOf(f, "    Topic 1." + std::to_string(t) + " "), first + t) << f.Describe();
  EXPECT_EQ(RowOf(f, "+ Chapter 2"), first + 11) << f.Describe();
}

TEST(LongDocument, AClickOnAnOutlineEntryChoosesIt) {
  LongFixture f(Outline(40, 10));
  f.Start();
  const int first = RowOf(f, "+ Chapter 1");
  ASSERT_NE(first, 0) << f.Describe();
  // Chapters start closed, so the row below chapter 1 is chapter 2.
  f.platform.scripted_keyboard.Push(platform::KeyEvent::Click(12, first + 1));
  f.Call([&] { f.viewer->SectionMenu(); });
  EXPECT_EQ(f.viewer->Shown(), viewer::ViewShown::Text);
  EXPECT_TRUE(f.RowStartsWith(2, "Start of chapter 2")) << f.Describe();
}

TEST(LongDocument, OutlineTypeAheadLeftAndEsc) {
  LongFixture f(Outline(40, 10));
  f.Start();
  const image::LineNumber before = f.viewer->window().FirstLine;
  f.Text("to").Text("pic 17.4").Key(key::kEsc);  // typed letters find a hidden title
  f.Call([&] { f.viewer->SectionMenu(); });
  EXPECT_EQ(f.viewer->window().FirstLine, before) << "Esc keeps the place";
  EXPECT_TRUE(f.viewer->document().SectionTitle(f.viewer->menu.SectionChoice).starts_with("Topic 17.4 "));

  f.Ext(scan::kLeft).Key(key::kEnter);  // Left on a part goes to its chapter
  f.Call([&] { f.viewer->SectionMenu(); });
  EXPECT_TRUE(f.RowStartsWith(2, "Start of chapter 17")) << f.Describe();

  f.Text("z").Key(key::kEnter);
  f.Call([&] { f.viewer->SectionMenu(); });
  EXPECT_TRUE(f.RowStartsWith(2, "The appendix")) << f.Describe();

  f.Ext(scan::kEnd).Ext(scan::kPgUp).Ext(scan::kHome).Key(key::kEnter);
  f.Call([&] { f.viewer->SectionMenu(); });
  EXPECT_TRUE(f.RowStartsWith(2, "Start of chapter 1")) << f.Describe();
}

TEST(LongDocument, DamageFoundWhileReadingShowsBlankLinesAndOneNotice) {
  ImageBuilder image;
  image.NumberedLines(100'000);
  image::Document whole = image.BuildLong();
  auto bytes = std::make_shared<std::vector<std::uint8_t>>(whole.ImageBytes().begin(), whole.ImageBytes().end());
  (*bytes)[bytes->size() / 2] ^= 0x40;  // inside the text, far from the first page
  image::longimage::LongImage damaged;
  ASSERT_EQ(damaged.Open(*bytes), "");
  LongFixture f(image::Document(std::move(damaged), bytes));
  f.Start();
  EXPECT_TRUE(f.RowStartsWith(2, "Line 1 ")) << f.Describe();
  EXPECT_EQ(f.RowBytes(25).find("damaged"), std::string::npos);

  f.Ext(scan::kEnd);
  f.Run();
  EXPECT_TRUE(f.RowStartsWith(24, "Line 100000")) << "blocks that are sound still read";
  for (int i = 0; i < 4600; ++i) f.Ext(scan::kPgUp);
  f.Run();
  EXPECT_TRUE(f.viewer->document().Damaged()) << f.viewer->window().FirstLine;
  EXPECT_NE(f.RowBytes(25).find("The document is damaged: some of its lines show as blank"), std::string::npos)
      << f.Describe();
}

// A long image whose lines carry styles, each line as given.
image::Document Styled(const std::vector<std::pair<std::string, std::uint8_t>>& lines) {
  image::longimage::Document d;
  for (const auto& [text, style] : lines) {
    d.lines.push_back(text);
    d.lineStyles.push_back(style);
  }
  auto built = image::longimage::BuildLongImage(d, platform::Sha256);
  auto bytes = std::make_shared<std::vector<std::uint8_t>>(std::move(built.bytes));
  image::longimage::LongImage image;
  EXPECT_EQ(image.Open(*bytes), "");
  return image::Document(std::move(image), bytes);
}

// Runs (value, columns) over a row, the last value filling the rest of its
// 80 columns.
using Runs = std::vector<std::pair<std::uint8_t, int>>;
std::vector<std::uint8_t> Spread(const Runs& runs) {
  std::vector<std::uint8_t> out;
  for (const auto& [value, columns] : runs) out.insert(out.end(), static_cast<std::size_t>(columns), value);
  out.resize(80, runs.back().first);
  return out;
}

std::string Padded(std::string text) {
  text.resize(80, ' ');
  return text;
}

// A row's colours and text style bits, column by column.
std::vector<std::uint8_t> CellsOfRow(const ViewerFixture& f, int row, bool styles) {
  std::vector<std::uint8_t> out;
  const std::vector<platform::Cell> cells = f.Cells();
  for (int column = 1; column <= 80; ++column) {
    const platform::Cell& cell = cells[static_cast<std::size_t>((row - 1) * 80 + column - 1)];
    out.push_back(styles ? cell.style : cell.attr);
  }
  return out;
}

// Headings of level 3 are bold, of levels 4 and below underlined (not
// bold), from their first character on; a code block's line has a bar in
// the highlight colour in its first column, unless that column holds the
// mark of a wide line. Prose shows its emphasis as before.
TEST(LongDocument, LineStylesShowHeadingsAndCodeBlocks) {
  namespace ts = platform::text_style;
  const std::uint8_t normal = 0x07, bright = 0x0E;
  const std::uint8_t code = image::longimage::kStyleCode;
  LongFixture f(Styled({
      {"Prose \x06with\x05 emphasis", 0},
      {"Plain three", 3},
      {"  \x06"
       "Four\x05",
       4},
      {"Six under", 6},
      {"  int main() {", code},
      {"\xAF wide code", code},
      {"  indented prose", 0},
  }));
  f.StartAndRun();
  struct Row {
    std::string text;
    Runs colours, styles;
  };
  const Row rows[] = {
      {"Prose with emphasis", {{normal, 1}}, {{0, 6}, {ts::kBold, 4}, {0, 1}}},
      {"Plain three", {{normal, 1}}, {{ts::kBold, 11}, {0, 1}}},
      {"  Four", {{normal, 1}}, {{0, 2}, {ts::kUnderline, 4}, {0, 1}}},
      {"Six under", {{normal, 1}}, {{ts::kUnderline, 9}, {0, 1}}},
      {"\xDD int main() {", {{bright, 1}, {normal, 1}}, {{0, 1}}},
      {"\xAF wide code", {{normal, 1}}, {{0, 1}}},
      {"  indented prose", {{normal, 1}}, {{0, 1}}},
  };
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(f.RowBytes(2 + i), Padded(rows[i].text)) << "row " << 2 + i << "\n" << f.Describe();
    EXPECT_EQ(CellsOfRow(f, 2 + i, false), Spread(rows[i].colours)) << "colours of row " << 2 + i;
    EXPECT_EQ(CellsOfRow(f, 2 + i, true), Spread(rows[i].styles)) << "styles of row " << 2 + i;
  }
}

// A classic image's lines, and a long image's without a style table, are
// drawn as their emphasis says whatever they look like.
TEST(LongDocument, WithoutAStyleTableEveryLineIsProse) {
  image::longimage::Document d;
  d.lines = {"  int main() {", "Plain three"};
  auto built = image::longimage::BuildLongImage(d, platform::Sha256);
  auto bytes = std::make_shared<std::vector<std::uint8_t>>(std::move(built.bytes));
  image::longimage::LongImage image;
  ASSERT_EQ(image.Open(*bytes), "");
  LongFixture f(image::Document(std::move(image), bytes));
  f.StartAndRun();
  EXPECT_EQ(f.RowBytes(2), Padded("  int main() {"));
  EXPECT_EQ(CellsOfRow(f, 2, false), std::vector<std::uint8_t>(80, 0x07));
  EXPECT_EQ(CellsOfRow(f, 3, true), std::vector<std::uint8_t>(80, 0));
}

}  // namespace
}  // namespace viewer_test
