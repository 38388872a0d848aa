#include "platform/scripted.h"

#include <cstdio>

#include "platform/cp437.h"

namespace platform {

std::optional<KeyEvent> ScriptedKeyboard::WaitKeyUntil(std::optional<std::uint64_t>) {
  ++waits;
  if (queue_.empty()) throw ScriptExhausted{};
  Entry entry = std::move(queue_.front());
  queue_.pop_front();
  if (entry.action) {
    entry.action();
    return std::nullopt;
  }
  return entry.key;
}

void ScriptedKeyboard::PushText(std::string_view text) {
  for (char c : text) PushChar(static_cast<std::uint8_t>(c));
}

void ScriptedKeyboard::PushAction(std::function<void()> action) { queue_.push_back(Entry{KeyEvent{}, std::move(action)}); }

// The hook runs before the throw, so an exception from it replaces ScriptedExit.
void ScriptedPlatform::Exit(int code) {
  ++exits;
  if (before_exit) before_exit();
  throw ScriptedExit{code};
}

std::string ScreenText(const Screen& screen) {
  std::string out;
  for (int row = 1; row <= screen.Rows(); ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const Cell& cell = screen.At(column, row);
      if (!cell.IsText()) AppendUtf8(out, Cp437ToUnicode(cell.ch));
      else if (cell.Part() != cell_part::kTrail) out += screen.TextBytes(cell);
    }
    out += '\n';
  }
  return out;
}

std::string RowBytes(const Screen& screen, int row) {
  std::string out;
  for (int column = 1; column <= kColumns; ++column) out += static_cast<char>(screen.At(column, row).ch);
  return out;
}

std::string ScreenAttrs(const Screen& screen) {
  std::string out;
  // Two digits and the terminating null: attribute 7 prints as 07.
  char hex[3];
  for (int row = 1; row <= screen.Rows(); ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      std::snprintf(hex, sizeof hex, "%02X", screen.At(column, row).attr);
      out += hex;
    }
    out += '\n';
  }
  return out;
}

std::string DescribeScreen(const Screen& screen) {
  return "screen text:\n" + ScreenText(screen) + "attributes:\n" + ScreenAttrs(screen);
}

}  // namespace platform
