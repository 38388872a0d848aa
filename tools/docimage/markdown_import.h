// Markdown (CommonMark with tables) laid out as a document for the
// 80-column viewer, then compiled like a source.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tools/docimage/source_compiler.h"

namespace docimage {

struct MarkdownOptions {
  CompileOptions compile;   // strict and width apply to the layout too
  bool linksAtEnd = false;  // numbered references listed at the end of each section
  // Headings of levels 1 to 3 start sections of those levels, up to 100,000
  // of them, for a long image; without it they fold to fit the classic menu.
  bool sectionLevels = false;
  // A text of more marks than this is parsed in parts (see markdown_parts.h);
  // fewer make more parts, as the fuzzer has them on small inputs.
  std::size_t marksPerPart = 50'000;
  // The text is laid out in UTF-8 for a UTF-8 long image (its source starts
  // with @utf-8); CompileMarkdown sets it when the text needs it.
  bool utf8 = false;
};

// The document source the Markdown text becomes, with the Markdown line
// each of its lines came from.
struct ImportedSource {
  std::string source;
  std::vector<std::size_t> origins;  // origins[i]: Markdown line of source line i + 1
  std::vector<std::uint8_t> styles;  // styles[i]: the line style of source line i + 1 (a heading, code)
  // The full title (at most 255 characters) of each section directive, by
  // its source line, whose title was cut to the 40 a section has.
  std::map<std::size_t, std::string> sectionTitles;
  std::vector<Diagnostic> diagnostics;
  // Bytes whose width the layout measured: a few times the text, however
  // long its lines.
  std::size_t measured = 0;
};

ImportedSource ImportMarkdown(std::string_view markdown, const MarkdownOptions& options);

// ImportMarkdown, then CompileSource; every diagnostic names Markdown lines.
CompileResult CompileMarkdown(std::string_view markdown, const std::string& file_name, const MarkdownOptions& options);

}  // namespace docimage
