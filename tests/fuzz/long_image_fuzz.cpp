// Fuzzes the long image kind's header, section table and line index: a
// sound image is built from the input, then damaged by the input's edits,
// and (when the input says so) its checksums are made to match again, as
// a faulty writer would leave them. Opening must refuse it or read every
// line without a read outside the image's own bytes (the image lies in a
// heap block of exactly its size), and the full check must agree with what
// reading met.
//
// Input: byte 0: bit 0 reseals the checksums, bits 1..7 the number of edits
// (each three bytes: a position, little-endian, in the first 64 KB; a value
// XORed in); then the document: lines split at LF, a line starting with '#'
// also starts a section of level 1..3 (its second byte's low bits). When
// the first line starts with '!', every line has a style (its first byte's
// low four bits) and the image is built with its style table. A section
// title longer than a record's 40 characters goes whole (up to 255) into the
// title table. A line starting with '@' holds a link (its second and third
// bytes its cells, the fourth its target's kind, the rest the target's text
// or line), one starting with '&' an anchor named by the rest: the link and
// anchor tables are read whole, as built or as damaged. When the document
// starts with 'Z', its index and text are stored compressed, in blocks (then
// the edits damage the deflated bytes, and reading expands them by
// libdeflate).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "image/document.h"
#include "image/image_store.h"
#include "image/long_image.h"
#include "platform/deflate.h"

using namespace image;

namespace {

// A cheap stand-in for the edition digest that every byte changes: eight
// bytes at a step into a 64-bit hash, spread over the digest.
longimage::Digest FakeDigest(std::span<const std::uint8_t> bytes) {
  std::uint64_t hash = 0xCBF29CE484222325u ^ bytes.size();
  const std::uint8_t* at = bytes.data();
  for (std::size_t left = bytes.size(); left > 0;) {
    std::uint64_t word = 0;
    const std::size_t step = std::min<std::size_t>(left, 8);
    std::memcpy(&word, at, step);
    hash = (hash ^ word) * 0x100000001B3u;
    hash ^= hash >> 29;
    at += step;
    left -= step;
  }
  longimage::Digest d{};
  for (std::size_t i = 0; i < d.size(); i += 8, hash = hash * 0x9E3779B97F4A7C15u + 1) std::memcpy(d.data() + i, &hash, 8);
  return d;
}

std::uint64_t Le(const std::vector<std::uint8_t>& b, std::size_t at, int n) {
  std::uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | b[at + static_cast<std::size_t>(i)];
  return v;
}

void PutLe(std::vector<std::uint8_t>& b, std::size_t at, std::uint64_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The block checksums, the table's and the header's, from the bytes as they
// are (the layout read from the header, as built).
void Reseal(std::vector<std::uint8_t>& b, std::uint64_t blocks, std::uint64_t table) {
  for (std::uint64_t k = 0; k < blocks; ++k) {
    const std::uint64_t first = longimage::kHeaderSize + k * longimage::kBlockSize;
    const std::uint64_t end = std::min<std::uint64_t>(first + longimage::kBlockSize, table);
    PutLe(b, table + 4 * k, Crc32(b.data() + first, end - first));
  }
  PutLe(b, table + 4 * blocks, Crc32(b.data() + table, 4 * blocks));
  PutLe(b, 252, Crc32(b.data(), 252));
}

std::vector<std::vector<std::uint8_t>> Deflating(const std::vector<std::span<const std::uint8_t>>& blocks) {
  std::vector<std::vector<std::uint8_t>> stored;
  for (std::span<const std::uint8_t> b : blocks) stored.push_back(platform::Deflate(b, 1));
  return stored;
}

std::string Printable(std::string text) {
  std::erase_if(text, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
  return text.empty() ? "x" : text;
}

// The link a line starting with '@' holds, after the links before it.
void AddLink(longimage::Document& d, const std::string& line) {
  if (line.size() < 4) return;
  const auto at = static_cast<std::uint32_t>(d.lines.size() + 1);
  longimage::Link link{at, static_cast<std::uint8_t>(line[1] % 200), 0, 0, false};
  link.end = static_cast<std::uint8_t>(link.first + 1 + static_cast<unsigned char>(line[2]) % 50);
  const bool carried = (line[2] & 0x80) && !d.links.empty() && d.links.back().line + 1 == at;
  if (carried) link = {at, 0, link.end, d.links.back().target, true};
  if (!carried) {
    longimage::Target t;
    t.kind = static_cast<longimage::TargetKind>(1 + static_cast<unsigned char>(line[3]) % 3);
    if (t.kind == longimage::TargetKind::kHere) t.line = 1 + static_cast<unsigned char>(line[1]) % at;
    else t.text = Printable(line.substr(4));
    link.target = static_cast<std::uint32_t>(d.targets.size());
    d.targets.push_back(t);
  }
  d.links.push_back(link);
}

longimage::Document DocumentOf(const std::uint8_t* data, std::size_t size) {
  longimage::Document d;
  std::string line;
  auto finish = [&d, &line] {
    if (line.size() >= 1 && line[0] == '@') AddLink(d, line);
    if (line.size() >= 2 && line[0] == '&')
      d.anchors.push_back({Printable(line.substr(1, 255)), static_cast<std::uint32_t>(d.lines.size() + 1), 0});
    if (line.size() >= 2 && line[0] == '#')
      d.sections.push_back({static_cast<std::uint32_t>(d.lines.size() + 1), static_cast<std::uint8_t>(1 + (line[1] & 3) % 3),
                            line.substr(2, 40)});
    if (line.size() >= 2 && line[0] == '#') d.fullTitles.push_back(line.substr(2, 255));
    std::replace(line.begin(), line.end(), '\r', ' ');
    d.lines.push_back(line);
    line.clear();
  };
  for (std::size_t i = 0; i < size && d.lines.size() < 300; ++i) {
    if (data[i] == '\n') finish();
    else line += static_cast<char>(data[i]);
  }
  finish();
  if (std::none_of(d.fullTitles.begin(), d.fullTitles.end(), [](const std::string& t) { return t.size() > 40; }))
    d.fullTitles.clear();
  std::sort(d.anchors.begin(), d.anchors.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  d.anchors.erase(
      std::unique(d.anchors.begin(), d.anchors.end(), [](const auto& a, const auto& b) { return a.name == b.name; }),
      d.anchors.end());
  d.settings.compressed = size > 0 && (data[0] & 1);
  if (size > 0 && data[0] == '!')
    for (const std::string& l : d.lines) d.lineStyles.push_back(l.empty() ? 0 : static_cast<std::uint8_t>(l[0] & 15));
  return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const bool reseal = data[0] & 1;
  const std::size_t edits = std::min<std::size_t>(data[0] >> 1, (size - 1) / 3);
  const std::uint8_t* edit = data + 1;
  const std::size_t skip = 1 + 3 * edits;
  const longimage::Document source = DocumentOf(data + skip, size - skip);
  const std::vector<std::uint8_t> styles = source.lineStyles;
  const std::vector<std::string> titles = source.fullTitles;
  const std::size_t links = source.links.size(), anchors = source.anchors.size();
  const bool packed = size > skip && data[skip] == 'Z';
  longimage::BuildResult built =
      longimage::BuildLongImage(source, FakeDigest, packed ? Deflating : longimage::CompressFunction());
  if (!built.error.empty()) return 0;
  std::vector<std::uint8_t>& bytes = built.bytes;
  const std::uint64_t blocks = Le(bytes, 76, 4), table = Le(bytes, 120, 8);
  for (std::size_t e = 0; e < edits; ++e, edit += 3) {
    const std::size_t at = (edit[0] | edit[1] << 8) % bytes.size();
    bytes[at] ^= edit[2];
  }
  if (reseal && table + 4 * blocks + 4 <= bytes.size()) Reseal(bytes, blocks, table);

  // The image alone in a block of its own size.
  auto exact = std::shared_ptr<std::uint8_t[]>(new std::uint8_t[bytes.size()]);
  std::memcpy(exact.get(), bytes.data(), bytes.size());
  std::span<const std::uint8_t> image(exact.get(), bytes.size());
  longimage::LongImage view;
  view.SetBlockExpander(platform::Inflate);
  if (!view.Open(image).empty()) return 0;
  const bool sound = view.CheckFully(FakeDigest).empty();
  // Every link read lies on a line and points at a target, each target's
  // text is free of control characters, and every anchor is found by name.
  if (edits == 0 && (view.LinkCount() != links || view.AnchorCount() != anchors)) std::abort();
  for (std::uint32_t i = 0; i < view.LinkCount(); ++i) {
    const longimage::Link l = view.LinkAt(i);
    if (l.line < 1 || l.line > view.LineCount() || l.end <= l.first || l.target >= view.TargetCount()) std::abort();
    if (view.FirstLinkFrom(l.line) > i) std::abort();
  }
  for (std::uint32_t i = 0; i < view.TargetCount(); ++i) {
    const longimage::Target t = view.TargetAt(i);
    if (std::any_of(t.text.begin(), t.text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
      std::abort();
    if (t.kind == longimage::TargetKind::kHere && (t.line < 1 || t.line > view.LineCount())) std::abort();
  }
  for (std::uint32_t i = 0; i < view.AnchorCount(); ++i)
    if (view.FindAnchor(view.AnchorAt(i).name) != i) std::abort();
  Document document(std::move(view), exact);
  LineDecoderState state;
  for (LineNumber line = 0; line <= document.LineCount() + 1; ++line) {
    std::string text = document.GetLineText(line, state, line % 2 == 0);
    if (text.size() > kMaxLineText) std::abort();
    // An image left as built reads each line's style as written.
    const bool written = edits == 0 && line >= 1 && line <= styles.size();
    if (written && document.LineStyleOf(line) != styles[line - 1]) std::abort();
  }
  for (std::size_t i = 1; i <= document.SectionCount(); ++i) {
    const std::string title = document.FullSectionTitle(i);
    if (title.size() > longimage::kMaxFullTitle) std::abort();
    // An image left as built reads each full title as written.
    const std::string& want =
        i <= titles.size() && titles[i - 1].size() > 40 ? titles[i - 1] : document.SectionTitle(i);
    if (edits == 0 && title != want) std::abort();
  }
  if (sound && document.Damaged()) std::abort();  // the full check passed what reading refused
  return 0;
}
