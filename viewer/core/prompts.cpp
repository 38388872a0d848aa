#include "viewer/core/prompts.h"

#include <algorithm>

namespace viewer {
OverlayWhileShown::OverlayWhileShown(Viewer& viewer, std::function<void()> draw)
    : viewer_(viewer), saved_(viewer.hooks.RedrawOverlay) {
  viewer_.hooks.RedrawOverlay = [under = saved_, draw = std::move(draw)] {
    if (under) under();
    draw();
  };
}

void WriteStatusRow(Viewer& viewer, std::string_view text, std::uint8_t attr) {
  std::string row(text.substr(0, platform::kColumns));
  row.resize(platform::kColumns, ' ');
  viewer.toolkit().PutString(1, viewer.state.ScreenRows, attr, row);
}

std::uint8_t Prompts::WaitForChoice(std::string_view accepted, std::uint8_t default_letter) {
  toolkit::Toolkit& tk = viewer_.toolkit();
  for (;;) {
    std::uint8_t key = key::Upper(tk.GetKey());
    if (tk.key_reader.ExtendedKey) continue;
    if (accepted.find(static_cast<char>(key)) == std::string_view::npos) continue;
    return key == key::kEnter ? default_letter : key;
  }
}

std::uint8_t Prompts::AskChoice(std::string_view text, std::string_view accepted) {
  toolkit::Toolkit& tk = viewer_.toolkit();
  const std::string shown(text);
  auto draw = [this, &tk, shown] {
    viewer_.platform().console.SetAttr(viewer_.window().MessageAttr);
    WriteStatusRow(viewer_, shown, viewer_.window().MessageAttr);
    tk.cursor().MoveCursor(static_cast<int>(shown.size()) - 1, StatusRow());
    tk.cursor().ShowCursor();
  };
  draw();
  std::uint8_t default_letter = text.size() >= 2 ? static_cast<std::uint8_t>(text[text.size() - 2]) : key::kEnter;
  std::uint8_t answer;
  {
    OverlayWhileShown overlay(viewer_, draw);
    answer = WaitForChoice(accepted, default_letter);
  }
  tk.cursor().HideCursor();
  viewer_.platform().console.SetAttr(viewer_.window().NormalAttr);
  viewer_.status().DrawStatusRows();
  return answer;
}

void Prompts::AskYesNo(std::string_view prompt, bool& answer) {
  std::string text = " ";
  text.append(prompt).append(" ? (Y/N) ").append(answer ? "Y " : "N ");
  std::uint8_t key = AskChoice(text, "YN\r");
  answer = key == 'Y';
}

std::string Prompts::AskLine(std::string_view prompt, std::string_view default_text, int longest, bool utf8) {
  toolkit::Toolkit& tk = viewer_.toolkit();
  viewer_.platform().console.SetAttr(viewer_.window().MessageAttr);
  std::string answer(default_text);
  std::uint8_t last_key = 0;
  // A change of size redraws the text view; the edit then goes on, drawn
  // again, on the new status row.
  BlankStatusRow();
  const toolkit::LineFollow on_status_row{[this] { return StatusRow(); }, [this](int) { BlankStatusRow(); }};
  toolkit::LineEditOptions options;
  options.utf8 = utf8;
  if (longest > kPromptFieldWidth) {
    options.view_width = kPromptFieldWidth;
    options.full = [this] { viewer_.platform().console.Write("\x07"); };
  }
  tk.PromptLine(1, StatusRow(), longest, std::string(" ").append(prompt), answer, last_key, on_status_row, options);
  LastPromptKey() = last_key;
  tk.cursor().HideCursor();
  tk.cursor().MoveCursor(1, 1);
  viewer_.platform().console.SetAttr(viewer_.window().NormalAttr);
  viewer_.status().DrawStatusRows();
  return answer;
}

void Prompts::ShowUntilEsc(std::string_view message) {
  toolkit::Toolkit& tk = viewer_.toolkit();
  const std::string text = "  " + toolkit::FitMessage(message, kLongestMessage) + ".  Press Esc.  ";
  auto draw = [this, text] { WriteStatusRow(viewer_, text, viewer_.window().MessageAttr); };
  draw();
  {
    OverlayWhileShown overlay(viewer_, draw);
    while (!(tk.GetKey() == key::kEsc && !tk.key_reader.ExtendedKey)) {
    }
  }
  viewer_.status().DrawStatusRows();
}

bool Prompts::EscWhileWaiting() {
  toolkit::Toolkit& tk = viewer_.toolkit();
  viewer_.platform().screen.Present();
  if (!viewer_.platform().KeyAvailable()) return false;
  return tk.GetKey() == key::kEsc && !tk.key_reader.ExtendedKey;
}

void Prompts::BlankStatusRow() { WriteStatusRow(viewer_, "", viewer_.window().MessageAttr); }

bool Prompts::AskOutputRange() {
  BlankStatusRow();
  std::uint8_t key;
  {
    OverlayWhileShown blank(viewer_, [this] { BlankStatusRow(); });
    key = AskChoice(kRangePrompt, "WSC\r\x1b");
  }
  if (key == key::kEsc) {
    LastPromptKey() = key::kEsc;
    return false;
  }
  LastPromptKey() = 0;
  if (key == 'S' && viewer_.SectionCount() == 0) key = 'W';
  const image::LineNumber line_count = viewer_.LineCount();
  switch (key) {
    case 'W':
      range.OutputFirstLine = 1;
      range.OutputLastLine = line_count;
      break;
    case 'S':
      range.OutputFirstLine = viewer::SectionStartOf(viewer_.document(), viewer_.window().FirstLine);
      range.OutputLastLine = viewer::SectionEndOf(viewer_.document(), viewer_.window().FirstLine);
      break;
    default: {  // C
      const image::LineNumber first = viewer_.window().FirstLine;
      const image::LineNumber last = first + static_cast<image::LineNumber>(viewer_.state.ScreenRows - 3);
      range.OutputFirstLine = first;
      range.OutputLastLine = std::min(last, line_count);
      break;
    }
  }
  viewer_.platform().console.SetAttr(viewer_.window().NormalAttr);
  viewer_.status().DrawStatusRows();
  return true;
}

}  // namespace viewer
