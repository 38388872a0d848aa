// The launcher's screen-and-field layer: screen definitions (a picture and
// fields) opened over the cell screen and closed again, a colour override,
// blanks and texts, the cursor, the date and time, and the field editor
// (accept) with hidden, menu and pause fields and alerted keys. The stop box
// lives here too. Rows and columns count from 1.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/keys.h"
#include "platform/platform.h"

namespace launcher {

enum class FieldKind { Hidden, Menu, Pause };

struct MenuItem {
  int row = 0, column = 0;  // within the definition
  std::string text;
};

struct Field {
  FieldKind kind = FieldKind::Hidden;
  // Pause field: where its prompt goes (within the definition) and its colour.
  int row = 0, column = 0;
  std::uint8_t attr = 0x0F;
  std::string prompt;
  // Menu field: the items, the variable holding the chosen text, wrap-around.
  std::vector<MenuItem> items;
  std::string* value = nullptr;
  bool wrap = true;
};

struct ScreenDefinition {
  int rows = 25, columns = 80;
  std::uint8_t colour = 0x07;
  // Top left on the screen; none places a window next to the last thing the
  // field editor drew.
  std::optional<int> top, left;
  // rows x columns cells, row after row; empty means blanks in `colour`.
  std::vector<platform::Cell> picture;
  std::vector<Field> fields;
};

// Width of a menu field's value.
constexpr int kMenuValueWidth = 32;
// Highlighted menu item.
constexpr std::uint8_t kHighlightAttr = 0x7F;

// The colour override's attribute for a foreground and a background.
std::uint8_t OverrideAttr(int foreground, int background);
// The text without leading blanks, padded to width, centred (an odd blank
// goes to the left).
std::string Centre(std::string_view text, int width);

// The last thing the field editor put on the screen (a window without a
// fixed position opens next to it).
struct PlacedText {
  int row = 1, column = 1, width = 0;
};
// Top left of a rows x columns window next to what was placed last.
std::pair<int, int> PlaceWindow(PlacedText near, int rows, int columns);

class FieldLayer {
 public:
  explicit FieldLayer(platform::Platform& platform) : platform_(platform) {}

  void OpenScreen(const ScreenDefinition& definition);
  void CloseScreen();
  int OpenScreens() const { return static_cast<int>(screens_.size()); }

  void SetColourOverride(int foreground, int background);
  void EndColourOverride() { override_.reset(); }

  // Blanks in the current attribute; with no arguments the whole screen.
  void Blank();
  void Blank(int row, int column, int rows, int columns);
  // Text in the current attribute, and text in a colour of its own (a
  // field's colour); both give way to the colour override.
  void Show(int row, int column, std::string_view text);
  void ShowIn(int row, int column, std::string_view text, std::uint8_t attr);

  void SetCursor(int row, int column);
  void HideCursor();
  platform::LocalTime Now() { return platform_.clock.Now(); }

  // Runs at each new minute of the clock while the field editor waits for
  // a key (the date and time fields), when set.
  std::function<void()> each_minute;

  void Alert(KeyCode code) { alerted_.push_back(code); }
  void ClearAlerts() { alerted_.clear(); }

  // Runs the field editor of the last opened screen from its current field.
  void Accept();
  int FieldReported() const { return Top().reported; }
  KeyCode LastKey() const { return Top().key; }
  int ChoiceNumber() const { return Top().choice; }
  // The field the last accept reported, or the one selected since.
  int CurrentField() const { return Top().current + 1; }
  void Select(int field);
  // The next accept completes the current field at once, as Enter would.
  void SelectComplete();
  void Update(int field);
  void UpdateAll();

  void Beep() { platform_.screen.Bell(); }

  // The stop box: Esc, Ctrl+Esc or Ctrl+Q end the program with exit code 0;
  // Enter or Ctrl+Enter return.
  void Stop(std::string_view message);

  using Placed = PlacedText;

 private:
  struct SavedArea {
    int top = 1, left = 1, rows = 0, columns = 0;
    std::vector<platform::Cell> cells;
  };
  struct CursorState { int column, row, top, bottom; };
  struct OpenedScreen {
    ScreenDefinition definition;
    int top = 1, left = 1;
    SavedArea under;
    CursorState cursor;
    int current = 0;         // 0-based while running, reported 1-based
    bool advance = false;    // the next accept starts at the following field
    bool complete_at_once = false;
    KeyCode key = key::kNone;
    int reported = 0;
    int choice = 0;
    std::vector<int> highlighted;  // per field: the menu's highlighted item
  };
  enum class Outcome { Completed, Backwards };

  OpenedScreen& Top() { return screens_.back(); }
  const OpenedScreen& Top() const { return screens_.back(); }
  std::uint8_t CurrentAttr() const;
  std::uint8_t Effective(std::uint8_t attr) const { return override_ ? *override_ : attr; }
  SavedArea Save(int top, int left, int rows, int columns) const;
  void Restore(const SavedArea& area);
  void Put(int row, int column, std::string_view text, std::uint8_t attr);
  KeyCode ReadKey();
  bool IsAlerted(KeyCode code) const;

  Outcome RunMenu(OpenedScreen& screen, const Field& field, int index);
  Outcome RunPause(OpenedScreen& screen, const Field& field);
  int StartingItem(const Field& field) const;
  void Highlight(const OpenedScreen& screen, const MenuItem& item, std::vector<std::uint8_t>& saved);
  void Unhighlight(const OpenedScreen& screen, const MenuItem& item, const std::vector<std::uint8_t>& saved);

  platform::Platform& platform_;
  std::vector<OpenedScreen> screens_;
  std::optional<std::uint8_t> override_;
  std::vector<KeyCode> alerted_;
  Placed placed_;
};

// Pads or cuts text to the given width.
std::string PadTo(std::string_view text, int width);
// Text without leading and trailing blanks.
std::string_view Trim(std::string_view text);

}  // namespace launcher
