#include "launcher/field_layer.h"

#include <algorithm>

namespace launcher {

namespace {

// PlaceWindow reckons with this height whatever number of rows the screen really has.
constexpr int kModelRows = 25;

// The stop box: where it stands, its colours and its texts.
constexpr int kStopTop = 10, kStopLeft = 16, kStopRows = 7, kStopColumns = 50;
// Columns 18 to 63, which leaves one blank column inside each side of the frame (16 and 65).
constexpr int kStopTextLeft = 18, kStopTextWidth = 46;
constexpr std::uint8_t kStopFrameAttr = 0x4F;
constexpr std::uint8_t kStopTextAttr = 0x4E;
constexpr std::string_view kStopTitle = " Program Stop 1.0 ";
constexpr std::string_view kStopPrompt = "Press Esc to quit program, Enter to continue";

}  // namespace

std::string PadTo(std::string_view text, int width) {
  // A negative width counts as 0 here and in the resize, where it would otherwise become a huge
  // unsigned size.
  std::string out(text.substr(0, static_cast<std::size_t>(std::max(width, 0))));
  out.resize(static_cast<std::size_t>(std::max(width, 0)), ' ');
  return out;
}

std::string_view Trim(std::string_view text) {
  std::size_t first = text.find_first_not_of(' ');
  // Without this, text of blanks alone would reach substr with npos and throw.
  if (first == std::string_view::npos) return {};
  std::size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

std::uint8_t OverrideAttr(int foreground, int background) {
  int attr = (foreground & 0x0F) | ((background % 8) << 4);
  if (foreground >= 16 && foreground <= 31) attr |= 0x80;
  return static_cast<std::uint8_t>(attr);
}

void FieldLayer::SetColourOverride(int foreground, int background) { override_ = OverrideAttr(foreground, background); }

// The override wins over the colour of the topmost screen; 07h serves when no screen is open.
std::uint8_t FieldLayer::CurrentAttr() const {
  if (override_) return *override_;
  return screens_.empty() ? 0x07 : Top().definition.colour;
}

// Copies the area row after row. Cells below or right of the screen are stored as default cells,
// so the list has rows x columns entries and Restore can count through it in step.
FieldLayer::SavedArea FieldLayer::Save(int top, int left, int rows, int columns) const {
  SavedArea area{top, left, rows, columns, {}};
  const platform::Screen& screen = platform_.screen;
  for (int row = top; row < top + rows; ++row)
    for (int column = left; column < left + columns; ++column)
      area.cells.push_back(row <= screen.Rows() && column <= platform::kColumns ? screen.At(column, row) : platform::Cell{});
  return area;
}

// The index moves on for cells outside the screen too; otherwise the cells after a clipped one
// would be put back in the wrong place.
void FieldLayer::Restore(const SavedArea& area) {
  platform::Screen& screen = platform_.screen;
  std::size_t i = 0;
  for (int row = area.top; row < area.top + area.rows; ++row)
    for (int column = area.left; column < area.left + area.columns; ++column, ++i)
      if (row <= screen.Rows() && column <= platform::kColumns) screen.At(column, row) = area.cells[i];
}

void FieldLayer::Put(int row, int column, std::string_view text, std::uint8_t attr) {
  platform::Screen& screen = platform_.screen;
  if (row < 1 || row > screen.Rows()) return;
  for (std::size_t i = 0; i < text.size(); ++i) {
    int at = column + static_cast<int>(i);
    // Text starting left of the screen loses only its front, so the loop goes on; past the right
    // edge nothing more can show, and it stops.
    if (at < 1) continue;
    if (at > platform::kColumns) break;
    screen.At(at, row) = platform::Cell{static_cast<std::uint8_t>(text[i]), attr};
  }
}

std::pair<int, int> PlaceWindow(PlacedText near, int rows, int columns) {
  int r = near.row, w = near.width;
  int top;
  if (kModelRows - r >= rows) top = r + 1;
  else if (r - 1 < rows) top = (kModelRows - rows) / 2 + 1;
  else top = r - rows;
  int c = std::clamp(near.column, 1, platform::kColumns);
  int left;
  if (platform::kColumns + 1 - c - w < columns) left = c < columns ? (platform::kColumns - columns) / 2 + 1 : c - (columns - 1);
  else left = c + w;
  return {top, left};
}

void FieldLayer::OpenScreen(const ScreenDefinition& definition) {
  OpenedScreen opened;
  opened.definition = definition;
  // Both values are needed for a fixed position; with only one of them given, the window is placed
  // as if neither were.
  if (definition.top && definition.left) {
    opened.top = *definition.top;
    opened.left = *definition.left;
  } else {
    auto [top, left] = PlaceWindow(placed_, definition.rows, definition.columns);
    opened.top = top;
    opened.left = left;
  }
  const platform::Screen& screen = platform_.screen;
  // The cells must be saved before the picture is painted over them, or closing would bring back
  // the window itself.
  opened.under = Save(opened.top, opened.left, definition.rows, definition.columns);
  opened.cursor = {screen.CursorColumn(), screen.CursorRow(), screen.CursorTop(), screen.CursorBottom()};
  opened.highlighted.assign(definition.fields.size(), 0);
  for (int row = 0; row < definition.rows; ++row) {
    for (int column = 0; column < definition.columns; ++column) {
      std::size_t i = static_cast<std::size_t>(row * definition.columns + column);
      // A picture shorter than the area is filled up with blanks in the screen's colour.
      platform::Cell cell = i < definition.picture.size() ? definition.picture[i] : platform::Cell{' ', definition.colour};
      cell.attr = Effective(cell.attr);
      Put(opened.top + row, opened.left + column, std::string_view(reinterpret_cast<const char*>(&cell.ch), 1), cell.attr);
    }
  }
  screens_.push_back(std::move(opened));
}

void FieldLayer::CloseScreen() {
  if (screens_.empty()) return;
  OpenedScreen& top = Top();
  // Puts back what lay under this screen alone, which is right because screens close in the
  // reverse order of opening. The reference top dies with pop_back, so that comes last.
  Restore(top.under);
  platform::Screen& screen = platform_.screen;
  screen.SetCursorPosition(top.cursor.column, top.cursor.row);
  screen.SetCursorShape(top.cursor.top, top.cursor.bottom);
  screens_.pop_back();
}

void FieldLayer::Blank() { Blank(1, 1, platform_.screen.Rows(), platform::kColumns); }

void FieldLayer::Blank(int row, int column, int rows, int columns) {
  std::string blanks(static_cast<std::size_t>(std::max(columns, 0)), ' ');
  for (int r = row; r < row + rows; ++r) Put(r, column, blanks, CurrentAttr());
}

std::string Centre(std::string_view text, int width) {
  std::size_t first = text.find_first_not_of(' ');
  text = first == std::string_view::npos ? std::string_view{} : text.substr(first);
  int length = static_cast<int>(text.size());
  int front = std::max((width - length + 1) / 2, 0);
  std::string out(static_cast<std::size_t>(front), ' ');
  out += text;
  if (static_cast<int>(out.size()) < width) out.resize(static_cast<std::size_t>(width), ' ');
  return out;
}

void FieldLayer::Show(int row, int column, std::string_view text) { Put(row, column, text, CurrentAttr()); }

void FieldLayer::ShowIn(int row, int column, std::string_view text, std::uint8_t attr) { Put(row, column, text, Effective(attr)); }

void FieldLayer::SetCursor(int row, int column) {
  platform::Screen& screen = platform_.screen;
  screen.SetCursorPosition(column, row);
  screen.SetCursorShape(6, 7);
}

void FieldLayer::HideCursor() { platform_.screen.SetCursorShape(14, 0); }

KeyCode FieldLayer::ReadKey() {
  if (!each_minute) return KeyCodeOf(platform_.WaitKey());
  for (;;) {
    const std::uint64_t to_next_minute = static_cast<std::uint64_t>(60 - Now().second % 60) * 1000;
    if (std::optional<platform::KeyEvent> key = platform_.WaitKeyUntil(platform_.clock.NowMs() + to_next_minute))
      return KeyCodeOf(*key);
    each_minute();
  }
}

bool FieldLayer::IsAlerted(KeyCode code) const { return std::find(alerted_.begin(), alerted_.end(), code) != alerted_.end(); }

void FieldLayer::Select(int field) {
  OpenedScreen& screen = Top();
  int count = static_cast<int>(screen.definition.fields.size());
  if (field < 1 || field > count) return;
  screen.current = field - 1;
  // Without this the next Accept would step past the selected field to the one after it.
  screen.advance = false;
}

// Leaves advance as it is, so after an Accept the following field is the one completed, unless
// Select is called in between. The key is cleared so that LastKey does not report an old one.
void FieldLayer::SelectComplete() {
  Top().complete_at_once = true;
  Top().key = key::kNone;
}

// Writes the highlighted item to the field's variable without running the menu. This matters after
// an alerted key, which leaves the highlight moved but the variable unchanged. For a menu not yet
// run, the highlight is item 0.
void FieldLayer::Update(int field) {
  OpenedScreen& screen = Top();
  int index = field - 1;
  if (index < 0 || index >= static_cast<int>(screen.definition.fields.size())) return;
  const Field& f = screen.definition.fields[static_cast<std::size_t>(index)];
  if (f.kind != FieldKind::Menu || f.value == nullptr || f.items.empty()) return;
  *f.value = PadTo(f.items[static_cast<std::size_t>(screen.highlighted[static_cast<std::size_t>(index)])].text, kMenuValueWidth);
}

void FieldLayer::UpdateAll() {
  for (int field = 1; field <= static_cast<int>(Top().definition.fields.size()); ++field) Update(field);
}

void FieldLayer::Accept() {
  OpenedScreen& screen = Top();
  int count = static_cast<int>(screen.definition.fields.size());
  if (count == 0) return;
  // Set by the previous Accept, so that repeated calls go through the fields in turn and from the
  // last back to the first.
  if (screen.advance) {
    screen.current = (screen.current + 1) % count;
    screen.advance = false;
  }
  // Stays 0 unless a menu item is chosen, which tells an alerted key in a menu from a choice.
  screen.choice = 0;
  for (;;) {
    const Field& field = screen.definition.fields[static_cast<std::size_t>(screen.current)];
    Outcome outcome = Outcome::Completed;
    if (field.kind == FieldKind::Menu) outcome = RunMenu(screen, field, screen.current);
    else if (field.kind == FieldKind::Pause) outcome = RunPause(screen, field);
    else if (screen.complete_at_once) screen.complete_at_once = false;
    if (outcome == Outcome::Backwards) {
      // Adding count - 1 steps back without going negative: from field 0 of 3 to (0 + 2) % 3 = 2.
      // A hidden field reached this way completes, which ends the walk back and reports it to the
      // caller.
      screen.current = (screen.current + count - 1) % count;
      continue;
    }
    screen.reported = screen.current + 1;
    screen.advance = true;
    return;
  }
}

// Finds the item whose text the variable holds. Padding both sides makes trailing blanks
// irrelevant; the first match counts, and no match or no variable gives item 0.
int FieldLayer::StartingItem(const Field& field) const {
  for (std::size_t i = 0; i < field.items.size(); ++i)
    if (field.value != nullptr && PadTo(field.items[i].text, kMenuValueWidth) == PadTo(*field.value, kMenuValueWidth)) return static_cast<int>(i);
  return 0;
}

// Changes attributes only and keeps the old ones in saved. At the screen's edge saved ends up
// shorter than the text, so Unhighlight goes by its size.
void FieldLayer::Highlight(const OpenedScreen& screen, const MenuItem& item, std::vector<std::uint8_t>& saved) {
  int row = screen.top + item.row - 1, column = screen.left + item.column - 1;
  saved.clear();
  for (std::size_t i = 0; i < item.text.size(); ++i) {
    int at = column + static_cast<int>(i);
    if (at > platform::kColumns || row > platform_.screen.Rows()) break;
    platform::Cell& cell = platform_.screen.At(at, row);
    saved.push_back(cell.attr);
    cell.attr = kHighlightAttr;
  }
  placed_ = {row, column, static_cast<int>(item.text.size())};
}

void FieldLayer::Unhighlight(const OpenedScreen& screen, const MenuItem& item, const std::vector<std::uint8_t>& saved) {
  int row = screen.top + item.row - 1, column = screen.left + item.column - 1;
  for (std::size_t i = 0; i < saved.size(); ++i) platform_.screen.At(column + static_cast<int>(i), row).attr = saved[i];
}

FieldLayer::Outcome FieldLayer::RunMenu(OpenedScreen& screen, const Field& field, int index) {
  // A reference into the opened screen, so that Update still finds the highlighted item after the
  // menu has ended.
  int& at = screen.highlighted[static_cast<std::size_t>(index)];
  at = StartingItem(field);
  int last = static_cast<int>(field.items.size()) - 1;
  // Keeps highlight, variable and 1-based choice number in step for each way of choosing.
  auto choose = [&](int item) {
    at = item;
    if (field.value != nullptr) *field.value = PadTo(field.items[static_cast<std::size_t>(item)].text, kMenuValueWidth);
    screen.choice = item + 1;
    return Outcome::Completed;
  };
  if (last < 0) return Outcome::Completed;
  if (screen.complete_at_once) {
    screen.complete_at_once = false;
    screen.key = key::kNone;
    return choose(at);
  }
  for (;;) {
    const MenuItem& shown = field.items[static_cast<std::size_t>(at)];
    std::vector<std::uint8_t> saved;
    Highlight(screen, shown, saved);
    KeyCode code = ReadKey();
    screen.key = code;
    // The old colours return before the key is acted on, so no way out of the loop leaves a
    // highlight behind.
    Unhighlight(screen, shown, saved);
    // Tested before the switch, so an alerted Enter or Esc neither chooses an item nor goes back.
    if (IsAlerted(code)) return Outcome::Completed;
    switch (code) {
      case key::kEnter: return choose(at);
      case key::kEsc: return Outcome::Backwards;
      case key::kUp:
        if (at == 0) return Outcome::Backwards;
        --at;
        break;
      case key::kDown:
        // Down on the last item chooses it and completes the field, while Tab there wraps or
        // stays.
        if (at == last) return choose(at);
        ++at;
        break;
      case key::kTab:
        if (at < last) ++at;
        else if (field.wrap) at = 0;
        break;
      case key::kShiftTab:
        if (at > 0) --at;
        else if (field.wrap) at = last;
        break;
      case key::kHome: at = 0; break;
      case key::kEnd: at = last; break;
      case key::kLeft:
      case key::kRight: break;  // one item a row: nothing beside it
      default: {
        int wanted = code & 0xFF;
        // Only the typed letter is folded, so an item answers to a letter when its text starts
        // with the capital.
        if (wanted >= 'a' && wanted <= 'z') wanted -= 'a' - 'A';
        bool found = false;
        // Begins behind the highlighted item and comes to it last: from item 2 of 4 the order is
        // 3, 0, 1, 2. Repeating a letter thus visits each item starting with it, and none is
        // chosen yet.
        for (int step = 1; step <= last + 1 && !found; ++step) {
          int candidate = (at + step) % (last + 1);
          const std::string& text = field.items[static_cast<std::size_t>(candidate)].text;
          if (!text.empty() && text[0] != ' ' && static_cast<std::uint8_t>(text[0]) == wanted) {
            at = candidate;
            found = true;
          }
        }
        if (!found) Beep();
      }
    }
  }
}

// Shows the prompt for the length of one key and puts back what it covered. Esc and Up go back a
// field unless alerted; other keys complete it.
FieldLayer::Outcome FieldLayer::RunPause(OpenedScreen& screen, const Field& field) {
  if (screen.complete_at_once) {
    screen.complete_at_once = false;
    screen.key = key::kNone;
    return Outcome::Completed;
  }
  int row = screen.top + field.row - 1, column = screen.left + field.column - 1;
  SavedArea under = Save(row, column, 1, static_cast<int>(field.prompt.size()));
  ShowIn(row, column, field.prompt, field.attr);
  placed_ = {row, column, static_cast<int>(field.prompt.size())};
  KeyCode code = ReadKey();
  screen.key = code;
  Restore(under);
  if (IsAlerted(code)) return Outcome::Completed;
  if (code == key::kEsc || code == key::kUp) return Outcome::Backwards;
  return Outcome::Completed;
}

// Draws with its own colours and keeps its saved state in locals, so it works with no screen open
// and ignores the override and alerted keys.
void FieldLayer::Stop(std::string_view message) {
  platform::Screen& screen = platform_.screen;
  int mode = screen.VideoMode();
  // Must precede Save, so that the area saved and later restored belongs to the text screen.
  if (mode != 2 && mode != 3 && mode != 7) screen.SetTextMode3();
  std::string quoted = "'";
  quoted.append(message).append("'");
  // The cut to 46 characters comes after quoting, so a message over 44 loses its end and the
  // closing quote.
  std::string shown(Trim(std::string_view(quoted).substr(0, std::min<std::size_t>(quoted.size(), kStopTextWidth))));

  SavedArea under = Save(kStopTop, kStopLeft, kStopRows, kStopColumns);
  CursorState cursor{screen.CursorColumn(), screen.CursorRow(), screen.CursorTop(), screen.CursorBottom()};
  std::string inside(kStopColumns - 2, ' ');
  std::string edge(kStopColumns - 2, '\xCD');
  Put(kStopTop, kStopLeft, "\xC9" + edge + "\xBB", kStopFrameAttr);
  for (int row = kStopTop + 1; row < kStopTop + kStopRows - 1; ++row) Put(row, kStopLeft, "\xBA" + inside + "\xBA", kStopFrameAttr);
  Put(kStopTop + kStopRows - 1, kStopLeft, "\xC8" + edge + "\xBC", kStopFrameAttr);
  // The title is 18 characters long and the inside 48, so it starts at 16 + 1 + 15 = 32.
  Put(kStopTop, kStopLeft + 1 + (kStopColumns - 2 - static_cast<int>(kStopTitle.size())) / 2, kStopTitle, kStopFrameAttr);
  Put(13, kStopTextLeft, Centre(shown, kStopTextWidth), kStopTextAttr);
  Put(15, kStopTextLeft, Centre(kStopPrompt, kStopTextWidth), kStopFrameAttr);
  HideCursor();

  auto restore = [&] {
    Restore(under);
    screen.SetCursorPosition(cursor.column, cursor.row);
    screen.SetCursorShape(cursor.top, cursor.bottom);
  };
  for (;;) {
    KeyCode code = ReadKey();
    // The screen and cursor are put back before the program ends as well as before returning.
    if (code == key::kEsc || code == key::kCtrlEsc || code == key::kCtrlQ) {
      restore();
      platform_.Exit(0);
    }
    if (code == key::kEnter || code == key::kCtrlEnter) {
      restore();
      return;
    }
    Beep();
  }
}

}  // namespace launcher
