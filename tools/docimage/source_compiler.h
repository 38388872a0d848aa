// Compiling a document source (docs/document-source.md) into an image.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "image/image.h"
#include "tools/docimage/diagnostics.h"
#include "tools/docimage/source_document.h"
#include "tools/docimage/transliteration.h"

namespace docimage {

struct CompileOptions {
  bool strict = false;  // a character without a code page 437 code is an error
  // The text is written in code page 437 whatever it holds (--cp437): with
  // it, strict or classicOnly, characters that code page 437 lacks get
  // stand-ins; otherwise such a character makes the document a UTF-8 long
  // image.
  bool cp437 = false;
  bool wrap = false;    // fill lines over 255 characters at the width
  bool wrapAll = false; // with wrap: fill every line over the width
  std::size_t width = 78;
  bool large = false;        // build a long image, whatever the document's size
  bool classicOnly = false;  // never a long image: what does not fit is an error
  bool noCompress = false;  // a long image's text stored plain, however large
  // Told now and then how far the compile is, 0..100 (reading the source
  // takes the first half, storing the lines the second).
  std::function<void(int percent)> progress = {};
  // The line style of each source line (by its number - 1), kept in a long
  // image's style table; empty: the image has none.
  std::vector<std::uint8_t> lineStyles = {};
  // Full section titles by their directive's source line, kept in a long
  // image's title table.
  std::map<std::size_t, std::string> sectionTitles = {};
  // A link to an anchor the document lacks is a warning; without it the
  // link is left out silently (its maker has warned).
  bool warnMissingAnchors = true;
};

struct CompileResult {
  std::unique_ptr<image::DocumentImage> image;  // null when there was an error
  std::vector<Diagnostic> diagnostics;   // errors and warnings, in source order
  std::string error;                     // the first error, formatted; empty without one
  // A document built as a long image: its bytes (image is then null), and
  // the note that says why when the source did not ask for one.
  std::vector<std::uint8_t> longImage;
  std::string note;
  bool Built() const { return image != nullptr || !longImage.empty(); }
};

// The document once read, with what reading it found, built as the image
// it fits (or the options ask for).
CompileResult CompileDocument(SourceDocument doc, std::vector<Diagnostic> diagnostics, const std::string& file_name,
                              const CompileOptions& options);

CompileResult CompileSource(std::string_view source, const std::string& file_name, const CompileOptions& options = {});

// Whether text read with the options is written in UTF-8: never with
// cp437, strict or classicOnly; otherwise when it holds a character code
// page 437 lacks (its note then says so), or when asked (a source's
// @utf-8).
struct TextCharsetChoice {
  bool utf8 = false;
  std::string note;
};
// A source's text (source) writes the glyphs of codes as escapes.
TextCharsetChoice ChooseTextCharset(std::string_view text, const CompileOptions& options, bool asked = false,
                                    bool source = false);

}  // namespace docimage
