#include "viewer/core/list_window.h"

#include <algorithm>

#include "platform/keys.h"
#include "viewer/core/prompts.h"

namespace viewer {
namespace {

namespace key = platform::key;
namespace scan = platform::scan;

constexpr int kFrameStyle = 1;
constexpr int kInnerWidth = platform::kColumns - 2;
constexpr std::uint8_t kMoreAbove = 0x18, kMoreBelow = 0x19;  // arrows on the frame

}  // namespace

int ListWindow::VisibleRows() const { return std::max(1, viewer_.state.ScreenRows - 4); }

void ListWindow::Draw() {
  toolkit::Toolkit& tk = viewer_.toolkit();
  const int rows = viewer_.state.ScreenRows;
  const std::uint8_t frame = viewer_.window().StatusAttr;
  const std::uint8_t body = viewer_.window().NormalAttr;
  tk.DrawFrame(1, 2, platform::kColumns, rows - 1, frame & 0x0F, frame >> 4, kFrameStyle);
  const std::string title = " " + setup_.title + " ";
  tk.PutString(1 + (platform::kColumns - static_cast<int>(title.size())) / 2, 2, frame, title);
  const int shown = VisibleRows();
  const int count = static_cast<int>(setup_.lines.size());
  state.top = std::clamp(state.top, std::max(0, state.selected - shown + 1), std::max(0, state.selected));
  for (int i = 0; i < shown; ++i) {
    const int index = state.top + i;
    std::string text = index < count ? setup_.lines[static_cast<std::size_t>(index)] : std::string();
    text.resize(kInnerWidth, ' ');
    tk.PutString(2, 3 + i, index == state.selected && index < count ? frame : body, text);
    if (index < count && static_cast<std::size_t>(index) < setup_.marks.size()) {
      const ListMark& mark = setup_.marks[static_cast<std::size_t>(index)];
      if (mark.first < text.size())
        tk.PutString(2 + static_cast<int>(mark.first), 3 + i, viewer_.window().HitColour,
                     text.substr(mark.first, std::min(mark.length, text.size() - mark.first)));
    }
  }
  if (state.top > 0) tk.PutString(platform::kColumns, 3, frame, std::string(1, static_cast<char>(kMoreAbove)));
  if (state.top + shown < count)
    tk.PutString(platform::kColumns, 2 + shown, frame, std::string(1, static_cast<char>(kMoreBelow)));
  if (!setup_.hint.empty()) viewer_.status().ShowStatusMessage(setup_.hint);
}

void ListWindow::Click(int row) {
  const int index = state.top + row - 3;
  if (row >= 3 && row < 3 + VisibleRows() && index < static_cast<int>(setup_.lines.size())) Move(index);
}

void ListWindow::Move(int to) {
  const int count = static_cast<int>(setup_.lines.size());
  state.selected = std::clamp(to, 0, std::max(0, count - 1));
  Draw();
}

int ListWindow::Run() {
  toolkit::Toolkit& tk = viewer_.toolkit();
  int result = -1;
  Draw();
  {
    OverlayWhileShown overlay(viewer_, [this] { Draw(); });
    for (;;) {
      const platform::KeyEvent typed = tk.ReadKey();
      const std::uint8_t key = typed.Code();
      const int page = VisibleRows() - 1;
      if (typed.IsClick()) {
        Click(typed.click_row);
        continue;
      }
      if (typed.Extended()) {
        if (std::find(setup_.closing_keys.begin(), setup_.closing_keys.end(), key) != setup_.closing_keys.end()) break;
        switch (key) {
          case scan::kUp: Move(state.selected - 1); break;
          case scan::kDown: Move(state.selected + 1); break;
          case scan::kPgUp: Move(state.selected - std::max(page, 1)); break;
          case scan::kPgDn: Move(state.selected + std::max(page, 1)); break;
          case scan::kHome: Move(0); break;
          case scan::kEnd: Move(static_cast<int>(setup_.lines.size()) - 1); break;
          default: break;
        }
        continue;
      }
      if (key == key::kEsc) break;
      if (key == key::kEnter && setup_.enter_chooses && !setup_.lines.empty()) {
        result = state.selected;
        break;
      }
    }
  }
  viewer_.status().DrawStatusRows();
  viewer_.RedrawWindow();
  return result;
}

}  // namespace viewer
