#include "image/long_image.h"

#include "image/document.h"
#include "image/image_store.h"
#include "platform/sha256.h"
#include "tests/image/image_fixture.h"
#include "tests/image/long_image_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace image::longimage {
namespace {

// A document of `lines` numbered lines with a chapter every 1,000 lines.
Document NumberedDocument(std::uint32_t lines) {
  Document d;
  d.settings.title = "Long";
  d.settings.colourScheme = 7;
  d.settings.bannerLines = {"Banner one", "Banner two"};
  d.settings.infoLines = {"Info"};
  // The codes 06h and 05h around the word show that control bytes come through a round trip
  // unchanged.
  for (std::uint32_t i = 1; i <= lines; ++i) d.lines.push_back("Line " + std::to_string(i) + " \x06text\x05");
  for (std::uint32_t i = 1; i <= lines; i += 1000)
    d.sections.push_back({i, static_cast<std::uint8_t>(i == 1 ? 1 : 2), "Topic " + std::to_string(i)});
  return d;
}

// A failed build is noted as a test failure but does not end the test.
std::vector<std::uint8_t> Built(const Document& d) {
  BuildResult r = BuildLongImage(d, Sha256);
  EXPECT_EQ(r.error, "");
  return r.bytes;
}

TEST(LongImage, RoundTripsLinesSectionsAndSettings) {
  Document d = NumberedDocument(200'000);
  d.lines[5] = "";
  std::vector<std::uint8_t> bytes = Built(d);
  LongImage image;
  ASSERT_EQ(image.Open(bytes), "");
  EXPECT_EQ(image.LineCount(), 200'000u);
  EXPECT_EQ(View(image.LineBytes(1)), d.lines[0]);
  EXPECT_EQ(View(image.LineBytes(6)), "");
  EXPECT_EQ(View(image.LineBytes(123'457)), d.lines[123'456]);
  EXPECT_EQ(View(image.LineBytes(200'000)), d.lines.back());
  EXPECT_TRUE(image.LineBytes(0).empty());
  EXPECT_TRUE(image.LineBytes(200'001).empty());
  ASSERT_EQ(image.Sections().size(), 200u);
  EXPECT_EQ(image.Sections()[3].firstLine, 3001u);
  EXPECT_EQ(image.Sections()[3].level, 2);
  EXPECT_EQ(image.Sections()[3].title, "Topic 3001");
  EXPECT_EQ(image.GetSettings().title, "Long");
  EXPECT_EQ(image.GetSettings().colourScheme, 7);
  EXPECT_EQ(image.GetSettings().bannerLines, d.settings.bannerLines);
  EXPECT_EQ(image.GetSettings().infoLines, d.settings.infoLines);
  // Reading an empty line, or a line number outside the image, does not count as damage.
  EXPECT_FALSE(image.Damaged());
  EXPECT_EQ(image.CheckFully(Sha256), "");
  // The digest covers the bytes after the header, since it is itself stored in the header.
  EXPECT_EQ(image.StoredDigest(), Sha256(std::span(bytes).subspan(kHeaderSize)));
}

// A book of 20,058 headings (as a 40 MB one has) keeps every one, and so
// does one at the most an image holds.
TEST(LongImage, HoldsAHundredThousandSections) {
  for (std::uint32_t count : {20'058u, 100'000u}) {
    Document d = NumberedDocument(count);
    d.sections.clear();
    for (std::uint32_t i = 1; i <= count; ++i) d.sections.push_back({i, 1, "Heading " + std::to_string(i)});
    std::vector<std::uint8_t> bytes = Built(d);
    LongImage image;
    ASSERT_EQ(image.Open(bytes), "") << count;
    EXPECT_EQ(image.SectionCount(), count);
    EXPECT_EQ(image.SectionAt(count - 1).title, "Heading " + std::to_string(count));
    EXPECT_EQ(image.SectionAt(count - 1).firstLine, count);
  }
}

TEST(LongImage, RefusesDocumentsItCannotHold) {
  struct Case {
    const char* name;
    std::function<void(Document&)> change;
    const char* error;
  };
  const Case cases[] = {
      {"no lines",
       [](Document& d) {
         d.lines.clear();
         d.sections.clear();
       },
       "the document has no lines"},
      {"a CR in a line", [](Document& d) { d.lines[2] = "a\rb"; }, "line 3 holds a CR"},
      {"section past the end",
       [](Document& d) {
         d.sections.push_back({5000, 1, "Late"});
       },
       "section 4 starts outside the text"},
      {"sections out of order", [](Document& d) { d.sections[2].firstLine = 1000; },
       "section 3 starts before the one before it"},
      {"level 4", [](Document& d) { d.sections[1].level = 4; }, "section 2 has a level out of range"},
      {"four banner lines", [](Document& d) { d.settings.bannerLines.resize(4); }, "more than 3 banner lines"},
      {"100,001 sections",
       [](Document& d) {
         d.sections.resize(1);
         for (std::uint32_t i = 0; i < 100'000; ++i) d.sections.push_back({3000, 2, "Late"});
       },
       "more than 100,000 sections"},
  };
  for (const Case& c : cases) {
    Document d = NumberedDocument(3000);
    c.change(d);
    EXPECT_EQ(BuildLongImage(d, Sha256).error, c.error) << c.name;
  }
}

// Damage to a built image, and the one line opening it gives.
TEST(LongImage, OpeningRefusesDamagedHeaderAndTables) {
  const std::vector<std::uint8_t> good = Built(NumberedDocument(3000));
  const std::size_t sections = Le(good, 88, 8);
  struct Case {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> damage;
    const char* error;
  };
  const Case cases[] = {
      {"truncated", [](auto& b) { b.pop_back(); }, "damaged image: it is truncated or has bytes after its end"},
      {"a byte more", [](auto& b) { b.push_back(0); }, "damaged image: it is truncated or has bytes after its end"},
      {"shorter than a header", [](auto& b) { b.resize(100); }, "damaged image: no long image header"},
      {"a future version", [](auto& b) { b[8] = 3; },
       "the image is of a later kind (long image version 3); a newer docview is needed"},
      {"a flipped header bit", [](auto& b) { b[64] ^= 1; }, "damaged image: its header checksum does not match"},
      {"a flipped checksum-table bit", [](auto& b) { b[b.size() - 6] ^= 1; },
       "damaged image: its block checksums are damaged"},
      {"a damaged section table", [sections](auto& b) { b[sections + 5] ^= 0x20; },
       "damaged image: its settings or sections are damaged"},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes = good;
    c.damage(bytes);
    LongImage image;
    EXPECT_EQ(image.Open(bytes), c.error) << c.name;
  }
}

// A document whose lines carry the styles given, one line each.
Document StyledDocument(const std::vector<std::uint8_t>& styles) {
  Document d;
  for (std::size_t i = 0; i < styles.size(); ++i) d.lines.push_back("Line " + std::to_string(i + 1));
  d.lineStyles = styles;
  return d;
}

TEST(LongImageStyles, EachLineKeepsItsStyle) {
  const std::vector<std::vector<std::uint8_t>> cases = {
      {kStyleProse},
      {1, 0, 0, 2, 0, 3, 4, 5, 6, 0},
      {kStyleCode, kStyleCode, kStyleCode},
      {0, kStyleCode, kStyleCode, 0, 4, kStyleCode, 0, kStyleQuote, kStyleTable, 200},
  };
  for (const auto& styles : cases) {
    const std::vector<std::uint8_t> bytes = Built(StyledDocument(styles));
    EXPECT_EQ(Le(bytes, 8, 4), kTableVersion);
    LongImage image;
    ASSERT_EQ(image.Open(bytes), "");
    EXPECT_TRUE(image.HasLineStyles());
    for (std::uint32_t line = 1; line <= styles.size(); ++line)
      EXPECT_EQ(image.LineStyle(line), styles[line - 1]) << "line " << line;
    EXPECT_EQ(image.LineStyle(0), kStyleProse);
    EXPECT_EQ(image.LineStyle(static_cast<std::uint32_t>(styles.size() + 1)), kStyleProse);
    EXPECT_EQ(image.CheckFully(Sha256), "");
    EXPECT_FALSE(image.Damaged());
  }
}

// A document whose styles change on every line across many blocks: the
// runs are looked up, not walked.
TEST(LongImageStyles, ManyRunsAreFoundByTheirLines) {
  std::vector<std::uint8_t> styles(300'000);
  for (std::size_t i = 0; i < styles.size(); ++i) styles[i] = static_cast<std::uint8_t>((i * 7 + i / 3) % 8);
  const std::vector<std::uint8_t> bytes = Built(StyledDocument(styles));
  LongImage image;
  ASSERT_EQ(image.Open(bytes), "");
  for (std::uint32_t line : {1u, 2u, 3u, 4u, 150'001u, 299'999u, 300'000u})
    EXPECT_EQ(image.LineStyle(line), styles[line - 1]);
  image::Document doc(std::move(image), nullptr);
  EXPECT_EQ(doc.LineStyleOf(5), styles[4]);
}

TEST(LongImageStyles, WithoutStylesTheImageStaysVersionOne) {
  const std::vector<std::uint8_t> bytes = Built(NumberedDocument(10));
  EXPECT_EQ(Le(bytes, 8, 4), kVersion);
  EXPECT_EQ(Le(bytes, 128, 8), 0u);
  LongImage image;
  ASSERT_EQ(image.Open(bytes), "");
  EXPECT_FALSE(image.HasLineStyles());
  EXPECT_EQ(image.LineStyle(3), kStyleProse);
  EXPECT_EQ(View(image.LineBytes(10)), "Line 10 \x06text\x05");
}

TEST(LongImageStyles, StylesThatDoNotMatchTheLinesAreRefused) {
  Document d = StyledDocument({0, 1, 2});
  d.lineStyles.pop_back();
  EXPECT_EQ(BuildLongImage(d, Sha256).error, "the line styles do not match the lines");
}

// The styles given, then prose up to 20,000 lines: the tables lie blocks
// away from the strings.
std::vector<std::uint8_t> ThenProse(std::vector<std::uint8_t> styles) {
  styles.resize(20'000, kStyleProse);
  return styles;
}

// A version 2 image changed (and sealed again, as a faulty writer would
// leave it) where its directory and tables lie.
TEST(LongImageStyles, OpeningRefusesWhatItCannotRead) {
  const std::vector<std::uint8_t> good = Built(StyledDocument(ThenProse({1, 0, kStyleCode, kStyleCode, 0})));
  const std::size_t directory = Le(good, 128, 8);
  struct Case {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> change;
    const char* error;
  };
  const Case cases[] = {
      {"a later version", [](auto& b) { PutLe(b, 8, 3, 4); },
       "the image is of a later kind (long image version 3); a newer docview is needed"},
      {"a character set after UTF-8", [](auto& b) { b[63] = kUtf8 + 1; },
       "the image's text is in a character set this docview does not read (2); a newer docview is needed"},
      {"UTF-8 text marked compressed", [](auto& b) { b[63] = kUtf8, b[60] = 1; },
       "damaged image: its UTF-8 text is marked compressed"},
      {"an unknown required table",
       [directory](auto& b) {
         std::memcpy(b.data() + directory, "ZZZZ", 4);
         PutLe(b, directory + 4, kTableRequired, 4);
       },
       "the image needs a table this docview does not read (ZZZZ); a newer docview is needed"},
      {"a table that starts elsewhere",
       [directory](auto& b) { PutLe(b, directory + 8, Le(b, directory + 8, 8) + 8, 8); },
       "damaged image: its table directory is inconsistent"},
      {"a table size past the checksums", [directory](auto& b) { PutLe(b, directory + 16, 64, 8); },
       "damaged image: its table directory is inconsistent"},
      {"a directory not just past the text", [](auto& b) { PutLe(b, 128, Le(b, 128, 8) + 1, 8); },
       "damaged image: its layout is inconsistent"},
      {"too many tables", [](auto& b) { PutLe(b, 136, kMaxTables + 1, 4); },
       "damaged image: its layout is inconsistent"},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes = good;
    c.change(bytes);
    Reseal(bytes);
    LongImage image;
    EXPECT_EQ(image.Open(bytes), c.error) << c.name;
  }
}

TEST(LongImageStyles, AnUnknownTableNotRequiredIsSkipped) {
  std::vector<std::uint8_t> bytes = Built(StyledDocument({1, 0}));
  std::memcpy(bytes.data() + Le(bytes, 128, 8), "ZZZZ", 4);
  Reseal(bytes);
  LongImage image;
  ASSERT_EQ(image.Open(bytes), "");
  EXPECT_FALSE(image.HasLineStyles());
  EXPECT_FALSE(image.Damaged());
  EXPECT_EQ(image.CheckFully(Sha256), "");
}

// A style table that is not sound leaves the text readable, without styles,
// and the image read as damaged.
TEST(LongImageStyles, ABadStyleTableReadsAsDamage) {
  const std::vector<std::uint8_t> good = Built(StyledDocument(ThenProse({1, 0, kStyleCode, 0})));
  const std::size_t runs = Le(good, Le(good, 128, 8) + 8, 8);
  struct Case {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> change;
    bool reseal;
  };
  const Case cases[] = {
      {"the first run after line 1", [runs](auto& b) { PutLe(b, runs, 2, 4); }, true},
      {"runs out of order", [runs](auto& b) { PutLe(b, runs + 16, 2, 4); }, true},
      {"a run past the last line", [runs](auto& b) { PutLe(b, runs + 24, 20'001, 4); }, true},
      {"a reserved byte set", [runs](auto& b) { b[runs + 13] = 1; }, true},
      {"a flipped bit", [runs](auto& b) { b[runs + 4] ^= 1; }, false},
      {"a flipped directory bit", [runs](auto& b) { b[runs - 20] ^= 1; }, false},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes = good;
    c.change(bytes);
    if (c.reseal) Reseal(bytes);
    LongImage image;
    ASSERT_EQ(image.Open(bytes), "") << c.name;
    EXPECT_FALSE(image.HasLineStyles()) << c.name;
    EXPECT_TRUE(image.Damaged()) << c.name;
    EXPECT_EQ(image.LineStyle(1), kStyleProse) << c.name;
    EXPECT_EQ(View(image.LineBytes(3)), "Line 3") << c.name;
    EXPECT_NE(image.CheckFully(Sha256), "") << c.name;
  }
}

// Sections whose full titles run past a record's room, between ones that fit.
Document TitledDocument() {
  Document d = StyledDocument(ThenProse({1, 0, 2, 0}));
  d.lineStyles.clear();
  const std::string long_title = "A chapter whose title runs well past the forty characters of its record";
  d.sections = {{1, 1, "Short"}, {2, 1, long_title.substr(0, 40)}, {3, 2, "Fits"}, {4, 2, std::string(40, 'x')}};
  d.fullTitles = {"", long_title, "Fits", std::string(255, 'y')};
  return d;
}

TEST(LongImageTitles, FullTitlesAreKeptBesideTheRecords) {
  Document d = TitledDocument();
  const std::vector<std::uint8_t> bytes = Built(d);
  EXPECT_EQ(Le(bytes, 8, 4), kTableVersion);
  LongImage image;
  ASSERT_EQ(image.Open(bytes), "");
  EXPECT_TRUE(image.HasFullTitles());
  EXPECT_FALSE(image.HasLineStyles());
  const std::string want[] = {"Short", d.fullTitles[1], "Fits", std::string(255, 'y')};
  for (std::uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(image.FullTitle(i), want[i]) << i;
    EXPECT_EQ(image.SectionAt(i).title, d.sections[i].title) << i;
  }
  EXPECT_EQ(image.CheckFully(Sha256), "");
  EXPECT_FALSE(image.Damaged());
  image::Document doc(std::move(image), nullptr);
  EXPECT_EQ(doc.FullSectionTitle(2), want[1]);
  EXPECT_EQ(doc.SectionTitle(2), d.sections[1].title);
  doc.SectionTitle(1) = " Short";  // a title kept in the record stays as the menu has it
  EXPECT_EQ(doc.FullSectionTitle(1), " Short");
}

TEST(LongImageTitles, TitlesThatFitMakeNoTable) {
  Document d = TitledDocument();
  d.fullTitles[1] = d.sections[1].title;
  d.fullTitles[3].clear();
  const std::vector<std::uint8_t> bytes = Built(d);
  EXPECT_EQ(Le(bytes, 8, 4), kVersion);
  LongImage image;
  ASSERT_EQ(image.Open(bytes), "");
  EXPECT_FALSE(image.HasFullTitles());
  EXPECT_EQ(image.FullTitle(1), d.sections[1].title);
}

TEST(LongImageTitles, AFullTitleOver255IsRefused) {
  Document d = TitledDocument();
  d.fullTitles[2].assign(256, 'z');
  EXPECT_EQ(BuildLongImage(d, Sha256).error, "section 3 has a full title over 255 characters");
  d.fullTitles.pop_back();
  EXPECT_EQ(BuildLongImage(d, Sha256).error, "the full titles do not match the sections");
}

// A title table that is not sound leaves the records' titles, and the image
// read as damaged.
TEST(LongImageTitles, ABadTitleTableReadsAsDamage) {
  const std::vector<std::uint8_t> good = Built(TitledDocument());
  const std::size_t table = Le(good, Le(good, 128, 8) + 8, 8);
  struct Case {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> change;
    bool reseal;
  };
  const Case cases[] = {
      {"the first offset past 0", [table](auto& b) { PutLe(b, table, 1, 4); }, true},
      {"a title of 40 characters", [table](auto& b) { PutLe(b, table + 8, Le(b, table + 4, 4) + 40, 4); }, true},
      {"offsets falling", [table](auto& b) { PutLe(b, table + 12, 0, 4); }, true},
      {"the last offset short of the end", [table](auto& b) { PutLe(b, table + 16, Le(b, table + 16, 4) - 1, 4); },
       true},
      {"a flipped bit", [table](auto& b) { b[table + 30] ^= 1; }, false},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes = good;
    c.change(bytes);
    if (c.reseal) Reseal(bytes);
    LongImage image;
    ASSERT_EQ(image.Open(bytes), "") << c.name;
    EXPECT_FALSE(image.HasFullTitles()) << c.name;
    EXPECT_TRUE(image.Damaged()) << c.name;
    EXPECT_EQ(image.FullTitle(1), TitledDocument().sections[1].title) << c.name;
    EXPECT_EQ(View(image.LineBytes(3)), "Line 3") << c.name;
    if (c.reseal) EXPECT_EQ(image.CheckFully(Sha256), "damaged image: its section title table is damaged") << c.name;
    else EXPECT_NE(image.CheckFully(Sha256), "") << c.name;
  }
}

// A line whose ends are sound but whose content breaks the rules of a line,
// in an image whose checksums and digest are all right: the full check
// names the line, as it names a damaged one; its neighbours read as made.
TEST(LongImage, FullCheckFindsALineThatBreaksTheRulesInside) {
  struct Case {
    const char* name;
    std::string line;  // line 2000 as built
    int cr_at = -1;  // where a CR is put into it afterwards, if anywhere
    bool compressed = false;
    const char* fault;
  };
  const Case cases[] = {
      {"a CR inside", "Line 2000 of the text", 4, false, "a CR inside the line"},
      {"a CR first", "Line 2000 of the text", 0, false, "a CR inside the line"},
      {"plain text over 255", std::string(256, 'a'), -1, false, "plain text longer than 255 characters"},
      {"Tabs over 255", std::string(32, '\t') + "a", -1, false, "plain text longer than 255 characters"},
      {"phrases over 255", std::string(200, '\x80'), -1, true, "plain text longer than 255 characters"},
      {"cell runs over 255", "\x1B\x07x\xFF\x07y\x02", -1, false, "plain text longer than 255 characters"},
      {"a cell run cut by its CR", "\x1B\x07x", -1, false, "a run of its cell line reads past its CR"},
  };
  for (const Case& c : cases) {
    Document d = NumberedDocument(3000);
    d.settings.compressed = c.compressed;
    d.lines[1999] = c.line;
    std::vector<std::uint8_t> bytes = Built(d);
    LongImage made;
    ASSERT_EQ(made.Open(bytes), "") << c.name;
    if (c.cr_at >= 0) {
      const std::size_t text = Le(bytes, 104, 8), index = Le(bytes, 96, 8);
      bytes[text + Le(bytes, index + 4 * 1999, 4) + static_cast<std::size_t>(c.cr_at)] = '\r';
      Reseal(bytes);
    }
    LongImage image;
    ASSERT_EQ(image.Open(bytes), "") << c.name;
    EXPECT_EQ(image.CheckFully(Sha256), std::string("damaged image: line 2000: ") + c.fault) << c.name;
    EXPECT_EQ(View(image.LineBytes(1999)), d.lines[1998]) << c.name;
    EXPECT_EQ(View(image.LineBytes(2001)), d.lines[2000]) << c.name;
  }
  const std::vector<std::uint8_t> made = Built(NumberedDocument(3000));
  LongImage sound;
  ASSERT_EQ(sound.Open(made), "");
  EXPECT_EQ(sound.CheckFully(Sha256), "");
}

// A well-made image with a sound checksum whose index or sections do not
// fit its text: refused when opened, with one line.
TEST(LongImage, OpeningRefusesAnIndexOrSectionsThatDoNotFitTheText) {
  const std::vector<std::uint8_t> good = Built(NumberedDocument(3000));
  const std::size_t index = Le(good, 96, 8), sections = Le(good, 88, 8), text_size = Le(good, 112, 8);
  struct Case {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> damage;
    const char* error;
  };
  const Case cases[] = {
      {"the index ends outside the text", [&](auto& b) { PutLe(b, index + 4 * 3000, text_size + 7, 4); },
       "damaged image: its line index is damaged"},
      {"the index starts inside the text", [&](auto& b) { PutLe(b, index, 5, 4); },
       "damaged image: its line index is damaged"},
      {"a section past the end", [&](auto& b) { PutLe(b, sections + 48 * 2, 3001, 4); },
       "damaged image: section 3 starts outside the text"},
      {"a section before the one before it", [&](auto& b) { PutLe(b, sections + 48 * 2, 500, 4); },
       "damaged image: section 3 starts before the one before it"},
      {"a level out of range", [&](auto& b) { b[sections + 48 + 4] = 4; },
       "damaged image: section 2 has a level out of range"},
      {"level 0", [&](auto& b) { b[sections + 4] = 0; }, "damaged image: section 1 has a level out of range"},
      {"a title longer than its room", [&](auto& b) { b[sections + 5] = 41; },
       "damaged image: section 1 has a title over 40 characters"},
      {"more sections than the header allows", [](auto& b) { PutLe(b, 68, 100'001, 4); },
       "damaged image: it has more than 100,000 sections"},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes = good;
    c.damage(bytes);
    Reseal(bytes);
    LongImage image;
    EXPECT_EQ(image.Open(bytes), c.error) << c.name;
  }
}

// An index entry deep inside that does not fit the text is found when its
// lines are read: they are blank and the image says it is damaged; the
// lines around them read as they were.
TEST(LongImage, IndexEntriesThatDoNotFitTheTextReadAsBlankLines) {
  const Document d = NumberedDocument(3000);
  const std::vector<std::uint8_t> good = Built(d);
  const std::size_t index = Le(good, 96, 8), text_size = Le(good, 112, 8);
  const auto entry = [&](std::uint32_t i) { return Le(good, index + 4 * i, 4); };
  struct Case {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> damage;
    std::vector<std::uint32_t> blank;
  };
  const Case cases[] = {
      {"an entry past the text", [&](auto& b) { PutLe(b, index + 4 * 2000, text_size + 100, 4); }, {2000, 2001, 2002}},
      {"decreasing offsets", [&](auto& b) { PutLe(b, index + 4 * 2000, entry(1998), 4); }, {2000, 2001}},
      {"two equal offsets", [&](auto& b) { PutLe(b, index + 4 * 2000, entry(1999), 4); }, {2000, 2001}},
      {"an offset inside a line", [&](auto& b) { PutLe(b, index + 4 * 2000, entry(2000) - 3, 4); }, {2000, 2001}},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes = good;
    c.damage(bytes);
    Reseal(bytes);
    LongImage image;
    ASSERT_EQ(image.Open(bytes), "") << c.name;
    const auto is_blank = [&c](std::uint32_t line) { return std::find(c.blank.begin(), c.blank.end(), line) != c.blank.end(); };
    // The window takes in sound lines on both sides of the damage, which must still read as they
    // were.
    for (std::uint32_t line = 1995; line <= 2005; ++line) {
      EXPECT_EQ(View(image.LineBytes(line)), is_blank(line) ? "" : d.lines[line - 1]) << c.name << ", line " << line;
      // A run of lines is given only when none of them would read as blank.
      const bool any_blank = is_blank(line) || is_blank(line + 1) || is_blank(line + 2);
      EXPECT_EQ(image.LineRun(line, line + 2).empty(), any_blank) << c.name << ", lines from " << line;
    }
    EXPECT_TRUE(image.Damaged()) << c.name;
    EXPECT_NE(image.CheckFully(Sha256).find("damaged image: line 2000 is damaged"), std::string::npos) << c.name;
  }
}

TEST(LongImage, DamageDeepInsideShowsAsBlankLinesWhenRead) {
  std::vector<std::uint8_t> bytes = Built(NumberedDocument(100'000));
  const std::size_t text = Le(bytes, 104, 8);
  bytes[text + 1'000'000] ^= 0x01;  // somewhere around line 50,000
  LongImage image;
  // The changed byte lies in a text block that opening does not check, so the image still opens.
  ASSERT_EQ(image.Open(bytes), "");
  EXPECT_EQ(View(image.LineBytes(1)), "Line 1 \x06text\x05");
  EXPECT_FALSE(image.Damaged());
  std::uint32_t blank = 0;
  for (std::uint32_t line = 1; line <= image.LineCount(); ++line)
    if (image.LineBytes(line).empty()) ++blank;
  EXPECT_TRUE(image.Damaged());
  // A line with a five-digit number takes 18 bytes with its CR, so a block of 65,536 bytes holds
  // about 3,640 of them. Both limits leave wide room around that.
  EXPECT_GT(blank, 1000u);    // the whole 64 KB block
  EXPECT_LT(blank, 10'000u);  // and nothing beyond it
  EXPECT_NE(image.CheckFully(Sha256).find("does not match its checksum"), std::string::npos);
}

TEST(LongImage, ARunOfLinesIsTheirBytesWithTheirLineEnds) {
  std::vector<std::uint8_t> bytes = Built(NumberedDocument(100'000));
  LongImage image;
  ASSERT_EQ(image.Open(bytes), "");
  EXPECT_EQ(View(image.LineRun(9, 11)), "Line 9 \x06text\x05\rLine 10 \x06text\x05\rLine 11 \x06text\x05\r");
  EXPECT_EQ(View(image.LineRun(100'000, 100'000)), "Line 100000 \x06text\x05\r");
  for (auto [first, last] : {std::pair{0u, 3u}, {5u, 4u}, {99'999u, 100'001u}})
    EXPECT_TRUE(image.LineRun(first, last).empty()) << first << ".." << last;
  // A run that reaches into a damaged block is not given; its lines are
  // then read one at a time.
  const std::size_t text = Le(bytes, 104, 8);
  bytes[text + 1'000'000] ^= 0x01;
  // A second image is opened after the change, so that nothing the first one has read plays a
  // part.
  LongImage damaged;
  ASSERT_EQ(damaged.Open(bytes), "");
  EXPECT_FALSE(damaged.LineRun(1, 100).empty());
  EXPECT_TRUE(damaged.LineRun(1, 100'000).empty());
  EXPECT_TRUE(damaged.Damaged());
}

TEST(LongImage, BlocksAreCheckedWithTheChecksumGiven) {
  const std::vector<std::uint8_t> bytes = Built(NumberedDocument(100'000));
  // Static, so that the lambda below can count its calls without a capture.
  static int calls = 0;
  LongImage image;
  ASSERT_EQ(image.Open(bytes), "");
  // Set after opening, so the checks made by Open have passed before this function comes into
  // play. Flipping the lowest bit makes it disagree with the right checksum for a block.
  image.SetBlockChecksum([](std::span<const std::uint8_t> block) {
    ++calls;
    return Crc32(block.data(), block.size()) ^ 1u;  // never the stored one
  });
  EXPECT_TRUE(image.LineBytes(100'000).empty());  // a block the opening did not check
  EXPECT_GT(calls, 0);
  EXPECT_TRUE(image.Damaged());
}

// The section a line lies in, as the status row names it: the last to start
// at or before the line (of a chapter and its first section on one line,
// the section), the first before every section, none without sections.
TEST(LongImage, ALineLiesInTheLastSectionStartingAtOrBeforeIt) {
  Document d = NumberedDocument(3000);
  d.sections = {{5, 1, "Chapter"}, {5, 2, "Its first section"}, {1001, 2, "Second"}, {2001, 1, "Next chapter"}};
  const std::vector<std::uint8_t> bytes = Built(d);
  LongImage image;
  ASSERT_EQ(image.Open(bytes), "");
  const image::Document document(std::move(image), nullptr);
  for (auto [line, section] : {std::pair{1u, 1u}, {4u, 1u}, {5u, 2u}, {1000u, 2u}, {1001u, 3u}, {2000u, 3u}, {2001u, 4u}, {3000u, 4u}})
    EXPECT_EQ(document.SectionOf(line), section) << "line " << line;
  d.sections.clear();
  const std::vector<std::uint8_t> plain = Built(d);
  LongImage none;
  ASSERT_EQ(none.Open(plain), "");
  EXPECT_EQ(image::Document(std::move(none), nullptr).SectionOf(10), 0u);
}

TEST(LongImage, FullCheckFindsADigestThatDoesNotMatch) {
  std::vector<std::uint8_t> bytes = Built(NumberedDocument(3000));
  bytes[30] ^= 0xFF;  // the stored digest; the header checksum must still match
  // The header checksum covers the 252 bytes before it, the digest among them. Without this step
  // opening would stop at the header and the digest would not be reached.
  const std::uint32_t crc = Crc32(bytes.data(), 252);
  for (int i = 0; i < 4; ++i) bytes[252 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
  LongImage image;
  ASSERT_EQ(image.Open(bytes), "");
  EXPECT_EQ(image.CheckFully(Sha256), "damaged image: its digest does not match");
}

TEST(LongImage, BindsToAnExecutableAndIsFoundThereAgain) {
  const std::vector<std::uint8_t> image = Built(NumberedDocument(2000));
  // These begin with the signature of an ELF file. The eight bytes have to come back unchanged
  // once the image is taken off.
  const std::vector<std::uint8_t> program = {0x7F, 'E', 'L', 'F', 0, 1, 2, 3};
  const std::vector<std::uint8_t> bound = AppendLongImage(program, image);
  Located found = LocateLongImage(bound);
  ASSERT_EQ(found.error, "");
  EXPECT_TRUE(std::equal(found.image.begin(), found.image.end(), image.begin(), image.end()));
  std::span<const std::uint8_t> bare = WithoutLongImage(bound);
  EXPECT_TRUE(std::equal(bare.begin(), bare.end(), program.begin(), program.end()));
  EXPECT_EQ(LocateLongImage(program).error, "no document image");
  std::vector<std::uint8_t> lying = bound;
  lying[lying.size() - 16] = 0xFF;  // a size larger than the file
  EXPECT_EQ(LocateLongImage(lying).error, "damaged image: its size is wrong");
}

// Links on lines 2 and 4 (one carried onto line 5), their targets and anchors.
Document LinkedDocument() {
  Document d = StyledDocument(std::vector<std::uint8_t>(20000, 0));
  d.lineStyles.clear();
  d.links = {{2, 0, 5, 0, false}, {2, 6, 10, 1, false}, {4, 70, 78, 2, false}, {5, 0, 3, 2, true}};
  d.targets = {{TargetKind::kHere, 12, 3, 4, ""},
               {TargetKind::kUrl, 0, 0, 0, "https://example.org/docs"},
               {TargetKind::kOther, 0, 0, 0, "other.md#part"}};
  d.anchors = {{"install", 12, 0}, {"part-two", 15, 2}};
  return d;
}

bool SameLink(const Link& a, const Link& b) {
  return a.line == b.line && a.first == b.first && a.end == b.end && a.target == b.target && a.continues == b.continues;
}

TEST(LongImageLinks, LinksTargetsAndAnchorsRoundTrip) {
  const Document d = LinkedDocument();
  const std::vector<std::uint8_t> bytes = Built(d);
  EXPECT_EQ(Le(bytes, 8, 4), kTableVersion);
  LongImage image;
  ASSERT_EQ(image.Open(bytes), "");
  ASSERT_EQ(image.LinkCount(), 4u);
  for (std::uint32_t i = 0; i < 4; ++i) EXPECT_TRUE(SameLink(image.LinkAt(i), d.links[i])) << i;
  ASSERT_EQ(image.TargetCount(), 3u);
  for (std::uint32_t i = 0; i < 3; ++i) {
    const Target t = image.TargetAt(i);
    EXPECT_EQ(t.kind, d.targets[i].kind) << i;
    EXPECT_EQ(t.text, d.targets[i].text) << i;
    if (t.kind == TargetKind::kHere) {
      EXPECT_EQ(std::tie(t.line, t.cell, t.width), std::make_tuple(12u, 3, 4));
    }
  }
  EXPECT_EQ(image.FirstLinkFrom(1), 0u);
  EXPECT_EQ(image.FirstLinkFrom(3), 2u);
  EXPECT_EQ(image.FirstLinkFrom(5), 3u);
  EXPECT_EQ(image.FirstLinkFrom(6), 4u);
  ASSERT_EQ(image.AnchorCount(), 2u);
  EXPECT_EQ(image.FindAnchor("part-two"), 1u);
  EXPECT_EQ(image.AnchorAt(1).line, 15u);
  EXPECT_EQ(image.AnchorAt(1).cell, 2);
  EXPECT_EQ(image.FindAnchor("install"), 0u);
  EXPECT_EQ(image.FindAnchor("part"), 2u);
  EXPECT_EQ(image.CheckFully(Sha256), "");
  EXPECT_FALSE(image.Damaged());
}

TEST(LongImageLinks, UnsoundLinksAreRefusedWhenBuilt) {
  struct Case {
    const char* name;
    std::function<void(Document&)> change;
    const char* error;
  };
  const Case cases[] = {
      {"line past the end", [](Document& d) { d.links[3].line = 20001; }, "a link's line is out of range"},
      {"empty cells", [](Document& d) { d.links[0].end = 0; }, "a link's cells or target are out of range"},
      {"no such target", [](Document& d) { d.links[0].target = 3; }, "a link's cells or target are out of range"},
      {"overlap", [](Document& d) { d.links[1].first = 4; }, "links are out of order or overlap"},
      {"continues nothing", [](Document& d) { d.links[1].continues = true; }, "a link continues no link before it"},
      {"a URL with a control character", [](Document& d) { d.targets[1].text = "https://x\x1b]8;;"; },
       "a link's target text is not sound"},
      {"anchors out of order", [](Document& d) { std::swap(d.anchors[0], d.anchors[1]); },
       "anchors are out of order or named twice"},
  };
  for (const Case& c : cases) {
    Document d = LinkedDocument();
    c.change(d);
    EXPECT_EQ(BuildLongImage(d, Sha256).error, c.error) << c.name;
  }
}

// A link or anchor table that is not sound leaves the text readable,
// without links (or anchors), and the image read as damaged.
TEST(LongImageLinks, ABadLinkOrAnchorTableReadsAsDamage) {
  const std::vector<std::uint8_t> good = Built(LinkedDocument());
  const std::size_t directory = Le(good, 128, 8);
  const std::size_t anchors = Le(good, directory + 8, 8), links = Le(good, directory + 24 + 8, 8);
  const std::size_t targets = links + 8 + 8 * 4;
  struct Case {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> change;
    bool reseal;
    const char* fault;
  };
  const char* link_fault = "damaged image: its link table is damaged";
  const char* anchor_fault = "damaged image: its anchor table is damaged";
  const Case cases[] = {
      {"a link count past the table", [links](auto& b) { PutLe(b, links, 1000, 4); }, true, link_fault},
      {"links out of order", [links](auto& b) { PutLe(b, links + 8, 3, 4); }, true, link_fault},
      {"a target number out of range", [links](auto& b) { PutLe(b, links + 8 + 6, 9, 2); }, true, link_fault},
      {"a target kind 4", [targets](auto& b) { b[targets] = 4; }, true, link_fault},
      {"a string past the strings", [targets](auto& b) { PutLe(b, targets + 8 + 4, 500, 4); }, true, link_fault},
      {"an ESC in a URL", [targets](auto& b) { b[targets + 24] = 0x1B; }, true, link_fault},
      {"a target line 0", [targets](auto& b) { PutLe(b, targets + 4, 0, 4); }, true, link_fault},
      {"a flipped bit", [links](auto& b) { b[links + 9] ^= 1; }, false, nullptr},
      {"names out of order", [anchors](auto& b) { b[anchors + 4 + 24] = 'z'; }, true, anchor_fault},
      {"a name past the names", [anchors](auto& b) { PutLe(b, anchors + 4 + 12 + 4, 200, 2); }, true, anchor_fault},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes = good;
    c.change(bytes);
    if (c.reseal) Reseal(bytes);
    LongImage image;
    ASSERT_EQ(image.Open(bytes), "") << c.name;
    const bool anchor = c.fault == anchor_fault;
    EXPECT_EQ(anchor ? image.AnchorCount() : image.LinkCount(), 0u) << c.name;
    EXPECT_TRUE(image.Damaged()) << c.name;
    EXPECT_EQ(View(image.LineBytes(3)), "Line 3") << c.name;
    if (c.fault) EXPECT_EQ(image.CheckFully(Sha256), c.fault) << c.name;
    else EXPECT_NE(image.CheckFully(Sha256), "") << c.name;
  }
}

}  // namespace
}  // namespace image::longimage

namespace image::longimage {
namespace {

using image::testing::TwoCellClusters;

Document Utf8Document() {
  Document d;
  d.characterSet = kUtf8;
  d.settings.title = "Καλημέρα, κόσμε Ελλάδα";  // 41 bytes
  d.settings.bannerLines = {"日本語のテキスト"};
  d.lines = {"Καλημέρα", "\x06日本語\x05のテキスト", "cafe\xCC\x81 \xF0\x9F\x98\x80", "\x1B\x07\xC4\x05"};
  d.sections = {{2, 1, "日本語"}};
  return d;
}

TEST(LongImageUtf8, KeepsItsLinesAndCutsStringsBeforeACharacter) {
  const std::vector<std::uint8_t> bytes = Built(Utf8Document());
  EXPECT_EQ(Le(bytes, 8, 4), kTableVersion);  // version 2 without tables
  EXPECT_EQ(bytes[63], kUtf8);
  EXPECT_EQ(Le(bytes, 136, 4), 0u);
  LongImage image;
  ASSERT_EQ(image.Open(bytes), "");
  EXPECT_TRUE(image.IsUtf8());
  const Document d = Utf8Document();
  for (std::uint32_t line = 1; line <= d.lines.size(); ++line)
    EXPECT_EQ(View(image.LineBytes(line)), d.lines[line - 1]);
  EXPECT_EQ(image.GetSettings().title, "Καλημέρα, κόσμε ");  // 29 of the 30 bytes: the next letter has two
  EXPECT_EQ(image.GetSettings().bannerLines, d.settings.bannerLines);
  EXPECT_EQ(image.SectionAt(0).title, "日本語");
  EXPECT_EQ(image.CheckFully(Sha256), "");
  EXPECT_FALSE(image.Damaged());
}

TEST(LongImageUtf8, RefusesToBuildWhatBreaksItsRules) {
  struct Case {
    const char* name;
    std::function<void(Document&)> change;
    const char* error;
  };
  const Case cases[] = {
      {"compressed", [](Document& d) { d.settings.compressed = true; }, "a UTF-8 image is not phrase-compressed"},
      {"a bad line", [](Document& d) { d.lines[1] = "ab\xC0\xAF"; }, "line 2 is not valid UTF-8"},
      {"a bad title", [](Document& d) { d.sections[0].title.assign(1, '\xFF'); },
       "a title or string is not valid UTF-8"},
      {"an unknown set", [](Document& d) { d.characterSet = 2; }, "unknown character set 2"},
  };
  for (const Case& c : cases) {
    Document d = Utf8Document();
    c.change(d);
    EXPECT_EQ(BuildLongImage(d, Sha256).error, c.error) << c.name;
  }
}

// A line whose bytes were changed after it was written (the checksums made
// right again) is named by the full check; reading it marks the image
// damaged, and a cell line's code page 437 bytes are no fault.
TEST(LongImageUtf8, TheFullCheckNamesALineThatIsNotUtf8) {
  struct Case {
    const char* name;
    std::string bytes;  // put over "本語" (six bytes) of line 2
  };
  const Case cases[] = {
      {"an overlong form", "\xC0\xAF    "},      {"a surrogate", "\xED\xA0\x80   "},
      {"a truncated character", "\xE6\x97    "}, {"a bad continuation", "\xE6\x41\x41   "},
      {"a C1 control", "\xC2\x85    "},          {"DEL", "\x7F     "},
      {"past U+10FFFF", "\xF4\x90\x80\x80  "},   {"a lone continuation", "\x80     "},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes = Built(Utf8Document());
    const std::size_t text = Le(bytes, 104, 8), index = Le(bytes, 96, 8);
    const std::size_t at = text + Le(bytes, index + 4, 4) + 4;  // after the bold code and "日"
    ASSERT_EQ(c.bytes.size(), 6u) << c.name;
    std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    Reseal(bytes);
    LongImage image;
    ASSERT_EQ(image.Open(bytes), "") << c.name;
    EXPECT_EQ(image.CheckFully(Sha256), "damaged image: line 2 is not valid UTF-8") << c.name;
    EXPECT_FALSE(image.LineBytes(1).empty());
    EXPECT_FALSE(image.Damaged()) << c.name;
    EXPECT_FALSE(image.LineBytes(2).empty()) << c.name;
    EXPECT_TRUE(image.Damaged()) << c.name;
  }
}

std::string Repeated(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

TEST(LongImageUtf8, TheFullCheckCountsCellsByTheTablesGiven) {
  struct Case {
    const char* name;
    std::string line;
    const char* fault;  // with the two-cell tables
  };
  const Case cases[] = {
      {"127 wide and one narrow", Repeated("日", 127) + "a", ""},
      {"128 wide", Repeated("日", 128), "damaged image: line 2 is 256 cells wide (at most 255)"},
      {"31 Tabs and four wide", std::string(31, '\t') + "日本語の",
       "damaged image: line 2 is 256 cells wide (at most 255)"},
      {"emphasis and ~ take none", "\x06~" + Repeated("日", 127) + "\x05a", ""},
      {"31 marks on a letter", "e" + Repeated("\xCC\x81", 31), ""},
      {"32 marks on a letter", "e" + Repeated("\xCC\x81", 32),
       "damaged image: line 2 has a character with more than 32 marks joined to it"},
  };
  for (const Case& c : cases) {
    Document d = Utf8Document();
    d.lines[1] = c.line;
    const std::vector<std::uint8_t> bytes = Built(d);
    LongImage image;
    image.SetTextTables({TwoCellClusters, nullptr});
    ASSERT_EQ(image.Open(bytes), "") << c.name;
    EXPECT_EQ(image.CheckFully(Sha256), c.fault) << c.name;
  }
}

}  // namespace
}  // namespace image::longimage
