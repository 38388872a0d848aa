#include "tools/docimage/markdown_parts.h"

#include <algorithm>
#include <array>

namespace docimage {
namespace {

constexpr std::size_t kMaxDefinitions = 64 * 1024;

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsBlank(std::string_view line) { return line.find_first_not_of(" \t\r") == std::string_view::npos; }

// The line behind at most three blanks; nothing when it is indented more.
bool Unindented(std::string_view line, std::string_view& rest) {
  std::size_t i = 0;
  while (i < line.size() && i < 4 && line[i] == ' ') ++i;
  if (i == 4 || (i < line.size() && line[i] == '\t')) return false;
  rest = line.substr(i);
  return true;
}

bool StartsWithNoCase(std::string_view text, std::string_view start) {
  if (text.size() < start.size()) return false;
  for (std::size_t i = 0; i < start.size(); ++i)
    if (Lower(text[i]) != start[i]) return false;
  return true;
}

bool ContainsNoCase(std::string_view text, std::string_view part) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), Lower);
  return lower.find(part) != std::string::npos;
}

// A code fence: its character and length (none: length 0).
struct Fence {
  char mark = 0;
  std::size_t length = 0;
  std::size_t end = 0;  // where the run of marks ends in the line
};

Fence FenceOf(std::string_view line) {
  std::string_view rest;
  if (!Unindented(line, rest) || rest.empty() || (rest[0] != '`' && rest[0] != '~')) return {};
  std::size_t n = rest.find_first_not_of(rest[0]);
  if (n == std::string_view::npos) n = rest.size();
  if (n < 3) return {};
  if (rest[0] == '`' && rest.find('`', n) != std::string_view::npos) return {};  // inline code, not a fence
  return {rest[0], n, line.size() - rest.size() + n};
}

bool ClosesFence(const Fence& open, std::string_view line) {
  const Fence f = FenceOf(line);
  return f.mark == open.mark && f.length >= open.length && IsBlank(line.substr(f.end));
}

// The text that ends an HTML block a line starts, for the kinds of block
// that go on over blank lines; empty for any other line.
std::string_view HtmlBlockEnd(std::string_view line) {
  std::string_view rest;
  if (!Unindented(line, rest) || rest.empty() || rest[0] != '<') return {};
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> k_raw = {
      {{"<script", "</script>"}, {"<pre", "</pre>"}, {"<style", "</style>"}, {"<textarea", "</textarea>"}}};
  for (const auto& [start, end] : k_raw) {
    if (!StartsWithNoCase(rest, start)) continue;
    const char next = rest.size() > start.size() ? rest[start.size()] : ' ';
    if (next == ' ' || next == '\t' || next == '>' || next == '\r') return end;
  }
  if (rest.starts_with("<!--")) return "-->";
  if (rest.starts_with("<?")) return "?>";
  if (rest.starts_with("<![CDATA[")) return "]]>";
  if (rest.size() > 2 && rest[1] == '!' && IsLetter(rest[2])) return ">";
  return {};
}

// A line that starts an HTML block which ends at a blank line: the tag of
// a block element, opening or closing. Its lines are one node of the parse.
bool StartsBlockHtml(std::string_view line) {
  static constexpr std::array<std::string_view, 62> k_tags = {
      "address",  "article",    "aside",  "base",    "basefont", "blockquote", "body",     "caption",  "center",
      "col",      "colgroup",   "dd",     "details", "dialog",   "dir",        "div",      "dl",       "dt",
      "fieldset", "figcaption", "figure", "footer",  "form",     "frame",      "frameset", "h1",       "h2",
      "h3",       "h4",         "h5",     "h6",      "head",     "header",     "hr",       "html",     "iframe",
      "legend",   "li",         "link",   "main",    "menu",     "menuitem",   "nav",      "noframes", "ol",
      "optgroup", "option",     "p",      "param",   "search",   "section",    "summary",  "table",    "tbody",
      "td",       "tfoot",      "th",     "thead",   "title",    "tr",         "track",    "ul"};
  std::string_view rest;
  if (!Unindented(line, rest) || !rest.starts_with("<")) return false;
  rest.remove_prefix(rest.starts_with("</") ? 2 : 1);
  for (std::string_view tag : k_tags) {
    if (!StartsWithNoCase(rest, tag)) continue;
    const std::string_view after = rest.substr(tag.size());
    if (after.empty() || after[0] == ' ' || after[0] == '\t' || after[0] == '>' || after[0] == '\r' ||
        after.starts_with("/>"))
      return true;
  }
  return false;
}

// An ATX heading: one to six # and a blank or the line's end.
bool IsAtxHeading(std::string_view line) {
  std::size_t n = 0;
  while (n < line.size() && line[n] == '#') ++n;
  return n >= 1 && n <= 6 && (n == line.size() || line[n] == ' ' || line[n] == '\t' || line[n] == '\r');
}

// A link reference definition's first line: "[label]:" behind at most three blanks.
bool IsDefinition(std::string_view line) {
  std::string_view rest;
  if (!Unindented(line, rest) || rest.size() < 4 || rest[0] != '[') return false;
  const std::size_t close = rest.find(']');
  return close != std::string_view::npos && close > 1 && close + 1 < rest.size() && rest[close + 1] == ':' &&
         rest.substr(1, close - 1).find('[') == std::string_view::npos;
}

std::size_t MarksOf(std::string_view line) {
  std::size_t marks = 0;
  for (char c : line) {
    const auto b = static_cast<unsigned char>(c);
    if ((b >= '!' && b <= '/') || (b >= ':' && b <= '@') || (b >= '[' && b <= '`') || (b >= '{' && b <= '~') ||
        b == 'w')
      ++marks;
  }
  return marks;
}

// Where the scan is: inside a fence or an HTML block, and what the lines
// since the last blank one were.
struct Scan {
  Fence fence;
  std::string_view html_end;
  bool previous_blank = true;
  bool previous_definition = false;
  bool html_since_blank = false;  // a line starting with "<": an HTML block may run to the next blank line
  bool block_html = false;  // in an HTML block that ends at a blank line
};

// True when no block of the text before the line goes on into it.
bool IsCut(const Scan& s, std::string_view line) {
  if (s.fence.length != 0 || !s.html_end.empty() || line.empty()) return false;
  if (IsAtxHeading(line)) return s.previous_blank || !s.html_since_blank;
  return s.previous_blank && IsLetter(line[0]);
}

}  // namespace

MarkdownParts CutMarkdown(std::string_view markdown, std::size_t marks_per_part) {
  MarkdownParts out;
  MarkdownPart part;
  Scan s;
  bool footnotes = false;
  std::size_t line_number = 1;
  for (std::size_t at = 0; at < markdown.size(); ++line_number) {
    std::size_t end = markdown.find('\n', at);
    end = end == std::string_view::npos ? markdown.size() : end + 1;
    const std::string_view line = markdown.substr(at, end - at - (markdown[end - 1] == '\n' ? 1 : 0));
    if (part.marks >= marks_per_part && IsCut(s, line)) {
      part.end = at;
      out.parts.push_back(part);
      part = {at, 0, line_number, 0};
    }
    const bool blank = IsBlank(line);
    // Fenced code and an HTML block are one node however many lines they
    // have: only the line that starts one counts.
    if (s.fence.length != 0) {
      if (ClosesFence(s.fence, line)) s.fence = {};
    } else if (!s.html_end.empty()) {
      if (ContainsNoCase(line, s.html_end)) s.html_end = {};
    } else if (s.block_html || StartsBlockHtml(line)) {
      if (!s.block_html) ++part.marks;
      s.block_html = !blank;
      s.html_since_blank = !blank;
    } else {
      ++part.marks;  // the line's end
      s.fence = FenceOf(line);
      const std::string_view html_end = s.fence.length == 0 ? HtmlBlockEnd(line) : std::string_view();
      std::string_view rest;
      if (!html_end.empty() && Unindented(line, rest) && !ContainsNoCase(rest.substr(1), html_end))
        s.html_end = html_end;
      if (s.fence.length == 0 && html_end.empty()) part.marks += MarksOf(line);
      const bool definition = IsDefinition(line) && (s.previous_blank || s.previous_definition);
      std::string_view start;
      if (definition && Unindented(line, start) && start.starts_with("[^")) footnotes = true;
      if (definition) {
        out.definitions.append(line).push_back('\n');
        ++out.definitionLines;
      }
      s.previous_definition = definition;
      s.html_since_blank = !blank && (s.html_since_blank || (Unindented(line, rest) && rest.starts_with("<")));
    }
    s.previous_blank = blank;
    at = end;
  }
  part.end = markdown.size();
  out.parts.push_back(part);
  if (out.parts.size() == 1 || out.definitions.size() > kMaxDefinitions || footnotes) {
    std::size_t marks = 0;
    for (const MarkdownPart& p : out.parts) marks += p.marks;
    out.parts = {{0, markdown.size(), 1, marks}};
    out.definitions.clear();
    out.definitionLines = 0;
  }
  return out;
}

}  // namespace docimage
