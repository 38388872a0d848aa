#include <algorithm>
#include <atomic>
#include <thread>

#include "image/long_image.h"
#include "platform/deflate.h"
#include "platform/sha256.h"
#include "tools/docimage/image_writers.h"
#include "tools/docimage/link_builder.h"

namespace docimage {

namespace {

std::string ToText(const ByteString& b) { return std::string(b.begin(), b.end()); }

}  // namespace

bool HasLinks(const SourceDocument& doc) {
  return std::any_of(doc.marks.begin(), doc.marks.end(),
                     [](const SourceMark& m) { return m.kind == MarkKind::kLinkStart; });
}

std::string LongImageReason(const SourceDocument& doc) {
  if (HasLinks(doc)) return "it has links";
  if (doc.lines.size() > image::kMaxLines) return "it has more than 16,800 lines";
  if (doc.sections.size() > image::kMaxSections) return "it has more than 56 sections";
  bool placed =
      std::any_of(doc.lines.begin(), doc.lines.end(), [](const SourceLineItem& l) { return l.at.has_value(); });
  if (placed) return {};
  // Phrases stand for at most six characters: a text six times the area
  // cannot fit it compressed either, and is not encoded twice to say so.
  const std::size_t plain = TextSize(doc, false);
  if (plain <= image::kTextAreaSize) return {};
  const bool compressed = doc.compressed.value_or(true);
  const std::size_t needed = compressed && plain <= 6 * image::kTextAreaSize ? TextSize(doc, true) : plain;
  if (needed <= image::kTextAreaSize) return {};
  return "its text needs " + Thousands(needed) + " bytes" + (compressed ? " with compression" : "") +
         ", over the 64,512 a classic image holds";
}

namespace {

image::longimage::Settings LongSettings(const SourceDocument& doc, bool compressed) {
  image::longimage::Settings s;
  s.margin = doc.margin.value_or(0);
  s.colourScheme = doc.scheme.value_or(0);
  s.menuStyle = doc.menuStyle.value_or(1);
  s.outputPermission = doc.output.value_or(3);
  s.compressed = compressed;
  s.title = ToText(doc.title.value_or(ByteString{}));
  for (const ByteString& b : doc.banners) s.bannerLines.push_back(ToText(b));
  if (!doc.noInfo && doc.infos.empty()) {
    for (std::string_view line : kDefaultInfoLines) s.infoLines.emplace_back(line);
  } else {
    for (const ByteString& b : doc.infos) s.infoLines.push_back(ToText(b));
  }
  return s;
}

}  // namespace

std::vector<std::uint8_t> WriteLongImage(SourceDocument doc, const std::string& note,
                                         const std::function<void(int)>& report, std::vector<Diagnostic>& out,
                                         const std::vector<std::uint8_t>& source_styles,
                                         const std::map<std::size_t, std::string>& full_titles,
                                         bool warn_missing_anchors, bool compress) {
  if (!doc.patches.empty() ||
      std::any_of(doc.lines.begin(), doc.lines.end(), [](const SourceLineItem& l) { return l.at.has_value(); }))
    out.push_back({0, 0, true,
                   "@at and @patch place bytes in a classic image, and this document is built as a long image" +
                       (note.empty() ? std::string() : " (" + note + ")")});
  // A UTF-8 image's bytes from 7Fh on are its characters, never phrases.
  if (doc.utf8 && doc.compressed.value_or(false))
    out.push_back({0, 0, false, "a UTF-8 image is not phrase-compressed: @compress on is left out"});
  const bool compressed = !doc.utf8 && doc.compressed.value_or(false);
  const Charset charset = doc.utf8 ? Charset::kUtf8 : Charset::kCp437;
  image::longimage::Document built;
  built.characterSet = doc.utf8 ? image::longimage::kUtf8 : image::longimage::kCodePage437;
  built.settings = LongSettings(doc, compressed);
  built.lines.reserve(doc.lines.size());
  Progress progress(report, doc.lines.size(), 50, 100);
  LinkBuilder links(doc.marks);
  // Each line's source bytes go once it is stored, and the list of them
  // before the image is made: the document is not held three times over.
  for (SourceLineItem& item : doc.lines) {
    progress.At(built.lines.size());
    std::string error;
    if (!doc.marks.empty() && item.kind == LineKind::Text)
      item.bytes = links.TakeLine(static_cast<std::uint32_t>(built.lines.size() + 1), item.bytes);
    ByteString bytes = StoredLine(item, compressed, error, charset);
    if (!error.empty()) out.push_back({item.sourceLine, 1, true, error});
    built.lines.emplace_back(bytes.begin(), bytes.end() - 1);  // without its CR
    if (!source_styles.empty())
      built.lineStyles.push_back(item.sourceLine >= 1 && item.sourceLine <= source_styles.size()
                                     ? source_styles[item.sourceLine - 1]
                                     : image::longimage::kStyleProse);
    ByteString().swap(item.bytes);
  }
  std::vector<SourceLineItem>().swap(doc.lines);
  links.Finish(built, out, warn_missing_anchors);
  for (const SectionItem& s : doc.sections) {
    built.sections.push_back({static_cast<std::uint32_t>(s.firstLine), s.level, ToText(s.title)});
    const auto full = full_titles.find(s.sourceLine);
    if (!full_titles.empty()) built.fullTitles.push_back(full == full_titles.end() ? std::string() : full->second);
  }
  std::size_t text_size = 0;
  for (const std::string& line : built.lines) text_size += line.size() + 1;
  const image::longimage::CompressFunction compressor =
      compress && text_size > kCompressFrom ? CompressBlocks : image::longimage::CompressFunction();
  std::vector<std::uint8_t> bytes;
  if (!HasError(out)) {
    image::longimage::BuildResult image = image::longimage::BuildLongImage(built, platform::Sha256, compressor);
    if (report) report(100);
    if (!image.error.empty()) out.push_back({0, 0, true, image.error});
    bytes = std::move(image.bytes);
  }
  return bytes;
}

namespace {

// libdeflate's level 12 is its smallest (about 4 % under level 9 on prose
// in 64 KB blocks) and compresses at about 6.5 MB/s a thread.
constexpr int kLevel = 12;
constexpr unsigned kMostThreads = 4;

}  // namespace

std::vector<std::vector<std::uint8_t>> CompressBlocks(const std::vector<std::span<const std::uint8_t>>& blocks) {
  std::vector<std::vector<std::uint8_t>> stored(blocks.size());
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t i = next++; i < blocks.size(); i = next++) stored[i] = platform::Deflate(blocks[i], kLevel);
  };
  std::vector<std::thread> threads;
  const unsigned count = std::clamp(std::thread::hardware_concurrency(), 1u, kMostThreads);
  for (unsigned t = 1; t < count; ++t) threads.emplace_back(work);
  work();
  for (std::thread& t : threads) t.join();
  return stored;
}

}  // namespace docimage
