// The scripted back end for tests: an in-memory screen that a test reads
// back, keys from a queue that a test fills, and a clock that only moves when
// the program delays or the test advances it. Nothing here sleeps.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace platform {

class ScriptedScreen : public Screen {
 public:
  explicit ScriptedScreen(int rows = 25, int video_mode = 3) : Screen(rows), video_mode_(video_mode) {}
  int VideoMode() const override { return video_mode_; }
  void SetVideoMode(int mode) { video_mode_ = mode; }
  void SetTextMode3() override { if (video_mode_ > 7) video_mode_ = 3; }
  void Bell() override { ++bells; }
  void Present() override {
    MendWideCharacters();
    ++presents;
    if (on_present) on_present();
  }
  void Suspend() override { ++suspends; suspended = true; }
  void Resume() override { ++resumes; suspended = false; }
  void NoteScroll(int top, int bottom, int lines) override { scrolls.push_back({top, bottom, lines}); }
  // Recorded only while handed back, as a terminal shows it only then.
  void WriteHandedBack(std::string_view text, std::optional<std::uint8_t> attr) override {
    if (suspended) handed_back.push_back({std::string(text), attr});
  }
  bool CopyToClipboard(std::string_view text) override {
    if (clipboard_offered) clipboard = text;
    return clipboard_offered;
  }
  // Changes the row count as a terminal resize would.
  void ResizeTo(int rows) { Resize(rows); }
  // The display's width, as a terminal of that many columns gives it.
  void SetDisplayWidth(int columns) { SetDisplayColumns(columns); }

  struct Scroll { int top, bottom, lines; };
  struct HandedBackText {
    std::string text;
    std::optional<std::uint8_t> attr;
  };
  int bells = 0, presents = 0, suspends = 0, resumes = 0;
  // Runs at every presentation: a test can see what a user would have seen
  // before a wait or a delay.
  std::function<void()> on_present;
  bool suspended = false;
  bool clipboard_offered = false;  // as a terminal with OSC 52
  std::string clipboard;
  std::vector<Scroll> scrolls;
  // What was written on the handed-back terminal, in order.
  std::vector<HandedBackText> handed_back;
  std::string HandedBackTranscript() const {
    std::string all;
    for (const HandedBackText& part : handed_back) all += part.text;
    return all;
  }

 private:
  int video_mode_;
};

class ScriptedKeyboard : public Keyboard {
 public:
  bool KeyAvailable() override { return !queue_.empty(); }
  // Time moves only when a test moves it (an action that advances the
  // clock), so the deadline itself is not waited for.
  std::optional<KeyEvent> WaitKeyUntil(std::optional<std::uint64_t> deadline_ms) override;

  void Push(KeyEvent key) { queue_.push_back(Entry{key, {}}); }
  void PushChar(std::uint8_t ch) { Push(KeyEvent::Char(ch)); }
  void PushExt(std::uint8_t scan) { Push(KeyEvent::Ext(scan)); }
  void PushText(std::string_view text);
  // Runs instead of the next key: for example a resize in the middle of a
  // session. The wait then ends as after a real resize.
  void PushAction(std::function<void()> action);
  std::size_t Pending() const { return queue_.size(); }
  int waits = 0;

 private:
  struct Entry { KeyEvent key; std::function<void()> action; };
  std::deque<Entry> queue_;
};

class ScriptedClock : public Clock {
 public:
  std::uint64_t NowMs() override { return now_ms; }
  void DelayMs(unsigned ms) override { now_ms += ms; delayed_ms += ms; }
  LocalTime Now() override { return local; }
  void Advance(std::uint64_t ms) { now_ms += ms; }

  std::uint64_t now_ms = 0;
  std::uint64_t delayed_ms = 0;
  LocalTime local;
};

// Thrown by ScriptedPlatform::Exit and by a wait on an empty key queue, so
// that a test sees the end of the program instead of the process ending.
struct ScriptedExit {
  int code;
};
struct ScriptExhausted {};

// Built before the Platform base, which needs a working screen.
struct ScriptedParts {
  ScriptedParts(int rows, int video_mode) : scripted_screen(rows, video_mode) {}
  ScriptedScreen scripted_screen;
  ScriptedKeyboard scripted_keyboard;
  ScriptedClock scripted_clock;
};

class ScriptedPlatform : private ScriptedParts, public Platform {
 public:
  explicit ScriptedPlatform(int rows = 25, int video_mode = 3)
      : ScriptedParts(rows, video_mode), Platform(scripted_screen, scripted_keyboard, scripted_clock) {}
  [[noreturn]] void Exit(int code) override;

  using ScriptedParts::scripted_clock;
  using ScriptedParts::scripted_keyboard;
  using ScriptedParts::scripted_screen;
  int exits = 0;
};

// The screen as text, one line per row, each cell shown as its Unicode glyph
// (a cell of Unicode text as its text, a wide character once).
std::string ScreenText(const Screen& screen);
// One row's characters as raw code page 437 bytes.
std::string RowBytes(const Screen& screen, int row);
// The attributes as a map: one line per row, two hex digits a cell.
std::string ScreenAttrs(const Screen& screen);
// Text and attribute map together, for failure messages.
std::string DescribeScreen(const Screen& screen);

}  // namespace platform
