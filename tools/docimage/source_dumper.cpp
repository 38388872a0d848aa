#include "tools/docimage/source_dumper.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <span>
#include <vector>

#include "image/line_decoder.h"
#include "image/phrase_table.h"
#include "tools/docimage/phrase_encoder.h"
#include "tools/docimage/source_compiler.h"
#include "tools/docimage/source_escapes.h"

namespace docimage {
namespace {

ByteString ToBytes(std::string_view s) { return ByteString(s.begin(), s.end()); }

std::string StringSetting(const char* name, std::string_view value, bool utf8 = false) {
  std::string text = EscapeBytes(ToBytes(value), EscapeContext::String, utf8);
  std::string setting = std::string("@").append(name);
  if (!text.empty()) setting.append(" ").append(text);
  return setting + "\n";
}

std::string HexList(const std::uint8_t* bytes, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out.append(i ? " " : "").append(HexByte(bytes[i]));
  return out;
}

// The settings of either kind of image, as the long kind keeps them.
image::longimage::Settings SettingsOf(const image::ImageHeader& h) {
  image::longimage::Settings s;
  s.title = std::string(h.Title.View());
  s.margin = h.Margin;
  s.colourScheme = h.ColourScheme;
  s.menuStyle = h.MenuStyle;
  for (std::size_t i = 0; i < h.BannerCount; ++i) s.bannerLines.emplace_back(h.BannerLines[i].View());
  for (std::size_t i = 0; i < h.InfoCount; ++i) s.infoLines.emplace_back(h.InfoLines[i].View());
  s.outputPermission = h.OutputPermission;
  s.compressed = h.Compressed != 0;
  return s;
}

void DumpSettings(const image::longimage::Settings& s, std::string& out, bool utf8 = false) {
  if (!s.title.empty()) out += StringSetting("title", s.title, utf8);
  if (s.margin != 0) out += "@margin " + std::to_string(s.margin) + "\n";
  out += "@scheme " + std::to_string(s.colourScheme) + "\n";
  if (s.menuStyle != 1) out += "@menu-style " + std::to_string(s.menuStyle) + "\n";
  for (const std::string& line : s.bannerLines) out += StringSetting("banner", line, utf8);
  bool standard_info = s.infoLines.size() == kDefaultInfoLines.size();
  for (std::size_t i = 0; standard_info && i < s.infoLines.size(); ++i) standard_info = s.infoLines[i] == kDefaultInfoLines[i];
  if (s.infoLines.empty()) out += "@no-info\n";
  for (std::size_t i = 0; !standard_info && i < s.infoLines.size(); ++i)
    out += StringSetting("info", s.infoLines[i], utf8);
  if (s.outputPermission != 3) out += "@output " + std::to_string(s.outputPermission) + "\n";
  if (s.compressed) out += "@compress on\n";
}

// The author's bytes of an ordinary line: phrases expanded, literal marker dropped.
ByteString AuthorBytes(const ByteString& stored, bool compressed, bool& literal) {
  literal = compressed && !stored.empty() && stored[0] == image::kLiteralMarker;
  ByteString text;
  for (std::size_t i = literal ? 1 : 0; i < stored.size(); ++i) {
    std::uint8_t b = stored[i];
    if (compressed && !literal && image::IsPhraseCode(b)) {
      std::string_view phrase = image::PhraseFor(b).Text();
      text.insert(text.end(), phrase.begin(), phrase.end());
    } else {
      text.push_back(b);
    }
  }
  return text;
}

// The values of a cell line, read the way the decoder reads them.
ByteString CellValues(std::span<const std::uint8_t> text, std::size_t start) {
  image::LineDecoderState state;
  image::NoteLineStart(state, text[start]);
  ByteString values;
  std::size_t p = start + 1;
  while (p < text.size() && text[p] != image::kLineEnd) {
    image::CellRun run = ReadRun(text, state, p, 0);
    if (state.LineBeganWithEsc) values.push_back(run.colour);
    values.push_back(run.character);
    values.push_back(run.count);
  }
  return values;
}

std::string CellLineSource(const ByteString& values, bool with_colours) {
  std::string out = with_colours ? "@colour-cells" : "@cells";
  // With colours the values 1Fh, 'A', 5 become " 1F/A*5"; without them 'A', 5 become " A*5".
  // Counting back from step finds the character and the count in both layouts.
  std::size_t step = with_colours ? 3 : 2;
  for (std::size_t i = 0; i + step <= values.size(); i += step) {
    out += ' ';
    if (with_colours) out += HexByte(values[i]) + "/";
    out += EscapeBytes({values[i + step - 2]}, EscapeContext::CellChar);
    out.append("*").append(std::to_string(values[i + step - 1]));
  }
  return out;
}

// The source line (or lines) giving exactly the stored bytes of one line.
// Where a line's links and anchors stand: their cell and their written form.
using LineMarks = std::vector<std::pair<std::size_t, std::string>>;

// The author bytes with each mark's written form at its cell (a piece at a
// time, "~" and emphasis codes taking none).
std::string WithMarks(const ByteString& text, const LineMarks& marks, bool utf8) {
  const Charset charset = utf8 ? Charset::kUtf8 : Charset::kCp437;
  ByteString marked;
  std::vector<std::string> forms;
  std::size_t cell = 0, next = 0;
  const auto put_marks = [&] {
    for (; next < marks.size() && marks[next].first <= cell; ++next) {
      AppendMark(marked, forms.size());
      forms.push_back(marks[next].second);
    }
  };
  for (std::size_t i = 0; i < text.size();) {
    const Piece piece = PieceAt(text, i, charset);
    if (piece.cells > 0 && text[i] != '~') put_marks();
    marked.insert(marked.end(), text.begin() + static_cast<std::ptrdiff_t>(i),
                  text.begin() + static_cast<std::ptrdiff_t>(i + piece.size));
    if (text[i] != '~') cell += piece.cells;
    i += piece.size;
  }
  // A link's end closes after the emphasis codes that end with its text.
  put_marks();
  for (; next < marks.size(); ++next) {
    AppendMark(marked, forms.size());
    forms.push_back(marks[next].second);
  }
  return EscapeBytes(marked, EscapeContext::TextLine, utf8, &forms);
}

std::string LineSource(std::span<const std::uint8_t> text, std::size_t start, const ByteString& stored, bool compressed,
                       bool utf8 = false, const LineMarks& marks = {}) {
  const Charset charset = utf8 ? Charset::kUtf8 : Charset::kCp437;
  if (!stored.empty() && (stored[0] == image::kColourCellMarker || stored[0] == image::kPlainCellMarker)) {
    bool with_colours = stored[0] == image::kColourCellMarker;
    ByteString values = CellValues(text, start);
    if (EncodeCellLine(values, with_colours) == stored) return CellLineSource(values, with_colours) + "\n";
  } else {
    bool literal = false;
    ByteString text = AuthorBytes(stored, compressed, literal);
    std::string written = EscapeBytes(text, EscapeContext::TextLine, utf8) + "\n";
    if (written.starts_with("-C-")) written = "@screen-only " + written.substr(3);
    EncodedLine plain = EncodeTextLine(text, compressed, false, charset);
    const bool prefixed = written.starts_with("@screen-only") || written.starts_with("[X");
    if (plain.error.empty() && plain.bytes == stored)
      return marks.empty() || prefixed ? written : WithMarks(text, marks, utf8) + "\n";
    if (literal) {
      EncodedLine forced = EncodeTextLine(text, compressed, true);
      if (forced.error.empty() && forced.bytes == stored) return "@literal\n" + written;
    }
  }
  return "@bytes " + HexList(stored.data(), stored.size()) + "\n";
}

void DumpLines(const image::DocumentImage& image, std::string& out) {
  const image::ImageHeader& h = image.header;
  std::size_t line_count = h.LineCount.Value();
  std::size_t section = 0;
  std::size_t cursor = 0;
  for (std::size_t line = 1; line <= line_count; ++line) {
    for (; section < h.SectionCount && h.SectionStarts[section].Value() == line; ++section)
      out += StringSetting("section", h.SectionTitles[section].View());
    std::size_t start = image::LineStart(image, static_cast<std::uint16_t>(line));
    const std::uint8_t* begin = image.text.bytes + start;
    const std::uint8_t* end = std::find(begin, image.text.bytes + image::kTextAreaSize, image::kLineEnd);
    if (start != cursor) out += "@at " + std::to_string(start) + "\n";
    out += LineSource(image::TextAreaBytes(image), start, ByteString(begin, end), image.header.Compressed != 0);
    cursor = static_cast<std::size_t>(end - image.text.bytes) + 1;
  }
}

// "@patch" lines for every byte where built differs from wanted.
void DumpPatches(const char* where, const std::uint8_t* wanted, const std::uint8_t* built, std::size_t size,
                 std::string& out) {
  constexpr std::size_t k_per_line = 32;
  constexpr std::size_t k_skip = 64;  // equal stretches are passed a block at a time
  for (std::size_t i = 0; i < size;) {
    if (size - i >= k_skip && std::memcmp(wanted + i, built + i, k_skip) == 0) {
      i += k_skip;
      continue;
    }
    if (wanted[i] == built[i]) {
      ++i;
      continue;
    }
    // A patch carries the wanted bytes of one differing stretch, 32 at most. If bytes 100 to 139
    // differ, one patch holds 32 bytes from 100 and the next holds 8 from 132.
    std::size_t end = i;
    while (end < size && end - i < k_per_line && wanted[end] != built[end]) ++end;
    out += "@patch " + std::string(where) + " " + std::to_string(i) + " " + HexList(wanted + i, end - i) + "\n";
    i = end;
  }
}

}  // namespace

std::string DumpImage(const image::DocumentImage& image) {
  std::string out;
  DumpSettings(SettingsOf(image.header), out);
  DumpLines(image, out);
  CompileResult built = CompileSource(out, "dump");
  if (!built.image) return out + "@# could not rebuild: " + built.error + "\n";
  DumpPatches("header", image::ImageBytes(image), image::ImageBytes(*built.image), image::kHeaderSize, out);
  DumpPatches("text", image.text.bytes, built.image->text.bytes, image::kTextAreaSize, out);
  return out;
}

std::string LinkTargetText(const image::longimage::Target& t) {
  if (t.kind != image::longimage::TargetKind::kHere) return t.text;
  return "line " + std::to_string(t.line) + " cell " + std::to_string(t.cell);
}

namespace {

// The marks of every line: each anchor, and each link's start and end in
// the written forms (\a[NAME], \l[TARGET], \L). A link to a place here
// names the anchor there, or one made for it ("line-N-C").
std::map<std::uint32_t, LineMarks> LinkMarks(const image::longimage::LongImage& image) {
  std::map<std::uint32_t, LineMarks> marks;
  std::map<std::pair<std::uint32_t, std::size_t>, std::string> anchors;
  for (std::uint32_t i = 0; i < image.AnchorCount(); ++i) {
    const image::longimage::Anchor a = image.AnchorAt(i);
    anchors.emplace(std::make_pair(a.line, std::size_t{a.cell}), a.name);
    marks[a.line].emplace_back(a.cell, AnchorText(a.name));
  }
  for (std::uint32_t i = 0; i < image.LinkCount(); ++i) {
    const image::longimage::Link l = image.LinkAt(i);
    if (!l.continues) {
      const image::longimage::Target t = image.TargetAt(l.target);
      std::string target = t.text;
      if (t.kind == image::longimage::TargetKind::kHere) {
        const auto [at, made] = anchors.emplace(std::make_pair(t.line, std::size_t{t.cell}),
                                                "line-" + std::to_string(t.line) + "-" + std::to_string(t.cell));
        if (made) marks[t.line].emplace_back(t.cell, AnchorText(at->second));
        target = "#" + at->second;
      }
      marks[l.line].emplace_back(l.first, LinkStartText(target));
    }
    if (i + 1 == image.LinkCount() || !image.LinkAt(i + 1).continues) marks[l.line].emplace_back(l.end, kLinkEndText);
  }
  // By cell; at one cell an end before a start, and anchors first.
  for (auto& [line, list] : marks)
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
      const auto rank = [](const std::string& form) { return form[1] == 'a' ? 0 : form[1] == 'L' ? 1 : 2; };
      return a.first != b.first ? a.first < b.first : rank(a.second) < rank(b.second);
    });
  return marks;
}

}  // namespace

std::string DumpLongImage(const image::longimage::LongImage& image) {
  static constexpr const char* k_section_directive[] = {"section", "section", "subsection", "subsubsection"};
  const bool utf8 = image.IsUtf8();
  std::string out = utf8 ? "@long\n@utf-8\n" : "@long\n";
  DumpSettings(image.GetSettings(), out, utf8);
  const std::vector<image::longimage::Section> sections = image.Sections();
  std::size_t section = 0;
  const std::map<std::uint32_t, LineMarks> marks = LinkMarks(image);
  for (std::uint32_t line = 1; line <= image.LineCount(); ++line) {
    for (; section < sections.size() && sections[section].firstLine == line; ++section)
      out += StringSetting(k_section_directive[std::min<std::uint8_t>(sections[section].level, 3)],
                           sections[section].title, utf8);
    std::span<const std::uint8_t> bytes = image.LineBytes(line);
    const auto here = marks.find(line);
    out += LineSource(bytes, 0, ByteString(bytes.begin(), bytes.end()), image.GetSettings().compressed, utf8,
                      here == marks.end() ? LineMarks{} : here->second);
  }
  return out;
}

}  // namespace docimage
