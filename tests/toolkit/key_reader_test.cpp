#include <gtest/gtest.h>

#include "platform/scripted.h"
#include "toolkit/toolkit.h"

namespace toolkit {
namespace {

namespace key = platform::key;
namespace scan = platform::scan;
using platform::KeyEvent;

TEST(GetKey, FoldsExtendedKeysIntoScanCodeAndFlag) {
  struct Case { KeyEvent key; std::uint8_t value; bool extended; };
  // Left and 'K' share the number 4Bh, F1 and ';' 3Bh: only the flag tells them apart.
  const Case cases[] = {
      {KeyEvent::Ext(scan::kLeft), scan::kLeft, true},
      {KeyEvent::Char('K'), 'K', false},
      {KeyEvent::Ext(scan::kF1), scan::kF1, true},
      {KeyEvent::Char(key::kEsc), key::kEsc, false},
      {KeyEvent::Ext(scan::kAltC), scan::kAltC, true},
      {KeyEvent::Char(0xE1), 0xE1, false},
  };
  platform::ScriptedPlatform p;
  Toolkit tk(p);
  for (const Case& c : cases) p.scripted_keyboard.Push(c.key);
  for (const Case& c : cases) {
    EXPECT_EQ(tk.GetKey(), c.value);
    EXPECT_EQ(tk.key_reader.ExtendedKey, c.extended) << "key " << int(c.value);
  }
}

TEST(GetKey, ReturnsATypedAheadKeyAfterExactlyOneIdleCall) {
  platform::ScriptedPlatform p;
  Toolkit tk(p);
  p.scripted_keyboard.PushChar('a');
  EXPECT_EQ(tk.GetKey(), 'a');
  EXPECT_EQ(p.scripted_keyboard.waits, 1);
  EXPECT_EQ(p.scripted_screen.presents, 1);  // the screen is shown before the wait
}

TEST(GetKey, KeepsTheLaunchersControlKeys) {
  platform::ScriptedPlatform p;
  Toolkit tk(p);
  p.scripted_keyboard.Push(KeyEvent::CtrlEnter());
  const KeyEvent typed = tk.ReadKey();
  EXPECT_EQ(typed.Code(), key::kEnter);
  EXPECT_TRUE(typed.ctrl_enter);
}

}  // namespace
}  // namespace toolkit
