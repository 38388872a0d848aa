/*
 * Checks the way to the printer, from decoding its status bits to running whole jobs through a
 * channel. MakePrinterChannel takes a setting that is a file, a device or, after a bar, a command
 * with arguments. A job goes through Ready, Begin, Send and End, and Failure gives the reason when
 * one of them returns false. The channel tests use real files, pipes, device nodes and child
 * processes, so they need a Unix-like system with the usual shell tools.
 */
#include "platform/printer_channel.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/output/temp_dir.h"

namespace {

using output_test::ReadAll;
using output_test::TempDir;
using platform::MakePrinterChannel;

// The table amounts to (status & 0xB8) == 0x90: 80 and 10 must be set, 20 and 08 clear. For
// example 0xD0 & 0xB8 is 0x90, ready, while 0xB0 keeps the paper bit and is not.
TEST(PrinterStatus, ReadyOnlyWhenNotBusySelectedWithPaperAndNoError) {
  struct Case {
    std::uint8_t bios_status;
    bool ready;
  } cases[] = {
      {0x90, true},   // not busy, selected
      {0xD0, true},   // acknowledge is not looked at
      {0x97, true},   // nor are bits 2..0 (time-out)
      {0x10, false},  // busy
      {0x80, false},  // not selected
      {0xB0, false},  // out of paper
      {0x98, false},  // I/O error
      {0x00, false},
      {0xFF, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::PrinterStatusReady(c.bios_status), c.ready) << std::hex << int(c.bios_status);
}

// Every row equals (raw ^ 0x48) & 0xF8: the two active-low lines are turned over and the low three
// bits dropped. 0xDF becomes 0x97, then 0x90.
TEST(PrinterStatus, RawPortRegisterIsReadInTheBiosForm) {
  // The port's error and acknowledge lines are active low.
  struct Case {
    int raw;
    std::uint8_t bios;
    bool ready;
  } cases[] = {
      {0xD8, 0x90, true},   // idle printer: not busy, no ack, selected, no error
      {0x98, 0xD0, true},   // acknowledging
      {0xDF, 0x90, true},   // low bits dropped
      {0xD0, 0x98, false},  // error line low
      {0x58, 0x10, false},  // busy
      {0xF8, 0xB0, false},  // paper out
      {0xC8, 0x80, false},  // off line
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::BiosPrinterStatus(c.raw), c.bios) << std::hex << c.raw;
    EXPECT_EQ(platform::PrinterStatusReady(platform::BiosPrinterStatus(c.raw)), c.ready) << std::hex << c.raw;
  }
}

// Runs of blanks separate once and the quotes themselves are removed. An empty quoted stretch
// still counts as an argument, so "" is passed on as an empty string.
TEST(PrintCommand, SplitsAtBlanksKeepingQuotedStretches) {
  struct Case {
    const char* command;
    std::vector<std::string> args;
  } cases[] = {
      {"lp -o raw", {"lp", "-o", "raw"}},
      {"  lp   -d  office ", {"lp", "-d", "office"}},
      {"lp -t \"my job\" -o raw", {"lp", "-t", "my job", "-o", "raw"}},
      {"lp -t \"\"", {"lp", "-t", ""}},
      {"lp;rm x", {"lp;rm", "x"}},  // no shell: a semicolon is a character
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::SplitPrintCommand(c.command), c.args) << c.command;
}

TEST(PrintCommand, FoundOnlyAsAnExecutableAlongPath) {
  TempDir dir;
  std::string tool = dir.File("printtool");
  output_test::WriteAll(tool, "#!/bin/sh\n");
  std::string plain = dir.File("plainfile");
  output_test::WriteAll(plain, "");
  ::chmod(tool.c_str(), 0755);
  ::chmod(plain.c_str(), 0644);
  // The first folder does not exist, so the search has to go on past it to the second.
  std::string path = "/nonexistent-dir:" + dir.path().string();
  EXPECT_EQ(platform::FindOnPath("printtool", path), tool);
  // The file is there but has no execute permission, which counts as not found.
  EXPECT_EQ(platform::FindOnPath("plainfile", path), "");
  EXPECT_EQ(platform::FindOnPath("missing", path), "");
  // A name that is already a path is tested as it stands, without PATH.
  EXPECT_EQ(platform::FindOnPath(tool, ""), tool);
  EXPECT_EQ(platform::FindOnPath(plain, ""), "");
}

TEST(PrinterChannel, FileGetsEveryJobAppended) {
  TempDir dir;
  std::string path = dir.File("printer.out");
  auto channel = MakePrinterChannel(path);
  // The file does not exist yet; a folder it can be created in is enough to be ready.
  ASSERT_TRUE(channel->Ready());
  // Both jobs use the same channel, so the second Begin must open the file again without emptying
  // it.
  for (const char* job : {"first\r\n", "second\r\n"}) {
    ASSERT_TRUE(channel->Begin());
    channel->Send(job);
    channel->End();
  }
  EXPECT_EQ(ReadAll(path), "first\r\nsecond\r\n");
}

TEST(PrinterChannel, MissingChannelsAreNotReady) {
  TempDir dir;
  for (std::string setting : {dir.File("no-such-dir/printer.out"), std::string("/dev/no-such-printer"),
                              std::string("|no-such-print-command-here -o raw"), std::string("|")}) {
    auto channel = MakePrinterChannel(setting);
    EXPECT_FALSE(channel->Ready()) << setting;
    // Begin has to fail by itself as well, for a caller that did not ask Ready first.
    EXPECT_FALSE(channel->Begin()) << setting;
  }
  // Trying to open a missing device must not leave an ordinary file of that name behind.
  EXPECT_FALSE(std::filesystem::exists("/dev/no-such-printer"));
}

TEST(PrinterChannel, DeviceWithoutPortStatusIsReadyWhenItOpens) {
  auto channel = MakePrinterChannel("/dev/null");
  EXPECT_TRUE(channel->Ready());
  ASSERT_TRUE(channel->Begin());
  channel->Send("discarded");
  channel->End();
}

TEST(PrinterChannel, CommandReceivesTheJobOnItsInput) {
  TempDir dir;
  std::string out = dir.File("spooled");
  // The quotes keep the path one argument even if the temporary folder has a blank in its name.
  auto channel = MakePrinterChannel("|tee \"" + out + "\"");
  ASSERT_TRUE(channel->Ready());
  ASSERT_TRUE(channel->Begin());
  // The literal is split because E is a hex digit and would join the escape. The 9 bytes are Esc,
  // E, a blank, "bold", CR and LF.
  channel->Send(std::string("\x1b" "E bold\r\n", 9));
  channel->End();
  // Read straight after End, so End has to wait until the command has finished writing.
  EXPECT_EQ(ReadAll(out), std::string("\x1b" "E bold\r\n", 9));
}

// The command exits without reading. Writing to a pipe nobody reads raises SIGPIPE, which by
// default ends the process, so reaching the last line is the test. The results of Send and End are
// not looked at here.
TEST(PrinterChannel, CommandThatStopsReadingDoesNotEndTheProgram) {
  auto channel = MakePrinterChannel("|true");
  ASSERT_TRUE(channel->Ready());
  ASSERT_TRUE(channel->Begin());
  // 8 blocks of 65536 bytes are more than a pipe usually holds, so the job cannot just vanish into
  // its buffer.
  std::string page(1 << 16, 'x');
  for (int i = 0; i < 8; ++i) channel->Send(page);
  channel->End();
  SUCCEED();
}

// A job of a given size for the channel the setting names; the reason
// when it failed, "" when it went through.
std::string RunJob(const std::string& setting, std::size_t bytes) {
  auto channel = MakePrinterChannel(setting);
  if (!channel->Ready()) return "not ready: " + channel->Failure();
  if (!channel->Begin()) return "no start: " + channel->Failure();
  const std::string block(bytes, 'x');
  bool sent = channel->Send(block);
  // Called even when Send failed. Failure is read after it, because a command's message and exit
  // status are known only once the command has ended.
  bool ended = channel->End();
  return sent && ended ? std::string() : channel->Failure();
}

// For a command the first line it wrote to its error output is the reason; without one it is the
// exit status or the signal. Error output alone is no failure: with exit status 0 the job went
// through. The jobs of 1 << 20 bytes are larger than a usual pipe, so a command that ends early is
// noticed.
TEST(PrinterChannel, FailedJobsSayWhy) {
  TempDir dir;
  const std::string garbage = dir.File("garbage-tool");
  // Executable by its permissions but in no format the system can run, so Ready accepts it and the
  // failure comes at Begin.
  output_test::WriteAll(garbage, "\x7f\x01\x02 not a program");
  ::chmod(garbage.c_str(), 0755);
  struct Case {
    std::string setting;
    std::size_t bytes;
    std::string reason;  // "" for a job that went through
  } cases[] = {
      {"/dev/full", 100, "/dev/full: No space left on device"},
      {"|sh -c \"cat >/dev/null; echo queue office refused the job >&2; echo more >&2; exit 3\"", 100,
       "queue office refused the job"},
      {"|sh -c \"cat >/dev/null; exit 4\"", 100, "sh: exit status 4"},
      {"|sh -c \"kill -9 $$\"", 100, "sh: killed by signal 9"},
      {"|" + garbage, 10, "no start: " + garbage + ": cannot start: Exec format error"},
      {"|true", 1 << 20, "true: ended before it read the whole job"},
      {"|no-such-print-command-here -o raw", 10, "not ready: no-such-print-command-here: not found on PATH"},
      {"/dev/no-such-printer", 10, "not ready: /dev/no-such-printer: no such device"},
      {"|sh -c \"cat >/dev/null; echo warning only >&2\"", 100, ""},
      {"|cat", 1 << 20, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(RunJob(c.setting, c.bytes), c.reason) << c.setting;
}

TEST(PrinterChannel, FifoWithoutReaderIsNotReadyAndDoesNotBlock) {
  TempDir dir;
  const std::string fifo = dir.File("printer.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opening a FIFO for writing normally waits for a reader. This is the error text of a
  // non-blocking open with no reader; a blocking one would hang the test.
  EXPECT_EQ(RunJob(fifo, 10), "not ready: " + fifo + ": No such device or address");
}

// The stop check while a print command keeps the job waiting: once it says
// stop, the command is killed and waited for.
TEST(PrinterChannel, StopWhileACommandKeepsTheJobWaitingKillsIt) {
  struct Case {
    const char* name;
    std::size_t bytes;  // more than a pipe holds: waiting in Send; a few: in End
  } cases[] = {{"stopped reading", 4 << 20}, {"never ends", 10}};
  for (const Case& c : cases) {
    TempDir dir;
    const std::string pid_file = dir.File("pid");
    // exec puts sleep in the shell's place under the same process id, so the id in the file is
    // that of the process that has to be killed. It never reads its input.
    auto channel = MakePrinterChannel("|sh -c \"echo $$ >" + pid_file + "; exec sleep 1000\"");
    int polled = 0;
    pid_t pid = 0;
    channel->SetStopCheck([&] {
      if (pid == 0) std::ifstream(pid_file) >> pid;
      // Polls count only once the id is known, so the command is surely running when the third one
      // says stop.
      return pid != 0 && ++polled >= 3;
    });
    ASSERT_TRUE(channel->Begin()) << c.name;
    bool sent = channel->Send(std::string(c.bytes, 'x'));
    bool ended = channel->End();
    // The large job is stopped in Send, the small one in End, so either may report the failure.
    EXPECT_FALSE(sent && ended) << c.name;
    EXPECT_EQ(channel->Failure(), "sh: stopped with Esc (the command was killed)") << c.name;
    // An id of 0 would make the kill below address the test's own process group.
    ASSERT_GT(pid, 0) << c.name;
    // Signal 0 only asks whether the process exists. A killed child that nobody waited for would
    // still be found, so ESRCH shows that it was waited for too.
    EXPECT_EQ(::kill(pid, 0), -1) << c.name << ": the command still exists";
    EXPECT_EQ(errno, ESRCH) << c.name;
  }
}

}  // namespace
