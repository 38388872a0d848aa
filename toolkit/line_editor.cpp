// The one-line editor and the prompt, written through the console.
#include <algorithm>
#include <functional>

#include "toolkit/toolkit.h"

namespace toolkit {

namespace {

namespace key = platform::key;
namespace scan = platform::scan;

constexpr int kMaxString = 255;

bool Accepted(std::uint8_t key, bool extended) { return !extended && key >= 32 && key <= 125; }

bool EndsEdit(std::uint8_t key, bool extended) {
  return extended ? (key == scan::kUp || key == scan::kDown) : (key == key::kEnter || key == key::kEsc);
}

std::string Spaces(int count) { return std::string(static_cast<std::size_t>(std::max(count, 0)), ' '); }

// While alive, runs `after` once the program's own resize handling is done.
// An empty `after` leaves the resize handling alone.
class AfterResize {
 public:
  AfterResize(platform::Platform& platform, std::function<void()> after)
      : platform_(platform), saved_(platform.on_resize), active_(static_cast<bool>(after)) {
    if (!active_) return;
    platform_.on_resize = [under = saved_, after = std::move(after)] {
      if (under) under();
      after();
    };
  }
  ~AfterResize() {
    if (active_) platform_.on_resize = std::move(saved_);
  }
  AfterResize(const AfterResize&) = delete;
  AfterResize& operator=(const AfterResize&) = delete;

 private:
  platform::Platform& platform_;
  std::function<void()> saved_;
  bool active_;
};

}  // namespace

void Toolkit::WriteAtCursor(int x, int y, std::string_view s) {
  MoveCursor(x, y);
  console().Write(s);
}

// pos is the 1-based place in the text that the cursor stands on.
// The cursor always stands at startX + pos - 1, which is how a resize puts
// it back.
std::string Toolkit::EditLine(int x, int y, int maxLen, std::string_view defaultText, std::uint8_t& lastKey,
                              const LineFollow& follow) {
  maxLen = std::min(maxLen, kMaxString);
  const std::string saved(defaultText);
  std::string work(defaultText);
  bool firstKey = true;
  const std::uint8_t fieldAttr = console().Attr();
  const auto showCursor = [this] {
    if (input.MonoDisplay) {
      SetCursorShape(12, 13);
    } else {
      SetCursorShape(6, 7);
    }
  };

  MoveCursor(x, y);
  const int startX = CursorX();
  int row = CursorY();
  WriteAtCursor(startX, row, work);
  showCursor();
  int pos = static_cast<int>(work.size()) + 1;

  const auto moveToCurrentRow = [&] {
    row = follow.Row();
    if (follow.DrawLead) follow.DrawLead(row);
    console().SetAttr(fieldAttr);
    WriteAtCursor(startX, row, Spaces(maxLen));
    WriteAtCursor(startX, row, work);
    MoveCursor(startX + pos - 1, row);
    showCursor();
  };
  const AfterResize following(platform_, follow.Row ? std::function<void()>(moveToCurrentRow) : nullptr);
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
    } else if (!extended && key == key::kBackspace) {
      if (pos > 1) {
        const int column = CursorX();
        pos -= 1;
        work.erase(index(), 1);
        WriteAtCursor(x, row, work + ' ');
        MoveCursor(column - 1, row);
      }
    } else if (!extended && key == key::kEsc) {
      work = saved;
      WriteAtCursor(x, row, work);
      console().Write(Spaces(maxLen - length()));
    } else if (extended) {
      switch (key) {
        case scan::kDel: {
          const int column = CursorX();
          if (index() < work.size()) work.erase(index(), 1);
          WriteAtCursor(x, row, work + ' ');
          MoveCursor(column, row);
          break;
        }
        case scan::kIns:
          input.InsertMode = !input.InsertMode;
          break;
        case scan::kLeft:
          if (pos != 1) {
            MoveCursor(CursorX() - 1, row);
            pos -= 1;
          }
          break;
        case scan::kRight:
          if (pos < maxLen && pos <= length()) {
            MoveCursor(CursorX() + 1, row);
            pos += 1;
          }
          break;
        case scan::kHome:
          MoveCursor(startX, row);
          pos = 1;
          break;
        case scan::kEnd:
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
                         std::uint8_t& lastKey, const LineFollow& follow) {
  maxLen = static_cast<std::uint8_t>(maxLen);
  MoveCursor(x, y);
  const std::uint8_t normal = console().Attr();
  const auto promptAttr = static_cast<std::uint8_t>((normal & 0x70) | 0x0F);
  console().SetAttr(promptAttr);
  console().Write(prompt);
  console().SetAttr(input.MonoDisplay ? 0x70 : 0x1F);
  console().Write(Spaces(maxLen));

  LineFollow withPrompt;
  if (follow.Row) {
    withPrompt.Row = follow.Row;
    withPrompt.DrawLead = [&, this](int row) {
      if (follow.DrawLead) follow.DrawLead(row);
      y = row;
      console().SetAttr(promptAttr);
      WriteAtCursor(x, row, prompt);
    };
  }
  answer = EditLine(x + static_cast<int>(prompt.size()), y, maxLen, answer, lastKey, withPrompt);
  console().SetAttr(normal);
  WriteAtCursor(x, y, std::string(prompt) + answer);
  console().Write(Spaces(maxLen - static_cast<int>(answer.size())));
}

}  // namespace toolkit
