// Terminfo entries that lack one feature each, compiled with tic into a
// fresh folder, so that tests can show what a program sends to terminals
// without background colour erase, character erase, a scrolling region or
// counted scrolling.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <optional>
#include <string>

#include "platform/terminal/terminfo.h"

namespace testsupport {

struct TestTerminal {
  const char* name;
  const char* source;  // terminfo source lines after the name
};

// Each is xterm-256color with the named capabilities cancelled.
inline constexpr TestTerminal kTestTerminals[] = {
    {"dvt-nobce", "bce@, use=xterm-256color,"},
    {"dvt-noech", "ech@, use=xterm-256color,"},
    {"dvt-nocsr", "csr@, indn@, rin@, use=xterm-256color,"},
    // A scrolling region, scrolled only a line at a time.
    {"dvt-noindn", "indn@, rin@, use=xterm-256color,"},
    {"dvt-mono", "colors@, pairs@, setaf@, setab@, op@, use=xterm-256color,"},
    // Only absolute cursor moves, no erasing but the clear, no scrolling.
    {"dvt-bare",
     "bce@, ech@, el@, el1@, ed@, csr@, indn@, rin@, ri@, hpa@, vpa@, cuf@, cuf1@, cub@, cub1@, cuu@, cuu1@, cud@, cud1@, "
     "home@, use=xterm-256color,"},
};

// The terminals the terminal tests run on: xterm and the entries above,
// with what the tests must know of them.
struct TerminalKind {
  const char* name;
  bool bce;     // background colour erase
  bool colour;  // eight colours or more
};
inline constexpr TerminalKind kTerminalKinds[] = {
    {"xterm-256color", true, true}, {"dvt-nobce", false, true}, {"dvt-noech", true, true},
    {"dvt-nocsr", true, true},      {"dvt-noindn", true, true}, {"dvt-mono", true, false},
    {"dvt-bare", false, true},
};

// The folder holding the compiled entries; removed when the value goes.
class TestTerminfo {
 public:
  TestTerminfo() {
    std::string pattern = (std::filesystem::temp_directory_path() / "dvt-terminfo-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return;
    folder_ = pattern;
    const std::filesystem::path source = folder_ / "entries.src";
    {
      std::ofstream out(source);
      for (const TestTerminal& t : kTestTerminals) out << t.name << "|test terminal,\n\t" << t.source << "\n";
    }
    const std::string command = "tic -x -o '" + folder_.string() + "' '" + source.string() + "' 2>/dev/null";
    ok_ = std::system(command.c_str()) == 0;
  }
  ~TestTerminfo() {
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }
  TestTerminfo(const TestTerminfo&) = delete;
  TestTerminfo& operator=(const TestTerminfo&) = delete;

  bool ok() const { return ok_; }
  // The value of TERMINFO that finds these entries (the system's own are
  // still found after it).
  std::string folder() const { return folder_.string(); }

 private:
  std::filesystem::path folder_;
  bool ok_ = false;
};

inline void PrintTo(const TerminalKind& t, std::ostream* os) { *os << t.name; }

// A test over every kind of terminal: the entries are compiled for the
// suite, and TERMINFO points at them while it runs.
class OnTestTerminals : public ::testing::TestWithParam<TerminalKind> {
 protected:
  static void SetUpTestSuite() {
    terminfo_ = new TestTerminfo();
    setenv("TERMINFO", terminfo_->folder().c_str(), 1);
  }
  static void TearDownTestSuite() {
    unsetenv("TERMINFO");
    delete terminfo_;
    terminfo_ = nullptr;
  }
  // The test's terminal as the terminal back end reads it; nullopt with a
  // message in `error` when it cannot be read.
  static std::optional<platform::TerminfoEntry> LoadEntry(const char* name, std::string& error) {
    if (!terminfo_->ok()) {
      error = "tic could not compile the test entries";
      return std::nullopt;
    }
    int fd = open("/dev/null", O_RDWR);
    std::optional<platform::TerminfoEntry> entry = platform::LoadTerminfo(name, fd, error);
    close(fd);
    return entry;
  }
  static inline TestTerminfo* terminfo_ = nullptr;
};

// The test name of a terminal: its name with "_" for "-".
inline std::string TerminalTestName(const ::testing::TestParamInfo<TerminalKind>& info) {
  std::string name = info.param.name;
  for (char& c : name)
    if (c == '-') c = '_';
  return name;
}

}  // namespace testsupport
