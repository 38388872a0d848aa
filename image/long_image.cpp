#include "image/long_image.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "image/image_check.h"
#include "image/image_store.h"
#include "image/line_decoder.h"
#include "image/long_image_bytes.h"

namespace image::longimage {
namespace {

// Header fields (offsets in the 256-byte header).
constexpr std::size_t kVersionAt = 8;
constexpr std::size_t kHeaderSizeAt = 12;
constexpr std::size_t kImageSizeAt = 16;
constexpr std::size_t kMarginAt = 56;
constexpr std::size_t kColourSchemeAt = 57;
constexpr std::size_t kMenuStyleAt = 58;
constexpr std::size_t kOutputPermissionAt = 59;
constexpr std::size_t kCompressedAt = 60;
constexpr std::size_t kBannerCountAt = 61;
constexpr std::size_t kInfoCountAt = 62;
constexpr std::size_t kCharacterSetAt = 63;
constexpr std::size_t kLineCountAt = 64;
constexpr std::size_t kSectionCountAt = 68;
constexpr std::size_t kBlockSizeAt = 72;
constexpr std::size_t kBlockCountAt = 76;
constexpr std::size_t kStringsAt = 80;
constexpr std::size_t kSectionsAt = 88;
constexpr std::size_t kIndexAt = 96;
constexpr std::size_t kTextAt = 104;
constexpr std::size_t kTextSizeAt = 112;
constexpr std::size_t kCrcTableAt = 120;
constexpr std::size_t kDirectoryAt = 128;
constexpr std::size_t kTableCountAt = 136;
// The header's CRC-32 is its last field and covers the 252 bytes before it, the digest included.
constexpr std::size_t kHeaderCrcAt = 252;

// A directory entry: tag (4), flags (4), offset (8), size (8).
constexpr std::size_t kEntrySize = 24;
// A style run: first line (4), style (1), three zero bytes.
constexpr std::size_t kRunSize = 8;
// The link table: counts (4 + 4), then link and target records of 8 bytes.
constexpr std::size_t kLinkRecordSize = 8;
constexpr std::uint32_t kLineBits = (1u << 28) - 1;
constexpr std::uint32_t kContinuesBit = 1u << 28;
// The anchor table: a count (4), then records of 12 bytes.
constexpr std::size_t kAnchorRecordSize = 12;

constexpr std::size_t kStringsSize = (1 + kTitleRoom) + kMaxBannerLines * (1 + kBannerRoom) + kMaxInfoLines * (1 + kInfoRoom);
constexpr std::size_t kSectionRecordSize = 48;
std::uint32_t CrcOf(std::span<const std::uint8_t> bytes) { return image::Crc32(bytes.data(), bytes.size()); }

// A length-prefixed string field with room for room bytes; UTF-8 is cut
// before a character.
void WriteString(std::uint8_t* p, std::string_view text, std::size_t room, bool utf8) {
  std::size_t n = utf8 ? CutUtf8(text, room).size() : std::min(text.size(), room);
  p[0] = static_cast<std::uint8_t>(n);
  std::memcpy(p + 1, text.data(), n);
}

std::string ReadString(const std::uint8_t* p, std::size_t room) {
  // The cap keeps a wrong length byte from running into the next field.
  std::size_t n = std::min<std::size_t>(p[0], room);
  return std::string(reinterpret_cast<const char*>(p + 1), n);
}

// The tables follow their directory, one after another in its order. A
// compressed (packed) image stores its index and text together, as the
// blocks from the index's offset on: its text offset is the index's and its
// text size theirs.
LongImage::Layout LayoutFor(std::uint64_t line_count, std::uint64_t section_count, std::uint64_t text_size,
                            std::uint64_t table_count = 0, std::uint64_t tables_size = 0, bool packed = false) {
  LongImage::Layout l;
  l.sections = l.strings + kStringsSize;
  l.index = l.sections + kSectionRecordSize * section_count;
  l.text = packed ? l.index : l.index + 4 * (line_count + 1);
  l.textSize = text_size;
  l.directory = l.text + text_size;
  l.tableCount = table_count;
  l.crcTable = l.directory + kEntrySize * table_count + tables_size;
  l.blockCount = (l.crcTable - l.strings + kBlockSize - 1) / kBlockSize;
  l.imageSize = l.crcTable + 4 * l.blockCount + 4;
  return l;
}

// Counts are checked because the string area has a fixed number of slots; lengths are left to
// WriteString, which cuts them.
std::string CheckSettings(const Settings& s) {
  if (s.bannerLines.size() > kMaxBannerLines) return "more than 3 banner lines";
  if (s.infoLines.size() > kMaxInfoLines) return "more than 10 information lines";
  return {};
}

// What is checked of a section: its first line, level and title length.
struct SectionHead {
  std::uint64_t first_line = 0;
  std::uint8_t level = 0;
  std::size_t title_size = 0;
};

// Section i (0-based) after one starting at previous; empty when sound.
std::string CheckSection(const SectionHead& s, std::size_t i, std::uint64_t previous, std::uint64_t line_count) {
  // Sections are numbered from 1 in messages. Open puts its own words before the same text, so the
  // builder and the reader apply one set of rules.
  const auto fault = [i](const char* what) { return "section " + std::to_string(i + 1) + what; };
  if (s.first_line < 1 || s.first_line > line_count) return fault(" starts outside the text");
  // A chapter and its first section may start on the same line.
  if (s.first_line < previous) return fault(" starts before the one before it");
  if (s.level < 1 || s.level > kMaxSectionLevel) return fault(" has a level out of range");
  if (s.title_size > kSectionTitleRoom) return fault(" has a title over 40 characters");
  return {};
}

std::string CheckSections(const std::vector<Section>& sections, std::uint64_t line_count) {
  if (sections.size() > kMaxSections) return "more than 100,000 sections";
  std::uint32_t previous = 0;
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const Section& section = sections[i];
    const SectionHead head{section.firstLine, section.level, section.title.size()};
    if (std::string error = CheckSection(head, i, previous, line_count); !error.empty()) return error;
    previous = section.firstLine;
  }
  return {};
}

void WriteHeader(std::uint8_t* h, const Document& d, const LongImage::Layout& l) {
  const Settings& s = d.settings;
  std::memcpy(h, kMagic, sizeof kMagic);
  const bool version2 = l.tableCount > 0 || d.characterSet != kCodePage437;
  WriteLe(h + kVersionAt, version2 ? kTableVersion : kVersion, 4);
  if (version2) {
    h[kCharacterSetAt] = d.characterSet;
    WriteLe(h + kDirectoryAt, l.directory, 8);
    WriteLe(h + kTableCountAt, l.tableCount, 4);
  }
  WriteLe(h + kHeaderSizeAt, kHeaderSize, 4);
  WriteLe(h + kImageSizeAt, l.imageSize, 8);
  h[kMarginAt] = s.margin;
  h[kColourSchemeAt] = s.colourScheme;
  h[kMenuStyleAt] = s.menuStyle;
  h[kOutputPermissionAt] = s.outputPermission;
  h[kCompressedAt] = s.compressed ? 1 : 0;
  h[kBannerCountAt] = static_cast<std::uint8_t>(s.bannerLines.size());
  h[kInfoCountAt] = static_cast<std::uint8_t>(s.infoLines.size());
  WriteLe(h + kLineCountAt, d.lines.size(), 4);
  WriteLe(h + kSectionCountAt, d.sections.size(), 4);
  WriteLe(h + kBlockSizeAt, kBlockSize, 4);
  WriteLe(h + kBlockCountAt, l.blockCount, 4);
  WriteLe(h + kStringsAt, l.strings, 8);
  WriteLe(h + kSectionsAt, l.sections, 8);
  WriteLe(h + kIndexAt, l.index, 8);
  WriteLe(h + kTextAt, l.text, 8);
  WriteLe(h + kTextSizeAt, l.textSize, 8);
  WriteLe(h + kCrcTableAt, l.crcTable, 8);
}

void WriteStrings(std::uint8_t* p, const Settings& s, bool utf8) {
  WriteString(p, s.title, kTitleRoom, utf8);
  p += 1 + kTitleRoom;
  for (std::size_t i = 0; i < kMaxBannerLines; ++i, p += 1 + kBannerRoom)
    if (i < s.bannerLines.size()) WriteString(p, s.bannerLines[i], kBannerRoom, utf8);
  for (std::size_t i = 0; i < kMaxInfoLines; ++i, p += 1 + kInfoRoom)
    if (i < s.infoLines.size()) WriteString(p, s.infoLines[i], kInfoRoom, utf8);
}

// Fills only the strings of the settings; Open takes the other values from the header. The counts
// say how many slots are in use, so an empty banner line within the count is kept.
Settings ReadStrings(const std::uint8_t* p, std::size_t banner_count, std::size_t info_count) {
  Settings s;
  s.title = ReadString(p, kTitleRoom);
  p += 1 + kTitleRoom;
  for (std::size_t i = 0; i < kMaxBannerLines; ++i, p += 1 + kBannerRoom)
    if (i < banner_count) s.bannerLines.push_back(ReadString(p, kBannerRoom));
  for (std::size_t i = 0; i < kMaxInfoLines; ++i, p += 1 + kInfoRoom)
    if (i < info_count) s.infoLines.push_back(ReadString(p, kInfoRoom));
  return s;
}

void WriteSection(std::uint8_t* p, const Section& s, bool utf8) {
  WriteLe(p, s.firstLine, 4);
  p[4] = s.level;
  WriteString(p + 5, s.title, kSectionTitleRoom, utf8);
}

// The checked fields of a record, read without its title.
SectionHead ReadSectionHead(const std::uint8_t* p) { return {ReadLe(p, 4), p[4], p[5]}; }

Section ReadSection(const std::uint8_t* p) {
  return Section{static_cast<std::uint32_t>(ReadLe(p, 4)), p[4], ReadString(p + 5, kSectionTitleRoom)};
}

bool HasControl(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// A link record after the one before it (null for the first); empty when sound.
std::string CheckLink(const Link& l, const Link* before, std::uint64_t line_count, std::uint64_t targets) {
  if (l.line < 1 || l.line > line_count) return "a link's line is out of range";
  if (l.end <= l.first || l.target >= targets) return "a link's cells or target are out of range";
  if (before && (l.line < before->line || (l.line == before->line && l.first < before->end)))
    return "links are out of order or overlap";
  if (l.continues && (!before || before->line + 1 != l.line || l.first != 0 || before->target != l.target))
    return "a link continues no link before it";
  return {};
}

std::string CheckTarget(const Target& t, std::uint64_t line_count) {
  if (t.kind == TargetKind::kHere)
    return t.line >= 1 && t.line <= line_count ? "" : "a link's target line is out of range";
  if (t.kind != TargetKind::kOther && t.kind != TargetKind::kUrl) return "a link's target is of no known kind";
  if (t.text.empty() || t.text.size() > kMaxTargetText || HasControl(t.text))
    return "a link's target text is not sound";
  return {};
}

std::string CheckLinks(const Document& d) {
  if (d.targets.size() > kMaxTargets) return "more than 524,288 link targets";
  for (std::size_t i = 0; i < d.links.size(); ++i)
    if (std::string e = CheckLink(d.links[i], i ? &d.links[i - 1] : nullptr, d.lines.size(), d.targets.size());
        !e.empty())
      return e;
  for (const Target& t : d.targets)
    if (std::string e = CheckTarget(t, d.lines.size()); !e.empty()) return e;
  for (std::size_t i = 0; i < d.anchors.size(); ++i) {
    const Anchor& a = d.anchors[i];
    if (a.name.empty() || a.name.size() > kMaxAnchorName || HasControl(a.name) || a.line < 1 || a.line > d.lines.size())
      return "an anchor is not sound";
    if (i > 0 && d.anchors[i - 1].name >= a.name) return "anchors are out of order or named twice";
  }
  return {};
}

bool IsCellLine(std::span<const std::uint8_t> line) {
  return !line.empty() && (line[0] == kColourCellMarker || line[0] == kPlainCellMarker);
}

std::span<const std::uint8_t> BytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A UTF-8 document's lines (but its cell lines), strings and titles keep
// the image's UTF-8 rules, and its text is not phrase-compressed.
std::string CheckUtf8Document(const Document& d) {
  if (d.characterSet != kUtf8) return "unknown character set " + std::to_string(d.characterSet);
  if (d.settings.compressed) return "a UTF-8 image is not phrase-compressed";
  for (std::size_t i = 0; i < d.lines.size(); ++i)
    if (!IsCellLine(BytesOf(d.lines[i])) && !IsSoundUtf8(BytesOf(d.lines[i])))
      return "line " + std::to_string(i + 1) + " is not valid UTF-8";
  std::vector<std::string_view> strings = {d.settings.title};
  strings.insert(strings.end(), d.settings.bannerLines.begin(), d.settings.bannerLines.end());
  strings.insert(strings.end(), d.settings.infoLines.begin(), d.settings.infoLines.end());
  strings.insert(strings.end(), d.fullTitles.begin(), d.fullTitles.end());
  for (const Section& s : d.sections) strings.push_back(s.title);
  for (std::string_view s : strings)
    if (!IsSoundUtf8(BytesOf(s))) return "a title or string is not valid UTF-8";
  return {};
}

std::string CheckDocument(const Document& d, std::uint64_t text_size) {
  if (d.lines.empty()) return "the document has no lines";
  if (d.lines.size() > kMaxLines) return "more than " + std::to_string(kMaxLines) + " lines";
  if (text_size > kMaxTextSize) return "the text is over 4 GB";
  for (std::size_t i = 0; i < d.lines.size(); ++i) {
    if (d.lines[i].size() + 1 > kMaxLineBytes) return "line " + std::to_string(i + 1) + " is too long";
    if (d.lines[i].find(static_cast<char>(kLineEnd)) != std::string::npos)
      return "line " + std::to_string(i + 1) + " holds a CR";
  }
  if (!d.lineStyles.empty() && d.lineStyles.size() != d.lines.size()) return "the line styles do not match the lines";
  if (!d.fullTitles.empty() && d.fullTitles.size() != d.sections.size())
    return "the full titles do not match the sections";
  for (std::size_t i = 0; i < d.fullTitles.size(); ++i)
    if (d.fullTitles[i].size() > kMaxFullTitle)
      return "section " + std::to_string(i + 1) + " has a full title over 255 characters";
  std::string error = CheckSettings(d.settings);
  if (error.empty()) error = CheckLinks(d);
  if (error.empty() && d.characterSet != kCodePage437) error = CheckUtf8Document(d);
  return error.empty() ? CheckSections(d.sections, d.lines.size()) : error;
}

// The style runs: a run starts at each line whose style differs from the
// line before it.
std::vector<std::uint8_t> StyleRuns(const std::vector<std::uint8_t>& styles) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < styles.size(); ++i) {
    if (i > 0 && styles[i] == styles[i - 1]) continue;
    out.resize(out.size() + kRunSize, 0);
    WriteLe(out.data() + out.size() - kRunSize, i + 1, 4);
    out[out.size() - kRunSize + 4] = styles[i];
  }
  return out;
}

// The title table: an offset for each section and one past the last, from
// the start of the titles that follow; a section whose title fits its record
// has none. Empty when every title fits.
std::vector<std::uint8_t> TitleTable(const std::vector<std::string>& full_titles) {
  std::string titles;
  std::vector<std::uint8_t> out(4 * (full_titles.size() + 1), 0);
  for (std::size_t i = 0; i < full_titles.size(); ++i) {
    if (full_titles[i].size() > kSectionTitleRoom) titles += full_titles[i];
    WriteLe(out.data() + 4 * (i + 1), titles.size(), 4);
  }
  if (titles.empty()) return {};
  out.insert(out.end(), titles.begin(), titles.end());
  return out;
}

void PutLe(std::vector<std::uint8_t>& out, std::uint64_t v, int bytes) {
  out.resize(out.size() + static_cast<std::size_t>(bytes));
  WriteLe(out.data() + out.size() - static_cast<std::size_t>(bytes), v, bytes);
}

// The link table: counts, link records, target records, then the strings.
std::vector<std::uint8_t> LinkTable(const std::vector<Link>& links, const std::vector<Target>& targets) {
  if (links.empty() && targets.empty()) return {};
  std::vector<std::uint8_t> out;
  PutLe(out, links.size(), 4);
  PutLe(out, targets.size(), 4);
  for (const Link& l : links) {
    PutLe(out, l.line | (l.continues ? kContinuesBit : 0) | (l.target >> 16) << 29, 4);
    out.push_back(l.first);
    out.push_back(l.end);
    PutLe(out, l.target & 0xFFFF, 2);
  }
  std::string strings;
  for (const Target& t : targets) {
    out.push_back(static_cast<std::uint8_t>(t.kind));
    const bool here = t.kind == TargetKind::kHere;
    out.push_back(here ? t.cell : 0);
    PutLe(out, here ? t.width : t.text.size(), 2);
    PutLe(out, here ? t.line : strings.size(), 4);
    if (!here) strings += t.text;
  }
  out.insert(out.end(), strings.begin(), strings.end());
  return out;
}

// The anchor table: a count, records sorted by name, then the names.
std::vector<std::uint8_t> AnchorTable(const std::vector<Anchor>& anchors) {
  if (anchors.empty()) return {};
  std::vector<std::uint8_t> out;
  PutLe(out, anchors.size(), 4);
  std::string names;
  for (const Anchor& a : anchors) {
    PutLe(out, names.size(), 4);
    PutLe(out, a.name.size(), 2);
    out.push_back(a.cell);
    out.push_back(0);
    PutLe(out, a.line, 4);
    names += a.name;
  }
  out.insert(out.end(), names.begin(), names.end());
  return out;
}

struct Table {
  const char* tag;
  std::vector<std::uint8_t> bytes;
  std::uint32_t flags = 0;
};

// Blocks handed to the compressor at once (4 MB).
constexpr std::size_t kBlocksAtOnce = 64;

// The body of a compressed image: the line index, then the text, cut into
// blocks of kBlockSize compressed one by one; the stored blocks one after
// another, and the block table that lists them. Stored, each index entry
// but the first of its block is the difference from the one before it,
// which deflates to far fewer bytes than the offsets.
struct PackedBody {
  std::vector<std::uint8_t> stored;
  std::vector<std::uint8_t> table;
  std::string error;
};

class BodyPacker {
 public:
  explicit BodyPacker(const CompressFunction& compress) : compress_(compress) {
    body_.reserve(kBlockSize * kBlocksAtOnce);
  }

  void Put(const std::uint8_t* bytes, std::size_t n) {
    body_.insert(body_.end(), bytes, bytes + n);
    if (body_.size() >= kBlockSize * kBlocksAtOnce) Flush(kBlockSize * kBlocksAtOnce);
  }

  PackedBody Finish() {
    Flush(body_.size());
    PutLe(packed_.table, kRawDeflate, 4);
    PutLe(packed_.table, kBlockSize, 4);
    PutLe(packed_.table, records_.size() / kBlockRecordSize, 4);
    PutLe(packed_.table, expanded_, 8);
    PutLe(packed_.table, 0, 4);
    packed_.table.insert(packed_.table.end(), records_.begin(), records_.end());
    return std::move(packed_);
  }

 private:
  // Compresses the first n bytes gathered, in whole blocks but the last.
  void Flush(std::size_t n) {
    std::vector<std::span<const std::uint8_t>> blocks;
    for (std::size_t at = 0; at < n; at += kBlockSize)
      blocks.emplace_back(body_.data() + at, std::min<std::size_t>(kBlockSize, n - at));
    const std::vector<std::vector<std::uint8_t>> stored = compress_(blocks);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      if (i >= stored.size() || stored[i].empty()) packed_.error = "a block of the text could not be compressed";
      if (!packed_.error.empty()) break;
      PutLe(records_, packed_.stored.size(), 8);
      PutLe(records_, stored[i].size(), 4);
      PutLe(records_, blocks[i].size(), 4);
      packed_.stored.insert(packed_.stored.end(), stored[i].begin(), stored[i].end());
      expanded_ += blocks[i].size();
    }
    body_.erase(body_.begin(), body_.begin() + static_cast<std::ptrdiff_t>(n));
  }

  const CompressFunction& compress_;
  std::vector<std::uint8_t> body_, records_;
  std::uint64_t expanded_ = 0;
  PackedBody packed_;
};

PackedBody PackBody(const Document& d, const CompressFunction& compress) {
  BodyPacker packer(compress);
  std::uint8_t entry[4] = {};
  packer.Put(entry, 4);
  std::uint64_t offset = 0, i = 0;
  for (const std::string& line : d.lines) {
    const std::uint64_t end = offset + line.size() + 1;
    WriteLe(entry, ++i % kEntriesPerBlock == 0 ? end : end - offset, 4);
    packer.Put(entry, 4);
    offset = end;
  }
  for (const std::string& line : d.lines) {
    packer.Put(reinterpret_cast<const std::uint8_t*>(line.data()), line.size());
    packer.Put(&kLineEnd, 1);
  }
  return packer.Finish();
}

// The directory's entries and the tables after them, in the order given.
void WriteTables(std::uint8_t* out, const LongImage::Layout& l, const std::vector<Table>& tables) {
  std::uint64_t at = l.directory + kEntrySize * l.tableCount;
  std::uint8_t* entry = out + l.directory;
  for (const Table& t : tables) {
    std::memcpy(entry, t.tag, 4);
    WriteLe(entry + 4, t.flags, 4);
    WriteLe(entry + 8, at, 8);
    WriteLe(entry + 16, t.bytes.size(), 8);
    std::memcpy(out + at, t.bytes.data(), t.bytes.size());
    at += t.bytes.size();
    entry += kEntrySize;
  }
}

}  // namespace

bool IsLongImage(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= sizeof kMagic && std::memcmp(bytes.data(), kMagic, sizeof kMagic) == 0;
}

BuildResult BuildLongImage(const Document& d, const DigestFunction& digest, const CompressFunction& compress) {
  std::uint64_t text_size = 0;
  for (const std::string& line : d.lines) text_size += line.size() + 1;
  if (std::string error = CheckDocument(d, text_size); !error.empty()) return {{}, error};
  // The tables in the order of their tags.
  std::vector<Table> tables;
  std::vector<std::uint8_t> anchors = AnchorTable(d.anchors), links = LinkTable(d.links, d.targets);
  std::vector<std::uint8_t> runs = StyleRuns(d.lineStyles), titles = TitleTable(d.fullTitles);
  if (!anchors.empty()) tables.push_back({kAnchorTag, std::move(anchors)});
  PackedBody packed;
  if (compress) {
    packed = PackBody(d, compress);
    if (!packed.error.empty()) return {{}, packed.error};
    tables.push_back({kBlocksTag, std::move(packed.table), kTableRequired});
  }
  if (!links.empty()) tables.push_back({kLinkTag, std::move(links)});
  if (!runs.empty()) tables.push_back({kStyleTag, std::move(runs)});
  if (!titles.empty()) tables.push_back({kTitleTag, std::move(titles)});
  std::uint64_t tables_size = 0;
  for (const Table& t : tables) tables_size += t.bytes.size();
  const bool packs = static_cast<bool>(compress);
  const LongImage::Layout l = LayoutFor(d.lines.size(), d.sections.size(), packs ? packed.stored.size() : text_size,
                                        tables.size(), tables_size, packs);
  std::vector<std::uint8_t> out(l.imageSize, 0);
  WriteTables(out.data(), l, tables);
  const bool utf8 = d.characterSet == kUtf8;
  WriteHeader(out.data(), d, l);
  WriteStrings(out.data() + l.strings, d.settings, utf8);
  for (std::size_t i = 0; i < d.sections.size(); ++i)
    WriteSection(out.data() + l.sections + kSectionRecordSize * i, d.sections[i], utf8);
  if (packs) std::memcpy(out.data() + l.text, packed.stored.data(), packed.stored.size());
  std::uint64_t offset = 0;
  for (std::size_t i = 0; !packs && i < d.lines.size(); ++i) {
    std::memcpy(out.data() + l.text + offset, d.lines[i].data(), d.lines[i].size());
    offset += d.lines[i].size() + 1;
    out[l.text + offset - 1] = kLineEnd;
    WriteLe(out.data() + l.index + 4 * (i + 1), offset, 4);
  }
  for (std::uint64_t b = 0; b < l.blockCount; ++b) {
    std::uint64_t first = l.strings + b * kBlockSize;
    std::uint64_t end = std::min<std::uint64_t>(first + kBlockSize, l.crcTable);
    WriteLe(out.data() + l.crcTable + 4 * b, CrcOf({out.data() + first, end - first}), 4);
  }
  std::span<const std::uint8_t> table(out.data() + l.crcTable, 4 * l.blockCount);
  WriteLe(out.data() + l.crcTable + 4 * l.blockCount, CrcOf(table), 4);
  Digest sum = digest({out.data() + kHeaderSize, out.size() - kHeaderSize});
  std::memcpy(out.data() + kDigestOffset, sum.data(), kDigestSize);
  WriteLe(out.data() + kHeaderCrcAt, CrcOf({out.data(), kHeaderCrcAt}), 4);
  return {std::move(out), {}};
}

// Opening and verifying (the functions marked cold) run once for an image:
// made small, not fast.
[[gnu::cold]] std::string LongImage::Open(std::span<const std::uint8_t> bytes) {
  const ChecksumFunction checksum = block_checksum_;
  const ExpandFunction expand = expand_;
  const TextTables text_tables = text_tables_;
  *this = LongImage{};
  block_checksum_ = checksum;
  expand_ = expand;
  text_tables_ = text_tables;
  if (bytes.size() < kHeaderSize || !IsLongImage(bytes)) return "damaged image: no long image header";
  const std::uint8_t* h = bytes.data();
  const auto version = ReadLe(h + kVersionAt, 4);
  if (version != kVersion && version != kTableVersion)
    return "the image is of a later kind (long image version " + std::to_string(version) +
           "); a newer docview is needed";
  if (ReadLe(h + kHeaderSizeAt, 4) != kHeaderSize || ReadLe(h + kHeaderCrcAt, 4) != CrcOf({h, kHeaderCrcAt}))
    return "damaged image: its header checksum does not match";
  const bool tables = version == kTableVersion;
  if (tables && h[kCharacterSetAt] != kCodePage437 && h[kCharacterSetAt] != kUtf8)
    return "the image's text is in a character set this docview does not read (" + std::to_string(h[kCharacterSetAt]) +
           "); a newer docview is needed";
  const std::uint8_t character_set = tables ? h[kCharacterSetAt] : kCodePage437;
  if (character_set == kUtf8 && h[kCompressedAt] != 0) return "damaged image: its UTF-8 text is marked compressed";
  const std::uint64_t line_count = ReadLe(h + kLineCountAt, 4);
  const std::uint64_t section_count = ReadLe(h + kSectionCountAt, 4);
  if (line_count < 1 || line_count > kMaxLines) return "damaged image: its line count is out of range";
  if (section_count > kMaxSections) return "damaged image: it has more than 100,000 sections";
  if (h[kBannerCountAt] > kMaxBannerLines || h[kInfoCountAt] > kMaxInfoLines)
    return "damaged image: its banner or information count is out of range";
  const std::uint64_t text_size = ReadLe(h + kTextSizeAt, 8);
  // A compressed image's text starts where its index does: they are stored together.
  const bool packed = tables && ReadLe(h + kTextAt, 8) == ReadLe(h + kIndexAt, 8);
  LongImage::Layout l = LayoutFor(line_count, section_count, text_size, 0, 0, packed);
  if (tables) {
    // The tables' size is what lies between the directory and the checksums.
    const std::uint64_t count = ReadLe(h + kTableCountAt, 4), stated = ReadLe(h + kCrcTableAt, 8);
    const std::uint64_t tables_at = l.directory + kEntrySize * count;
    if (count > kMaxTables || ReadLe(h + kDirectoryAt, 8) != l.directory || stated < tables_at || stated > bytes.size())
      return "damaged image: its layout is inconsistent";
    l = LayoutFor(line_count, section_count, text_size, count, stated - tables_at, packed);
  }
  if (l.textSize > kMaxTextSize || ReadLe(h + kBlockSizeAt, 4) != kBlockSize ||
      ReadLe(h + kBlockCountAt, 4) != l.blockCount || ReadLe(h + kStringsAt, 8) != l.strings ||
      ReadLe(h + kSectionsAt, 8) != l.sections || ReadLe(h + kIndexAt, 8) != l.index ||
      ReadLe(h + kTextAt, 8) != l.text || ReadLe(h + kCrcTableAt, 8) != l.crcTable ||
      ReadLe(h + kImageSizeAt, 8) != l.imageSize)
    return "damaged image: its layout is inconsistent";
  if (bytes.size() != l.imageSize) return "damaged image: it is truncated or has bytes after its end";
  std::span<const std::uint8_t> table(h + l.crcTable, 4 * l.blockCount);
  if (ReadLe(h + l.crcTable + 4 * l.blockCount, 4) != CrcOf(table))
    return "damaged image: its block checksums are damaged";

  bytes_ = bytes;
  line_count_ = static_cast<std::uint32_t>(line_count);
  layout_ = l;
  block_state_.assign(layout_.blockCount, 0);
  const std::string damaged = "damaged image: its settings or sections are damaged";
  if (!RangeSound(l.strings, l.index)) return damaged;
  text_at_ = 4 * (line_count + 1);
  text_size_ = packed ? 0 : l.textSize;  // a compressed image's from its block table
  body_size_ = text_at_ + text_size_;
  if (!packed && (Le32(h + l.index) != 0 || Le32(h + l.index + 4 * line_count) != l.textSize))
    return "damaged image: its line index is damaged";
  settings_ = ReadStrings(h + l.strings, h[kBannerCountAt], h[kInfoCountAt]);
  settings_.margin = h[kMarginAt];
  settings_.colourScheme = h[kColourSchemeAt];
  settings_.menuStyle = h[kMenuStyleAt];
  settings_.outputPermission = h[kOutputPermissionAt];
  settings_.compressed = h[kCompressedAt] != 0;
  section_count_ = static_cast<std::uint32_t>(section_count);
  std::uint64_t previous = 0;
  for (std::uint32_t i = 0; i < section_count_; ++i) {
    const SectionHead s = ReadSectionHead(h + l.sections + kSectionRecordSize * i);
    if (std::string error = CheckSection(s, i, previous, line_count); !error.empty()) return "damaged image: " + error;
    previous = s.first_line;
  }
  damaged_ = false;
  version_ = static_cast<std::uint32_t>(version);
  character_set_ = character_set;
  if (std::string error = OpenTables(); !error.empty()) return error;
  if (!packed) return blocks_ == 0 ? "" : "damaged image: its block table is inconsistent";
  if (blocks_ == 0 && tables_fault_.empty()) return "damaged image: its block table is inconsistent";
  // Without a sound block table (its directory or itself damaged) no line
  // can be read: each reads as blank.
  text_lost_ = blocks_ == 0;
  damaged_ = damaged_ || text_lost_;
  if (text_lost_) return {};
  // The index's first and last entries, as a plain image's (unless their
  // blocks are damaged: their lines then read as blank).
  const std::uint8_t* first = Body(0, 4);
  const std::uint8_t* last = Body(text_at_ - 4, text_at_);
  return (first && Le32(first) != 0) || (last && Le32(last) != text_size_) ? "damaged image: its line index is damaged"
                                                                           : "";
}

namespace {

std::string TagName(const std::uint8_t* tag) {
  std::string name;
  for (int i = 0; i < 4; ++i) name += tag[i] >= 0x20 && tag[i] < 0x7F ? static_cast<char>(tag[i]) : '?';
  return name;
}

}  // namespace

// The directory is read whole when the image opens: its entries in order
// of their tags, each table just past the one before it, the last ending at
// the block checksums. A table it does not know is skipped unless required.
// The tables' faults leave the text readable; a directory out of order is
// refused, as a layout that disagrees with itself is.
[[gnu::cold]] std::string LongImage::OpenTables() {
  const Layout& l = layout_;
  if (l.tableCount == 0) return {};
  const std::uint64_t end = l.directory + kEntrySize * l.tableCount;
  // A damaged directory (its block's checksum) leaves the text to read
  // without tables, and the image read as damaged.
  if (!RangeSound(l.directory, end)) {
    tables_fault_ = "its table directory is damaged";
    return {};
  }
  const std::uint8_t* entries = bytes_.data() + l.directory;
  std::uint64_t expected = end;
  for (std::uint64_t i = 0; i < l.tableCount; ++i) {
    const std::uint8_t* e = entries + kEntrySize * i;
    const std::uint64_t size = ReadLe(e + 16, 8);
    if ((i > 0 && std::memcmp(e - kEntrySize, e, 4) >= 0) || ReadLe(e + 8, 8) != expected ||
        size > l.crcTable - expected)
      return "damaged image: its table directory is inconsistent";
    expected += size;
  }
  if (expected != l.crcTable) return "damaged image: its table directory is inconsistent";
  for (std::uint64_t i = 0; i < l.tableCount; ++i) {
    const std::uint8_t* e = entries + kEntrySize * i;
    if (std::memcmp(e, kBlocksTag, 4) == 0) {
      if (std::string error = OpenBlocks(ReadLe(e + 8, 8), ReadLe(e + 16, 8)); !error.empty()) return error;
      continue;
    }
    using Opener = void (LongImage::*)(std::uint64_t, std::uint64_t);
    static constexpr std::pair<const char*, Opener> kKnown[] = {{kAnchorTag, &LongImage::OpenAnchors},
                                                                {kLinkTag, &LongImage::OpenLinks},
                                                                {kStyleTag, &LongImage::OpenStyles},
                                                                {kTitleTag, &LongImage::OpenTitles}};
    const auto* known = std::find_if(std::begin(kKnown), std::end(kKnown),
                                     [e](const auto& k) { return std::memcmp(e, k.first, 4) == 0; });
    if (known == std::end(kKnown) && (ReadLe(e + 4, 4) & kTableRequired))
      return "the image needs a table this docview does not read (" + TagName(e) + "); a newer docview is needed";
    if (known != std::end(kKnown)) (this->*known->second)(ReadLe(e + 8, 8), ReadLe(e + 16, 8));
  }
  return {};
}

// The style runs are checked whole: they start at line 1, in rising order,
// within the text. A table that is not sound is left unused, and the image
// reads as damaged.
[[gnu::cold]] void LongImage::OpenStyles(std::uint64_t offset, std::uint64_t size) {
  const std::uint64_t runs = size / kRunSize;
  bool sound = size % kRunSize == 0 && runs >= 1 && runs <= line_count_ && RangeSound(offset, offset + size);
  for (std::uint64_t i = 0, previous = 0; sound && i < runs; ++i) {
    const std::uint8_t* r = bytes_.data() + offset + kRunSize * i;
    const std::uint64_t first = ReadLe(r, 4);
    sound = first > previous && first <= line_count_ && (i > 0 || first == 1) && ReadLe(r + 5, 3) == 0;
    previous = first;
  }
  if (!sound) {
    tables_fault_ = "its line style table is damaged";
    damaged_ = true;
    return;
  }
  styles_ = offset;
  style_runs_ = static_cast<std::uint32_t>(runs);
}

// The title table is checked whole: its offsets start at 0 and end at its
// size, and each title is longer than its record's room and at most 255
// characters, or absent. A table that is not sound is left unused, and the
// image reads as damaged with the records' titles.
[[gnu::cold]] void LongImage::OpenTitles(std::uint64_t offset, std::uint64_t size) {
  const std::uint64_t titles = 4 * (std::uint64_t{section_count_} + 1);
  bool sound = size >= titles && RangeSound(offset, offset + size);
  const std::uint8_t* p = bytes_.data() + offset;
  sound = sound && ReadLe(p, 4) == 0 && ReadLe(p + titles - 4, 4) == size - titles;
  for (std::uint32_t i = 0; sound && i < section_count_; ++i) {
    const std::uint64_t first = ReadLe(p + 4 * i, 4), end = ReadLe(p + 4 * i + 4, 4);
    sound = end == first || (end > first + kSectionTitleRoom && end - first <= kMaxFullTitle);
  }
  if (!sound) {
    tables_fault_ = "its section title table is damaged";
    damaged_ = true;
    return;
  }
  titles_ = offset;
}

namespace {

Link ReadLink(const std::uint8_t* r) {
  const std::uint32_t word = static_cast<std::uint32_t>(ReadLe(r, 4));
  return Link{word & kLineBits, r[4], r[5], static_cast<std::uint32_t>((word >> 29) << 16 | ReadLe(r + 6, 2)),
              (word & kContinuesBit) != 0};
}

}  // namespace

// The link table is checked whole when the image opens: its counts fit its
// size, its records are in order without overlapping, and every target and
// string lies where it may. A table that is not sound is left unused.
[[gnu::cold]] void LongImage::OpenLinks(std::uint64_t offset, std::uint64_t size) {
  const std::uint8_t* p = bytes_.data() + offset;
  bool sound = size >= 8 && RangeSound(offset, offset + size);
  const std::uint64_t links = sound ? ReadLe(p, 4) : 0, targets = sound ? ReadLe(p + 4, 4) : 0;
  const std::uint64_t records = 8 + kLinkRecordSize * (links + targets);
  sound = sound && targets <= kMaxTargets && records <= size;
  Link before;
  for (std::uint64_t i = 0; sound && i < links; ++i) {
    const Link l = ReadLink(p + 8 + kLinkRecordSize * i);
    sound = CheckLink(l, i ? &before : nullptr, line_count_, targets).empty();
    before = l;
  }
  const std::uint64_t strings = size - (sound ? records : 0);
  for (std::uint64_t i = 0; sound && i < targets; ++i) {
    const std::uint8_t* t = p + 8 + kLinkRecordSize * (links + i);
    const std::uint64_t length = ReadLe(t + 2, 2), at = ReadLe(t + 4, 4);
    if (t[0] == static_cast<std::uint8_t>(TargetKind::kHere)) {
      sound = at >= 1 && at <= line_count_ && t[1] <= 254;
      continue;
    }
    sound = (t[0] == static_cast<std::uint8_t>(TargetKind::kOther) ||
             t[0] == static_cast<std::uint8_t>(TargetKind::kUrl)) &&
            t[1] == 0 && length >= 1 && at <= strings && length <= strings - at &&
            !HasControl({reinterpret_cast<const char*>(p + records + at), length});
  }
  if (!sound) {
    tables_fault_ = "its link table is damaged";
    damaged_ = true;
    return;
  }
  links_ = offset;
  link_count_ = static_cast<std::uint32_t>(links);
  target_count_ = static_cast<std::uint32_t>(targets);
}

Link LongImage::LinkAt(std::uint32_t i) const {
  if (i >= link_count_) return {};
  return ReadLink(bytes_.data() + links_ + 8 + kLinkRecordSize * i);
}

std::uint32_t LongImage::FirstLinkFrom(std::uint32_t line) const {
  std::uint32_t low = 0, high = link_count_;
  while (low < high) {
    const std::uint32_t mid = low + (high - low) / 2;
    if ((ReadLe(bytes_.data() + links_ + 8 + kLinkRecordSize * mid, 4) & kLineBits) < line) low = mid + 1;
    else high = mid;
  }
  return low;
}

Target LongImage::TargetAt(std::uint32_t i) const {
  if (i >= target_count_) return {};
  const std::uint64_t records = 8 + kLinkRecordSize * (std::uint64_t{link_count_} + target_count_);
  const std::uint8_t* t = bytes_.data() + links_ + 8 + kLinkRecordSize * (std::uint64_t{link_count_} + i);
  Target target;
  target.kind = static_cast<TargetKind>(t[0]);
  if (target.kind == TargetKind::kHere) {
    target.cell = t[1];
    target.width = static_cast<std::uint16_t>(ReadLe(t + 2, 2));
    target.line = static_cast<std::uint32_t>(ReadLe(t + 4, 4));
  } else {
    target.text.assign(reinterpret_cast<const char*>(bytes_.data() + links_ + records + ReadLe(t + 4, 4)),
                       ReadLe(t + 2, 2));
  }
  return target;
}

// The anchor table is checked whole: names in the names part, in rising
// order and none twice, each on a line of the text.
[[gnu::cold]] void LongImage::OpenAnchors(std::uint64_t offset, std::uint64_t size) {
  const std::uint8_t* p = bytes_.data() + offset;
  bool sound = size >= 4 && RangeSound(offset, offset + size);
  const std::uint64_t count = sound ? ReadLe(p, 4) : 0;
  sound = sound && count <= (size - 4) / kAnchorRecordSize;
  const std::uint64_t names = 4 + kAnchorRecordSize * count;
  std::string_view before;
  for (std::uint64_t i = 0; sound && i < count; ++i) {
    const std::uint8_t* r = p + 4 + kAnchorRecordSize * i;
    const std::uint64_t at = ReadLe(r, 4), length = ReadLe(r + 4, 2), line = ReadLe(r + 8, 4);
    sound = length >= 1 && length <= kMaxAnchorName && at <= size - names && length <= size - names - at && r[7] == 0 &&
            line >= 1 && line <= line_count_;
    if (!sound) break;
    const std::string_view name(reinterpret_cast<const char*>(p + names + at), length);
    sound = !HasControl(name) && (i == 0 || before < name);
    before = name;
  }
  if (!sound) {
    tables_fault_ = "its anchor table is damaged";
    damaged_ = true;
    return;
  }
  anchors_ = offset;
  anchor_count_ = static_cast<std::uint32_t>(count);
}

std::string_view LongImage::AnchorName(std::uint32_t i) const {
  const std::uint8_t* r = bytes_.data() + anchors_ + 4 + kAnchorRecordSize * i;
  const std::uint64_t names = 4 + kAnchorRecordSize * std::uint64_t{anchor_count_};
  return {reinterpret_cast<const char*>(bytes_.data() + anchors_ + names + ReadLe(r, 4)), ReadLe(r + 4, 2)};
}

Anchor LongImage::AnchorAt(std::uint32_t i) const {
  if (i >= anchor_count_) return {};
  const std::uint8_t* r = bytes_.data() + anchors_ + 4 + kAnchorRecordSize * i;
  return Anchor{std::string(AnchorName(i)), static_cast<std::uint32_t>(ReadLe(r + 8, 4)), r[6]};
}

std::uint32_t LongImage::FindAnchor(std::string_view name) const {
  std::uint32_t low = 0, high = anchor_count_;
  while (low < high) {
    const std::uint32_t mid = low + (high - low) / 2;
    if (AnchorName(mid) < name) low = mid + 1;
    else high = mid;
  }
  return low < anchor_count_ && AnchorName(low) == name ? low : anchor_count_;
}

std::string LongImage::FullTitle(std::uint32_t i) const {
  if (titles_ == 0 || i >= section_count_) return SectionAt(i).title;
  const std::uint8_t* p = bytes_.data() + titles_;
  const std::uint64_t first = ReadLe(p + 4 * i, 4), end = ReadLe(p + 4 * i + 4, 4);
  if (first == end) return SectionAt(i).title;
  const std::uint64_t at = 4 * (std::uint64_t{section_count_} + 1) + first;
  return std::string(reinterpret_cast<const char*>(p + at), end - first);
}

std::uint8_t LongImage::LineStyle(std::uint32_t line) const {
  if (style_runs_ == 0 || line < 1 || line > line_count_) return kStyleProse;
  // The last run starting at or before line.
  std::uint32_t low = 0, high = style_runs_;
  while (high - low > 1) {
    const std::uint32_t mid = low + (high - low) / 2;
    if (ReadLe(bytes_.data() + styles_ + kRunSize * mid, 4) <= line) low = mid;
    else high = mid;
  }
  return bytes_[styles_ + kRunSize * low + 4];
}

Section LongImage::SectionAt(std::uint32_t i) const {
  if (i >= section_count_) return {};
  return ReadSection(bytes_.data() + layout_.sections + kSectionRecordSize * i);
}

std::vector<Section> LongImage::Sections() const {
  std::vector<Section> sections;
  sections.reserve(section_count_);
  for (std::uint32_t i = 0; i < section_count_; ++i) sections.push_back(SectionAt(i));
  return sections;
}

Digest LongImage::StoredDigest() const {
  // Stays all zero when no image is open.
  Digest d{};
  if (bytes_.size() >= kHeaderSize) std::memcpy(d.data(), bytes_.data() + kDigestOffset, kDigestSize);
  return d;
}

// Computes a block's checksum on its first use and keeps the verdict in block_state_, so later
// reads cost one lookup. A damaged block is not tried again before the next Open.
bool LongImage::BlockSound(std::uint64_t block) const {
  if (block >= layout_.blockCount) return false;
  std::uint8_t& state = block_state_[block];
  if (state == 0) {
    // Block 0 starts at 256, right after the header, and block 1 at 65,792.
    std::uint64_t first = kHeaderSize + block * kBlockSize;
    std::uint64_t end = std::min<std::uint64_t>(first + kBlockSize, layout_.crcTable);
    const std::span<const std::uint8_t> bytes = bytes_.subspan(first, end - first);
    // The stored value was made by Crc32, so a function given through SetBlockChecksum must return
    // the same result for the same bytes.
    bool sound = (block_checksum_ ? block_checksum_(bytes) : CrcOf(bytes)) == ReadLe(bytes_.data() + layout_.crcTable + 4 * block, 4);
    state = sound ? 1 : 2;
  }
  if (state == 2) damaged_ = true;
  return state == 1;
}

// The blocks holding bytes [first, end) of the image are all sound.
bool LongImage::RangeSound(std::uint64_t first, std::uint64_t end) const {
  // An empty range counts as sound wherever it lies; one that is reversed or leaves the checked
  // area does not. The header and the checksum table are outside that area.
  if (first < kHeaderSize || end > layout_.crcTable || first >= end) return first == end;
  // end is exclusive, hence the - 1: the range 256 to 65,792 needs block 0 alone.
  for (std::uint64_t b = (first - kHeaderSize) / kBlockSize; b <= (end - 1 - kHeaderSize) / kBlockSize; ++b)
    if (!BlockSound(b)) return false;
  return true;
}

// Bytes [first, end) of the body (the index, then the text): where they lie
// in a plain image once their blocks are found sound, or expanded; null
// when they cannot be read.
const std::uint8_t* LongImage::Body(std::uint64_t first, std::uint64_t end) const {
  if (text_lost_ || first > end || end > body_size_) return nullptr;
  if (blocks_ != 0) return first == end ? bytes_.data() : ExpandedRange(first, end);
  return RangeSound(layout_.index + first, layout_.index + end) ? bytes_.data() + layout_.index + first : nullptr;
}

// Line's bytes fit the text when they end at a CR, start just after one
// (or where the text starts) and the entry before their start is lower
// still: no two lines overlap, and a line holds no other CR than its last.
// The line's first byte, or null.
const std::uint8_t* LongImage::LineRange(std::uint32_t line, std::uint64_t& first, std::uint64_t& end) const {
  const std::uint64_t from = 4 * std::uint64_t{line >= 2 ? line - 2 : line - 1};
  const std::uint8_t* entries = Body(from, 4 * (std::uint64_t{line} + 1));
  if (entries == nullptr) return nullptr;
  const std::uint8_t* entry = entries + 4 * std::uint64_t{line - 1} - from;
  first = Le32(entry);
  end = Le32(entry + 4);
  if (line >= 2 && Le32(entry - 4) >= first) return nullptr;
  if (first >= end || end > text_size_ || end - first > kMaxLineBytes) return nullptr;
  const std::uint64_t before = first > 0 ? first - 1 : 0;
  const std::uint8_t* text = Body(text_at_ + before, text_at_ + end);
  if (text == nullptr || text[end - 1 - before] != kLineEnd || (first > 0 && text[0] != kLineEnd)) return nullptr;
  return text + (first - before);
}

bool LongImage::LineSound(std::uint32_t line) const {
  std::uint64_t first = 0, end = 0;
  return line >= 1 && line <= line_count_ && LineRange(line, first, end) != nullptr;
}

std::span<const std::uint8_t> LongImage::LineBytes(std::uint32_t line) const {
  if (line < 1 || line > line_count_) return {};
  std::uint64_t first = 0, end = 0;
  const std::uint8_t* text = LineRange(line, first, end);
  if (text == nullptr) {
    damaged_ = true;
    return {};
  }
  const std::span<const std::uint8_t> bytes(text, end - first - 1);
  if (character_set_ == kUtf8 && !IsCellLine(bytes) && !IsSoundUtf8(bytes)) damaged_ = true;
  return bytes;
}

std::span<const std::uint8_t> LongImage::LineRun(std::uint32_t first, std::uint32_t last) const {
  if (first < 1 || first > last || last > line_count_) return {};
  const std::uint64_t from = 4 * std::uint64_t{first >= 2 ? first - 2 : first - 1};
  const std::uint8_t* entries =
      BodyRun(from, 4 * (std::uint64_t{last} + 1), expansion_ ? &expansion_->entries : nullptr);
  if (entries == nullptr) return {};
  const auto entry = [&entries, from](std::uint32_t i) { return Le32(entries + 4 * std::uint64_t{i} - from); };
  const std::uint64_t begin = entry(first - 1);
  // The run starts where the line before it ends, as LineRange checks it.
  if (first >= 2 && entry(first - 2) >= begin) return {};
  std::uint64_t at = begin;
  for (std::uint32_t line = first; line <= last; ++line) {
    const std::uint64_t end = entry(line);
    if (end <= at || end > text_size_ || end - at > kMaxLineBytes) return {};
    at = end;
  }
  // Reading the text may replace the block the entries lie in: they are
  // kept while it is read.
  if (expansion_ && entries != expansion_->entries.data()) {
    expansion_->entries.assign(entries, entries + 4 * (std::uint64_t{last} + 1) - from);
    entries = expansion_->entries.data();
  }
  const std::uint64_t before = begin > 0 ? begin - 1 : 0;
  const std::uint8_t* text = BodyRun(text_at_ + before, text_at_ + at, expansion_ ? &expansion_->run : nullptr);
  if (text == nullptr || (begin > 0 && text[0] != kLineEnd)) return {};
  for (std::uint32_t line = first; line <= last; ++line)
    if (text[entry(line) - 1 - before] != kLineEnd) return {};
  return {text + (begin - before), at - begin};
}

[[gnu::cold]] std::string LongImage::CheckFully(const DigestFunction& digest) const {
  if (bytes_.empty()) return "no long image";
  for (std::uint64_t b = 0; b < layout_.blockCount; ++b)
    if (!BlockSound(b)) return "damaged image: block " + std::to_string(b + 1) + " does not match its checksum";
  if (!tables_fault_.empty()) return "damaged image: " + tables_fault_;
  for (std::uint32_t k = 0; k < block_count_; ++k)
    if (Expanded(k) == nullptr)
      return "damaged image: compressed block " + std::to_string(k + 1) + " does not expand to its size";
  for (std::uint32_t line = 1; line <= line_count_; ++line) {
    std::uint64_t first = 0, end = 0;
    const std::uint8_t* text = LineRange(line, first, end);
    if (text == nullptr) return "damaged image: line " + std::to_string(line) + " is damaged";
    // Its content keeps the rules of a line as well as its ends.
    const std::span<const std::uint8_t> bytes(text, end - first);
    if (character_set_ == kUtf8 && !IsCellLine(bytes)) {
      if (std::string fault = CheckUtf8Line(bytes.first(bytes.size() - 1)); !fault.empty())
        return "damaged image: line " + std::to_string(line) + " " + fault;
      continue;
    }
    const std::string fault = CheckLine(bytes, settings_.compressed);
    if (!fault.empty()) return "damaged image: line " + std::to_string(line) + ": " + fault;
  }
  if (character_set_ == kUtf8)
    if (std::string fault = CheckUtf8Strings(); !fault.empty()) return "damaged image: " + fault;
  Digest sum = digest(bytes_.subspan(kHeaderSize));
  if (sum != StoredDigest()) return "damaged image: its digest does not match";
  return {};
}

// An ordinary line of a UTF-8 image (without its CR): sound UTF-8, at
// most 255 cells as the line layout counts them (a Tab 8, an emphasis
// code and "~" none, any other code one) and no cluster of more than 32
// characters.
std::string LongImage::CheckUtf8Line(std::span<const std::uint8_t> line) const {
  if (!IsSoundUtf8(line)) return "is not valid UTF-8";
  std::size_t cells = 0;
  for (std::size_t at = 0; at < line.size();) {
    const ClusterCells piece = Utf8LinePiece(line, at, text_tables_);
    const auto characters = std::count_if(line.begin() + static_cast<std::ptrdiff_t>(at),
                                          line.begin() + static_cast<std::ptrdiff_t>(at + piece.size),
                                          [](std::uint8_t b) { return (b & 0xC0) != 0x80; });
    if (static_cast<std::size_t>(characters) > kMaxClusterCharacters)
      return "has a character with more than 32 marks joined to it";
    cells += static_cast<std::size_t>(piece.width);
    at += piece.size;
  }
  if (cells > kMaxLineText) return "is " + std::to_string(cells) + " cells wide (at most 255)";
  return {};
}

// The strings, the section records' titles and the full titles of a UTF-8
// image are UTF-8.
[[gnu::cold]] std::string LongImage::CheckUtf8Strings() const {
  const auto sound = [](std::string_view s) { return IsSoundUtf8(BytesOf(s)); };
  bool strings = sound(settings_.title);
  for (const std::string& s : settings_.bannerLines) strings = strings && sound(s);
  for (const std::string& s : settings_.infoLines) strings = strings && sound(s);
  if (!strings) return "its title, banner or information lines are not valid UTF-8";
  for (std::uint32_t i = 0; i < section_count_; ++i)
    if (!sound(SectionAt(i).title) || !sound(FullTitle(i)))
      return "the title of section " + std::to_string(i + 1) + " is not valid UTF-8";
  return {};
}

bool HasLongTrailer(std::span<const std::uint8_t> file) {
  // The size test comes first, as the subtraction would wrap for a file shorter than a trailer.
  return file.size() >= kTrailerSize &&
         std::memcmp(file.data() + file.size() - kTrailerSize, kTrailerMagic, sizeof kTrailerMagic) == 0;
}

Located LocateLongImage(std::span<const std::uint8_t> file) {
  if (!HasLongTrailer(file)) return {{}, "no document image"};
  const std::uint64_t size = ReadLe(file.data() + file.size() - kTrailerSize + 8, 8);
  // Comparing with what is left before the trailer avoids a sum that could overflow with a huge
  // stored size.
  if (size < kHeaderSize || size > file.size() - kTrailerSize) return {{}, "damaged image: its size is wrong"};
  // The result is a view into file, found by its position alone; its contents are checked when
  // LongImage::Open reads it.
  return {file.subspan(file.size() - kTrailerSize - size, size), {}};
}

// A long image the executable already carries stays in it, so a caller replacing one takes it off
// first with WithoutLongImage.
std::vector<std::uint8_t> AppendLongImage(std::vector<std::uint8_t> executable, std::span<const std::uint8_t> image) {
  executable.insert(executable.end(), image.begin(), image.end());
  std::uint8_t trailer[kTrailerSize] = {};
  std::memcpy(trailer, kTrailerMagic, sizeof kTrailerMagic);
  WriteLe(trailer + 8, image.size(), 8);
  // The trailer must be the last thing in the file, because LocateLongImage looks for it from the
  // end.
  executable.insert(executable.end(), trailer, trailer + kTrailerSize);
  return executable;
}

std::span<const std::uint8_t> WithoutLongImage(std::span<const std::uint8_t> file) {
  Located located = LocateLongImage(file);
  // A trailer with a wrong size also leaves the file whole, since where the program ends is then
  // unknown.
  if (!located.error.empty()) return file;
  // With a 1000-byte program and a 2000-byte image the file has 3024 bytes, and the first 1000 are
  // returned as a view, not a copy.
  return file.first(file.size() - kTrailerSize - located.image.size());
}

}  // namespace image::longimage
