#include "viewer/core/status_rows.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "viewer/core/viewer.h"

namespace viewer {

namespace {

constexpr int kLastColumn = platform::kColumns;

}  // namespace

void StatusRows::DrawStatusRows() {
  std::string title(ShownTitle());
  title.resize(64, ' ');
  title += document_.SectionCount() > 0 ? " <I>nfo, <M>enu " : "         <I>nfo ";
  toolkit_.PutString(1, 1, window_.StatusAttr, title);

  std::string permission;
  switch (document_.OutputPermission()) {
    case 1: permission = "<P>rint, "; break;
    case 2: permission = "<T>o file,"; break;
    case 3: permission = "<P>rint, <T>o file,"; break;
    default: break;
  }
  CentreAt(1, kLastColumn, state_.ScreenRows, window_.StatusAttr, StatusHints(permission));
  // A window wider than 80 columns has its title and status rows' colour
  // to the right edge.
  toolkit_.FillRow(kLastColumn + 1, window_.LastColumn, 1, window_.StatusAttr);
  toolkit_.FillRow(kLastColumn + 1, window_.LastColumn, state_.ScreenRows, window_.StatusAttr);
  ShowPosition();
}

// The status row's hints around the position indicator. A line figure of
// more than five digits needs more room: it takes the blanks that pad the
// permission's hints to 19 columns, then the keys' help goes, then the
// trailing blank, then the arrows' hint, so that every hint left stays
// whole and set apart from the next.
std::string StatusRows::StatusHints(const std::string& permission) const {
  constexpr std::size_t k_permission_width = 19;
  constexpr std::string_view k_help_hint = "F1 help,";
  const std::size_t indicator = 10 + static_cast<std::size_t>(LineFigureDigits() - 5);
  const std::string_view key_hint = KeyHint ? KeyHint() : std::string_view();
  struct Fit {
    bool help, trailing, arrows;
  };
  std::string status;
  for (const Fit fit :
       {Fit{true, true, true}, Fit{false, true, true}, Fit{false, false, true}, Fit{false, false, false}}) {
    std::string hints = permission;
    // The keys' help, where the permission leaves room for it.
    const std::string separated = hints.empty() || hints.back() == ' ' ? hints : hints + ' ';
    if (fit.help && separated.size() + k_help_hint.size() <= k_permission_width)
      hints = separated + std::string(k_help_hint);
    const std::string head = " L: " + std::string(indicator, ' ') + (fit.arrows ? "\x18/\x19, " : "") +
                             (key_hint.empty() ? std::string("PgUp/Dn,Hm,End, ") : std::string(key_hint)) +
                             "<F>ind, <R>epeat, ";
    const std::string tail = fit.trailing ? " <Q>uit " : " <Q>uit";
    const std::size_t used = head.size() + hints.size() + tail.size();
    const std::size_t padding = std::min(k_permission_width - std::min(hints.size(), k_permission_width),
                                         kLastColumn - std::min<std::size_t>(used, kLastColumn));
    status = head + hints + std::string(padding, ' ') + tail;
    if (status.size() <= kLastColumn) break;
  }
  // The row starts at column 1 in any case: the indicator stands there.
  status.resize(kLastColumn, ' ');
  return status;
}

void StatusRows::ShowPosition() {
  const int n = static_cast<int>(document_.LineCount());
  int last = window_.FirstLine + (state_.ScreenRows - 2) - 1;
  if (last > n) last = n;
  // Rounded to the nearest whole percent, halves up.
  long percent = n > 0 ? (200L * last + n) / (2L * n) : 0;
  char text[32];
  std::snprintf(text, sizeof text, "%*d%4ld%%", LineFigureDigits(), last, percent);
  toolkit_.PutString(4, state_.ScreenRows, window_.StatusAttr, text);

  const int sections = static_cast<int>(document_.SectionCount());
  if (sections == 0) return;
  const int current = static_cast<int>(document_.SectionOf(window_.FirstLine));
  std::string name = "\x15-";
  name += document_.SectionTitle(static_cast<std::size_t>(current));
  // The name stands in the room between the document's title and the
  // hints, whole words of it when it is longer than that room.
  constexpr int k_name_left = 23, k_name_right = 64;
  const std::string_view title = ShownTitle();
  const int title_end = static_cast<int>(std::min(title.find_last_not_of(' ') + 1, title.size()));
  const int left = std::max(k_name_left, title_end + 2);
  const std::size_t room = static_cast<std::size_t>(k_name_right - left + 1);
  if (name.size() > room) {
    name.erase(name.find_last_not_of(' ') + 1);
    if (name.size() > room) {
      const std::size_t cut = name.rfind(' ', room);
      name.resize(cut == std::string::npos || cut < 2 ? room : cut);
    }
  }
  toolkit_.PutString(left, 1, window_.StatusAttr, std::string(room, ' '));
  CentreAt(left, k_name_right, 1, window_.StatusAttr, name);
}

void StatusRows::ShowStatusMessage(std::string_view text) {
  constexpr int k_message_column = 15;  // behind the position indicator
  constexpr std::size_t k_room = kLastColumn - k_message_column - 1;  // the last column stays blank
  // A longer message shows its whole words that fit.
  if (text.size() > k_room) {
    const std::size_t cut = text.rfind(' ', k_room);
    text = text.substr(0, cut == std::string_view::npos ? k_room : cut);
  }
  std::string shown = " ";
  shown.append(text);
  shown.resize(k_room + 2, ' ');
  toolkit_.PutString(k_message_column, state_.ScreenRows, window_.MessageAttr, shown);
  message_shown_ = true;
}

// Digits of the status row's line figure: five, or as many as the
// document's last line number has.
int StatusRows::LineFigureDigits() const {
  return std::max(5, static_cast<int>(std::to_string(document_.LineCount()).size()));
}

void StatusRows::CentreAt(int x1, int x2, int row, std::uint8_t attr, std::string_view text) {
  const int width = x2 - x1 + 1;
  const int length = static_cast<int>(text.size());
  toolkit_.PutString(length >= width ? x1 : x1 + (width - length) / 2, row, attr, text);
}

void StatusRows::WriteHere(std::string_view text) {
  const int x = toolkit_.cursor().CursorX();
  const int y = toolkit_.cursor().CursorY();
  toolkit_.PutString(x, y, console_.Attr(), text);
  toolkit_.cursor().MoveCursor(x + static_cast<int>(text.size()), y);
}

void StatusRows::ClearStatusRow() {
  toolkit_.PutString(1, state_.ScreenRows, window_.NormalAttr, toolkit::CharString(' ', kLastColumn));
}

void StatusRows::EndMessage() {
  if (!message_shown_) return;
  message_shown_ = false;
  DrawStatusRows();
}

void StatusRows::NoteDamage() {
  if (damage_noted_ || !document_.Damaged()) return;
  damage_noted_ = true;
  // Right of the line figure, which every key writes again.
  CentreAt(16, platform::kColumns, state_.ScreenRows, window_.MessageAttr, kDamageNotice);
}

}  // namespace viewer
