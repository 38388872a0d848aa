#include "launcher/screens.h"

#include <cstdio>
#include <string_view>

#include "platform/cp437.h"

namespace launcher {

namespace {

// The main menu picture. Box-drawing characters stand for themselves; the
// letters and dots are the legend of CellOf below.
constexpr std::string_view kMenuPicture[kMenuRows] = {
    "╔═...........══════════════════════════════════════════════════════════════════╗",
    "║.RRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRR.║",
    "║.RRrrrrrrrrRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRrrrrrrrRR.║",
    "║.RRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRR.║",
    "║.RRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRuHHHHHHHHHHHuRRRRRRRRRRRu.║",
    "║.uHHHHHHHHHHuRRRRR┌────────────────────────────────────┐HHHHHHHHHHHHHHHHHHHHH.║",
    "║.HHHHHHHHHHHHHHHHH│ ┌────────────────────────────────┐ │..HHHHHHHHHHHHHHHHHHH.║",
    "║.HHHHHHHHHHHHHHHHH│ │                                │ │.KHHHHHHHHHHHHHHHHHHH.║",
    "║.HHHHHHHHHHHHHHHHH│ └────────────────────────────────┘ │KKBBBBBBmHHHHHHHHHHHm.║",
    "║.mBBBBBBBBBBmHHHHH│ ┌────────────────────────────────┐ │KKBBBBBBBBBBBBBBBBBBB.║",
    "║.BBBBBBBBBBBBBBBBB│ │                                │ │KKBBBBBBBBBBBBBBBBBBB.║",
    "║.BBBBBBBBBBBBBBBBB│ └────────────────────────────────┘ │KKBBBBBBBBBBBBBBBBBBB.║",
    "║.BBBBBBBBBBBBBBBBB│ ┌────────────────────────────────┐ │KKRRRRRRnBBBBBBBBBBBn.║",
    "║.nRRRRRRRRRRnBBBBB│ │                                │ │KKRRRRRRRRRRRRRRRRRRR.║",
    "║.RRRRRRRRRRRRRRRRR│ └────────────────────────────────┘ │KKRRRRRRRRRRRRRRRRRRR.║",
    "║.RRRRRRRRRRRRRRRRR│ ┌────────────────────────────────┐ │KKRRRRRRRRRRRRRRRRRRR.║",
    "║.RRRRRRRRRRRRRRRRR│ │                                │ │KKHHHHHHuRRRRRRRRRRRu.║",
    "║.uHHHHHHHHHHuRRRRR│ └────────────────────────────────┘ │KKHHHHHHHHHHHHHHHHHHH.║",
    "║.HHHHHHHHHHHHHHHHH└────────────────────────────────────┘KKHHHHHHHHHHHHHHHHHHH.║",
    "║.HHHHHHHHHHHHHHHHHHHKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKHHHHHHHHHHHHHHHHHHH.║",
    "║.HHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHmBBBBBBBBBBBBmHHHHHHHHHHHm.║",
    "║.mBBBBBBBBBBmHHHHHHHHHHmBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB.║",
    "║.BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB.║",
    "║.BB               b b bbbbbbb                                                .║",
    "╚══════════════════════════════════════════════════════════════════════════════╝",
};

// The information window's picture; a, b and c mark the cells of its texts.
constexpr std::string_view kInfoPicture[17] = {
    "┌────────────────────────────────────────────────┐",
    "│ ┌────────────────────────────────────────────┐ │",
    "│ │ aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa │ │",
    "│ │ aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa │ │",
    "│ └────────────────────────────────────────────┘ │",
    "│  ────────────────────────────────────────────  │",
    "│ ┌────────────────────────────────────────────┐ │",
    "│ │ bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb │ │",
    "│ │ bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb │ │",
    "│ └────────────────────────────────────────────┘ │",
    "│  ────────────────────────────────────────────  │",
    "│ ┌────────────────────────────────────────────┐ │",
    "│ │           ccccccccccccccccccccccc          │ │",
    "│ │           ccccccccccccccccccccccc          │ │",
    "│ │           ccccccccccccccccccccccc          │ │",
    "│ └────────────────────────────────────────────┘ │",
    "└─────────────                       ────────────┘",
};

constexpr std::uint8_t kFullBlock = 0xDB, kLowerHalf = 0xDC, kUpperHalf = 0xDF;

// Decodes one UTF-8 sequence from text at i.
char32_t NextCodePoint(std::string_view text, std::size_t& i) {
  auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  unsigned char lead = byte(i);
  if (lead < 0x80) { ++i; return lead; }
  // The lead byte tells how many bytes follow, and the mask keeps its payload bits. For E2 95 90
  // two bytes follow: 0xE2 gives 2, then 0x15 makes it 0x95 and 0x10 makes it 0x2550, the double
  // horizontal line.
  int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
  char32_t cp = lead & (0x3F >> extra);
  // The size test keeps a sequence cut short from reading past the text; i still moves beyond the
  // end, which Decode takes as the end of the row.
  for (int k = 1; k <= extra && i + static_cast<std::size_t>(k) < text.size(); ++k) cp = (cp << 6) | (byte(i + static_cast<std::size_t>(k)) & 0x3F);
  i += static_cast<std::size_t>(extra) + 1;
  return cp;
}

// The range also holds the characters that mix single and double lines; plain single lines such as
// U+2500 lie below it.
bool IsDoubleLine(char32_t cp) { return cp >= 0x2550 && cp <= 0x256C; }

// A legend symbol cannot stand for itself in the picture, so wording has to be laid on with Write.
// The high half of an attribute is the background and the low half the foreground: 0x4F is white
// on red.
platform::Cell MenuCell(char32_t symbol) {
  switch (symbol) {
    case U'.': return {' ', 0x0F};
    case U' ': return {' ', 0x1F};
    case U'r': return {' ', 0x4F};
    case U'R': return {kFullBlock, 0x44};
    case U'H': return {kFullBlock, 0x0F};
    case U'B': return {kFullBlock, 0x11};
    case U'b': return {kFullBlock, 0x01};
    case U'K': return {kFullBlock, 0x00};
    // Half blocks join two colour bands inside one cell: u is red above white, m white above blue,
    // n blue above red.
    case U'u': return {kLowerHalf, 0x4F};
    case U'm': return {kUpperHalf, 0x1F};
    case U'n': return {kUpperHalf, 0x41};
    default: break;
  }
  std::uint8_t ch = platform::UnicodeToCp437(symbol).value_or('?');
  return {ch, static_cast<std::uint8_t>(IsDoubleLine(symbol) ? 0x0F : 0x1F)};
}

// A monochrome screen shows every background but light grey as black: a
// half block between two stripes of the flag would show a black half, and
// the blue blocks of the notice row, unseen on its blue in colour, would
// stand out beside the texts. There the half blocks are whole blocks of
// their foreground and the notice row's blocks are blanks of the row.
platform::Cell MonochromeMenuCell(char32_t symbol) {
  switch (symbol) {
    case U'u':
    case U'm': return {kFullBlock, 0x0F};
    case U'n': return {kFullBlock, 0x11};
    case U'b': return {' ', 0x1F};
    default: return MenuCell(symbol);
  }
}

// Cells come out row by row, the order that the index in Write relies on. A row with too few
// symbols is filled up with spaces and surplus symbols are dropped, so the result has exactly Rows
// * columns cells. cell_of gets row and column counted from 1.
template <std::size_t Rows>
std::vector<platform::Cell> Decode(const std::string_view (&picture)[Rows], int columns, platform::Cell (*cell_of)(char32_t, int, int)) {
  std::vector<platform::Cell> cells;
  for (std::size_t row = 0; row < Rows; ++row) {
    std::size_t i = 0;
    for (int column = 1; column <= columns; ++column) {
      char32_t cp = i < picture[row].size() ? NextCodePoint(picture[row], i) : U' ';
      cells.push_back(cell_of(cp, static_cast<int>(row) + 1, column));
    }
  }
  return cells;
}

// Positions count from 1: row 8, column 33 of an 80-column picture is cell 7 * 80 + 32 = 592.
// Nothing is clipped here, so the caller must keep the text inside its row. Each byte is stored as
// a character code without decoding, which suits ASCII texts.
void Write(std::vector<platform::Cell>& cells, int columns, int row, int column, std::string_view text, std::uint8_t attr) {
  for (std::size_t i = 0; i < text.size(); ++i)
    cells[static_cast<std::size_t>((row - 1) * columns + column - 1) + i] = {static_cast<std::uint8_t>(text[i]), attr};
}

// Centred in the panel's inner boxes, columns 23 to 54.
int PanelColumn(std::string_view text) { return 23 + (32 - static_cast<int>(text.size())) / 2; }

constexpr std::string_view kKeyHint = "F1 - Info";
constexpr std::string_view kTitle = "The Foundlaw";
constexpr std::string_view kItems[3] = {"Foundlaw", "The Amendia", "Quit"};
// Texts, rows and colours of the items are matched by index, and each row is the inside of a box
// in the picture; change them together.
constexpr int kItemRows[3] = {11, 14, 17};
constexpr std::uint8_t kItemAttrs[3] = {0x1C, 0x1F, 0x19};
constexpr std::uint8_t kTitleAttrs[3] = {0x1C, 0x1F, 0x19};
// The notice line: the maker, the ownership notice, the reservation notice.
constexpr std::string_view kMaker = "docview project";
constexpr std::string_view kOwnership = "Copyright 2026";
constexpr std::string_view kReservation = "All rights reserved.";

// The information window's texts: an appeal, a request to pay by mail, and
// who makes the package.
constexpr std::string_view kAppeal[2] = {"If this package serves you well, please", "support its makers by paying for it."};
constexpr std::string_view kPayment[2] = {"Pay for this copy by mail: send a cheque", "or money order for 25.00 to the makers."};
constexpr std::string_view kMakerLines[3] = {"The docview project", "Contact: the project's", "issue tracker"};

// The top box and the rule below it get 0x0C, the bottom box and the rule above it 0x09, the rest
// 0x0F. The letters a, b and c all become blanks, already in the colour that InfoScreen writes
// their texts with.
platform::Cell InfoCell(char32_t symbol, int row, int column) {
  std::uint8_t attr = 0x0F;
  if (row >= 2 && row <= 6 && column >= 3 && column <= 48) attr = 0x0C;
  if (row >= 11 && row <= 16 && column >= 3 && column <= 48) attr = 0x09;
  if (symbol == U'a' || symbol == U'b' || symbol == U'c') return {' ', attr};
  return {platform::UnicodeToCp437(symbol).value_or(' '), attr};
}

}  // namespace

ScreenDefinition MainMenuScreen(std::string* menu_choice, bool monochrome) {
  ScreenDefinition screen;
  screen.rows = kMenuRows;
  screen.columns = 80;
  screen.colour = 0x0F;
  screen.top = 1;
  screen.left = 1;
  screen.picture = monochrome ? Decode(kMenuPicture, 80, [](char32_t cp, int, int) { return MonochromeMenuCell(cp); })
                              : Decode(kMenuPicture, 80, [](char32_t cp, int, int) { return MenuCell(cp); });
  Write(screen.picture, 80, 1, 4, kKeyHint, 0x0F);
  int column = PanelColumn(kTitle);
  int turn = 0;
  for (char ch : kTitle) {
    std::uint8_t attr = ch == ' ' ? 0x1F : kTitleAttrs[turn++ % 3];
    Write(screen.picture, 80, 8, column++, std::string_view(&ch, 1), attr);
  }
  Field hidden;
  hidden.kind = FieldKind::Hidden;
  hidden.row = 3;
  hidden.column = 77;
  Field menu;
  menu.kind = FieldKind::Menu;
  menu.value = menu_choice;
  menu.wrap = true;
  for (int i = 0; i < 3; ++i) {
    Write(screen.picture, 80, kItemRows[i], PanelColumn(kItems[i]), kItems[i], kItemAttrs[i]);
    menu.items.push_back({kItemRows[i], PanelColumn(kItems[i]), std::string(kItems[i])});
  }
  Write(screen.picture, 80, 24, 5, kMaker.substr(0, 15), 0x1F);
  Write(screen.picture, 80, 24, 31, kOwnership.substr(0, 15), 0x1F);
  Write(screen.picture, 80, 24, 58, kReservation.substr(0, 21), 0x1F);
  screen.fields = {hidden, hidden, menu};
  return screen;
}

ScreenDefinition BlankScreen(std::uint8_t colour) {
  ScreenDefinition screen;
  screen.colour = colour;
  screen.top = 1;
  screen.left = 1;
  return screen;
}

ScreenDefinition InfoScreen() {
  ScreenDefinition screen;
  screen.rows = 17;
  screen.columns = 50;
  screen.colour = 0x0F;
  screen.picture = Decode(kInfoPicture, 50, InfoCell);
  // The lengths 42 and, below, 23 are the widths of the marked areas in the picture; a longer text
  // would overwrite the box lines or the blanks beside them.
  for (int i = 0; i < 2; ++i) {
    Write(screen.picture, 50, 3 + i, 5, kAppeal[i].substr(0, 42), 0x0C);
    Write(screen.picture, 50, 8 + i, 5, kPayment[i].substr(0, 42), 0x0F);
  }
  for (int i = 0; i < 3; ++i) Write(screen.picture, 50, 13 + i, 15, kMakerLines[i].substr(0, 23), 0x09);
  Field hidden;
  hidden.kind = FieldKind::Hidden;
  Field pause;
  pause.kind = FieldKind::Pause;
  // The 21-character prompt takes columns 16 to 36, within the gap in the bottom border.
  pause.row = 17;
  pause.column = 16;
  pause.attr = 0x0F;
  pause.prompt = "Press Enter to Return";
  screen.fields = {hidden, pause, hidden};
  return screen;
}

std::string DateText(const platform::LocalTime& now) {
  char text[16];
  // The remainders keep each number to two digits, so the text fits the buffer: month 3, day 7 of
  // 2026 gives " 3/07/26".
  std::snprintf(text, sizeof text, "%2d/%02d/%02d", now.month % 100, now.day % 100, now.year % 100);
  return text;
}

std::string TimeText(const platform::LocalTime& now) {
  // Hours 0 and 12 both show as 12, and the half of the day comes from the full hour: 0:05 gives
  // "12:05AM" and 13:05 gives " 1:05PM".
  int hour = now.hour % 12 == 0 ? 12 : now.hour % 12;
  char text[16];
  std::snprintf(text, sizeof text, "%2d:%02d%s", hour, now.minute % 100, now.hour < 12 ? "AM" : "PM");
  return text;
}

}  // namespace launcher
