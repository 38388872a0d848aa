// Long images whose index and text are stored in compressed blocks.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "image/document.h"
#include "image/long_image.h"
#include "platform/deflate.h"
#include "tests/image/long_image_fixture.h"

namespace image::longimage {
namespace {

std::vector<std::vector<std::uint8_t>> Deflating(const std::vector<std::span<const std::uint8_t>>& blocks) {
  std::vector<std::vector<std::uint8_t>> stored;
  for (std::span<const std::uint8_t> b : blocks) stored.push_back(platform::Deflate(b, 1));
  return stored;
}

// Lines of changing lengths, so that lines cross block boundaries at every
// place in a line, with a section every 1,000 lines.
Document VariedDocument(std::uint32_t lines) {
  Document d;
  d.settings.title = "Packed";
  for (std::uint32_t i = 1; i <= lines; ++i)
    d.lines.push_back("Line " + std::to_string(i) + std::string(i * 7919 % 97, static_cast<char>('a' + i % 26)));
  for (std::uint32_t i = 1; i <= lines; i += 1000) d.sections.push_back({i, 1, "Part " + std::to_string(i)});
  return d;
}

std::vector<std::uint8_t> Packed(const Document& d) {
  BuildResult r = BuildLongImage(d, Sha256, Deflating);
  EXPECT_EQ(r.error, "");
  return r.bytes;
}

// Counts the blocks expanded, through platform::Inflate.
int expansions = 0;
bool CountingInflate(std::span<const std::uint8_t> stored, std::span<std::uint8_t> expanded) {
  ++expansions;
  return platform::Inflate(stored, expanded);
}

struct Opened {
  explicit Opened(const std::vector<std::uint8_t>& bytes) {
    image.SetBlockExpander(CountingInflate);
    error = image.Open(bytes);
  }
  LongImage image;
  std::string error;
};

// Where the block table lies: its directory entry's offset.
std::size_t BlockTable(const std::vector<std::uint8_t>& b) {
  const std::size_t directory = Le(b, 128, 8), tables = Le(b, 136, 4);
  for (std::size_t i = 0; i < tables; ++i)
    if (View({b.data() + directory + 24 * i, 4}) == "BLKS") return Le(b, directory + 24 * i + 8, 8);
  ADD_FAILURE() << "no block table";
  return 0;
}

// The text read piece by piece, each piece ending where the next starts.
std::string Pieces(const LongImage& image) {
  std::string out;
  for (std::uint64_t at = 0; at < image.TextSize();) {
    const LongImage::TextPiece piece = image.TextPieceAt(at);
    EXPECT_FALSE(piece.bytes.empty());
    EXPECT_EQ(piece.end, at + piece.bytes.size());
    if (piece.bytes.empty()) break;
    out += View(piece.bytes);
    at = piece.end;
  }
  return out;
}

TEST(LongImageBlocks, ReadsEveryLineAsThePlainImageDoes) {
  const Document d = VariedDocument(120'000);
  const std::vector<std::uint8_t> packed = Packed(d), plain = BuildLongImage(d, Sha256).bytes;
  EXPECT_LT(packed.size() * 4, plain.size());
  EXPECT_EQ(Le(packed, 8, 4), kTableVersion);
  Opened open(packed);
  ASSERT_EQ(open.error, "");
  const LongImage& image = open.image;
  EXPECT_TRUE(image.TextCompressed());
  EXPECT_EQ(image.LineCount(), 120'000u);
  EXPECT_EQ(image.Sections().size(), 120u);
  for (std::uint32_t line = 1; line <= image.LineCount(); ++line)
    ASSERT_EQ(View(image.LineBytes(line)), d.lines[line - 1]) << "line " << line;
  EXPECT_FALSE(image.Damaged());
  EXPECT_EQ(image.CheckFully(Sha256), "");
  // The text in pieces is the plain image's text, and each offset lies in its line.
  LongImage plain_image;
  ASSERT_EQ(plain_image.Open(plain), "");
  ASSERT_EQ(image.TextSize(), plain_image.TextSize());
  const std::string text = Pieces(image), plain_text = Pieces(plain_image);
  EXPECT_EQ(text, plain_text);
  for (std::uint32_t line : {1u, 2u, 16'383u, 16'384u, 77'777u, 120'000u}) {
    const std::uint64_t start = plain_text.find("Line " + std::to_string(line));
    EXPECT_EQ(image.LineAt(start), line);
    EXPECT_EQ(plain_image.LineAt(start + d.lines[line - 1].size()), line) << "its CR";
  }
  EXPECT_EQ(image.LineAt(image.TextSize()), 0u);
  EXPECT_EQ(View(image.LineRun(9, 11)), d.lines[8] + "\r" + d.lines[9] + "\r" + d.lines[10] + "\r");
  // Runs across blocks are copied together, up to 1 MB.
  for (std::uint32_t first : {1u, 16'000u, 100'000u}) {
    EXPECT_FALSE(image.LineRun(first, first + 3000).empty());
    EXPECT_EQ(View(image.LineRun(first, first + 3000)), View(plain_image.LineRun(first, first + 3000))) << first;
  }
  EXPECT_TRUE(image.LineRun(1, 40'000).empty()) << "over 1 MB";
}

// Reading the lines in order expands each block once (and the one holding
// both the last entries and the first text, which opening expands, again
// when the entries reach it). The latest eight blocks are kept: one read
// again after seven others is not expanded again, after eight it is.
TEST(LongImageBlocks, KeepsTheLatestEightBlocks) {
  const std::vector<std::uint8_t> bytes = Packed(VariedDocument(120'000));
  expansions = 0;
  Opened open(bytes);
  ASSERT_EQ(open.error, "");
  const LongImage& image = open.image;
  const std::uint64_t index = 4 * 120'001, blocks = (image.TextSize() + index + kBlockSize - 1) / kBlockSize;
  for (std::uint32_t line = 1; line <= image.LineCount(); ++line) image.LineBytes(line);
  EXPECT_EQ(expansions, static_cast<int>(blocks) + 1);
  // The text in the body's block b, whole.
  const auto block = [&](std::uint64_t b) { return image.TextPieceAt(b * kBlockSize - index).bytes; };
  for (const auto& [from, others] : {std::pair{11u, 7u}, {30u, 8u}}) {
    EXPECT_FALSE(block(10).empty());
    expansions = 0;
    for (std::uint64_t b = from; b < from + others; ++b) EXPECT_FALSE(block(b).empty());
    EXPECT_FALSE(block(10).empty());
    EXPECT_EQ(expansions, static_cast<int>(others) + (others == 8 ? 1 : 0)) << others << " others";
  }
}

TEST(LongImageBlocks, OpeningRefusesABlockTableThatDoesNotFit) {
  const std::vector<std::uint8_t> good = Packed(VariedDocument(3000));
  const std::size_t table = BlockTable(good);
  const std::uint64_t count = Le(good, table + 8, 4);
  ASSERT_GE(count, 2u);
  struct Case {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> damage;
    const char* error;
  };
  const std::string inconsistent = "damaged image: its block table is inconsistent";
  const Case cases[] = {
      {"another method", [&](auto& b) { PutLe(b, table, 2, 4); }, inconsistent.c_str()},
      {"another block size", [&](auto& b) { PutLe(b, table + 4, 32768, 4); }, inconsistent.c_str()},
      {"a block too many", [&](auto& b) { PutLe(b, table + 8, count + 1, 4); }, inconsistent.c_str()},
      {"a larger body", [&](auto& b) { PutLe(b, table + 12, Le(b, table + 12, 8) + kBlockSize, 8); },
       inconsistent.c_str()},
      {"the reserved word set", [&](auto& b) { PutLe(b, table + 20, 1, 4); }, inconsistent.c_str()},
      {"a gap between blocks", [&](auto& b) { PutLe(b, table + 24 + 16, Le(b, table + 24 + 16, 8) + 1, 8); },
       inconsistent.c_str()},
      {"a block stated larger", [&](auto& b) { PutLe(b, table + 24 + 12, kBlockSize + 1, 4); }, inconsistent.c_str()},
      {"the table not required but present in a plain layout", [&](auto& b) { PutLe(b, 104, Le(b, 104, 8) + 4, 8); },
       "damaged image: its layout is inconsistent"},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes = good;
    c.damage(bytes);
    Reseal(bytes);
    Opened open(bytes);
    EXPECT_EQ(open.error, c.error) << c.name;
  }
  // Without an expander the image opens, and every line reads as damaged.
  LongImage no_expander;
  ASSERT_EQ(no_expander.Open(good), "");
  EXPECT_TRUE(no_expander.LineBytes(1).empty());
  EXPECT_TRUE(no_expander.Damaged());
}

// A stored block whose bytes do not expand (its checksums made to match)
// reads as blank lines: the lines with a byte in it, or their CR before
// them. So do the blocks stored in a checked block whose checksum does not
// match. The others read as written; the full check names each fault.
TEST(LongImageBlocks, DamagedBlocksReadAsBlankLines) {
  const Document d = VariedDocument(60'000);
  const std::vector<std::uint8_t> good = Packed(d);
  const std::size_t table = BlockTable(good), text = Le(good, 104, 8);
  const std::uint64_t count = Le(good, table + 8, 4), k = count / 2;  // a block of the text
  const auto stored = [&](std::uint64_t j) { return text + Le(good, table + 24 + 16 * j, 8); };
  const std::size_t damage = stored(k) + 100, checked = (damage - kHeaderSize) / kBlockSize;
  // In a checked block of its own: not the settings', nor the block table's.
  ASSERT_GT(checked, 0u);
  ASSERT_LT(checked, (table - kHeaderSize) / kBlockSize);
  for (bool reseal : {true, false}) {
    std::vector<std::uint8_t> bytes = good;
    for (std::size_t i = 0; i < 64; ++i) bytes[damage + i] ^= 0x5A;
    if (reseal) Reseal(bytes);
    // The body's blocks lost: k alone, or those stored in the checked block.
    std::vector<bool> lost(count, false);
    for (std::uint64_t j = 0; j < count; ++j) {
      const std::uint64_t first = stored(j), end = j + 1 < count ? stored(j + 1) : table;
      lost[j] = reseal
                    ? j == k
                    : (first - kHeaderSize) / kBlockSize <= checked && (end - 1 - kHeaderSize) / kBlockSize >= checked;
    }
    Opened open(bytes);
    ASSERT_EQ(open.error, "") << reseal;
    std::uint64_t at = 4 * (std::uint64_t{d.lines.size()} + 1);  // where the text starts in the body
    for (std::uint32_t line = 1; line <= open.image.LineCount(); ++line) {
      const std::uint64_t end = at + d.lines[line - 1].size() + 1;
      const bool blank = lost[(at - 1) / kBlockSize] || lost[(end - 1) / kBlockSize];
      ASSERT_EQ(View(open.image.LineBytes(line)), blank ? "" : d.lines[line - 1]) << "line " << line << ", " << reseal;
      at = end;
    }
    EXPECT_TRUE(open.image.Damaged());
    EXPECT_EQ(open.image.CheckFully(Sha256),
              reseal ? "damaged image: compressed block " + std::to_string(k + 1) + " does not expand to its size"
                     : "damaged image: block " + std::to_string(checked + 1) + " does not match its checksum");
  }
}

// A block table in a damaged block leaves no line to read, and the image
// reads as damaged.
TEST(LongImageBlocks, ADamagedBlockTableLeavesEveryLineBlank) {
  std::vector<std::uint8_t> bytes = Packed(VariedDocument(60'000));
  ASSERT_GT(BlockTable(bytes), kHeaderSize + kBlockSize);
  bytes[BlockTable(bytes) + 30] ^= 1;
  Opened open(bytes);
  ASSERT_EQ(open.error, "");
  EXPECT_TRUE(open.image.Damaged());
  EXPECT_TRUE(open.image.LineBytes(1).empty());
  EXPECT_TRUE(open.image.LineBytes(60'000).empty());
  EXPECT_NE(open.image.CheckFully(Sha256).find("does not match its checksum"), std::string::npos);
}

}  // namespace
}  // namespace image::longimage
