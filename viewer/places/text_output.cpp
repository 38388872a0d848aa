#include "viewer/places/text_output.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <span>
#include <string_view>

#include "image/line_layout.h"

#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/text_charset.h"
#include "viewer/core/link_notes.h"

namespace places {

namespace {

// The text goes out in pieces of about this many bytes.
constexpr std::size_t kPieceBytes = std::size_t{1} << 20;
// A long image's lines are looked at this many at a time.
constexpr image::LineNumber kRunLines = 1024;

// Appends a run of stored lines (each with its CR) as their text when each
// of them shows its bytes as themselves, all plain ASCII, and ends without
// a blank: the bytes, LF for CR. False, with out as it was, otherwise.
bool AppendPlainRun(std::string& out, std::span<const std::uint8_t> run) {
  // Eight bytes hold one outside 20h..7Dh: a byte below 20h borrows into
  // its bit 7 when 20h is taken from it, one from 7Eh on carries into it
  // when 02h is added, and one from 80h on has it already.
  const auto outside = [](const char* at) {
    constexpr std::uint64_t k_ones = 0x0101010101010101u, k_high = 0x8080808080808080u;
    std::uint64_t x;
    std::memcpy(&x, at, 8);
    return ((((x - 0x20 * k_ones) & ~x) | (x + 0x02 * k_ones) | x) & k_high) != 0;
  };
  const std::size_t start = out.size();
  out.append(reinterpret_cast<const char*>(run.data()), run.size());
  char* p = out.data() + start;
  char* const end = p + run.size();
  bool plain = true;
  while (plain && p < end) {
    char* const line_end = static_cast<char*>(std::memchr(p, image::kLineEnd, static_cast<std::size_t>(end - p)));
    if (line_end == nullptr) break;
    const auto size = static_cast<std::size_t>(line_end - p);
    plain = size <= image::kMaxLineText && (size == 0 || line_end[-1] != ' ') &&
            !(size >= 2 && ((p[0] == '-' && p[1] == 'C') || (p[0] == '[' && p[1] == 'X')));
    if (size >= 8) {
      for (std::size_t i = 0; plain && i + 8 <= size; i += 8) plain = !outside(p + i);
      plain = plain && !outside(line_end - 8);
    } else {
      for (std::size_t i = 0; plain && i < size; ++i)
        plain = static_cast<std::uint8_t>(p[i]) >= 0x20 && static_cast<std::uint8_t>(p[i]) < image::kSoftPageBreak;
    }
    *line_end = '\n';
    p = line_end + 1;
  }
  if (!plain || p != end) out.resize(start);
  return plain && p == end;
}

// Gives the text to `take` a piece at a time (false from it stops).
bool EmitDocumentText(const image::Document& image, const Edition& edition, const TextOptions& options,
                      viewer::DamagedLines* damaged, const std::function<bool(std::string_view)>& take) {
  image::LineNumber first = 1, last = edition.line_count;
  if (options.section > 0) {
    first = edition.SectionFirst(options.section);
    last = edition.SectionLast(options.section);
  }
  std::string out, line_text;
  out.reserve(kPieceBytes + 4 * image::kMaxLineText);
  // A UTF-8 document's text is written as it is, or with --cp437 in code
  // page 437 as far as it goes; a code page 437 one's as now.
  const bool utf8 = image.IsUtf8();
  auto append = [&options, &out, utf8](std::string_view text) {
    if (utf8 && options.cp437) out += platform::Utf8AsCp437(text);
    else if (utf8 || options.cp437) out += text;
    else platform::AppendCp437AsUtf8(out, text);
  };
  image::LineDecoderState decoder;
  image::LineLayout layout;
  // Each link's text gets a footnote number; a section's targets follow it.
  viewer::LinkNotes notes(image);
  const auto list_notes = [&] {
    const std::vector<std::string> list = notes.TakeList();
    if (list.empty()) return;
    if (!out.ends_with("\n\n")) out += '\n';
    for (const std::string& note : list) {
      append(note);
      out += '\n';
    }
  };
  std::size_t next_section = 0;
  const std::vector<image::LineNumber>& starts = edition.section_starts;
  if (options.section > 0) next_section = static_cast<std::size_t>(options.section) - 1;
  // Lines with links are written one at a time, with their numbers.
  const bool runs = image.IsLong() && !utf8 && image.Long()->LinkCount() == 0;
  for (std::uint32_t line = first; line <= last;) {
    while (next_section < starts.size() && starts[next_section] <= line &&
           (options.section == 0 || next_section + 1 == static_cast<std::size_t>(options.section))) {
      list_notes();
      out += kHeadingMark;
      append(edition.section_titles[next_section]);
      out += '\n';
      ++next_section;
    }
    // Up to the next heading, lines whose bytes are their text go whole.
    image::LineNumber to = line;
    if (runs) {
      to = std::min(last, line + (kRunLines - 1));
      if (next_section < starts.size() &&
          (options.section == 0 || next_section + 1 == static_cast<std::size_t>(options.section)))
        to = std::min(to, starts[next_section] - 1);
    }
    const std::span<const std::uint8_t> run = to > line ? image.LineRun(line, to) : std::span<const std::uint8_t>();
    if (!run.empty() && AppendPlainRun(out, run)) {
      line = to + 1;
    } else {
      line_text.clear();
      AppendShownLineText(line_text, image, decoder, static_cast<image::LineNumber>(line), layout);
      append(notes.Numbered(line, std::move(line_text)));
      line_text.clear();
      out += '\n';
      // A line of a long image that read as it was written leaves it undamaged.
      if (damaged && image.Damaged()) damaged->Check(image, static_cast<image::LineNumber>(line));
      ++line;
    }
    if (out.size() >= kPieceBytes) {
      if (!take(std::string_view(out))) return false;
      out.clear();
    }
  }
  list_notes();
  return out.empty() || take(std::string_view(out));
}

}  // namespace

std::string DocumentText(const image::Document& image, const Edition& edition, const TextOptions& options,
                         viewer::DamagedLines* damaged) {
  std::string text;
  EmitDocumentText(image, edition, options, damaged, [&text](std::string_view piece) {
    text += piece;
    return true;
  });
  return text;
}

int WriteDocumentText(int fd, const image::Document& image, const Edition& edition, const TextOptions& options,
                      viewer::DamagedLines* damaged) {
  int error = 0;
  EmitDocumentText(image, edition, options, damaged, [fd, &error](std::string_view piece) {
    if (platform::WriteAll(fd, piece)) return true;
    error = errno;
    return false;
  });
  return error;
}

}  // namespace places

namespace places {

std::string LinkList(const image::Document& image) {
  std::string out;
  const image::longimage::LongImage* links = image.Long();
  for (std::uint32_t i = 0; links && i < links->LinkCount(); ++i) {
    const image::longimage::Link link = links->LinkAt(i);
    if (link.continues) continue;
    const image::longimage::Target t = links->TargetAt(link.target);
    out += std::to_string(link.line) + "\t" +
           (t.kind == image::longimage::TargetKind::kHere ? "line " + std::to_string(t.line) : t.text) + "\n";
  }
  return out;
}

std::vector<std::string> MissingTargets(const image::Document& image, const std::string& folder) {
  std::vector<std::string> missing;
  const image::longimage::LongImage* links = image.Long();
  for (std::uint32_t i = 0; links && i < links->TargetCount(); ++i) {
    const image::longimage::Target t = links->TargetAt(i);
    if (t.kind != image::longimage::TargetKind::kOther) continue;
    const std::string path = t.text.substr(0, t.text.find('#'));
    if (access((folder + "/" + path).c_str(), F_OK) != 0) missing.push_back(path);
  }
  return missing;
}

}  // namespace places
