#include "viewer/places/text_output.h"

#include <cerrno>

#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/text_charset.h"

namespace places {

std::string DocumentText(const image::Document& image, const Edition& edition, const TextOptions& options,
                         viewer::DamagedLines* damaged) {
  image::LineNumber first = 1, last = edition.line_count;
  if (options.section > 0) {
    first = edition.SectionFirst(options.section);
    last = edition.SectionLast(options.section);
  }
  std::string out;
  // A UTF-8 document's text is written as it is, or with --cp437 in code
  // page 437 as far as it goes; a code page 437 one's as now.
  const bool utf8 = image.IsUtf8();
  auto append = [&options, &out, utf8](std::string_view text) {
    if (utf8 && options.cp437) out += platform::Utf8AsCp437(text);
    else if (utf8 || options.cp437) out += text;
    else platform::AppendCp437AsUtf8(out, text);
  };
  out.reserve(static_cast<std::size_t>(last - first + 1) * 64);
  image::LineDecoderState decoder;
  std::size_t next_section = 0;
  const std::vector<image::LineNumber>& starts = edition.section_starts;
  if (options.section > 0) next_section = static_cast<std::size_t>(options.section) - 1;
  for (std::uint32_t line = first; line <= last; ++line) {
    while (next_section < starts.size() && starts[next_section] <= line &&
           (options.section == 0 || next_section + 1 == static_cast<std::size_t>(options.section))) {
      out += kHeadingMark;
      append(edition.section_titles[next_section]);
      out += '\n';
      ++next_section;
    }
    append(ShownLineText(image, decoder, static_cast<image::LineNumber>(line)));
    out += '\n';
    if (damaged) damaged->Check(image, static_cast<image::LineNumber>(line));
  }
  return out;
}

int WriteDocumentText(int fd, const image::Document& image, const Edition& edition, const TextOptions& options,
                      viewer::DamagedLines* damaged) {
  const std::string text = DocumentText(image, edition, options, damaged);
  return platform::WriteAll(fd, text) ? 0 : errno;
}

}  // namespace places
