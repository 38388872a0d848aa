#include <gtest/gtest.h>

#include "platform/scripted.h"
#include "toolkit/toolkit.h"

namespace toolkit {
namespace {

using platform::KeyEvent;

TEST(GetKey, FoldsExtendedKeysIntoScanCodeAndFlag) {
  struct Case { KeyEvent key; std::uint8_t value; bool extended; };
  const Case cases[] = {
      {KeyEvent::Ext(0x4B), 0x4B, true},   // Left
      {KeyEvent::Char('K'), 0x4B, false},
      {KeyEvent::Ext(0x3B), 0x3B, true},   // F1
      {KeyEvent::Char(27), 27, false},
      {KeyEvent::Ext(0x2E), 0x2E, true},   // Alt-C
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
  EXPECT_EQ(tk.key_reader.IdleCalls, 1u);
  EXPECT_EQ(p.scripted_keyboard.waits, 1);
  EXPECT_EQ(p.scripted_screen.presents, 1);  // the screen is shown before the wait
}

TEST(GetKey, KeepsTheLaunchersControlKeys) {
  platform::ScriptedPlatform p;
  Toolkit tk(p);
  p.scripted_keyboard.Push(KeyEvent{13, 0, true, false});
  EXPECT_EQ(tk.GetKey(), 13);
  EXPECT_TRUE(tk.key_reader.LastEvent.ctrl_enter);
}

}  // namespace
}  // namespace toolkit
