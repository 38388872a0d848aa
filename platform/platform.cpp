#include "platform/platform.h"

#include <cstdlib>

namespace platform {

void Platform::HandleResizes() {
  while (screen.TakeResize()) {
    console.ResetWindow();
    if (on_resize) on_resize();
  }
}

KeyEvent Platform::WaitKey() {
  for (;;) {
    HandleResizes();
    if (end_wait_after_resize) {
      end_wait_after_resize = false;
      return KeyEvent{};
    }
    if (on_input) on_input();
    screen.Present();
    if (std::optional<KeyEvent> key = keyboard.WaitKey()) return *key;
  }
}

std::optional<KeyEvent> Platform::WaitKeyUntil(std::uint64_t deadline_ms) {
  for (;;) {
    HandleResizes();
    if (clock.NowMs() >= deadline_ms) return std::nullopt;
    if (on_input) on_input();
    screen.Present();
    if (std::optional<KeyEvent> key = keyboard.WaitKeyUntil(deadline_ms)) return key;
  }
}

bool Platform::KeyAvailable() {
  HandleResizes();
  return keyboard.KeyAvailable();
}

void Platform::Delay(unsigned ms) {
  screen.Present();
  clock.DelayMs(ms);
}

void Platform::Suspend() {
  if (handed_back_) return;
  handed_back_ = true;
  screen.Suspend();
}

void Platform::Resume() {
  if (!handed_back_) return;
  handed_back_ = false;
  screen.Resume();
}

void Platform::Exit(int code) {
  if (before_exit) before_exit();
  std::exit(code);
}

}  // namespace platform
