#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/scripted.h"
#include "toolkit/toolkit.h"

namespace toolkit {
namespace {

namespace key = platform::key;
namespace scan = platform::scan;
using platform::KeyEvent;

// The cast keeps a char such as '\xE9' in the range 0 to 255 where char is signed.
KeyEvent C(char c) { return KeyEvent::Char(static_cast<std::uint8_t>(c)); }
const KeyEvent kEnter = KeyEvent::Char(key::kEnter), kEsc = KeyEvent::Char(key::kEsc), kBackspace = KeyEvent::Char(key::kBackspace);
const KeyEvent kHome = KeyEvent::Ext(scan::kHome), kUp = KeyEvent::Ext(scan::kUp), kLeft = KeyEvent::Ext(scan::kLeft),
               kRight = KeyEvent::Ext(scan::kRight), kEnd = KeyEvent::Ext(scan::kEnd), kDown = KeyEvent::Ext(scan::kDown),
               kIns = KeyEvent::Ext(scan::kIns), kDel = KeyEvent::Ext(scan::kDel), kF1 = KeyEvent::Ext(scan::kF1);

// Columns are 1-based and substr counts from 0, hence x - 1: column 10 is index 9.
std::string Field(const platform::Screen& screen, int x, int y, int length) {
  return platform::RowBytes(screen, y).substr(static_cast<std::size_t>(x - 1), static_cast<std::size_t>(length));
}

// One edit in a field that starts at column 10 of row 5, so a cursor at text index n stands in
// column 10 + n. The key list has to end with a key that closes the edit.
struct EditCase {
  const char* name;
  std::string start;
  int maxLen;
  std::vector<KeyEvent> keys;
  std::string text;      // what EditLine returns
  std::uint8_t lastKey;
  bool extended;
  std::string shown;     // columns 10 .. 10 + maxLen of row 5 afterwards
  int cursor;            // cursor column afterwards
};

// The cursor starts after the default, at column 13 for "abc". A character as the very first key
// replaces the whole default, while a moving or deleting key first keeps it: x gives "x", but End
// then x gives "abcx". After Esc the cursor stands behind the whole field, 10 + 8 = 18. In a full
// field it stays on the last character: with maxLen 3 that is column 12, where insert mode drops
// further keys and overwrite mode replaces that character, so a b c d e ends as "abe".
TEST(EditLine, EditsTheLine) {
  const EditCase cases[] = {
      {"first typed char replaces default", "abc", 8, {C('x'), kEnter}, "x", key::kEnter, false, "x        ", 11},
      {"End then x appends", "abc", 8, {kEnd, C('x'), kEnter}, "abcx", key::kEnter, false, "abcx     ", 14},
      {"Esc restores the default", "abc", 8, {C('x'), C('y'), kEsc}, "abc", key::kEsc, false, "abc      ", 18},
      {"Up ends as extended", "abc", 8, {kUp}, "abc", scan::kUp, true, "abc      ", 13},
      {"Down ends with the text so far", "abc", 8, {C('z'), kDown}, "z", scan::kDown, true, "z        ", 11},
      {"insert mode ignores keys when full", "", 3, {C('a'), C('b'), C('c'), C('d'), kEnter}, "abc", key::kEnter, false, "abc ", 12},
      {"End on a full text stands on the last", "abc", 3, {kEnd, C('x'), kEnter}, "abc", key::kEnter, false, "abc ", 12},
      {"overwrite at maxLen replaces the last", "", 3, {kIns, C('a'), C('b'), C('c'), C('d'), C('e'), kEnter}, "abe", key::kEnter, false, "abe ", 12},
      {"Backspace deletes before the cursor", "abc", 8, {kBackspace, kEnter}, "ab", key::kEnter, false, "ab       ", 12},
      {"Backspace at the start does nothing", "abc", 8, {kHome, kBackspace, kEnter}, "abc", key::kEnter, false, "abc      ", 10},
      {"Backspace in the middle", "abc", 8, {kLeft, kBackspace, kEnter}, "ac", key::kEnter, false, "ac       ", 11},
      {"Del deletes under the cursor", "abc", 8, {kHome, kDel, kEnter}, "bc", key::kEnter, false, "bc       ", 10},
      {"Del after the text does nothing", "abc", 8, {kDel, kEnter}, "abc", key::kEnter, false, "abc      ", 13},
      {"Home then x inserts in front", "abc", 8, {kHome, C('x'), kEnter}, "xabc", key::kEnter, false, "xabc     ", 11},
      {"Left Left x inserts", "abc", 8, {kLeft, kLeft, C('x'), kEnter}, "axbc", key::kEnter, false, "axbc     ", 12},
      {"Home Right x inserts", "abc", 8, {kHome, kRight, C('x'), kEnter}, "axbc", key::kEnter, false, "axbc     ", 12},
      {"Right stops after the text", "abc", 8, {kRight, C('x'), kEnter}, "abcx", key::kEnter, false, "abcx     ", 14},
      {"Right stops at maxLen", "abc", 3, {kHome, kRight, kRight, kRight, kIns, C('x'), kEnter}, "abx", key::kEnter, false, "abx ", 12},
      {"overwrite in front", "abc", 8, {kIns, kHome, C('x'), kEnter}, "xbc", key::kEnter, false, "xbc      ", 11},
      {"only space to right brace are taken", "abc", 8, {kEnd, C('~'), C('\t'), C('\xE9'), C('}'), kEnter}, "abc}", key::kEnter, false, "abc}     ", 14},
      {"an extended key is no character", "abc", 8, {kF1, kEnter}, "abc", key::kEnter, false, "abc      ", 13},
      {"plain H and K are characters", "", 8, {C('H'), C('K'), kEnter}, "HK", key::kEnter, false, "HK       ", 12},
  };
  for (const EditCase& c : cases) {
    // A new Toolkit for each case, because a case that presses Ins would otherwise leave overwrite
    // mode on for the next one.
    platform::ScriptedPlatform p;
    Toolkit tk(p);
    for (const KeyEvent& key : c.keys) p.scripted_keyboard.Push(key);
    std::uint8_t last_key = 0;
    const std::string text = tk.EditLine(10, 5, c.maxLen, c.start, last_key);
    EXPECT_EQ(text, c.text) << c.name;
    EXPECT_EQ(last_key, c.lastKey) << c.name;
    EXPECT_EQ(tk.key_reader.ExtendedKey, c.extended) << c.name;
    // One column more than the field is read, so a character spilling over its right end would
    // show.
    EXPECT_EQ(Field(p.screen, 10, 5, c.maxLen + 1), c.shown) << c.name;
    EXPECT_EQ(p.screen.CursorColumn(), c.cursor) << c.name;
    EXPECT_EQ(p.screen.CursorRow(), 5) << c.name;
    // An empty queue proves that the edit did not end before the closing key.
    EXPECT_EQ(p.scripted_keyboard.Pending(), 0u) << c.name;
  }
}

// Ins in the first edit switches from inserting to overwriting. The second edit uses the same
// Toolkit, so x at Home replaces the a and gives "xbc"; with inserting it would be "xabc".
TEST(EditLine, InsertModeLastsFromOneEditToTheNext) {
  platform::ScriptedPlatform p;
  Toolkit tk(p);
  std::uint8_t last_key = 0;
  p.scripted_keyboard.Push(kIns);
  p.scripted_keyboard.Push(kEnter);
  tk.EditLine(1, 1, 10, "", last_key);
  EXPECT_FALSE(tk.input.InsertMode);
  for (const KeyEvent& key : {kHome, C('x'), kEnter}) p.scripted_keyboard.Push(key);
  EXPECT_EQ(tk.EditLine(1, 2, 10, "abc", last_key), "xbc");
}

TEST(EditLine, ShowsTheNormalCursor) {
  struct Case { int mode, top, bottom; };
  for (const Case& c : {Case{3, 6, 7}, Case{7, 12, 13}}) {
    platform::ScriptedPlatform p(25, c.mode);
    Toolkit tk(p);
    tk.cursor().HideCursor();
    p.scripted_keyboard.Push(kEnter);
    std::uint8_t last_key = 0;
    tk.EditLine(1, 1, 10, "", last_key);
    EXPECT_EQ(p.screen.CursorTop(), c.top) << "mode " << c.mode;
    EXPECT_EQ(p.screen.CursorBottom(), c.bottom) << "mode " << c.mode;
  }
}

TEST(EditLine, WorksInTheConsoleWindow) {
  platform::ScriptedPlatform p;
  Toolkit tk(p);
  p.console.SetWindow(21, 11, 60, 15);
  for (const KeyEvent& key : {kHome, C('x'), kEnter}) p.scripted_keyboard.Push(key);
  std::uint8_t last_key = 0;
  EXPECT_EQ(tk.EditLine(5, 2, 10, "ab", last_key), "xab");
  EXPECT_EQ(Field(p.screen, 25, 12, 4), "xab ");
  EXPECT_EQ(tk.cursor().CursorX(), 6);
}

// While the edit is open, the 7 prompt cells have attribute 3Fh and the 10 field cells have one
// that depends on the mode. Afterwards all 17 are rewritten in the attribute the console had
// before the call, and that attribute is current again.
TEST(PromptLine, ColoursPromptAndFieldThenLeavesTheNormalAttribute) {
  struct Case { int mode; std::uint8_t field; };
  for (const Case& c : {Case{3, 0x1F}, Case{7, 0x70}}) {
    platform::ScriptedPlatform p(25, c.mode);
    Toolkit tk(p);
    p.console.SetAttr(0xBE);
    std::string during;
    std::string attrs_during;
    // Runs ahead of the first key, so it sees the default text in the open field. It captures by
    // reference, which works because PromptLine runs it while these locals are still alive.
    p.scripted_keyboard.PushAction([&] {
      during = Field(p.screen, 1, 25, 17);
      for (int x = 1; x <= 17; ++x) attrs_during += static_cast<char>(p.screen.At(x, 25).attr);
    });
    // End comes first so that c is added to "ab" instead of replacing it.
    for (const KeyEvent& key : {kEnd, C('c'), kEnter}) p.scripted_keyboard.Push(key);
    std::string answer = "ab";
    std::uint8_t last_key = 0;
    tk.PromptLine(1, 25, 10, " Find: ", answer, last_key);

    const std::string where = "mode " + std::to_string(c.mode);
    EXPECT_EQ(during, " Find: ab        ") << where;
    EXPECT_EQ(attrs_during, std::string(7, '\x3F') + std::string(10, static_cast<char>(c.field))) << where;
    EXPECT_EQ(answer, "abc") << where;
    EXPECT_EQ(last_key, key::kEnter) << where;
    EXPECT_EQ(Field(p.screen, 1, 25, 18), " Find: abc        ") << where;
    for (int x = 1; x <= 17; ++x) EXPECT_EQ(p.screen.At(x, 25).attr, 0xBE) << where << " column " << x;
    // Column 18 is the first one after prompt and field, 7 + 10 + 1, and must keep its old
    // attribute.
    EXPECT_EQ(p.screen.At(18, 25).attr, 0x07) << where;
    EXPECT_EQ(p.console.Attr(), 0xBE) << where;
  }
}

// The typed text has already replaced "old" when Esc arrives, so both the answer and the cells on
// the screen have to go back to the default.
TEST(PromptLine, EscGivesBackTheDefault) {
  platform::ScriptedPlatform p;
  Toolkit tk(p);
  for (const KeyEvent& key : {C('z'), C('z'), kEsc}) p.scripted_keyboard.Push(key);
  std::string answer = "old";
  std::uint8_t last_key = 0;
  tk.PromptLine(1, 25, 10, " Name: ", answer, last_key);
  EXPECT_EQ(answer, "old");
  EXPECT_EQ(last_key, key::kEsc);
  EXPECT_EQ(Field(p.screen, 1, 25, 18), " Name: old        ");
}

}  // namespace
}  // namespace toolkit
