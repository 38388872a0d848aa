// The one-line editor and the prompt, written through the console.
#include <algorithm>

#include "toolkit/toolkit.h"

namespace toolkit {

namespace {

constexpr std::uint8_t kBackspace = 8, kEnter = 13, kEsc = 27;
constexpr std::uint8_t kHome = 71, kUp = 72, kLeft = 75, kRight = 77, kEnd = 79, kDown = 80, kIns = 82, kDel = 83;
constexpr int kMaxString = 255;

bool Accepted(std::uint8_t key, bool extended) { return !extended && key >= 32 && key <= 125; }

bool EndsEdit(std::uint8_t key, bool extended) {
  return extended ? (key == kUp || key == kDown) : (key == kEnter || key == kEsc);
}

std::string Spaces(int count) { return std::string(static_cast<std::size_t>(std::max(count, 0)), ' '); }

}  // namespace

void Toolkit::WriteAtCursor(int x, int y, std::string_view s) {
  MoveCursor(x, y);
  console().Write(s);
}

// pos is the 1-based place in the text that the cursor stands on.
std::string Toolkit::EditLine(int x, int y, int maxLen, std::string_view defaultText, std::uint8_t& lastKey) {
  maxLen = std::min(maxLen, kMaxString);
  const std::string saved(defaultText);
  std::string work(defaultText);
  bool firstKey = true;

  MoveCursor(x, y);
  const int startX = CursorX();
  const int row = CursorY();
  WriteAtCursor(startX, row, work);
  if (input.MonoDisplay) {
    SetCursorShape(12, 13);
  } else {
    SetCursorShape(6, 7);
  }
  int pos = static_cast<int>(work.size()) + 1;
  const auto length = [&work] { return static_cast<int>(work.size()); };
  const auto index = [&pos] { return static_cast<std::size_t>(pos - 1); };

  std::uint8_t key = 0;
  for (;;) {
    key = GetKey();
    const bool extended = key_reader.ExtendedKey;
    const bool accepted = Accepted(key, extended);

    if (firstKey && accepted) {
      work.clear();
      pos = 1;
      MoveCursor(startX, row);
      console().Write(Spaces(maxLen));
      MoveCursor(startX, row);
    }
    firstKey = false;

    if (pos <= maxLen && accepted) {
      const int column = CursorX();
      if (input.InsertMode) {
        if (length() < maxLen) {
          work.insert(index(), 1, static_cast<char>(key));
          WriteAtCursor(startX, row, work);
          if (pos == maxLen) {
            MoveCursor(column, row);
          } else {
            MoveCursor(column + 1, row);
            pos += 1;
          }
        }
      } else {
        if (index() < work.size()) {
          work[index()] = static_cast<char>(key);
        } else {
          work.push_back(static_cast<char>(key));
        }
        console().Write(std::string(1, static_cast<char>(key)));
        if (pos == maxLen) {
          MoveCursor(column, row);
        } else {
          pos += 1;
        }
      }
    } else if (!extended && key == kBackspace) {
      if (pos > 1) {
        const int column = CursorX();
        pos -= 1;
        work.erase(index(), 1);
        WriteAtCursor(x, row, work + ' ');
        MoveCursor(column - 1, row);
      }
    } else if (!extended && key == kEsc) {
      work = saved;
      WriteAtCursor(x, row, work);
      console().Write(Spaces(maxLen - length()));
    } else if (extended) {
      switch (key) {
        case kDel: {
          const int column = CursorX();
          if (index() < work.size()) work.erase(index(), 1);
          WriteAtCursor(x, row, work + ' ');
          MoveCursor(column, row);
          break;
        }
        case kIns:
          input.InsertMode = !input.InsertMode;
          break;
        case kLeft:
          if (pos != 1) {
            MoveCursor(CursorX() - 1, row);
            pos -= 1;
          }
          break;
        case kRight:
          if (pos < maxLen && pos <= length()) {
            MoveCursor(CursorX() + 1, row);
            pos += 1;
          }
          break;
        case kHome:
          MoveCursor(startX, row);
          pos = 1;
          break;
        case kEnd:
          if (length() < maxLen) {
            MoveCursor(startX + length(), row);
            pos = length() + 1;
          } else {
            MoveCursor(startX + length() - 1, row);
            pos = length();
          }
          break;
        default:
          break;
      }
    }

    if (EndsEdit(key, extended)) break;
  }
  lastKey = key;
  return work;
}

void Toolkit::PromptLine(int x, int y, int maxLen, std::string_view prompt, std::string& answer,
                         std::uint8_t& lastKey) {
  maxLen = static_cast<std::uint8_t>(maxLen);
  MoveCursor(x, y);
  const std::uint8_t normal = console().Attr();
  console().SetAttr(static_cast<std::uint8_t>((normal & 0x70) | 0x0F));
  console().Write(prompt);
  console().SetAttr(input.MonoDisplay ? 0x70 : 0x1F);
  console().Write(Spaces(maxLen));
  answer = EditLine(x + static_cast<int>(prompt.size()), y, maxLen, answer, lastKey);
  console().SetAttr(normal);
  WriteAtCursor(x, y, std::string(prompt) + answer);
  console().Write(Spaces(maxLen - static_cast<int>(answer.size())));
}

}  // namespace toolkit
