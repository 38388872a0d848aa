// A document read from a pipe while it is shown: the bytes that arrive go
// through TerminalText into a line store, and the headings of a manual
// page (or of a program's --help) become its sections as they arrive.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "image/document.h"
#include "viewer/places/pipe_text.h"

namespace places {

// Finds the sections of text that arrives line by line: a manual page's
// headings (a line at column 1 in bold capitals is a chapter, a bold line
// indented 3 its section), or, in other text, lines at column 1 that end
// in ':' (as --help writes them) once there are three of them.
class HeadingFinder {
 public:
  void Look(const TextLineFacts& facts, image::LineNumber line, image::Document& document);

 private:
  bool manual_ = false;
  std::vector<std::pair<std::string, image::LineNumber>> waiting_;  // ':' lines before the third
  bool colons_ = false;  // three ':' lines were found
};

struct PipeOptions {
  bool raw = false;
  std::uint64_t max_bytes = 0xFFFFFFFFu;  // the text kept; the rest is read and dropped
  std::uint32_t max_lines = 1u << 28;
};

class PipeInput {
 public:
  PipeInput(int fd, std::string title, const PipeOptions& options);

  // The document that grows; the viewer takes it (it shares the store).
  image::Document TakeDocument();
  // Reads what the pipe has, at most budget bytes, without waiting unless
  // wait: then until at least one byte came or the pipe ended. True when
  // lines or sections came.
  bool ReadSome(std::size_t budget, bool wait);
  // Reads (waiting for the pipe) until a section whose title starts with
  // typed (case-blind) has come: its first line; 0, with error saying why,
  // when the pipe ended without one.
  image::LineNumber ReadToSection(std::string_view typed, std::string& error);
  // The pipe has ended (or failed); its last line has been taken.
  bool Ended() const { return ended_; }
  int Fd() const { return ended_ ? -1 : fd_; }
  std::uint64_t TextSize() const { return store_->TextSize(); }
  // The text did not all fit: the rest was dropped.
  bool Cut() const { return store_->Full(); }
  // Sections are added to this document as they are found (the viewer's).
  void SetDocument(image::Document* document) { document_ = document; }

 private:
  void TakeLine(std::string_view encoded, const TextLineFacts& facts);

  int fd_;
  std::shared_ptr<image::LineStore> store_;
  std::unique_ptr<image::Document> first_;  // until taken
  image::Document* document_ = nullptr;
  TerminalText text_;
  HeadingFinder headings_;
  bool ended_ = false;
};

}  // namespace places
