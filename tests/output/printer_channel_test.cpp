#include "platform/printer_channel.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "tests/output/temp_dir.h"

namespace {

using output_test::ReadAll;
using output_test::TempDir;
using platform::MakePrinterChannel;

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
  std::string path = "/nonexistent-dir:" + dir.path().string();
  EXPECT_EQ(platform::FindOnPath("printtool", path), tool);
  EXPECT_EQ(platform::FindOnPath("plainfile", path), "");
  EXPECT_EQ(platform::FindOnPath("missing", path), "");
  EXPECT_EQ(platform::FindOnPath(tool, ""), tool);
  EXPECT_EQ(platform::FindOnPath(plain, ""), "");
}

TEST(PrinterChannel, FileGetsEveryJobAppended) {
  TempDir dir;
  std::string path = dir.File("printer.out");
  auto channel = MakePrinterChannel(path);
  ASSERT_TRUE(channel->Ready());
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
    EXPECT_FALSE(channel->Begin()) << setting;
  }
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
  auto channel = MakePrinterChannel("|tee \"" + out + "\"");
  ASSERT_TRUE(channel->Ready());
  ASSERT_TRUE(channel->Begin());
  channel->Send(std::string("\x1b" "E bold\r\n", 9));
  channel->End();
  EXPECT_EQ(ReadAll(out), std::string("\x1b" "E bold\r\n", 9));
}

TEST(PrinterChannel, CommandThatStopsReadingDoesNotEndTheProgram) {
  auto channel = MakePrinterChannel("|true");
  ASSERT_TRUE(channel->Ready());
  ASSERT_TRUE(channel->Begin());
  std::string page(1 << 16, 'x');
  for (int i = 0; i < 8; ++i) channel->Send(page);
  channel->End();
  SUCCEED();
}

}  // namespace
