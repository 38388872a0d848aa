#include "platform/terminal/terminal.h"

#include "platform/files.h"

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <nettle/base64.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <string_view>

#include "platform/cp437.h"
#include "platform/signal_cleanup.h"
#include "platform/terminal/terminfo.h"

namespace platform {
namespace {

// Extended key reporting: xterm's modifyOtherKeys, then the CSI u protocol
// (push "disambiguate" flags; popping restores whatever was there before).
constexpr std::string_view kKeyReportingOn = "\x1b[>4;1m\x1b[>1u";
constexpr std::string_view kKeyReportingOff = "\x1b[<u\x1b[>4m";

// The mouse wheel on the alternate screen: sent as arrow keys (alternate
// scroll mode), which leaves the terminal's own text selection alone; or,
// with DOCVIEW_MOUSE=1, mouse reports (button presses, the SGR form).
// The modes as found are saved first (xterm's XTSAVE) and restored last
// (XTRESTORE): a terminal that keeps alternate scrolling on by default
// keeps it. A terminal without the pair ignores both and is left with the
// modes off.
constexpr std::string_view kWheelAsArrowsOn = "\x1b[?1007s\x1b[?1007h";
constexpr std::string_view kWheelAsArrowsOff = "\x1b[?1007l\x1b[?1007r";
constexpr std::string_view kMouseReportsOn = "\x1b[?1000;1006s\x1b[?1000h\x1b[?1006h";
constexpr std::string_view kMouseReportsOff = "\x1b[?1006l\x1b[?1000l\x1b[?1000;1006r";

constexpr int kCrashSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGXCPU, SIGXFSZ};
// The crash handlers run here, so that they also run when the stack
// itself has overflowed.
alignas(16) char g_crash_stack[64 * 1024];
constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// What a signal handler needs to give the terminal back: plain data,
// written before the handlers are installed and read only by them.
struct SignalState {
  volatile sig_atomic_t taken = 0;
  volatile sig_atomic_t resized = 0;
  volatile sig_atomic_t repaint = 0;
  // A key is being read while the terminal is handed back.
  volatile sig_atomic_t handed_back_read = 0;
  int fd = -1;
  termios found{};
  termios raw{};
  termios single_keys{};
  char restore[1024] = {};
  std::size_t restore_length = 0;
  char enter[512] = {};
  std::size_t enter_length = 0;
  int wake_read = -1, wake_write = -1;
};
SignalState g_signal;
TerminalSession* g_active = nullptr;

// WriteAll makes only write calls: safe in a signal handler.
void WriteAllFromSignal(const char* data, std::size_t length) { WriteAll(g_signal.fd, data, length); }

// A terminal that has stopped reading (a hung session, a paused emulator)
// gets this long to take the reset on the way out, then the process ends
// without the rest.
constexpr int kEndingWriteMs = 300;

int MillisecondsSince(const timespec& start) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int>((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000);
}

// As WriteAllFromSignal, but never waiting longer than kEndingWriteMs in all.
void WriteBoundedFromSignal(const char* data, std::size_t length) {
  const int fd = g_signal.fd;
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return;
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  while (length > 0) {
    const ssize_t n = write(fd, data, length);
    if (n > 0) {
      data += n;
      length -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno != EINTR && errno != EAGAIN) break;
    const int left = kEndingWriteMs - MillisecondsSince(start);
    if (left <= 0) break;
    pollfd out{fd, POLLOUT, 0};
    poll(&out, 1, left);
  }
  fcntl(fd, F_SETFL, flags);
}

// Gives the terminal back from a handler; an ending one does not wait for
// a terminal that does not read.
void RestoreFromSignal(bool ending) {
  if (g_signal.handed_back_read) tcsetattr(g_signal.fd, TCSANOW, &g_signal.found);
  if (!g_signal.taken) return;
  g_signal.taken = 0;
  if (ending) WriteBoundedFromSignal(g_signal.restore, g_signal.restore_length);
  else WriteAllFromSignal(g_signal.restore, g_signal.restore_length);
  tcsetattr(g_signal.fd, TCSANOW, &g_signal.found);
}

void OnEndSignal(int sig) {
  int saved_errno = errno;
  // What is worth keeping first, before anything that may wait: the
  // reading state, then the program that runs, then the terminal.
  // After a crash the program's state cannot be trusted; it is not kept.
  const bool asked = sig == SIGINT || sig == SIGTERM || sig == SIGHUP || sig == SIGQUIT;
  if (asked) WriteFileForEndSignal();
  if (asked) PassSignalToChild(sig);
  RestoreFromSignal(true);
  RemoveFilesForFatalSignal();
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  // Blocked until this handler returns, then fatal as it would have been.
  raise(sig);
  errno = saved_errno;
}

void WakeKeyWait() {
  if (g_signal.wake_write >= 0) {
    [[maybe_unused]] ssize_t n = write(g_signal.wake_write, "w", 1);
  }
}

void OnResize(int) {
  int saved_errno = errno;
  g_signal.resized = 1;
  WakeKeyWait();
  errno = saved_errno;
}

// Job control: give the terminal back, stop, and take it again when
// continued; the key wait then repaints the screen.
void OnStop(int) {
  int saved_errno = errno;
  bool was_taken = g_signal.taken;
  RestoreFromSignal(false);
  // SIGSTOP rather than the default of SIGTSTP, which the kernel drops for
  // a process group without a shell to continue it.
  raise(SIGSTOP);
  if (was_taken) {
    tcsetattr(g_signal.fd, TCSADRAIN, &g_signal.raw);
    g_signal.taken = 1;
    WriteAllFromSignal(g_signal.enter, g_signal.enter_length);
  } else if (g_signal.handed_back_read) {
    tcsetattr(g_signal.fd, TCSANOW, &g_signal.single_keys);
  }
  g_signal.repaint = 1;
  WakeKeyWait();
  errno = saved_errno;
}

bool LocaleIsUtf8(locale_t locale) {
  const char* codeset = locale ? nl_langinfo_l(CODESET, locale) : "";
  return std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0;
}

// The character in the user's locale, if it has one `width` columns wide.
std::string InLocale(locale_t locale, char32_t cp, int width = 1) {
  if (!locale) return {};
  locale_t old = uselocale(locale);
  std::string out;
  char buffer[MB_LEN_MAX];
  std::mbstate_t state{};
  std::size_t n = std::wcrtomb(buffer, static_cast<wchar_t>(cp), &state);
  if (n != static_cast<std::size_t>(-1) && n > 0 && wcwidth(static_cast<wchar_t>(cp)) == width) out.assign(buffer, n);
  uselocale(old);
  return out;
}

// Unicode text in a locale that is not UTF-8: its own characters (the
// session's copy of the locale is the context).
std::string TextInLocale(const void* locale, char32_t cp, int width) {
  return InLocale(static_cast<locale_t>(const_cast<void*>(locale)), cp, width);
}

// The glyphs for the locale: the constant UTF-8 table, or one made in
// `own` when the locale is not UTF-8 or shows some glyph wider or narrower
// than a column (the rows would shift).
const GlyphTable* GlyphsFor(locale_t locale, bool utf8, const std::string& acsc, std::unique_ptr<GlyphTable>& own) {
  if (!utf8) {
    own = std::make_unique<GlyphTable>(LegacyGlyphs(acsc, [locale](char32_t cp) { return InLocale(locale, cp); }));
    return own.get();
  }
  if (!locale) return &kUtf8Glyphs;
  locale_t old = uselocale(locale);
  for (int ch = 0; ch < 256; ++ch) {
    auto cp = static_cast<wchar_t>(Cp437ToUnicode(static_cast<std::uint8_t>(ch)));
    if (wcwidth(cp) == 1) continue;
    if (!own) {
      own = std::make_unique<GlyphTable>(kUtf8Glyphs);
      const GlyphTable plain = LegacyGlyphs("", nullptr);
      for (int other = ch; other < 256; ++other) {
        if (wcwidth(static_cast<wchar_t>(Cp437ToUnicode(static_cast<std::uint8_t>(other)))) != 1) (*own)[static_cast<std::size_t>(other)] = plain[static_cast<std::size_t>(other)];
      }
    }
    break;
  }
  uselocale(old);
  return own ? own.get() : &kUtf8Glyphs;
}

// Byte-wise input, no echo, no signals from keys, output as sent.
termios RawSettings(termios t) {
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  t.c_cflag |= CS8;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return t;
}

// The terminal as found, but reading keys singly without echo and without
// signals from keys (Ctrl-C is a key like any other), Enter as CR.
termios SingleKeySettings(termios t) {
  t.c_iflag &= ~static_cast<tcflag_t>(INLCR | IGNCR | ICRNL);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return t;
}

// The Linux console and hardware VTs have neither form of extended key
// reporting, and older consoles print private sequences they do not know.
bool OffersKeyReporting() {
  const char* term = std::getenv("TERM");
  std::string_view name = term ? term : "";
  return !(name.starts_with("linux") || name.starts_with("vt") || name == "dumb");
}

bool MouseReportsAsked() {
  const char* value = std::getenv("DOCVIEW_MOUSE");
  return value != nullptr && std::string_view(value) == "1";
}

bool NoColorSet() {
  const char* value = std::getenv("NO_COLOR");
  return value != nullptr && value[0] != '\0';
}

void Sigaction(int sig, void (*handler)(int), struct sigaction* old, int flags = 0) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(sig, &action, old);
}

}  // namespace

// The terminal device, its settings as found, and the mode strings.
class TerminalSession {
 public:
  TerminalSession();
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  void Take();
  void GiveBack();
  bool Taken() const { return g_signal.taken != 0; }
  void Write(std::string_view bytes);
  void Size(int& columns, int& rows) const;
  int Fd() const { return fd_; }
  int WakeFd() const { return g_signal.wake_read; }
  bool TakeResizeSignal();
  // Empties the wake-up pipe, leaving the flags for later.
  void DrainWakeUps();
  // While handed back: single keys without echo, and the found settings
  // again. Starting discards what was typed before.
  void BeginHandedBackRead();
  void EndHandedBackRead();
  // True once after the process was stopped and continued.
  bool TakeRepaintSignal();
  std::uint64_t BytesSent() const { return bytes_sent_; }
  void NoteResizeLater() { g_signal.resized = 1; }
  // Reads once without waiting; false when the terminal has gone away.
  bool Read(std::string& bytes);

  TerminfoEntry info;
  bool utf8 = false;
  bool monochrome = false;
  bool mouse_reports = false;  // DOCVIEW_MOUSE=1 on a terminal that has them

 private:
  void InstallHandlers();
  void RemoveHandlers();

  std::unique_ptr<GlyphTable> own_glyphs_;  // when the constant table does not fit the locale
  locale_t text_locale_ = nullptr;  // the locale Unicode text is sent in, when it is not UTF-8
  int fd_ = -1;
  std::uint64_t bytes_sent_ = 0;
  std::string enter_;
  std::string restore_;
  struct sigaction old_actions_[NSIG] = {};
  stack_t old_stack_{};
  bool own_stack_ = false;
};

TerminalSession::TerminalSession() {
  if (g_active) throw TerminalError("the terminal is already in use by this program");
  fd_ = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd_ < 0) throw TerminalError(std::string("cannot open the terminal /dev/tty: ") + std::strerror(errno));
  std::string error;
  std::optional<TerminfoEntry> entry = LoadTerminfo(nullptr, fd_, error);
  if (!entry || tcgetattr(fd_, &g_signal.found) != 0) {
    if (error.empty()) error = std::string("cannot read the terminal's settings: ") + std::strerror(errno);
    close(fd_);
    throw TerminalError(error);
  }
  info = std::move(*entry);
  locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  utf8 = LocaleIsUtf8(locale);
  info.caps.glyphs = GlyphsFor(locale, utf8, info.acsc, own_glyphs_);
  if (!utf8 && locale) {
    text_locale_ = duplocale(locale);
    info.caps.text_glyphs = TextGlyphs(TextInLocale, text_locale_);
  } else if (!utf8) {
    info.caps.text_glyphs = TextGlyphs(TextInLocale, nullptr);
  }
  if (locale) freelocale(locale);
  monochrome = info.colours < 8 || NoColorSet();

  bool reporting = OffersKeyReporting();
  const bool wheel = reporting && !info.enter_alternate_screen.empty();
  mouse_reports = wheel && MouseReportsAsked();
  const std::string_view wheel_on = !wheel ? "" : mouse_reports ? kMouseReportsOn : kWheelAsArrowsOn;
  const std::string_view wheel_off = !wheel ? "" : mouse_reports ? kMouseReportsOff : kWheelAsArrowsOff;
  enter_ = info.enable_line_drawing + info.enter_alternate_screen + info.enter_keypad + std::string(reporting ? kKeyReportingOn : "");
  enter_ += wheel_on;
  // A signal can end the program in the middle of a synchronized update.
  restore_ = info.caps.end_sync + std::string(wheel_off) + std::string(reporting ? kKeyReportingOff : "") + info.leave_keypad +
             info.reset_cursor_style + info.caps.show_cursor;
  restore_ += info.reset_attributes.empty() ? std::string("\x1b[0m") : info.reset_attributes;
  if (info.caps.scroll_region) restore_ += "\x1b[r";
  // Without an alternate screen the shell at least gets a clean one.
  restore_ += info.leave_alternate_screen.empty() ? info.caps.clear_all : info.leave_alternate_screen;
  g_signal.fd = fd_;
  g_signal.raw = RawSettings(g_signal.found);
  g_signal.single_keys = SingleKeySettings(g_signal.found);
  g_signal.enter_length = std::min(enter_.size(), sizeof g_signal.enter);
  std::memcpy(g_signal.enter, enter_.data(), g_signal.enter_length);
  g_signal.restore_length = std::min(restore_.size(), sizeof g_signal.restore);
  std::memcpy(g_signal.restore, restore_.data(), g_signal.restore_length);

  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    close(fd_);
    throw TerminalError(std::string("cannot create the resize pipe: ") + std::strerror(errno));
  }
  g_signal.wake_read = pipe_fds[0];
  g_signal.wake_write = pipe_fds[1];
  g_active = this;
  static bool at_exit_registered = false;
  if (!at_exit_registered) {
    at_exit_registered = true;
    std::atexit([] {
      if (g_active) g_active->GiveBack();
    });
  }
  InstallHandlers();
  Take();
}

TerminalSession::~TerminalSession() {
  GiveBack();
  RemoveHandlers();
  g_active = nullptr;
  close(g_signal.wake_read);
  close(g_signal.wake_write);
  g_signal.wake_read = g_signal.wake_write = -1;
  close(fd_);
  g_signal.fd = -1;
  if (text_locale_) freelocale(text_locale_);
}

void TerminalSession::InstallHandlers() {
  stack_t crash_stack{};
  crash_stack.ss_sp = g_crash_stack;
  crash_stack.ss_size = sizeof g_crash_stack;
  own_stack_ = sigaltstack(&crash_stack, &old_stack_) == 0;
  for (int sig : kEndSignals) Sigaction(sig, OnEndSignal, &old_actions_[sig]);
  for (int sig : kCrashSignals) Sigaction(sig, OnEndSignal, &old_actions_[sig], SA_ONSTACK);
  Sigaction(SIGWINCH, OnResize, &old_actions_[SIGWINCH], SA_RESTART);
  Sigaction(SIGTSTP, OnStop, &old_actions_[SIGTSTP]);
}

void TerminalSession::RemoveHandlers() {
  for (int sig : kEndSignals) sigaction(sig, &old_actions_[sig], nullptr);
  for (int sig : kCrashSignals) sigaction(sig, &old_actions_[sig], nullptr);
  sigaction(SIGWINCH, &old_actions_[SIGWINCH], nullptr);
  sigaction(SIGTSTP, &old_actions_[SIGTSTP], nullptr);
  if (own_stack_) sigaltstack(&old_stack_, nullptr);
}

void TerminalSession::Take() {
  if (Taken()) return;
  tcsetattr(fd_, TCSADRAIN, &g_signal.raw);
  g_signal.taken = 1;
  Write(enter_);
}

void TerminalSession::GiveBack() {
  if (!Taken()) return;
  // Nothing the program sends asks the terminal for a reply, so there is
  // nothing to wait for: the flush drops only what was typed meanwhile.
  Write(restore_);
  g_signal.taken = 0;
  tcsetattr(fd_, TCSAFLUSH, &g_signal.found);
}

void TerminalSession::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd p{fd_, POLLOUT, 0};
      poll(&p, 1, 100);
      continue;
    }
    if (n <= 0) return;
    bytes_sent_ += static_cast<std::uint64_t>(n);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void TerminalSession::Size(int& columns, int& rows) const {
  winsize ws{};
  if (ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    columns = ws.ws_col;
    rows = ws.ws_row;
    return;
  }
  columns = info.columns > 0 ? info.columns : kColumns;
  rows = info.rows > 0 ? info.rows : 25;
}

void TerminalSession::DrainWakeUps() {
  char buffer[64];
  while (read(g_signal.wake_read, buffer, sizeof buffer) > 0) {
  }
}

void TerminalSession::BeginHandedBackRead() {
  // Flagged first, so that a signal in between restores the found settings.
  g_signal.handed_back_read = 1;
  tcsetattr(fd_, TCSAFLUSH, &g_signal.single_keys);
}

void TerminalSession::EndHandedBackRead() {
  tcsetattr(fd_, TCSANOW, &g_signal.found);
  g_signal.handed_back_read = 0;
}

bool TerminalSession::TakeResizeSignal() {
  if (!g_signal.resized) return false;
  g_signal.resized = 0;
  return true;
}

bool TerminalSession::TakeRepaintSignal() {
  if (!g_signal.repaint) return false;
  g_signal.repaint = 0;
  return true;
}

bool TerminalSession::Read(std::string& bytes) {
  char buffer[512];
  ssize_t n = read(fd_, buffer, sizeof buffer);
  if (n > 0) {
    bytes.assign(buffer, static_cast<std::size_t>(n));
    return true;
  }
  bytes.clear();
  return n < 0 && (errno == EINTR || errno == EAGAIN);
}

// ---- clock ----

std::uint64_t TerminalClock::NowMs() {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void TerminalClock::DelayMs(unsigned ms) {
  timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

LocalTime TerminalClock::Now() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

// ---- screen ----

namespace {
int InitialRows(TerminalSession& session, int fewest_rows) {
  int columns = 0, rows = 0;
  session.Size(columns, rows);
  return std::max(rows, fewest_rows);
}
}  // namespace

TerminalScreen::TerminalScreen(TerminalSession& session, int fewest_rows)
    : Screen(InitialRows(session, fewest_rows)),
      session_(session),
      writer_(session.info.caps),
      fewest_rows_(fewest_rows) {
  session_.Size(columns_, rows_);
  too_small_ = columns_ < kColumns || rows_ < fewest_rows_;
  if (!too_small_) SetDisplayColumns(columns_);
}

int TerminalScreen::VideoMode() const { return session_.monochrome ? 7 : 3; }

void TerminalScreen::NoteScroll(int top, int bottom, int lines) { writer_.NoteScroll(top, bottom, lines); }

void TerminalScreen::Present() {
  if (!session_.Taken()) return;
  if (too_small_) {
    if (!notice_shown_) ShowNotice();
    return;
  }
  out_.clear();
  MendWideCharacters();
  writer_.Present(*this, DisplayMode{session_.monochrome, GetBit7()}, columns_, rows_, out_);
  session_.Write(out_);
}

void TerminalScreen::ShowNotice() {
  if (!session_.Taken()) return;
  // The longest form that fits on the line, so that the size asked for is
  // never cut off.
  const std::string least = std::to_string(kColumns) + " x " + std::to_string(fewest_rows_);
  std::string text = "Please make the terminal at least " + least + " (it is " + std::to_string(columns_) + " x " +
                     std::to_string(rows_) + ").";
  for (const std::string& shorter : {"Please make the terminal at least " + least + ".", "Need " + least + ".",
                                     std::to_string(kColumns) + "x" + std::to_string(fewest_rows_)}) {
    if (static_cast<int>(text.size()) <= columns_) break;
    text = shorter;
  }
  out_.clear();
  writer_.Notice(text, columns_, rows_, out_);
  session_.Write(out_);
  notice_shown_ = true;
}

bool TerminalScreen::RefreshSize() {
  int columns = 0, rows = 0;
  session_.Size(columns, rows);
  if (columns < kColumns || rows < fewest_rows_) {
    bool changed = !too_small_ || columns != columns_ || rows != rows_;
    too_small_ = true;
    columns_ = columns;
    rows_ = rows;
    if (changed || !notice_shown_) ShowNotice();
    return false;
  }
  bool changed = too_small_ || columns != columns_ || rows != rows_;
  too_small_ = false;
  notice_shown_ = false;
  columns_ = columns;
  rows_ = rows;
  if (!changed) return false;
  writer_.Invalidate();
  SetDisplayColumns(columns);
  if (rows != Rows()) Resize(rows);
  return true;
}

void TerminalScreen::Repaint() {
  writer_.Invalidate();
  notice_shown_ = false;
}

std::uint64_t TerminalScreen::BytesSent() const { return session_.BytesSent(); }

void TerminalScreen::Bell() {
  if (session_.Taken()) session_.Write(session_.info.bell);
}

void TerminalScreen::Suspend() { session_.GiveBack(); }

void TerminalScreen::Resume() {
  session_.Take();
  // The next presentation (before any wait) sends every cell.
  writer_.Invalidate();
  notice_shown_ = false;
  // The size may have changed meanwhile; the next key wait rereads it.
  session_.NoteResizeLater();
}

void TerminalScreen::WriteHandedBack(std::string_view text, std::optional<std::uint8_t> attr) {
  if (session_.Taken()) return;
  out_.clear();
  writer_.AppendFlowingText(text, attr, DisplayMode{session_.monochrome, GetBit7()}, out_);
  session_.Write(out_);
}

bool TerminalScreen::CopyToClipboard(std::string_view text) {
  if (!session_.info.clipboard || !session_.Taken()) return false;
  std::string encoded(BASE64_ENCODE_RAW_LENGTH(text.size()), '\0');
  base64_encode_raw(encoded.data(), text.size(), reinterpret_cast<const std::uint8_t*>(text.data()));
  session_.Write("\x1b]52;c;" + encoded + "\a");
  return true;
}

// ---- keyboard ----

namespace {
// Q, Esc and Ctrl-C end the program from the too-small notice.
bool EndsFromNotice(const KeyEvent& key) {
  return !key.Extended() && (key.ch == 'q' || key.ch == 'Q' || key.ch == key::kEsc || key.ch == key::kCtrlC);
}
}  // namespace

TerminalKeyboard::TerminalKeyboard(TerminalSession& session, TerminalScreen& screen, Clock& clock)
    : session_(session), screen_(screen), clock_(clock), decoder_(KeyDecoder::kDefaultEscTimeoutMs, session.utf8) {
  for (const auto& [bytes, key] : session.info.keys) decoder_.AddSequence(bytes, key);
  decoder_.ReportMouse(session.mouse_reports);
}

bool TerminalKeyboard::KeyAvailable() {
  // A long scan asks thousands of times a second: the terminal is read at
  // most once a millisecond, which no typist can tell.
  const std::uint64_t now = clock_.NowMs();
  if (now != last_read_ms_) {
    ReadInput(0);
    last_read_ms_ = now;
  }
  return decoder_.Ready(now) && !screen_.TooSmall();
}

std::optional<KeyEvent> TerminalKeyboard::WaitKeyUntil(std::optional<std::uint64_t> deadline_ms) {
  for (;;) {
    // Wake-ups first, flags after: a signal in between leaves its flag
    // and its wake-up for the next round.
    session_.DrainWakeUps();
    bool repaint = session_.TakeRepaintSignal();
    bool was_small = screen_.TooSmall();
    if (session_.TakeResizeSignal() && screen_.RefreshSize()) {
      // Keys typed while the notice showed are not for the program.
      if (was_small) DiscardInput();
      return std::nullopt;
    }
    if (repaint) {
      screen_.Repaint();
      return std::nullopt;
    }
    std::uint64_t now = clock_.NowMs();
    if (std::optional<KeyEvent> key = decoder_.Next(now)) {
      // Keys typed while the notice shows are not for the program, except
      // the ones that end it from there.
      if (screen_.TooSmall()) {
        if (EndsFromNotice(*key) && leave_from_notice) leave_from_notice();
        continue;
      }
      return key;
    }
    if (deadline_ms && now >= *deadline_ms) return std::nullopt;
    if (watched_ready_) {
      watched_ready_ = false;
      return std::nullopt;
    }
    std::optional<std::uint64_t> deadline = decoder_.Deadline();
    if (deadline_ms && (!deadline || *deadline_ms < *deadline)) deadline = deadline_ms;
    int timeout = -1;
    if (deadline) timeout = *deadline > now ? static_cast<int>(*deadline - now) : 0;
    ReadInput(timeout);
  }
}

void TerminalKeyboard::BeginKeyHandedBack() {
  if (session_.Taken() || handed_back_key_begun_) return;
  session_.BeginHandedBackRead();
  decoder_.Clear();
  handed_back_key_begun_ = true;
}

KeyEvent TerminalKeyboard::WaitKeyHandedBack() {
  if (session_.Taken()) return Keyboard::WaitKeyHandedBack();
  BeginKeyHandedBack();
  handed_back_key_begun_ = false;
  std::optional<KeyEvent> key;
  for (;;) {
    // Resizes and a stop are for the program's own screen, later.
    session_.DrainWakeUps();
    std::uint64_t now = clock_.NowMs();
    if ((key = decoder_.Next(now))) break;
    int timeout = -1;
    if (std::optional<std::uint64_t> deadline = decoder_.Deadline()) timeout = *deadline > now ? static_cast<int>(*deadline - now) : 0;
    ReadInput(timeout);
  }
  session_.EndHandedBackRead();
  return *key;
}

void TerminalKeyboard::DiscardInput() {
  while (ReadInput(0) || decoder_.HasPending()) {
    decoder_.Clear();
  }
}

bool TerminalKeyboard::ReadInput(int timeout_ms) {
  // The watched input counts only while the program has the terminal.
  const bool watch = watched_fd_ >= 0 && session_.Taken();
  pollfd fds[3] = {{session_.Fd(), POLLIN, 0}, {session_.WakeFd(), POLLIN, 0}, {watched_fd_, POLLIN, 0}};
  int n = poll(fds, watch ? 3 : 2, timeout_ms);
  if (n <= 0) return false;
  if (watch && (fds[2].revents & (POLLIN | POLLHUP | POLLERR))) watched_ready_ = true;
  bool got = false;
  if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
    got = true;
    std::string bytes;
    if (!session_.Read(bytes)) {
      // The terminal is gone: end as a hangup would.
      raise(SIGHUP);
    }
    decoder_.Feed(bytes, clock_.NowMs());
  }
  return got;
}

// ---- platform ----

TerminalParts::TerminalParts(int fewest_rows)
    : session(std::make_unique<TerminalSession>()),
      terminal_screen(*session, fewest_rows),
      terminal_keyboard(*session, terminal_screen, terminal_clock) {}

TerminalParts::~TerminalParts() = default;

TerminalPlatform::TerminalPlatform(int fewest_rows)
    : TerminalParts(fewest_rows), Platform(terminal_screen, terminal_keyboard, terminal_clock) {
  terminal_keyboard.leave_from_notice = [this] { Exit(0); };
}

TerminalPlatform::~TerminalPlatform() = default;

void TerminalPlatform::Exit(int code) {
  if (before_exit) before_exit();
  session->GiveBack();
  std::exit(code);
}

}  // namespace platform
