#include "image/image_check.h"

#include <functional>

#include <gtest/gtest.h>

#include "tests/image/image_fixture.h"

namespace image {
namespace {

using testing::B;
using testing::Bytes;
using testing::MakeImage;

std::unique_ptr<DocumentImage> SoundImage() {
  auto image = MakeImage({B("first"), {0x1B, 0x1F, 'A', 0x03}, B("third"), {0x00, 'x', 0x00, 0x00, '3'}}, true);
  ImageHeader& h = image->header;
  h.SectionCount = h.SectionStartCount = 2;
  h.SectionStarts[0].Set(1);
  h.SectionStarts[1].Set(3);
  SetShortString(h.SectionTitles[0], "One");
  SetShortString(h.SectionTitles[1], "Two");
  // The longest lengths accepted: 30 here, 40 for a banner line and 58 for an information line, as
  // are the counts of 3 and 10. The fault table sets 31, 41, 59, 4 and 11.
  SetShortString(h.Title, std::string(30, 't'));
  h.BannerCount = 3;
  for (auto& b : h.BannerLines) SetShortString(b, std::string(40, 'b'));
  h.InfoCount = 10;
  for (auto& i : h.InfoLines) SetShortString(i, std::string(58, 'i'));
  return image;
}

// Both tables rest on this result. If the unchanged image were refused, a failure further down
// would say little about its own case.
TEST(CheckImage, AcceptsASoundImageWithEveryFieldFull) { EXPECT_EQ(CheckImage(*SoundImage()), ""); }

// The name also becomes the end of the test's name, so it must be unique within the table and made
// of letters and digits.
struct Fault {
  const char* name;
  std::function<void(DocumentImage&)> damage;
  const char* message;  // a piece of the expected message
};

// GoogleTest finds this by its name and shows the case's name in place of the struct's raw bytes.
void PrintTo(const Fault& c, std::ostream* os) { *os << c.name; }

// Lines count from 1. The bytes go to offset 40000, far behind the 23 bytes the packed lines take,
// so the other lines stay as they were. The offset is fixed, so a second call on the same image
// would overwrite the first line set.
void SetLine(DocumentImage& image, std::uint16_t line, const Bytes& bytes) {
  std::size_t at = 40000;
  image.header.LineStarts[line - 1].Set(static_cast<std::uint16_t>(at));
  for (std::size_t i = 0; i < bytes.size(); ++i) image.text.bytes[at + i] = bytes[i];
  image.text.bytes[at + bytes.size()] = kLineEnd;
}

class CheckImageFault : public ::testing::TestWithParam<Fault> {};

TEST_P(CheckImageFault, NamesTheFault) {
  auto image = SoundImage();
  GetParam().damage(*image);
  std::string message = CheckImage(*image);
  // Only a piece is looked for, so the words around it may change. The message must also stay on
  // one line.
  EXPECT_NE(message.find(GetParam().message), std::string::npos) << message;
  EXPECT_EQ(message.find('\n'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, CheckImageFault,
    ::testing::Values(
        Fault{"NoLines", [](DocumentImage& i) { i.header.LineCount.Set(0); }, "line count 0"},
        Fault{"TooManyLines", [](DocumentImage& i) { i.header.LineCount.Set(16801); }, "line count 16801"},
        Fault{"StartOutsideArea", [](DocumentImage& i) { i.header.LineStarts[2].Set(64512); }, "line 3: starts at"},
        Fault{"NoCrInArea",
              [](DocumentImage& i) {
                // No CR follows from here to the end of the area, so the search for one has to
                // stop at the area's end.
                i.header.LineStarts[3].Set(64000);
                for (std::size_t p = 64000; p < kTextAreaSize; ++p) i.text.bytes[p] = 'x';
              },
              "line 4: no CR"},
        Fault{"NoCrInTheLastBytes",
              [](DocumentImage& i) {
                // The same with only five bytes left, where a search that takes several bytes at
                // once could run past the end.
                i.header.LineStarts[3].Set(kTextAreaSize - 5);
                for (std::size_t p = kTextAreaSize - 5; p < kTextAreaSize; ++p) i.text.bytes[p] = 'x';
              },
              "line 4: no CR"},
        Fault{"StartCountDiffers", [](DocumentImage& i) { i.header.SectionStartCount = 1; }, "section start count 1"},
        Fault{"TooManySections",
              [](DocumentImage& i) { i.header.SectionCount = i.header.SectionStartCount = 57; },
              "section count 57"},
        Fault{"SectionPastEnd", [](DocumentImage& i) { i.header.SectionStarts[1].Set(5); }, "section 2 starts at line 5"},
        Fault{"SectionAtZero", [](DocumentImage& i) { i.header.SectionStarts[0].Set(0); }, "section 1 starts at line 0"},
        Fault{"SectionsDescend",
              [](DocumentImage& i) {
                i.header.SectionStarts[0].Set(4);
                i.header.SectionStarts[1].Set(2);
              },
              "section 2 starts before section 1"},
        Fault{"SectionOneLineBeforeThePrevious",
              [](DocumentImage& i) {
                // The smallest step back, 3 and then 2. Equal starts are accepted by
                // SectionsAtOneLine, so the check must refuse less but not equal.
                i.header.SectionStarts[0].Set(3);
                i.header.SectionStarts[1].Set(2);
              },
              "section 2 starts before section 1"},
        Fault{"BannerCount", [](DocumentImage& i) { i.header.BannerCount = 4; }, "banner count 4"},
        Fault{"InfoCount", [](DocumentImage& i) { i.header.InfoCount = 11; }, "information line count 11"},
        Fault{"TitleLength", [](DocumentImage& i) { i.header.Title.length = 31; }, "the title has length 31"},
        Fault{"BannerLength", [](DocumentImage& i) { i.header.BannerLines[2].length = 41; }, "banner line 3"},
        Fault{"SectionTitleLength", [](DocumentImage& i) { i.header.SectionTitles[1].length = 41; }, "section title 2"},
        Fault{"InfoLength", [](DocumentImage& i) { i.header.InfoLines[9].length = 59; }, "information line 10"},
        Fault{"OrdinaryTooLong", [](DocumentImage& i) { SetLine(i, 1, Bytes(256, 'x')); }, "line 1: plain text"},
        Fault{"TabsTooLong", [](DocumentImage& i) { SetLine(i, 1, Bytes(32, '\t')); }, "line 1: plain text"},
        Fault{"PhrasesTooLong", [](DocumentImage& i) { SetLine(i, 1, Bytes(43, 0x7F)); }, "line 1: plain text"},
        Fault{"TabsAndLettersOneOver",
              [](DocumentImage& i) {
                // A tab counts as eight: 31 * 8 + 8 = 256, one over the 255 that a line may reach.
                Bytes b(31, '\t');
                b.insert(b.end(), 8, 'x');
                SetLine(i, 1, b);
              },
              "line 1: plain text"},
        Fault{"CellsTooWide",
              [](DocumentImage& i) { SetLine(i, 2, {0x00, 'a', 0xFF, 'b', 0x01}); },
              "line 2: plain text"},
        Fault{"BrokenRun", [](DocumentImage& i) { SetLine(i, 2, {0x1B, 0x1F, 'A'}); }, "line 2: a run"},
        Fault{"EscapeSwallowsCr", [](DocumentImage& i) { SetLine(i, 4, {0x00, 'x', 0x00, 0x00}); }, "line 4: a run"},
        Fault{"CellBehindLiteralMarker",
              [](DocumentImage& i) { SetLine(i, 3, {0x01, 0x1B, 0x1F}); },
              "line 3: a run"}),
    [](const auto& info) { return std::string(info.param.name); });

// Has no message, since an accepted image gives an empty one.
struct Sound {
  const char* name;
  std::function<void(DocumentImage&)> change;
};

void PrintTo(const Sound& c, std::ostream* os) { *os << c.name; }

class CheckImageSound : public ::testing::TestWithParam<Sound> {};

TEST_P(CheckImageSound, Accepts) {
  auto image = SoundImage();
  GetParam().change(*image);
  EXPECT_EQ(CheckImage(*image), "");
}

// The accepted side of the limits. For phrases, 42 bytes of 0x7F pass and 43 fail, which fits a
// count of six each: 252 against 258.
INSTANTIATE_TEST_SUITE_P(
    Limits, CheckImageSound,
    ::testing::Values(
        Sound{"Longest", [](DocumentImage& i) { SetLine(i, 1, Bytes(255, 'x')); }},
        Sound{"TabsAndLettersAtTheLimit",
              [](DocumentImage& i) {
                // 31 * 8 + 7 = 255, exactly the limit; one more letter is the fault
                // TabsAndLettersOneOver.
                Bytes b(31, '\t');
                b.insert(b.end(), 7, 'x');
                SetLine(i, 1, b);
              }},
        Sound{"MostTabsThatFit", [](DocumentImage& i) { SetLine(i, 1, Bytes(31, '\t')); }},
        Sound{"PhrasesAtTheLimit", [](DocumentImage& i) { SetLine(i, 1, Bytes(42, 0x7F)); }},
        Sound{"LineEndingAtTheAreasEnd",
              [](DocumentImage& i) {
                // The CR is the very last byte of the area, so a line may end there but not
                // beyond.
                i.header.LineStarts[3].Set(kTextAreaSize - 4);
                for (std::size_t p = kTextAreaSize - 4; p < kTextAreaSize; ++p) i.text.bytes[p] = "abc\r"[p - (kTextAreaSize - 4)];
              }},
        Sound{"EmphasisCounted", [](DocumentImage& i) { SetLine(i, 1, Bytes(255, 0x03)); }},
        Sound{"LiteralMarkerNotCounted",
              [](DocumentImage& i) {
                // 256 bytes, but the leading 0x01 is not counted, which leaves 255.
                Bytes b(256, 0xC4);
                b[0] = 0x01;
                SetLine(i, 1, b);
              }},
        Sound{"WidestCells", [](DocumentImage& i) { SetLine(i, 2, {0x00, 'a', 0xFE, 'b', 0x01}); }},
        Sound{"SharedLines", [](DocumentImage& i) { i.header.LineStarts[3].Set(i.header.LineStarts[0].Value()); }},
        Sound{"UncompressedLiteralByte",
              [](DocumentImage& i) {
                // The same bytes are refused as a broken run while Compressed is 1
                // (CellBehindLiteralMarker); with 0 they are plain bytes.
                i.header.Compressed = 0;
                SetLine(i, 3, {0x01, 0x1B, 0x1F});
              }},
        Sound{"SectionsAtOneLine", [](DocumentImage& i) { i.header.SectionStarts[0].Set(3); }},
        Sound{"UnusedEntriesIgnored",
              [](DocumentImage& i) {
                i.header.BannerCount = 1;
                i.header.BannerLines[1].length = 0x49;
                i.header.InfoCount = 0;
                i.header.InfoLines[0].length = 0x49;
              }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace image
