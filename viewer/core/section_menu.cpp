// The section menu: the titles in one, two or three columns under an
// optional banner, a highlight moved with the arrow keys, and the bounds of
// the section that holds the first shown line.
#include <algorithm>
#include <array>

#include "viewer/core/viewer.h"

namespace viewer {

namespace {

// The three columns are centred 24 cells apart, so titles of 22 leave two blanks between them:
// cells 6..27, 30..51 and 54..75.
constexpr int kThreeColumnTitleLimit = 22;
constexpr std::string_view kMenuHint = " Select with arrow keys, Enter to accept, Esc to cancel, Q to quit ";

// fore and back are colour numbers still to be joined by MakeAttr; selection is a finished
// attribute byte.
struct StyleColours {
  int fore, back;
  std::uint8_t selection;
};

// Styles 1..10.
constexpr std::array<StyleColours, 10> kStyles = {{
    {15, 1, 0x30}, {7, 0, 0x30}, {7, 0, 0x40}, {15, 4, 0x30}, {15, 2, 0x02},
    {2, 0, 0x70}, {2, 0, 0x20}, {15, 6, 0xE0}, {15, 9, 0x0F}, {15, 9, 0xF0},
}};

std::string Repeat(std::uint8_t ch, int count) { return std::string(static_cast<std::size_t>(count), static_cast<char>(ch)); }

}  // namespace

// Where each title goes. y0 is the row above the first title, and a, k and j are the title numbers
// at which a column ends. Drawing, mouse clicks and arrow keys all work from these values, so they
// must come from the same ComputeLayout.
struct Viewer::MenuLayout {
  int columns = 1;
  int x1 = 0, x2 = 0, x3 = 0, y0 = 0;
  int a = 0;  // titles in the first of two columns
  int k = 0;  // titles in the first of three columns
  int j = 0;  // last title of the middle column

  // Screen position of title i (1-based).
  std::pair<int, int> Position(int i) const {
    if (columns == 1) return {x1, y0 + i};
    if (columns == 2) return i <= a ? std::pair{x1, y0 + i} : std::pair{x2, y0 + i - a};
    // Each later column starts again at y0 + 1. With 40 titles k is 14 and j is 27, so title 28
    // tops the third column.
    if (i <= k) return {x1, y0 + i};
    if (i <= j) return {x2, y0 + i - k};
    return {x3, y0 + i - j};
  }
};

// Brings the document's titles to one width, so that columns line up and the highlight is equally
// long on each. Old trailing blanks go first, so a second run measures the text and not its own
// padding.
void Viewer::PadSectionTitles() {
  const int n = SectionCount();
  int width = 0;
  for (int i = 1; i <= n; ++i) {
    std::string& title = document_.SectionTitle(static_cast<std::size_t>(i));
    while (!title.empty() && title.back() == ' ') title.pop_back();
    width = std::max(width, static_cast<int>(title.size()));
  }
  menu.TitleWidth = static_cast<std::uint8_t>(width);
  for (int i = 1; i <= n; ++i) {
    std::string& title = document_.SectionTitle(static_cast<std::size_t>(i));
    if (static_cast<int>(title.size()) < width) title.resize(static_cast<std::size_t>(width), ' ');
  }
}

Viewer::MenuLayout Viewer::ComputeLayout() {
  const int n = SectionCount();
  MenuLayout layout;
  auto place = [&] {
    const int w = menu.TitleWidth;
    if (n < 17) {
      layout.columns = 1;
      layout.x1 = 41 - w / 2;
      layout.y0 = 14 - n / 2;
      if (n < 9) --layout.y0;
      if (n == 16) ++layout.y0;
    } else if (n < 33) {
      layout.columns = 2;
      int a = n / 2;
      int b = n - a;
      if (b > a) ++a;
      layout.a = a;
      layout.x1 = 21 - w / 2;
      layout.x2 = 61 - w / 2;
      layout.y0 = 14 - a / 2 + (n > 30 ? 1 : 0);
    } else {
      layout.columns = 3;
      int k = n / 3 + (n % 3 != 0 ? 1 : 0);
      int r = n - k;
      layout.k = k;
      layout.j = k + r / 2 + (r % 2 != 0 ? 1 : 0);
      layout.x1 = 17 - w / 2;
      layout.x2 = 41 - w / 2;
      layout.x3 = 65 - w / 2;
      layout.y0 = 14 - k / 2;
    }
  };
  place();
  if (layout.columns == 3) {
    bool cut = false;
    for (int i = 1; i <= n; ++i) {
      std::string& title = document_.SectionTitle(static_cast<std::size_t>(i));
      if (title.size() > kThreeColumnTitleLimit) {
        title.resize(kThreeColumnTitleLimit);
        cut = true;
      }
    }
    if (cut) {
      menu.TitleWidth = kThreeColumnTitleLimit;
      place();
    }
  }
  // A screen of 24 rows has its hint row where 25 rows have their last
  // title: the columns then move up by what they would cover of it.
  const int longest = layout.columns == 1 ? n : layout.columns == 2 ? layout.a : layout.k;
  layout.y0 = std::min(layout.y0, state.ScreenRows - 1 - longest);
  return layout;
}

Viewer::MenuColours Viewer::ChooseMenuColours() {
  MenuColours colours;
  if (!IsColourScreen()) return colours;  // white on black, selection 70h
  std::uint8_t& menu_style = menu.MenuStyle;
  if (menu_style > 50) menu_style = 1;
  int style = menu_style % 10;
  if (style == 0) style = 10;
  const StyleColours& s = kStyles[static_cast<std::size_t>(style - 1)];
  colours.fore = s.fore;
  colours.back = s.back;
  colours.selection = s.selection;
  return colours;
}

void Viewer::SectionMenu() {
  toolkit::UseBrightBackgrounds(platform_.screen, state.AdapterClass);
  menu_colours_ = ChooseMenuColours();
  toolkit_.FillRect(1, 1, platform::kColumns, state.ScreenRows, menu_colours_.fore, menu_colours_.back, ' ');
  FillBeyondEighty(static_cast<std::uint8_t>(menu_colours_.back << 4 | menu_colours_.fore));
  ChooseSection();
  if (state.LastPromptKey != key::kEsc) {
    JumpTo({SectionStart(menu.SectionChoice), window_.HorizontalOffset});
  } else {
    DrawTextView();
  }
}

void Viewer::DrawMenuBanner() {
  const std::vector<std::string>& banner = document_.BannerLines();
  const int count = static_cast<int>(banner.size());
  const std::uint8_t menu_style = menu.MenuStyle;
  if (count == 0) return;
  std::string left, right;
  if (menu_style <= 10) {
    left = Repeat(0xB0, 11) + Repeat(0xB1, 5) + Repeat(0xB2, 3) + Repeat(0xDB, 1);
    right = Repeat(0xDB, 1) + Repeat(0xB2, 3) + Repeat(0xB1, 5) + Repeat(0xB0, 10);
  } else {
    std::uint8_t bar = menu_style > 40 ? 0xDB : menu_style > 30 ? 0xB2 : menu_style > 20 ? 0xB1 : 0xB0;
    left = Repeat(bar, 20);
    right = Repeat(bar, 19);
  }
  const std::uint8_t attr = toolkit::MakeAttr(menu_colours_.fore, menu_colours_.back);
  toolkit_.PutString(1, 1, attr, left + Repeat(0xDF, 41) + right);
  for (int i = 1; i <= count; ++i) {
    toolkit_.PutString(1, i + 1, attr, left + Repeat(' ', 41) + right);
    toolkit_.PutCentred(1, platform::kColumns, i + 1, 14, menu_colours_.back, banner[static_cast<std::size_t>(i - 1)]);
  }
  toolkit_.PutString(1, count + 2, attr, left + Repeat(0xDC, 41) + right);
}

// The title a mouse click fell on; 0 for none.
int Viewer::ClickedTitle(const MenuLayout& layout, const platform::KeyEvent& key) const {
  if (!key.IsClick()) return 0;
  for (int i = 1; i <= SectionCount(); ++i) {
    auto [x, y] = layout.Position(i);
    if (key.click_row == y && key.click_column >= x && key.click_column < x + static_cast<int>(SectionTitle(i).size())) return i;
  }
  return 0;
}

void Viewer::WriteTitle(const MenuLayout& layout, int i, std::uint8_t attr) {
  auto [x, y] = layout.Position(i);
  toolkit_.PutString(x, y, attr, SectionTitle(i));
}

void Viewer::DrawMenuScreen(const MenuLayout& layout) {
  const std::uint8_t attr = toolkit::MakeAttr(menu_colours_.fore, menu_colours_.back);
  toolkit_.DrawFrame(1, 1, platform::kColumns, state.ScreenRows, menu_colours_.fore, menu_colours_.back, 1);
  DrawMenuBanner();
  for (int i = 1; i <= SectionCount(); ++i) WriteTitle(layout, i, attr);
  WriteTitle(layout, menu.SectionChoice, menu_colours_.selection);
  platform_.console.SetAttr(attr);
  status_.CentreAt(1, platform::kColumns, state.ScreenRows, attr, kMenuHint);
}

void Viewer::RedrawSectionMenu() {
  toolkit::UseBrightBackgrounds(platform_.screen, state.AdapterClass);
  toolkit_.FillRect(1, 1, platform::kColumns, state.ScreenRows, menu_colours_.fore, menu_colours_.back, ' ');
  FillBeyondEighty(static_cast<std::uint8_t>(menu_colours_.back << 4 | menu_colours_.fore));
  if (UsesOutline()) return DrawOutline();
  DrawMenuScreen(ComputeLayout());
}

// Only works out the new choice; the caller stores it and moves the highlight. Up and Down wrap
// around at the ends, and an unlisted key returns the choice unchanged.
std::uint16_t Viewer::MoveChoice(const MenuLayout& layout, std::uint8_t key) const {
  const int n = SectionCount();
  int choice = menu.SectionChoice;
  switch (key) {
    case scan::kUp: choice = choice == 1 ? n : choice - 1; break;
    case scan::kDown: choice = choice == n ? 1 : choice + 1; break;
    case scan::kHome: choice = 1; break;
    case scan::kEnd: choice = n; break;
    case scan::kLeft:
      if (layout.columns == 2) {
        // With two columns Left and Right do the same thing. The second column may be one shorter,
        // hence the limit: of 17 titles, number 9 would lead to 18 and goes to 17.
        choice = choice > layout.a ? choice - layout.a : std::min(choice + layout.a, n);
      } else if (layout.columns == 3) {
        if (choice > layout.j) {
          // The middle column is never shorter than the third, so the same row exists there and no
          // limit is needed.
          choice = layout.k + (choice - layout.j);
        } else if (choice > layout.k) {
          choice -= layout.k;
        } else {
          choice = std::min(choice + layout.j, n);
        }
      }
      break;
    case scan::kRight:
      if (layout.columns == 2) {
        choice = choice > layout.a ? choice - layout.a : std::min(choice + layout.a, n);
      } else if (layout.columns == 3) {
        if (choice <= layout.k) {
          choice += layout.k;
        } else if (choice <= layout.j) {
          choice = std::min(layout.j + (choice - layout.k), n);
        } else {
          choice -= layout.j;
        }
      }
      break;
    default: break;
  }
  return static_cast<std::uint16_t>(choice);
}

void Viewer::ChooseSection() {
  shown_ = ViewShown::SectionMenu;
  if (menu.SectionChoice < 1 || menu.SectionChoice > static_cast<std::uint32_t>(SectionCount())) menu.SectionChoice = 1;
  if (UsesOutline()) return ChooseFromOutline();
  const std::uint8_t attr = toolkit::MakeAttr(menu_colours_.fore, menu_colours_.back);
  DrawMenuScreen(ComputeLayout());
  for (;;) {
    const UpperKey read = ReadKeyUpper();
    const std::uint8_t key = read.key;
    const bool extended = read.extended;
    // The layout is taken afresh: a change of size may have redrawn the menu.
    const MenuLayout layout = ComputeLayout();
    if (const int clicked = ClickedTitle(layout, read.typed); clicked > 0) {
      menu.SectionChoice = static_cast<std::uint32_t>(clicked);
      state.LastPromptKey = 0;
      break;
    }
    WriteTitle(layout, menu.SectionChoice, attr);
    // Upper-cased like every key: kAltF1 moves as kUp, kAltF9 as kDown.
    if (extended) menu.SectionChoice = MoveChoice(layout, key);
    WriteTitle(layout, menu.SectionChoice, menu_colours_.selection);
    if (extended) continue;
    if (key == key::kEsc) {
      state.LastPromptKey = key::kEsc;
      break;
    }
    if (key == key::kEnter) {
      state.LastPromptKey = 0;
      break;
    }
    if (key == 'Q') QuitViewer();
  }
  toolkit_.cursor().HideCursor();
}

image::LineNumber SectionStartOf(const image::Document& document, image::LineNumber line) {
  if (document.SectionCount() == 0) return 1;
  return document.SectionStart(document.SectionOf(line));
}

image::LineNumber SectionEndOf(const image::Document& document, image::LineNumber line) {
  const std::size_t m = document.SectionCount();
  if (m == 0) return document.LineCount();
  const std::size_t i = document.SectionOf(line);
  return i < m ? document.SectionStart(i + 1) - 1 : document.LineCount();
}

}  // namespace viewer
