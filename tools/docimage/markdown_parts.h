// A large Markdown text cut into parts that the Markdown library parses one
// at a time, so that the nodes of its parse (a few hundred bytes each) are
// held for one part only. A cut is made only before a line at which every
// block of the text before it has ended: a line at the left edge after a
// blank line that starts with a letter, or an ATX heading; never inside a
// fenced code block or an HTML block that may hold blank lines.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace docimage {

struct MarkdownPart {
  std::size_t begin = 0, end = 0;  // its bytes in the text
  std::size_t firstLine = 1;  // the text's line number of its first line
  // Bytes that may each give the parse a node or two: ASCII punctuation,
  // line ends and the w of www; fenced code and an HTML block count one.
  std::size_t marks = 0;
};

struct MarkdownParts {
  std::vector<MarkdownPart> parts;
  // The link reference definitions of the whole text (their lines), for
  // every part to be parsed behind, so that a link finds its definition in
  // another part; the text is not cut when they are over 64 KB, nor when
  // it defines a footnote (each is listed once, where it is first named).
  std::string definitions;
  std::size_t definitionLines = 0;
};

// Cuts the text at the first place it may after each `marks_per_part` marks
// (one part when it holds fewer).
MarkdownParts CutMarkdown(std::string_view markdown, std::size_t marks_per_part);

}  // namespace docimage
