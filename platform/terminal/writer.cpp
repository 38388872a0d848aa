#include "platform/terminal/writer.h"

#include "platform/terminal/frame_planner.h"

namespace platform {

TerminalWriter::TerminalWriter(TerminalCaps caps) : frames_(std::make_unique<FramePlanner>(std::move(caps))) {}
TerminalWriter::~TerminalWriter() = default;
TerminalWriter::TerminalWriter(TerminalWriter&&) noexcept = default;
TerminalWriter& TerminalWriter::operator=(TerminalWriter&&) noexcept = default;

void TerminalWriter::Present(const Screen& screen, DisplayMode mode, int columns, int rows, std::string& out) {
  frames_->Present(screen, mode, columns, rows, out);
}

void TerminalWriter::NoteScroll(int top, int bottom, int lines) { frames_->NoteScroll(top, bottom, lines); }

void TerminalWriter::Invalidate() { frames_->Invalidate(); }

void TerminalWriter::Notice(std::string_view text, int columns, int rows, std::string& out) {
  frames_->Notice(text, columns, rows, out);
}

const FrameCounters& TerminalWriter::LastFrame() const { return frames_->LastFrame(); }

void TerminalWriter::CountLimits(bool on) { frames_->CountLimits(on); }

void TerminalWriter::AppendFlowingText(std::string_view text, std::optional<std::uint8_t> attr, DisplayMode mode,
                                       std::string& out) const {
  const TerminalCaps& caps = frames_->Caps();
  if (attr) out += Sgr(*attr, mode);
  const bool hidden = attr && Invisible(*attr, mode);
  bool line_drawing = false;
  for (char c : text) {
    if (c == '\r' || c == '\n') {
      out += c;
      continue;
    }
    const Glyph& glyph = (*caps.glyphs)[hidden ? ' ' : static_cast<std::uint8_t>(c)];
    if (glyph.line_drawing != line_drawing) {
      out += glyph.line_drawing ? caps.enter_line_drawing : caps.exit_line_drawing;
      line_drawing = glyph.line_drawing;
    }
    out += glyph.bytes();
  }
  if (line_drawing) out += caps.exit_line_drawing;
  if (attr) out += "\x1b[0m";
}

}  // namespace platform
