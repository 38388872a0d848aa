// The section outline: with more sections than the column menu holds (a
// long image may have thousands), the menu becomes a scrolling outline with
// levels. Right and Left open and close a chapter, typed letters jump to the
// first title that starts with them, Enter goes there, Esc cancels and Q
// ends the viewer, as in the column menu.
#include <algorithm>

#include "viewer/core/viewer.h"

namespace viewer {

namespace {

constexpr std::string_view kOutlineHint =
    " Right/Left open or close, letters find, Enter accepts, Esc cancels, Q quits ";
// CentreAt does not cut a text that is too long, so the width is checked here.
static_assert(kOutlineHint.size() <= platform::kColumns);
constexpr int kOutlineLeft = 3;
constexpr int kOutlineWidth = platform::kColumns - 4;

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 0x20) : c; }

bool StartsWithCaseBlind(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (UpperAscii(text[i]) != UpperAscii(prefix[i])) return false;
  return true;
}

}  // namespace

bool Viewer::UsesOutline() const { return SectionCount() > static_cast<int>(image::kMaxSections); }

// The nearest earlier section of a lower level, or 0. With levels 1, 2, 3, 2 the parent of section
// 4 is section 1.
int Viewer::ParentSection(int i) const {
  const std::uint8_t level = document_.SectionLevel(static_cast<std::size_t>(i));
  for (int p = i - 1; p >= 1; --p)
    if (document_.SectionLevel(static_cast<std::size_t>(p)) < level) return p;
  return 0;
}

// A subsection directly follows its parent in document order, so a look at the next section is
// enough; the last section has none.
bool Viewer::HasSubsections(int i) const {
  return i < SectionCount() &&
         document_.SectionLevel(static_cast<std::size_t>(i + 1)) > document_.SectionLevel(static_cast<std::size_t>(i));
}

// The sections from first on, as long as they are below a section of level
// above (0: to the end), whose every enclosing section is open.
std::vector<int> Viewer::ShownFrom(int first, std::uint8_t above) const {
  std::vector<int> shown;
  bool hidden_below = false;
  std::uint8_t hidden_level = 0;
  for (int i = first; i <= SectionCount(); ++i) {
    const std::uint8_t level = document_.SectionLevel(static_cast<std::size_t>(i));
    if (level <= above) break;
    if (hidden_below && level > hidden_level) continue;
    hidden_below = false;
    shown.push_back(i);
    if (HasSubsections(i) && !menu.OutlineOpen[static_cast<std::size_t>(i)]) {
      hidden_below = true;
      hidden_level = level;
    }
  }
  return shown;
}

// The sections shown, in document order: made once, then changed only where
// a section opens or closes.
const std::vector<int>& Viewer::VisibleSections() {
  if (!menu.OutlineShownKnown) menu.OutlineShown = ShownFrom(1, 0);
  menu.OutlineShownKnown = true;
  return menu.OutlineShown;
}

// Opens or closes section i, shown at index at: what it holds comes into
// the list after it, or goes.
void Viewer::SetOpen(int i, int at, bool open) {
  menu.OutlineOpen[static_cast<std::size_t>(i)] = open;
  std::vector<int>& shown = menu.OutlineShown;
  if (at < 0 || at >= static_cast<int>(shown.size()) || shown[static_cast<std::size_t>(at)] != i) {
    menu.OutlineShownKnown = false;  // not where it was thought: made again
    return;
  }
  const auto after = shown.begin() + at + 1;
  const std::uint8_t level = document_.SectionLevel(static_cast<std::size_t>(i));
  if (open) {
    const std::vector<int> below = ShownFrom(i + 1, level);
    shown.insert(after, below.begin(), below.end());
    return;
  }
  auto end = after;
  while (end != shown.end() && document_.SectionLevel(static_cast<std::size_t>(*end)) > level) ++end;
  shown.erase(after, end);
}

// Where the section stands among those shown (they are in document order);
// their count when it is not shown.
int Viewer::ShownIndex(int section) {
  const std::vector<int>& shown = VisibleSections();
  const auto it = std::lower_bound(shown.begin(), shown.end(), section);
  return static_cast<int>(it != shown.end() && *it == section ? it - shown.begin() : shown.end() - shown.begin());
}

void Viewer::OpenAncestors(int i) {
  for (int p = ParentSection(i); p != 0; p = ParentSection(p)) {
    if (!menu.OutlineOpen[static_cast<std::size_t>(p)]) menu.OutlineShownKnown = false;
    menu.OutlineOpen[static_cast<std::size_t>(p)] = true;
  }
}

// A banner of 4 lines puts the first entry on row 7.
int Viewer::OutlineFirstRow() const {
  const int banner = static_cast<int>(document_.BannerLines().size());
  return banner > 0 ? banner + 3 : 2;
}

void Viewer::DrawOutline() {
  const std::uint8_t attr = toolkit::MakeAttr(menu_colours_.fore, menu_colours_.back);
  toolkit_.DrawFrame(1, 1, platform::kColumns, state.ScreenRows, menu_colours_.fore, menu_colours_.back, 1);
  DrawMenuBanner();
  const std::vector<int>& shown = VisibleSections();
  const int first_row = OutlineFirstRow();
  const int rows = std::max(1, state.ScreenRows - first_row);
  const int at = ShownIndex(static_cast<int>(menu.SectionChoice));
  if (at < menu.OutlineTop) menu.OutlineTop = at;
  if (at >= menu.OutlineTop + rows) menu.OutlineTop = at - rows + 1;
  menu.OutlineTop = std::clamp(menu.OutlineTop, 0, std::max(0, static_cast<int>(shown.size()) - rows));
  for (int r = 0; r < rows; ++r) {
    const int index = menu.OutlineTop + r;
    std::string entry;
    if (index < static_cast<int>(shown.size())) {
      const int i = shown[static_cast<std::size_t>(index)];
      const int level = document_.SectionLevel(static_cast<std::size_t>(i));
      entry.assign(static_cast<std::size_t>(2 * (level - 1)), ' ');
      entry += HasSubsections(i) ? (menu.OutlineOpen[static_cast<std::size_t>(i)] ? "- " : "+ ") : "  ";
      const std::size_t title_at = entry.size();
      entry += document_.FullSectionTitle(static_cast<std::size_t>(i));
      // A title past the window's edge is cut at its last word that fits.
      const std::size_t space = entry.rfind(' ', kOutlineWidth);
      if (entry.size() > kOutlineWidth && space != std::string::npos && space > title_at) entry.resize(space);
    }
    entry.resize(kOutlineWidth, ' ');
    const bool selected = index == at;
    toolkit_.PutString(kOutlineLeft, first_row + r, selected ? menu_colours_.selection : attr, entry);
  }
  platform_.console.SetAttr(attr);
  status_.CentreAt(1, platform::kColumns, state.ScreenRows, attr, kOutlineHint);
}

// The first title (in document order) that starts with the typed letters;
// false when there is none.
bool Viewer::FindTypedTitle() {
  for (int i = 1; i <= SectionCount(); ++i) {
    std::string_view title = SectionTitle(i);
    while (!title.empty() && title.front() == ' ') title.remove_prefix(1);
    if (!StartsWithCaseBlind(title, menu.OutlineTyped)) continue;
    OpenAncestors(i);
    menu.SectionChoice = static_cast<std::uint32_t>(i);
    return true;
  }
  return false;
}

// One key of the outline; true when the menu is to close.
bool Viewer::OutlineKey(const UpperKey& read) {
  const std::uint8_t key = read.key;
  const bool extended = read.extended;
  const std::vector<int>& shown = VisibleSections();
  const int count = static_cast<int>(shown.size());
  int at = ShownIndex(static_cast<int>(menu.SectionChoice));
  const int page = std::max(1, state.ScreenRows - OutlineFirstRow());
  const int choice = menu.SectionChoice;
  if (const platform::KeyEvent& typed = read.typed; typed.IsClick()) {
    // A click on an entry chooses it.
    const int index = menu.OutlineTop + typed.click_row - OutlineFirstRow();
    if (typed.click_row < OutlineFirstRow() || typed.click_row >= state.ScreenRows || index >= count) return false;
    menu.SectionChoice = static_cast<std::uint32_t>(shown[static_cast<std::size_t>(index)]);
    state.LastPromptKey = 0;
    return true;
  }
  if (!extended && key == 'Q') QuitViewer();
  if (!extended && key >= ' ' && key < 0x7F) {
    menu.OutlineTyped += static_cast<char>(key);
    if (!FindTypedTitle()) {
      menu.OutlineTyped = std::string(1, static_cast<char>(key));
      if (!FindTypedTitle()) {
        menu.OutlineTyped.clear();
        platform_.console.Write("\a");
      }
    }
    return false;
  }
  menu.OutlineTyped.clear();
  if (!extended) {
    if (key == key::kEsc) state.LastPromptKey = key::kEsc;
    if (key == key::kEnter) state.LastPromptKey = 0;
    return key == key::kEsc || key == key::kEnter;
  }
  switch (key) {
    case scan::kUp: at = at == 0 ? count - 1 : at - 1; break;
    case scan::kDown: at = at == count - 1 ? 0 : at + 1; break;
    case scan::kPgUp: at = std::max(0, at - page); break;
    case scan::kPgDn: at = std::min(count - 1, at + page); break;
    case scan::kHome: at = 0; break;
    case scan::kEnd: at = count - 1; break;
    case scan::kRight:
      if (HasSubsections(choice) && !menu.OutlineOpen[static_cast<std::size_t>(choice)]) {
        SetOpen(choice, at, true);
      } else if (HasSubsections(choice)) {
        menu.SectionChoice = static_cast<std::uint32_t>(choice + 1);
        return false;
      }
      break;
    case scan::kLeft:
      if (HasSubsections(choice) && menu.OutlineOpen[static_cast<std::size_t>(choice)]) {
        SetOpen(choice, at, false);
      } else if (int parent = ParentSection(choice); parent != 0) {
        menu.SectionChoice = static_cast<std::uint32_t>(parent);
        return false;
      }
      break;
    default: break;
  }
  if (count > 0) menu.SectionChoice = static_cast<std::uint32_t>(shown[static_cast<std::size_t>(at)]);
  return false;
}

// A document under one heading would open on that heading alone, closed:
// such a lone entry opens, and so does a lone one under it, and so on.
void Viewer::OpenLoneEntries() {
  const int count = SectionCount();
  for (int parent = 0;;) {
    // The entries directly under parent (the top level for 0): those at
    // most as deep as every section before them within it.
    const std::uint8_t parent_level = parent == 0 ? 0 : document_.SectionLevel(static_cast<std::size_t>(parent));
    int entries = 0, lone = 0;
    std::uint8_t shallowest = 0xFF;
    for (int i = parent + 1; i <= count; ++i) {
      const std::uint8_t level = document_.SectionLevel(static_cast<std::size_t>(i));
      if (parent != 0 && level <= parent_level) break;
      if (level > shallowest) continue;
      shallowest = level;
      lone = i;
      if (++entries > 1) return;
    }
    if (entries != 1 || !HasSubsections(lone)) return;
    menu.OutlineOpen[static_cast<std::size_t>(lone)] = true;
    parent = lone;
  }
}

void Viewer::ChooseFromOutline() {
  if (menu.OutlineOpen.size() != static_cast<std::size_t>(SectionCount()) + 1) {
    menu.OutlineOpen.assign(static_cast<std::size_t>(SectionCount()) + 1, false);
    OpenLoneEntries();
    menu.OutlineShownKnown = false;
  }
  OpenAncestors(static_cast<int>(menu.SectionChoice));
  menu.OutlineTyped.clear();
  DrawOutline();
  for (;;) {
    if (OutlineKey(ReadKeyUpper())) break;
    DrawOutline();
  }
  toolkit_.cursor().HideCursor();
}

}  // namespace viewer
