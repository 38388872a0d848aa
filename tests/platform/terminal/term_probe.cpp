// A small program on the real terminal back end for the pseudo-terminal
// tests: it draws cell patterns, obeys one-letter commands and reports on
// the file descriptor named by PROBE_STATUS_FD after every presentation.
//   p next pattern      b bright backgrounds   k blinking
//   c change one cell   s scroll rows 2..24 up  h hide / v show the cursor
//   q return from main  x Exit(3)               a abort()
//   o overflow the stack
//   z hand the terminal back until a line is typed, then take it again
//   w hand the terminal back, write a line there, read one key there
//     (reported as "handed key ..."), then take the terminal again
// "ready <rows> <video mode>" follows every presentation; every key is
// reported as "key <ch> <scan> <ctrl_enter> <ctrl_esc>"; each line ends with
// the number of bytes sent to the terminal so far.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/terminal/terminal.h"
#include "tests/platform/terminal/probe_pattern.h"

namespace {

int g_status_fd = -1;
const platform::TerminalScreen* g_screen = nullptr;

// Every line ends with the bytes sent to the terminal so far.
void Report(const std::string& line) {
  if (g_status_fd < 0) return;
  std::string text = line + " " + std::to_string(g_screen->BytesSent()) + "\n";
  [[maybe_unused]] ssize_t n = write(g_status_fd, text.data(), text.size());
}

// Recurses until the stack runs out.
int Deeper(int depth) {
  volatile char frame[4096];
  frame[0] = static_cast<char>(depth);
  if (depth < 0) return 0;
  return Deeper(depth + 1) + frame[0];
}

}  // namespace

int main() {
  if (const char* fd = std::getenv("PROBE_STATUS_FD")) g_status_fd = std::atoi(fd);
  try {
    platform::TerminalPlatform terminal;
    g_screen = &terminal.terminal_screen;
    platform::Screen& screen = terminal.screen;
    int seed = 0;
    platform::FillPattern(screen, seed);
    for (;;) {
      screen.Present();
      Report("ready " + std::to_string(screen.Rows()) + " " + std::to_string(screen.VideoMode()));
      std::optional<platform::KeyEvent> key = terminal.keyboard.WaitKey();
      if (!key) {
        while (screen.TakeResize()) terminal.console.ResetWindow();
        platform::FillPattern(screen, seed);
        continue;
      }
      Report("key " + std::to_string(key->ch) + " " + std::to_string(key->scan) + " " +
             std::to_string(key->ctrl_enter) + " " + std::to_string(key->ctrl_esc));
      switch (key->ch) {
        case 'p': platform::FillPattern(screen, ++seed); break;
        case 'b': screen.SetBit7(platform::Bit7::BrightBackground); break;
        case 'k': screen.SetBit7(platform::Bit7::Blink); break;
        case 'c':
          screen.At(40, 12) = platform::Cell{static_cast<std::uint8_t>('A' + seed), 0x4E};
          ++seed;
          break;
        case 's':
          platform::ScrollUpOne(screen, 2, 24, seed);
          screen.NoteScroll(2, 24, -1);
          break;
        case 'h': screen.SetCursorShape(14, 0); break;
        case 'v':
          screen.SetCursorShape(6, 7);
          screen.SetCursorPosition(10, 5);
          break;
        case 'q': return 0;
        case 'x': terminal.Exit(3);
        case 'a': std::abort();
        case 'o': return Deeper(0);
        case 'z': {
          terminal.Suspend();
          Report("suspended");
          char c = 0;
          while (read(0, &c, 1) == 1 && c != '\n') {
          }
          terminal.Resume();
          break;
        }
        case 'w': {
          terminal.Suspend();
          terminal.WriteHandedBack("\r\nPress a key ", 0x0E);
          Report("handed back");
          platform::KeyEvent handed = terminal.WaitKeyHandedBack();
          Report("handed key " + std::to_string(handed.ch) + " " + std::to_string(handed.scan));
          terminal.Resume();
          break;
        }
        default: break;
      }
    }
  } catch (const platform::TerminalError& e) {
    std::fprintf(stderr, "term_probe: %s\n", e.what());
    return 2;
  }
}
