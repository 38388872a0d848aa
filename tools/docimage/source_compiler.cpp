#include "tools/docimage/source_compiler.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "image/image_check.h"
#include "image/line_decoder.h"
#include "image/long_image.h"
#include "platform/sha256.h"
#include "tools/docimage/image_writers.h"
#include "tools/docimage/line_filler.h"
#include "tools/docimage/phrase_encoder.h"
#include "tools/docimage/source_escapes.h"

namespace docimage {

// Used by FillHeader and LongSettings when the source has neither @info nor @no-info. The list
// must stay within kMaxInfoLines, as the header stores these lines in the same slots as the
// author's own.
const std::array<std::string_view, 9> kDefaultInfoLines = {
    "", "", "This document image was built with docimage,", "", "the image compiler of the docview package.", "",
    "docview and docimage are written and kept", "", "by the docview package authors.",
};

// A Tab-free copy of a text line's bytes as a line without colours draws
// them: each character once, in runs.
ByteString RunsOfText(const ByteString& text) {
  ByteString values;
  for (std::uint8_t b : text) {
    // A Tab becomes eight blanks whatever column it stands in.
    std::size_t times = b == 0x09 ? 8 : 1;
    std::uint8_t c = b == 0x09 ? ' ' : b;
    for (std::size_t t = 0; t < times; ++t) {
      // The values are pairs of character and count, so the last byte is a count and the one
      // before it its character: "aab" gives a, 2, b, 1. A count is one byte, so a run of 300
      // equal characters is split into 255 and 45.
      if (values.size() >= 2 && values[values.size() - 2] == c && values.back() < 255) {
        ++values.back();
      } else {
        values.push_back(c);
        values.push_back(1);
      }
    }
  }
  return values;
}

namespace {

using Document = SourceDocument;

constexpr std::size_t kMaxProgramParameters = 126;

bool IsEmphasisCode(std::uint8_t b) {
  return b == 0x03 || b == 0x04 || b == 0x05 || b == 0x06 || b == 0x10 || b == 0x11;
}

class Parser {
 public:
  // Keeps references to the first three arguments, so they must outlive the parser. stand_ins may
  // be null, which CompileSource uses for strict mode.
  Parser(Document& doc, const CompileOptions& options, std::vector<Diagnostic>& out, StandInTally* stand_ins)
      : doc_(doc), options_(options), out_(out), stand_ins_(stand_ins) {}

  // A line that does not begin with @ is text, and an empty line is an empty text line. Only one
  // blank ends the directive's name; further blanks belong to its argument. For "@title  X" with
  // two blanks the name is "title", the argument " X", and column_ is 8, where the argument
  // begins.
  void Line(std::size_t number, std::string_view text) {
    line_ = number;
    column_ = 1;
    std::string error;
    if (text.empty() || text[0] != '@') {
      if (!TextLine(text, error)) Error(error);
      return;
    }
    std::size_t blank = text.find(' ');
    std::string_view name = text.substr(1, blank == std::string_view::npos ? std::string_view::npos : blank - 1);
    std::string_view rest = blank == std::string_view::npos ? std::string_view{} : text.substr(blank + 1);
    // A source comment stores no line, so it neither shifts section starts nor uses up a waiting
    // @literal or @at.
    if (!name.empty() && name[0] == '#') return;
    column_ = blank == std::string_view::npos ? 1 : blank + 2;
    if (!Directive(name, rest, error)) Error(error);
  }

 private:
  // Reports at column_, which a failing helper may have moved to the exact spot before it
  // returned.
  void Error(const std::string& message) { out_.push_back({line_, column_, true, message}); }
  void Warn(std::size_t column, const std::string& message) { out_.push_back({line_, column, false, message}); }

  TextReading Reading(std::size_t column_base) {
    TextReading reading;
    reading.standIns = stand_ins_;
    reading.line = line_;
    reading.columnBase = column_base;
    reading.utf8 = doc_.utf8;
    return reading;
  }

  Charset TextCharset() const { return doc_.utf8 ? Charset::kUtf8 : Charset::kCp437; }

  // The plain-text length of a line's bytes: characters (a Tab 8) in code
  // page 437, cells in UTF-8.
  std::size_t Length(const ByteString& bytes) const {
    return doc_.utf8 ? CellsOf(bytes, Charset::kUtf8) : PlainTextLength(bytes);
  }

  bool TextLine(std::string_view text, std::string& error) {
    SourceLineItem item;
    item.kind = LineKind::Text;
    TextReading reading = Reading(0);
    reading.marks = &doc_.marks;
    if (!UnescapeSource(text, EscapeContext::TextLine, item.bytes, error, &reading)) {
      column_ = reading.errorColumn;
      KeepPlace();
      return false;
    }
    CheckMeaningfulText(text, item.bytes, reading.visibleTilde);
    if (reading.visibleTilde && ShowsTildes(text, item)) return AddLine(std::move(item), error);
    std::size_t length = Length(WithoutMarks(item.bytes));
    bool fill = options_.wrap && (length > image::kMaxLineText ||
                                  (options_.wrapAll && ShownWidth(item.bytes, TextCharset()) > options_.width));
    if (fill) return FillLine(item.bytes, error);
    if (length > image::kMaxLineText) {
      error = doc_.utf8 ? "the line is " + std::to_string(length) + " cells wide (at most 255; --wrap fills long lines)"
                        : "the line's plain text has " + std::to_string(length) +
                              " characters (at most 255; --wrap fills long lines)";
      KeepPlace();
      return false;
    }
    return AddLine(std::move(item), error);
  }

  // A line with \~ is drawn as a cell line so that its tildes show; that
  // cannot carry emphasis or a form feed.
  bool ShowsTildes(std::string_view text, SourceLineItem& item) {
    std::size_t at = text.find("\\~");
    item.bytes = WithoutMarks(item.bytes);  // a drawing holds no links
    // A cell line holds code page 437: a UTF-8 line shows its tildes as
    // U+223C when it holds characters code page 437 lacks.
    if (doc_.utf8) {
      std::optional<ByteString> cp437 = Cp437Of(item.bytes);
      if (!cp437) {
        Warn(ColumnAt(text, at),
             "a ~ cannot be shown in a line with characters outside code page 437: it is "
             "written as \xE2\x88\xBC (U+223C)");
        item.bytes = WithTildeOperators(item.bytes);
        return false;
      }
      item.bytes = std::move(*cp437);
    }
    bool codes = std::any_of(item.bytes.begin(), item.bytes.end(),
                             [](std::uint8_t b) { return IsEmphasisCode(b) || b == 0x0C; });
    if (codes || PlainTextLength(item.bytes) > image::kMaxLineText || (!item.bytes.empty() && item.bytes[0] == 0x01)) {
      Warn(ColumnAt(text, at),
           "a ~ cannot be shown in a line with emphasis codes, a form feed, a leading \xE2\x98\xBA or over 255 "
           "characters: it stays a conditional page break that never shows");
      return false;
    }
    item.kind = LineKind::Cells;
    item.width = PlainTextLength(item.bytes);
    item.bytes = RunsOfText(item.bytes);
    return true;
  }

  // Warnings for text that acts other than it reads: ~ never shows, and
  // the line prefixes "[X" and "-C-" hide text.
  void CheckMeaningfulText(std::string_view text, const ByteString& bytes, bool visible_tilde) {
    std::size_t tilde = text.find('~');
    // A line of nothing but tildes and blanks is taken as a page break meant as such, and gets no
    // warning.
    bool only_breaks = std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == '~' || b == ' '; });
    if (!visible_tilde && tilde != std::string_view::npos && !only_breaks)
      Warn(ColumnAt(text, tilde),
           "~ is a conditional page break: it never shows on screen (write \\~ to show it)");
    std::string_view plain(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (plain.starts_with("-C-"))
      Warn(1, "the line begins with -C-: it shows on screen only and is left out when printing or sending to a "
              "file (write @screen-only TEXT for such a line, or \\-C- to show the characters)");
    if (plain.starts_with("[X")) CheckProgramLine(plain);
  }

  void CheckProgramLine(std::string_view plain) {
    std::size_t colon = plain.find(':', 2);
    std::size_t hidden = image::ProgramMarkerLength(plain);  // the screen hides this many characters
    std::size_t bracket = colon == std::string_view::npos ? colon : plain.find(']', colon + 1);
    if (bracket == std::string_view::npos || hidden != bracket + 1) {
      Warn(1, "the line begins with [X but is no program line of the form [X -P -S:COMMAND]TEXT; the screen "
              "hides it up to its first ] (write \\[X to show it as text)");
      return;
    }
    std::string_view command = plain.substr(colon + 1, bracket - colon - 1);
    std::size_t blank = command.find(' ');
    std::size_t first = blank == std::string_view::npos ? blank : command.find_first_not_of(' ', blank);
    std::size_t parameters = first == std::string_view::npos ? 0 : command.size() - first;
    if (parameters > kMaxProgramParameters)
      Warn(colon + 2 + first, "the program's parameters have " + std::to_string(parameters) +
                                  " characters: only the first 126 reach the program");
  }

  bool FillLine(const ByteString& bytes, std::string& error) {
    std::size_t indent = 0;
    while (indent < bytes.size() && (bytes[indent] == ' ' || bytes[indent] == 0x09)) ++indent;
    ByteString prefix(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(indent));
    ByteString rest(bytes.begin() + static_cast<std::ptrdiff_t>(indent), bytes.end());
    for (ByteString& line : FillText(rest, options_.width, prefix, {}, 0, TextCharset())) {
      SourceLineItem item;
      item.bytes = std::move(line);
      if (!AddLine(std::move(item), error)) return false;
    }
    return true;
  }

  // A line that failed still takes its place, so that the sections and
  // lines behind it keep theirs.
  void KeepPlace() {
    std::string ignored;
    // The default item is an empty text line, so it passes the @literal test and uses up a waiting
    // @literal or @at. One faulty line then does not cause a second error further down. The caller
    // already has its own message, so this one is dropped.
    AddLine(SourceLineItem{}, ignored);
  }

  bool AddLine(SourceLineItem item, std::string& error) {
    const std::size_t most = options_.classicOnly ? image::kMaxLines : image::longimage::kMaxLines;
    if (doc_.lines.size() >= most) {
      if (too_many_lines_) return true;  // said once; the rest are dropped
      too_many_lines_ = true;
      error = options_.classicOnly ? "more than 16,800 lines" : "more than " + std::to_string(most) + " lines";
      return false;
    }
    if (doc_.pendingLiteral && item.kind != LineKind::Text) {
      error = "@literal must be followed by a text line";
      return false;
    }
    item.sourceLine = line_;
    item.literal = doc_.pendingLiteral;
    item.at = doc_.pendingAt;
    doc_.pendingLiteral = false;
    doc_.pendingAt.reset();
    doc_.lines.push_back(std::move(item));
    return true;
  }

  template <typename T>
  bool Once(std::optional<T>& field, T value, std::string_view name, std::string& error) {
    // Tests whether the field was set, not its value, so giving the same value twice is an error
    // as well.
    if (field) {
      error = std::string("@").append(name).append(" is given twice");
      return false;
    }
    field = value;
    return true;
  }

  // Accepts decimal digits only, without sign or blanks. On failure value may hold a partial
  // result, so callers must not use it.
  static bool Number(std::string_view rest, std::size_t max, std::size_t& value, std::string& error) {
    value = 0;
    // Six digits keep the value at or below 999,999, so the sum cannot overflow before it is
    // compared with max. Leading zeros count too: "0000255" is refused.
    if (rest.empty() || rest.size() > 6) {
      error = "a number from 0 to " + std::to_string(max) + " is needed";
      return false;
    }
    for (char c : rest) {
      if (c < '0' || c > '9') {
        error = "a number from 0 to " + std::to_string(max) + " is needed";
        return false;
      }
      value = value * 10 + static_cast<std::size_t>(c - '0');
    }
    if (value > max) {
      error = "the number " + std::to_string(value) + " is above " + std::to_string(max);
      return false;
    }
    return true;
  }

  bool String(std::string_view rest, std::size_t room, std::string_view what, ByteString& out, std::string& error) {
    TextReading reading = Reading(column_ - 1);
    if (!UnescapeSource(rest, EscapeContext::String, out, error, &reading)) {
      column_ = reading.errorColumn;
      return false;
    }
    if (out.size() > room) {
      error = std::string(what) + " has " + std::to_string(out.size()) +
              (doc_.utf8 ? " bytes of UTF-8" : " characters") + " (at most " + std::to_string(room) + ")";
      return false;
    }
    return true;
  }

  bool ByteSetting(std::string_view name, std::string_view rest, std::optional<std::uint8_t>& field,
                   std::string& error) {
    std::size_t value = 0;
    // The number is checked first, so Once sees only values up to 255 and the cast to one byte
    // loses nothing.
    return Number(rest, 255, value, error) && Once(field, static_cast<std::uint8_t>(value), name, error);
  }

  // Blanks between the bytes may be repeated, and an empty argument gives no bytes and succeeds.
  // "0D 41" gives two bytes; "0D4" fails, because a third character follows without a blank.
  static bool HexBytes(std::string_view rest, ByteString& out, std::string& error) {
    out.clear();
    std::size_t pos = 0;
    while (pos < rest.size()) {
      if (rest[pos] == ' ') {
        ++pos;
        continue;
      }
      // Each pair is dressed up as a \x escape, so that ReadSourceChar does the reading of
      // hexadecimal digits here too.
      std::string escaped = "\\x" + std::string(rest.substr(pos, 2));
      std::size_t p = 0;
      std::uint8_t byte = 0;
      if (rest.size() - pos < 2 || (rest.size() - pos > 2 && rest[pos + 2] != ' ') ||
          !ReadSourceChar(escaped, p, EscapeContext::String, byte, error)) {
        error = "bytes are written as two hexadecimal digits each, separated by blanks";
        return false;
      }
      out.push_back(byte);
      pos += 2;
    }
    return true;
  }

  static bool Runs(std::string_view rest, bool with_colours, ByteString& values, std::size_t& width,
                   std::string& error) {
    values.clear();
    width = 0;
    std::size_t pos = 0;
    while (pos < rest.size()) {
      std::size_t end = rest.find(' ', pos);
      if (end == std::string_view::npos) end = rest.size();
      std::string_view token = rest.substr(pos, end - pos);
      if (!Run(token, with_colours, values, width, error)) {
        error = "run \"" + std::string(token) + "\": " + error;
        return false;
      }
      pos = end + 1;
      if (end + 1 == rest.size()) {
        error = "the runs end with a blank";
        return false;
      }
    }
    if (width > image::kMaxLineText) {
      error = "the cell line is " + std::to_string(width) + " characters wide (at most 255)";
      return false;
    }
    return true;
  }

  // Appends two values for a run, or three with colours: "1F/A*3" adds 1F, 41 and 03 and 3 to the
  // width. A count of 0 is accepted and adds no width. After a failure values may hold part of a
  // run, so the callers drop the whole line.
  static bool Run(std::string_view token, bool with_colours, ByteString& values, std::size_t& width,
                  std::string& error) {
    const char* form = with_colours ? "write AA/C*N" : "write C*N";
    std::size_t pos = 0;
    if (with_colours) {
      ByteString colour;
      // The token holds no blank, since Runs split at blanks, so on success HexBytes has given
      // exactly one byte and colour[0] exists.
      if (token.size() < 3 || token[2] != '/' || !HexBytes(token.substr(0, 2), colour, error)) {
        error = form;
        return false;
      }
      values.push_back(colour[0]);
      pos = 3;
    }
    std::uint8_t character = 0;
    if (pos >= token.size() || !ReadSourceChar(token, pos, EscapeContext::CellChar, character, error)) {
      // The reader's own message is kept unless the token simply ended too early.
      if (pos >= token.size()) error = form;
      return false;
    }
    std::size_t count = 0;
    if (pos >= token.size() || token[pos] != '*' || !Number(token.substr(pos + 1), 255, count, error)) {
      error = std::string(form) + ", N from 0 to 255";
      return false;
    }
    values.push_back(character);
    values.push_back(static_cast<std::uint8_t>(count));
    width += count;
    return true;
  }

  bool Directive(std::string_view name, std::string_view rest, std::string& error) {
    ByteString text;
    std::size_t number = 0;
    if (name == "title") {
      if (!String(rest, 30, "the title", text, error)) return false;
      return Once(doc_.title, text, name, error);
    }
    if (name == "margin") return ByteSetting(name, rest, doc_.margin, error);
    if (name == "scheme") return ByteSetting(name, rest, doc_.scheme, error);
    if (name == "menu-style") return ByteSetting(name, rest, doc_.menuStyle, error);
    if (name == "output") return ByteSetting(name, rest, doc_.output, error);
    if (name == "compress") {
      if (rest != "on" && rest != "off") {
        error = "write @compress on or @compress off";
        return false;
      }
      return Once(doc_.compressed, rest == "on", name, error);
    }
    if (name == "banner") {
      if (doc_.banners.size() == image::kMaxBannerLines) {
        error = "more than 3 banner lines";
        return false;
      }
      if (!String(rest, 40, "the banner line", text, error)) return false;
      doc_.banners.push_back(text);
      return true;
    }
    if (name == "info") {
      if (doc_.infos.size() == image::kMaxInfoLines) {
        error = "more than 10 information lines";
        return false;
      }
      if (!String(rest, 58, "the information line", text, error)) return false;
      doc_.infos.push_back(text);
      return true;
    }
    if (name == "no-info") {
      doc_.noInfo = true;
      return true;
    }
    if (name == "section" || name == "subsection" || name == "subsubsection") {
      if (doc_.sections.size() == (options_.classicOnly ? image::kMaxSections : image::longimage::kMaxSections)) {
        error = options_.classicOnly ? "more than 56 sections" : "more than 100,000 sections";
        return false;
      }
      if (!String(rest, 40, "the section title", text, error)) return false;
      const std::uint8_t level = name == "section" ? 1 : name == "subsection" ? 2 : 3;
      doc_.sections.push_back({line_, text, doc_.lines.size() + 1, level});
      return true;
    }
    if (name == "utf-8") {
      // Read before the lines (see ChooseTextCharset): nothing more to do.
      if (!rest.empty()) {
        error = "@utf-8 takes nothing after it";
        return false;
      }
      return true;
    }
    if (name == "long") {
      if (!rest.empty()) {
        error = "@long takes nothing after it";
        return false;
      }
      doc_.large = true;
      return true;
    }
    if (name == "screen-only") {
      SourceLineItem item;
      TextReading reading = Reading(column_ - 1);
      if (!UnescapeSource(rest, EscapeContext::TextLine, item.bytes, error, &reading)) {
        column_ = reading.errorColumn;
        return false;
      }
      item.bytes.insert(item.bytes.begin(), {'-', 'C', '-'});
      return AddLine(std::move(item), error);
    }
    if (name == "literal") {
      doc_.pendingLiteral = true;
      return true;
    }
    if (name == "at") {
      if (!Number(rest, image::kTextAreaSize - 1, number, error)) return false;
      doc_.pendingAt = number;
      return true;
    }
    if (name == "cells" || name == "colour-cells") {
      SourceLineItem item;
      item.kind = name == "cells" ? LineKind::Cells : LineKind::ColourCells;
      if (!Runs(rest, item.kind == LineKind::ColourCells, item.bytes, item.width, error)) return false;
      return AddLine(std::move(item), error);
    }
    if (name == "bytes") {
      SourceLineItem item;
      item.kind = LineKind::Raw;
      if (!HexBytes(rest, item.bytes, error)) return false;
      return AddLine(std::move(item), error);
    }
    if (name == "patch") return Patch(rest, error);
    column_ = 2;
    error = "unknown directive @" + std::string(name) + " (a text line that begins with @ is written \\@)";
    return false;
  }

  bool Patch(std::string_view rest, std::string& error) {
    PatchItem patch;
    patch.sourceLine = line_;
    std::size_t blank1 = rest.find(' ');
    std::size_t blank2 = blank1 == std::string_view::npos ? blank1 : rest.find(' ', blank1 + 1);
    std::string_view where = rest.substr(0, blank1);
    if ((where != "header" && where != "text") || blank1 == std::string_view::npos) {
      error = "write @patch header OFFSET HH ... or @patch text OFFSET HH ...";
      return false;
    }
    patch.header = where == "header";
    std::size_t room = patch.header ? image::kHeaderSize : image::kTextAreaSize;
    std::string_view offset = rest.substr(blank1 + 1, blank2 == std::string_view::npos ? blank2 : blank2 - blank1 - 1);
    if (!Number(offset, room - 1, patch.offset, error)) return false;
    if (blank2 != std::string_view::npos && !HexBytes(rest.substr(blank2 + 1), patch.bytes, error)) return false;
    if (patch.offset + patch.bytes.size() > room) {
      error = "the patch reaches past the end of the " + std::string(where == "header" ? "header" : "text area");
      return false;
    }
    doc_.patches.push_back(std::move(patch));
    return true;
  }

  Document& doc_;
  const CompileOptions& options_;
  std::vector<Diagnostic>& out_;
  // Null in strict mode; passed on with each reading of escapes.
  StandInTally* stand_ins_;
  std::size_t line_ = 0;
  std::size_t column_ = 1;
  bool too_many_lines_ = false;
};

void CheckDocument(const Document& doc, std::size_t last_line, std::vector<Diagnostic>& out) {
  if (doc.pendingLiteral || doc.pendingAt)
    out.push_back({last_line, 1, true, "@literal or @at is not followed by a line"});
  if (doc.noInfo && !doc.infos.empty()) out.push_back({0, 0, true, "@no-info and @info lines cannot be used together"});
  for (const SectionItem& s : doc.sections)
    if (s.firstLine > doc.lines.size() && !doc.lines.empty())
      out.push_back({s.sourceLine, 1, true, "the section starts after the last line"});
}

CompileResult Finish(std::unique_ptr<image::DocumentImage> image, std::vector<Diagnostic> diagnostics,
                     const std::string& file_name) {
  SortDiagnostics(diagnostics);
  CompileResult result;
  for (const Diagnostic& d : diagnostics)
    if (d.error && result.error.empty()) result.error = FormatDiagnostic(file_name, d);
  if (result.error.empty()) result.image = std::move(image);
  result.diagnostics = std::move(diagnostics);
  return result;
}

CompileResult CompileLong(Document doc, const std::string& note, std::vector<Diagnostic> diagnostics,
                          const std::string& file_name, const CompileOptions& options) {
  std::vector<std::uint8_t> bytes =
      WriteLongImage(std::move(doc), note, options.progress, diagnostics, options.lineStyles, options.sectionTitles,
                     options.warnMissingAnchors, !options.noCompress);
  CompileResult result = Finish(nullptr, std::move(diagnostics), file_name);
  if (result.error.empty()) result.longImage = std::move(bytes);
  result.note = note;
  return result;
}

}  // namespace

TextCharsetChoice ChooseTextCharset(std::string_view text, const CompileOptions& options, bool asked, bool source) {
  if (options.cp437 || options.strict || options.classicOnly) return {};
  if (asked) return {true, {}};
  const std::optional<FirstCharacter> first = FirstOutsideCp437(text, !source);
  if (!first) return {};
  return {true, Utf8Note(*first)};
}

namespace {

// True when a line of the source is "@utf-8".
bool AsksForUtf8(std::string_view source) {
  for (std::size_t at = source.find("@utf-8"); at != std::string_view::npos; at = source.find("@utf-8", at + 1)) {
    const std::size_t end = at + 6;
    const bool line_start = at == 0 || source[at - 1] == '\n';
    const bool line_end = end == source.size() || source[end] == '\n' || source[end] == '\r';
    if (line_start && line_end) return true;
  }
  return false;
}

}  // namespace

CompileResult CompileSource(std::string_view source, const std::string& file_name, const CompileOptions& options) {
  Document doc;
  std::vector<Diagnostic> diagnostics;
  StandInTally stand_ins;
  if (source.starts_with("\xEF\xBB\xBF")) source.remove_prefix(3);  // a byte-order mark some editors write
  const bool asked = AsksForUtf8(source);
  const TextCharsetChoice charset = ChooseTextCharset(source, options, asked, true);
  if (asked && !charset.utf8)
    diagnostics.push_back({0, 0, true,
                           "@utf-8 asks for a UTF-8 long image, and --cp437, --strict or --classic for "
                           "code page 437"});
  doc.utf8 = charset.utf8;
  doc.utf8Note = charset.note;
  Parser parser(doc, options, diagnostics, options.strict ? nullptr : &stand_ins);
  std::size_t number = 0;
  Progress reading(options.progress, source.size(), 0, 50);
  for (std::size_t pos = 0; pos < source.size();) {
    reading.At(pos);
    std::size_t end = source.find('\n', pos);
    if (end == std::string_view::npos) end = source.size();
    std::string_view line = source.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos = end + 1;
    parser.Line(++number, line);
  }
  AddStandInWarnings(stand_ins, diagnostics);
  CheckDocument(doc, number, diagnostics);
  return CompileDocument(std::move(doc), std::move(diagnostics), file_name, options);
}

CompileResult CompileDocument(SourceDocument doc, std::vector<Diagnostic> diagnostics, const std::string& file_name,
                              const CompileOptions& options) {
  if (doc.lines.empty()) diagnostics.push_back({0, 0, true, "the document has no lines"});
  if (HasError(diagnostics)) return Finish(nullptr, std::move(diagnostics), file_name);

  if (doc.utf8) {
    const std::string note = doc.utf8Note;
    return CompileLong(std::move(doc), note, std::move(diagnostics), file_name, options);
  }
  if (options.large || doc.large) return CompileLong(std::move(doc), {}, std::move(diagnostics), file_name, options);
  if (std::string reason = options.classicOnly ? std::string() : LongImageReason(doc); !reason.empty())
    return CompileLong(std::move(doc),
                       "the document does not fit a classic image (" + reason + "): it is built as a long image",
                       std::move(diagnostics), file_name, options);

  // A classic image has no room for links or anchors: their text stays, plain.
  const bool unlinked = !doc.marks.empty();
  for (SourceLineItem& item : doc.lines)
    if (unlinked && item.kind == LineKind::Text) item.bytes = WithoutMarks(item.bytes);
  auto image = std::make_unique_for_overwrite<image::DocumentImage>();
  WriteClassicImage(doc, *image, diagnostics);
  if (HasError(diagnostics)) return Finish(nullptr, std::move(diagnostics), file_name);
  CompileResult result = Finish(std::move(image), std::move(diagnostics), file_name);
  if (HasLinks(doc)) result.note = "a classic image has no links: the links' text is kept without them";
  return result;
}

}  // namespace docimage
