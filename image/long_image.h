// The long image kind: a document image without the classic image's 64 KB
// text area and 16,800-line limit. Lines use the classic line encoding; the
// layout is described in docs/long-image.md. Standard library only.
//
// A long image is read in place (memory-mapped): opening it checks the
// header, the section table and the block checksum table, in time that does
// not grow with the text. Each 64 KB block of the index and the text is
// checked against its CRC-32 the first time a line in it is read; a damaged
// block reads as blank lines and is reported through Damaged().
//
// A compressed image (one with a block table) keeps its line index and text
// in independently compressed blocks of 64 KB expanded: a block is expanded
// by the caller's function the first time a line in it is read, and the
// latest few expanded blocks are kept.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "image/utf8_text.h"

namespace image::longimage {

inline constexpr char kMagic[8] = {'D', 'O', 'C', 'V', 'L', 'O', 'N', 'G'};
// Version 1 has no tables; version 2 adds the character set and the table
// directory. An image without tables is written as version 1.
inline constexpr std::uint32_t kVersion = 1;
inline constexpr std::uint32_t kTableVersion = 2;
inline constexpr std::size_t kHeaderSize = 256;
inline constexpr std::uint32_t kBlockSize = 65536;
inline constexpr std::size_t kMaxSections = 100000;
inline constexpr std::uint32_t kMaxLines = 1u << 28;
inline constexpr std::uint64_t kMaxTextSize = 0xFFFFFFFFu;
inline constexpr std::size_t kDigestSize = 32;
inline constexpr std::size_t kDigestOffset = 24;
inline constexpr std::size_t kTitleRoom = 30;
inline constexpr std::size_t kBannerRoom = 40;
inline constexpr std::size_t kSectionTitleRoom = 40;
inline constexpr std::size_t kInfoRoom = 58;
inline constexpr std::size_t kMaxBannerLines = 3;
inline constexpr std::size_t kMaxInfoLines = 10;
inline constexpr std::uint8_t kMaxSectionLevel = 3;

// The character sets of a version 2 image's text.
inline constexpr std::uint8_t kCodePage437 = 0;
// A UTF-8 image is version 2 with or without tables, and never
// phrase-compressed; its cell lines keep code page 437 (see utf8_text.h).
inline constexpr std::uint8_t kUtf8 = 1;
// A cluster of a UTF-8 line holds at most this many characters.
inline constexpr std::size_t kMaxClusterCharacters = 32;

// A table of a version 2 image is named by four characters. A reader skips
// a table it does not know unless its entry is flagged required.
inline constexpr char kStyleTag[4] = {'S', 'T', 'Y', 'L'};
inline constexpr char kTitleTag[4] = {'T', 'I', 'T', 'L'};
inline constexpr char kLinkTag[4] = {'L', 'I', 'N', 'K'};
inline constexpr char kAnchorTag[4] = {'A', 'N', 'C', 'H'};
// The block table of a compressed image; always flagged required.
inline constexpr char kBlocksTag[4] = {'B', 'L', 'K', 'S'};
inline constexpr std::uint32_t kRawDeflate = 1;  // the block table's method
// Expanded blocks a reader keeps: enough for a screen of the longest lines
// (60 rows of 8 KB span at most 8 blocks), so that redrawing or moving
// about a screen never expands a block twice; about 580 KB at most.
inline constexpr std::size_t kExpandedBlocks = 8;
// A section's full title, kept in the TITL table when longer than its record.
inline constexpr std::size_t kMaxFullTitle = 255;
inline constexpr std::uint32_t kTableRequired = 1;
inline constexpr std::size_t kMaxTables = 64;

// The style of a line: 0 prose, 1..6 a heading of that level, then the
// kinds of block. Values past the last known one read as prose.
inline constexpr std::uint8_t kStyleProse = 0;
inline constexpr std::uint8_t kMaxHeadingStyle = 6;
inline constexpr std::uint8_t kStyleCode = 7;
inline constexpr std::uint8_t kStyleQuote = 8;  // reserved
inline constexpr std::uint8_t kStyleTable = 9;  // reserved

using Digest = std::array<std::uint8_t, kDigestSize>;
// Computes the digest of an image (the caller's SHA-256).
using DigestFunction = std::function<Digest(std::span<const std::uint8_t>)>;

struct Section {
  std::uint32_t firstLine = 1;
  std::uint8_t level = 1;  // 1 chapter, 2 section, 3 subsection
  std::string title;  // in the image's character set, at most 40 bytes
};

// A link's cells on one line: a record of the link table. A link carried
// onto the next line has a second record that continues it.
struct Link {
  std::uint32_t line = 1;
  std::uint8_t first = 0;  // first cell, 0..254
  std::uint8_t end = 1;  // the cell past the last, first + 1..255
  std::uint32_t target = 0;  // 0..kMaxTargets - 1
  bool continues = false;  // continues the record before it
};

// Where a link goes: a place in this document, in another one, or a URL.
enum class TargetKind : std::uint8_t { kHere = 1, kOther = 2, kUrl = 3 };
struct Target {
  TargetKind kind = TargetKind::kHere;
  std::uint32_t line = 1;  // kHere: the line of the place
  std::uint8_t cell = 0;  // kHere: the cell the place starts at
  std::uint16_t width = 0;  // kHere: the cells its mark covers (0: the whole line)
  std::string text;  // kOther: "path#anchor"; kUrl: the URL
};
inline constexpr std::uint32_t kMaxTargets = 1u << 19;
inline constexpr std::size_t kMaxTargetText = 65535;

// A name other documents' links point to (other.md#name).
struct Anchor {
  std::string name;  // 1..255 bytes
  std::uint32_t line = 1;
  std::uint8_t cell = 0;
};
inline constexpr std::size_t kMaxAnchorName = 255;

// The settings a classic header has, with the same meanings.
struct Settings {
  std::uint8_t margin = 0;
  std::uint8_t colourScheme = 0;
  std::uint8_t menuStyle = 0;
  std::uint8_t outputPermission = 3;
  bool compressed = false;
  std::string title;
  std::vector<std::string> bannerLines;  // at most 3
  std::vector<std::string> infoLines;    // at most 10
};

// What a long image is built from: encoded lines without their CR and,
// when given, one style for each line (stored as runs in a version 2 image).
struct Document {
  Settings settings;
  std::vector<std::string> lines;
  std::vector<Section> sections;
  std::vector<std::uint8_t> lineStyles;  // empty: no style table
  // Each section's full title (at most 255 characters), kept in the title
  // table when longer than its record's room; empty: none.
  std::vector<std::string> fullTitles;
  // Links sorted by line and first cell, their targets, and the anchors
  // sorted by name; empty: no link or anchor table.
  std::vector<Link> links;
  std::vector<Target> targets;
  std::vector<Anchor> anchors;
  // kUtf8: the lines (but cell lines), strings and titles are UTF-8; a
  // string longer than its room is cut before a character.
  std::uint8_t characterSet = kCodePage437;
};

// True when bytes begin with the long image kind's magic (any version).
bool IsLongImage(std::span<const std::uint8_t> bytes);

// The image bytes, or an error naming what does not fit. The digest is
// computed by digest over the image with its digest field zeroed.
struct BuildResult {
  std::vector<std::uint8_t> bytes;
  std::string error;
};
// Compresses blocks of the line index and text, each on its own (the
// caller's raw DEFLATE, which may work on several at once).
using CompressFunction =
    std::function<std::vector<std::vector<std::uint8_t>>(const std::vector<std::span<const std::uint8_t>>& blocks)>;
// Given compress, the line index and text are stored compressed in blocks,
// with the block table.
BuildResult BuildLongImage(const Document& document, const DigestFunction& digest,
                           const CompressFunction& compress = {});

// Computes the CRC-32 of some bytes (the zip and PNG one).
using ChecksumFunction = std::uint32_t (*)(std::span<const std::uint8_t>);
// Expands raw DEFLATE: true when stored expands to exactly expanded.size()
// bytes, written into expanded.
using ExpandFunction = bool (*)(std::span<const std::uint8_t> stored, std::span<std::uint8_t> expanded);

// A long image read in place. The bytes must outlive the view.
class LongImage {
 public:
  // Empty when the image opened; otherwise one line naming the fault.
  std::string Open(std::span<const std::uint8_t> bytes);
  // The function that checks each block as it is first read, in place of
  // the built-in table-driven one (a reader passes one at memory speed);
  // given before Open, it checks what opening reads too.
  void SetBlockChecksum(ChecksumFunction checksum) { block_checksum_ = checksum; }
  // The function that expands a compressed image's blocks; kept across Open,
  // which refuses a compressed image without one.
  void SetBlockExpander(ExpandFunction expand) { expand_ = expand; }
  // True for an image whose index and text are stored compressed.
  bool TextCompressed() const { return blocks_ != 0; }
  // The caller's character tables, for a UTF-8 image's cells (CheckFully,
  // and the lines a Document hands out); kept across Open.
  void SetTextTables(const TextTables& tables) { text_tables_ = tables; }
  const TextTables& GetTextTables() const { return text_tables_; }
  // kCodePage437, or kUtf8 for a version 2 image of character set 1.
  std::uint8_t CharacterSet() const { return character_set_; }
  bool IsUtf8() const { return character_set_ == kUtf8; }

  const Settings& GetSettings() const { return settings_; }
  std::uint32_t LineCount() const { return line_count_; }
  // Sections are read from the image when asked for, not kept.
  std::uint32_t SectionCount() const { return section_count_; }
  Section SectionAt(std::uint32_t i) const;  // 0-based
  std::vector<Section> Sections() const;
  // Section i's full title from the title table; the record's without one.
  std::string FullTitle(std::uint32_t i) const;
  bool HasFullTitles() const { return titles_ != 0; }
  Digest StoredDigest() const;
  std::span<const std::uint8_t> Bytes() const { return bytes_; }

  // The bytes of line (1..LineCount) up to and without its CR; empty for a
  // line out of range or in a damaged block. In a compressed image they
  // lie in an expanded block, and stay valid while the next
  // kExpandedBlocks - 1 blocks are expanded. An ordinary line of a UTF-8
  // image that breaks its rules is given as it is (its reader shows U+FFFD
  // for each bad byte), and the image reads as damaged.
  std::span<const std::uint8_t> LineBytes(std::uint32_t line) const;
  // The bytes of lines first..last, each with its CR, when every one of them
  // is sound and starts where the one before ends; empty otherwise (the
  // lines are then read one at a time). A compressed run across blocks (up
  // to 1 MB) is copied together, and stays valid until the next run.
  std::span<const std::uint8_t> LineRun(std::uint32_t first, std::uint32_t last) const;
  // The text as it reads expanded (each line with its CR, in order), in
  // pieces: the piece from offset to the end of the block holding it (at
  // most 64 KB), and where the next one starts. A damaged block gives no
  // bytes, but its end. The bytes stay valid as LineBytes' do.
  struct TextPiece {
    std::span<const std::uint8_t> bytes;
    std::uint64_t end = 0;
  };
  std::uint64_t TextSize() const { return text_size_; }
  TextPiece TextPieceAt(std::uint64_t offset) const;
  // The line (1..LineCount) whose bytes, CR included, hold text offset,
  // by a binary search of the index; 0 past the text or where the index is
  // damaged.
  std::uint32_t LineAt(std::uint64_t offset) const;
  // True once a damaged block has been met while reading.
  bool Damaged() const { return damaged_; }
  // Line (1..LineCount) reads as it was written: its bytes and its index
  // entries lie in sound blocks and fit the text.
  bool LineSound(std::uint32_t line) const;

  // Links from a sound link table (none without one), in line order.
  std::uint32_t LinkCount() const { return link_count_; }
  Link LinkAt(std::uint32_t i) const;
  // The first link on line or after it (LinkCount() when none).
  std::uint32_t FirstLinkFrom(std::uint32_t line) const;
  std::uint32_t TargetCount() const { return target_count_; }
  Target TargetAt(std::uint32_t i) const;
  // Anchors from a sound anchor table, sorted by name.
  std::uint32_t AnchorCount() const { return anchor_count_; }
  Anchor AnchorAt(std::uint32_t i) const;
  // The anchor named name, found by a binary search; AnchorCount() if none.
  std::uint32_t FindAnchor(std::string_view name) const;

  std::uint32_t Version() const { return version_; }
  // True when the image has a sound line style table.
  bool HasLineStyles() const { return style_runs_ > 0; }
  // The style of line (1..LineCount), looked up in the table's runs;
  // prose without a table.
  std::uint8_t LineStyle(std::uint32_t line) const;

  // Verifies every block, every line's bounds and content (as a classic
  // image's lines are checked; a UTF-8 image's ordinary lines by its UTF-8
  // rules and at most 255 cells by the text tables), its strings' and
  // titles' UTF-8 and the digest of the body; empty when the whole image is
  // sound. This reads the whole image.
  std::string CheckFully(const DigestFunction& digest) const;

  // Where each part of an image lies: every offset follows from the
  // counts and the text's size.
  struct Layout {
    std::uint64_t strings = kHeaderSize;
    std::uint64_t sections = 0;
    std::uint64_t index = 0;
    std::uint64_t text = 0;
    std::uint64_t textSize = 0;
    std::uint64_t directory = 0;  // the table directory: just past the text
    std::uint64_t tableCount = 0;
    std::uint64_t crcTable = 0;
    std::uint64_t blockCount = 0;
    std::uint64_t imageSize = 0;
  };

 private:
  // An expanded block: its bytes, then the head of the block after it
  // when a line read runs on into it.
  struct ExpandedBlock {
    std::uint32_t block = 0xFFFFFFFFu;
    std::uint64_t used = 0;  // when last used, by clock_
    std::uint32_t size = 0;
    std::uint32_t extended = 0;  // bytes of the next block after size
    std::uint8_t* bytes = nullptr;  // kBlockSize + kRunOn of them
  };
  bool BlockSound(std::uint64_t block) const;
  ExpandedBlock* Expanded(std::uint32_t block) const;
  const std::uint8_t* ExpandedRange(std::uint64_t first, std::uint64_t end) const;
  const std::uint8_t* Body(std::uint64_t first, std::uint64_t end) const;
  const std::uint8_t* BodyRun(std::uint64_t first, std::uint64_t end, std::vector<std::uint8_t>* copy) const;
  std::string OpenBlocks(std::uint64_t offset, std::uint64_t size);
  bool RangeSound(std::uint64_t first, std::uint64_t end) const;
  const std::uint8_t* LineRange(std::uint32_t line, std::uint64_t& first, std::uint64_t& end) const;
  std::string OpenTables();
  void OpenStyles(std::uint64_t offset, std::uint64_t size);
  void OpenTitles(std::uint64_t offset, std::uint64_t size);
  void OpenLinks(std::uint64_t offset, std::uint64_t size);
  void OpenAnchors(std::uint64_t offset, std::uint64_t size);
  std::string_view AnchorName(std::uint32_t i) const;
  std::string CheckUtf8Line(std::span<const std::uint8_t> line) const;
  std::string CheckUtf8Strings() const;

  std::span<const std::uint8_t> bytes_;
  Settings settings_;
  std::uint32_t section_count_ = 0;
  std::uint32_t line_count_ = 0;
  Layout layout_;
  mutable std::vector<std::uint8_t> block_state_;  // 0 unchecked, 1 sound, 2 damaged
  ChecksumFunction block_checksum_ = nullptr;       // null: the built-in one
  TextTables text_tables_;
  std::uint8_t character_set_ = kCodePage437;
  mutable bool damaged_ = false;
  std::uint32_t version_ = 0;
  std::uint64_t styles_ = 0;  // offset of the style runs
  std::uint32_t style_runs_ = 0;  // 0: no sound style table
  std::uint64_t titles_ = 0;  // offset of a sound title table; 0: none
  std::uint64_t links_ = 0;  // offset of a sound link table
  std::uint32_t link_count_ = 0, target_count_ = 0;
  std::uint64_t anchors_ = 0;  // offset of a sound anchor table
  std::uint32_t anchor_count_ = 0;
  std::string tables_fault_;  // why the tables present are not used
  // The body is the line index followed by the text: in the image, or
  // expanded from the blocks the block table lists.
  std::uint64_t text_at_ = 0;  // where the text starts in the body
  std::uint64_t text_size_ = 0;  // the text's size, expanded
  std::uint64_t blocks_ = 0;  // offset of the block table; 0: stored plain
  std::uint32_t block_count_ = 0;
  std::uint64_t body_size_ = 0;  // index and text, expanded
  bool text_lost_ = false;  // compressed, without a sound block table
  ExpandFunction expand_ = nullptr;
  // What reading a compressed image keeps, made only for one.
  struct Expansion {
    std::vector<std::uint8_t> state;  // as block_state_, for expanding
    std::array<ExpandedBlock, kExpandedBlocks> blocks;  // the latest ones
    std::unique_ptr<std::uint8_t[]> bytes;  // theirs, left unwritten until used
    std::uint64_t clock = 0;
    // A run of lines across blocks, and its index entries, copied.
    std::vector<std::uint8_t> run, entries;
  };
  std::unique_ptr<Expansion> expansion_;
};

// Binding: a long image follows the executable, then this trailer (magic,
// the image's size as 8 bytes, 8 zero bytes).
inline constexpr char kTrailerMagic[8] = {'D', 'O', 'C', 'V', 'L', 'N', 'G', '1'};
inline constexpr std::size_t kTrailerSize = 24;

bool HasLongTrailer(std::span<const std::uint8_t> file);
// The long image bound at the end of file, or one line saying why not.
struct Located {
  std::span<const std::uint8_t> image;
  std::string error;
};
Located LocateLongImage(std::span<const std::uint8_t> file);
// The executable followed by the image and its trailer.
std::vector<std::uint8_t> AppendLongImage(std::vector<std::uint8_t> executable, std::span<const std::uint8_t> image);
// The executable without the long image it carries (unchanged without one).
std::span<const std::uint8_t> WithoutLongImage(std::span<const std::uint8_t> file);

}  // namespace image::longimage
