#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "datafile/record_file.h"
#include "launcher/field_layer.h"
#include "platform/files.h"
#include "rig.h"
#include "tests/datafile/law_files.h"

namespace {

namespace fs = std::filesystem;
using namespace launcher;
using namespace datafile;
using namespace datafile_test;
using launcher_test::HighlightedItem;
using launcher_test::LauncherRig;
using launcher_test::ScriptedDataFile;
using launcher_test::TextAt;

// Sees row 25 as it stands when the launcher opens and rebuilds the file.
class RowWatchingFile : public DataFile {
 public:
  RowWatchingFile(DataFile& inner, platform::Screen& screen) : inner_(inner), screen_(screen) {}
  std::string Name() const override { return inner_.Name(); }
  // The row is copied before the call goes on to the real file, while the launcher's message for
  // this step still stands.
  void Open() override { Look(at_open); inner_.Open(); }
  void Build() override { Look(at_build); inner_.Build(); }
  void Create() override { inner_.Create(); }
  int ErrorCode() const override { return inner_.ErrorCode(); }
  std::string ErrorText() const override { return inner_.ErrorText(); }

  struct Row { std::string text; std::vector<std::uint8_t> attrs; };
  // Each stays empty until its call comes, so an empty at_build shows that nothing was rebuilt.
  Row at_open, at_build;

 private:
  void Look(Row& row) {
    row.text = platform::RowBytes(screen_, 25);
    // A second call replaces what the first one saw.
    row.attrs.clear();
    for (int column = 1; column <= 80; ++column) row.attrs.push_back(screen_.At(column, 25).attr);
  }
  // Held by reference, so the file and the screen must outlive this object.
  DataFile& inner_;
  platform::Screen& screen_;
};

// A launcher over a real data file in a folder.
struct FileRig {
  // Members are built in the order they are declared below, not in the order written here. The rig
  // gets the address of watched before that object exists, and watched needs the rig's screen, so
  // the rig may keep the pointer but not use it while it is being built.
  explicit FileRig(const std::string& dir, const std::string& password = kPassword)
      : file(LawFileDeclaration(), dir, password,
             [this](int code, std::string_view text) {
               // The callback looks up rig and reports when a fatal error occurs, not when it is
               // made, so it may name members that are built after the file. The report is
               // collected for the test to read.
               ReportFatal(rig.p, code, text, [this](const std::string& report) { reports.push_back(report); });
             }),
        rig(&watched),
        watched(file, rig.p.screen) {}
  std::vector<std::string> reports;
  RecordFile file;
  LauncherRig rig;  // holds on to watched, which is built next
  RowWatchingFile watched;
};

// The box shows 46 characters of the message, starting at row 13, column 18. A longer message is
// cut there and loses its closing quote, and blanks at either end are trimmed here.
std::string StopMessage(const platform::Screen& screen) { return std::string(Trim(TextAt(screen, 13, 18, 46))); }

TEST(DataFile, PresentAndMatchingOpensAndTheMenuFollows) {
  TempDir dir;
  WriteLawFile(dir.path);
  std::string before = ReadBytes(dir.File("FD_LAW.DAT"));
  FileRig f(dir.path);
  int item = 0;
  // Queued before Esc, so the highlighted item is noted while the menu is up. Esc then ends the
  // run with 0.
  f.rig.Probe([&] { item = HighlightedItem(f.rig.p.screen); });
  f.rig.Key(key::kEsc);
  EXPECT_EQ(f.rig.Run(), 0);
  // The message has 24 characters, and 28 blanks on each side fill the row of 80.
  EXPECT_EQ(f.watched.at_open.text, std::string(28, ' ') + "OPENING FILE: FD_LAW.DAT" + std::string(28, ' '));
  EXPECT_EQ(f.watched.at_open.attrs, std::vector<std::uint8_t>(80, 0x07));
  EXPECT_TRUE(f.watched.at_build.text.empty()) << "nothing rebuilt";
  EXPECT_EQ(item, 1);
  EXPECT_EQ(ReadBytes(dir.File("FD_LAW.DAT")), before);
}

TEST(DataFile, KeyFileMissingOrStaleIsRebuilt) {
  struct Case {
    const char* name;
    std::function<void(const TempDir&)> spoil;
  };
  const Case cases[] = {
      {"missing", [](const TempDir& d) { fs::remove(d.File("FD_LAW.K01")); }},
      {"from another data file",
       [](const TempDir& d) {
         std::string old_key_file = ReadBytes(d.File("FD_LAW.K01"));
         WriteLawFile(d.path);
         WriteBytes(d.File("FD_LAW.K01"), old_key_file);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteLawFile(dir.path);
    c.spoil(dir);
    std::string data_before = ReadBytes(dir.File("FD_LAW.DAT"));
    FileRig f(dir.path);
    f.rig.launcher.OpenDataFile(f.watched);
    EXPECT_EQ(f.watched.at_build.text, launcher::Centre("REBUILDING KEY FILES FOR FD_LAW.DAT", 80));
    EXPECT_EQ(f.watched.at_build.attrs, std::vector<std::uint8_t>(80, 0x70));
    EXPECT_EQ(platform::RowBytes(f.rig.p.screen, 25), std::string(80, ' '));
    for (int column = 1; column <= 80; ++column) EXPECT_EQ(f.rig.p.screen.At(column, 25).attr, 0x07);
    EXPECT_EQ(ReadBytes(dir.File("FD_LAW.DAT")), data_before) << "the data file is untouched";
    RecordFile again(LawFileDeclaration(), dir.path, kPassword, nullptr);
    again.Open();
    EXPECT_EQ(again.ErrorCode(), 0) << again.ErrorText();
  }
}

// A link planted beside the key file, at the name a rebuild might write to
// first, is neither followed nor left pointing at a changed file.
TEST(DataFile, RebuildWritesThroughNoPlantedLink) {
  TempDir dir;
  WriteLawFile(dir.path);
  fs::remove(dir.File("FD_LAW.K01"));
  // The links below lead to this file, so a write through one of them would change its text.
  WriteBytes(dir.File("victim"), "precious");
  for (const char* planted : {"FD_LAW.K01.new", "FD_LAW.K01.tmp", "FD_LAW.DAT.new"})
    fs::create_symlink(dir.File("victim"), dir.File(planted));
  RecordFile file(LawFileDeclaration(), dir.path, kPassword, nullptr);
  // Build is called without an Open before it, and has to read the data file itself.
  file.Build();
  EXPECT_EQ(file.ErrorCode(), 0) << file.ErrorText();
  EXPECT_EQ(ReadBytes(dir.File("victim")), "precious");
  // The key file must be a file of its own, not one of the links moved into place.
  EXPECT_FALSE(fs::is_symlink(dir.File("FD_LAW.K01")));
  RecordFile again(LawFileDeclaration(), dir.path, kPassword, nullptr);
  again.Open();
  EXPECT_EQ(again.ErrorCode(), 0) << again.ErrorText();
}

TEST(DataFile, MissingDataFileStopsUntilEsc) {
  TempDir dir;
  FileRig f(dir.path);
  std::vector<std::string> seen;
  // Enter answers the first box and the same stop comes again, so two messages are collected. Esc
  // at the second one ends the run with 0.
  f.rig.Probe([&] { seen.push_back(StopMessage(f.rig.p.screen)); });
  f.rig.Key(key::kEnter);
  f.rig.Probe([&] { seen.push_back(StopMessage(f.rig.p.screen)); });
  f.rig.Key(key::kEsc);
  EXPECT_EQ(f.rig.Run(), 0);
  // No key is left over, so both boxes really waited for one.
  EXPECT_EQ(f.rig.p.scripted_keyboard.Pending(), 0u);
  // The declaration does not allow creating the file. The 35 characters up to the error text leave
  // 11 of the 46 for it, so NO CREATE ATTRIBUTE ends at its first A.
  const std::string want = "'Cannot Create FD_LAW.DAT - Error: NO CREATE A";
  EXPECT_EQ(seen, (std::vector<std::string>{want, want}));
  EXPECT_FALSE(fs::exists(dir.File("FD_LAW.DAT"))) << "nothing created";
  EXPECT_TRUE(f.rig.starter.commands.empty());
}

struct RefusedCase {
  const char* name;
  std::function<void(const TempDir&)> prepare;
  std::string message;  // the stop box's text, or its beginning
  // When true, the message must equal the text exactly. When false it must begin with it and go
  // on, because the wording of the error is left open.
  bool whole;
};

TEST(DataFile, UnusableFilesStopWithTheirError) {
  const RefusedCase cases[] = {
      {"read-only",
       [](const TempDir& d) {
         WriteLawFile(d.path);
         chmod(d.File("FD_LAW.DAT").c_str(), 0444);
       },
       "'Cannot Open FD_LAW.DAT - Error: FILE OPENED R", true},
      {"another password", [](const TempDir& d) { WriteLawFile(d.path, "Another Secret"); }, "'Cannot Open FD_LAW.DAT - Error: ", false},
      {"another declaration",
       [](const TempDir& d) {
         // The fields stay the same and just the label changes, which is enough for the file to be
         // refused.
         FileDeclaration other = LawFileDeclaration();
         other.label = "ENTRY";
         WriteLawFile(d.path, kPassword, other);
       },
       "'Cannot Open FD_LAW.DAT - Error: ", false},
      {"another key",
       [](const TempDir& d) {
         FileDeclaration other = LawFileDeclaration();
         // The same fields in another key order are refused in the same way.
         other.keys = {{3, 1, 2}};
         WriteLawFile(d.path, kPassword, other);
       },
       "'Cannot Open FD_LAW.DAT - Error: ", false},
      {"not a data file", [](const TempDir& d) { WriteBytes(d.File("FD_LAW.DAT"), "just some text\n"); }, "'Cannot Open FD_LAW.DAT - Error: ", false},
      {"truncated",
       [](const TempDir& d) {
         WriteLawFile(d.path);
         std::string bytes = ReadBytes(d.File("FD_LAW.DAT"));
         // The last seven bytes belong to the final record, so that record is no longer complete.
         WriteBytes(d.File("FD_LAW.DAT"), bytes.substr(0, bytes.size() - 7));
       },
       "'Cannot Open FD_LAW.DAT - Error: ", false},
      // Refused without waiting for a writer and without reading on for ever.
      {"a FIFO", [](const TempDir& d) { mkfifo(d.File("FD_LAW.DAT").c_str(), 0644); },
       "'Cannot Open FD_LAW.DAT - Error: NOT A FILE'", true},
      {"a link to an endless device", [](const TempDir& d) { fs::create_symlink("/dev/zero", d.File("FD_LAW.DAT")); },
       "'Cannot Open FD_LAW.DAT - Error: NOT A FILE'", true},
      {"a folder", [](const TempDir& d) { fs::create_directory(d.File("FD_LAW.DAT")); },
       "'Cannot Open FD_LAW.DAT - Error: NOT A FILE'", true},
      {"larger than whole-file reads take",
       [](const TempDir& d) {
         WriteLawFile(d.path);
         // Growing the file with resize_file puts it one byte over the limit without writing that
         // much data.
         fs::resize_file(d.File("FD_LAW.DAT"), platform::kWholeFileLimit + 1);
       },
       "'Cannot Open FD_LAW.DAT - Error: FILE TOO BIG'", true},
      {"a key file that is a FIFO",
       [](const TempDir& d) {
         WriteLawFile(d.path);
         // The data file stays sound here. The error lies in the key file, yet the message names
         // the data file.
         fs::remove(d.File("FD_LAW.K01"));
         mkfifo(d.File("FD_LAW.K01").c_str(), 0644);
       },
       "'Cannot Open FD_LAW.DAT - Error: NOT A FILE'", true},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    c.prepare(dir);
    // The rig is made after the files are prepared, so the launcher meets them in their spoiled
    // state.
    FileRig f(dir.path);
    std::string message;
    f.rig.Probe([&] { message = StopMessage(f.rig.p.screen); });
    f.rig.Key(key::kEsc);
    EXPECT_EQ(f.rig.Run(), 0);
    if (c.whole) {
      EXPECT_EQ(message, c.message);
    } else {
      EXPECT_EQ(message.substr(0, c.message.size()), c.message) << message;
      // The prefix alone would mean that the error came without its text.
      EXPECT_GT(message.size(), c.message.size()) << "an error text follows";
    }
  }
}

// Each of the two records (nonce, sealed bytes, tag: 50 bytes each, at the
// end of the file) is authenticated at open: one flipped bit anywhere in
// them is found at start, with the key file still matching.
TEST(DataFile, ADamagedRecordIsFoundAtOpen) {
  // Counted back from the end, 1 is the last byte of the second record and 50 its first, while 51
  // is the last byte of the first record and 100 its first. The other distances fall inside the
  // two records.
  for (std::size_t from_end : {1u, 17u, 30u, 50u, 51u, 75u, 100u}) {
    SCOPED_TRACE(from_end);
    TempDir dir;
    WriteLawFile(dir.path);
    std::string bytes = ReadBytes(dir.File("FD_LAW.DAT"));
    bytes[bytes.size() - from_end] ^= 0x10;
    WriteBytes(dir.File("FD_LAW.DAT"), bytes);
    // Opened directly, the file gives the whole error text. The launcher below shows the same
    // error cut to the width of the box.
    RecordFile file(LawFileDeclaration(), dir.path, kPassword, nullptr);
    file.Open();
    EXPECT_EQ(file.ErrorText(), "DATA FILE IS DAMAGED");
    FileRig f(dir.path);
    std::string message;
    f.rig.Probe([&] { message = StopMessage(f.rig.p.screen); });
    f.rig.Key(key::kEsc);
    EXPECT_EQ(f.rig.Run(), 0);
    // The 33 characters before the error text leave 13 for it, which is "DATA FILE IS" and a
    // blank. StopMessage trims the blank.
    EXPECT_EQ(message, "'Cannot Open FD_LAW.DAT - Error: DATA FILE IS");
    EXPECT_TRUE(f.rig.starter.commands.empty());
  }
}

TEST(DataFile, FatalConditionsEndWith255WithoutAStopBox) {
  struct Case {
    const char* name;
    std::function<void(const TempDir&)> spoil;
    const char* text;
  };
  const Case cases[] = {
      {"key file damaged",
       [](const TempDir& d) {
         std::string bytes = ReadBytes(d.File("FD_LAW.K01"));
         // One flipped bit near the end of a key file that otherwise fits. This is fatal, unlike a
         // missing or stale key file, which gets rebuilt.
         bytes[bytes.size() - 20] ^= 0x01;
         WriteBytes(d.File("FD_LAW.K01"), bytes);
       },
       "INVALID KEY FILE"},
      {"key file not a key file", [](const TempDir& d) { WriteBytes(d.File("FD_LAW.K01"), "garbage"); }, "INVALID KEY FILE"},
      {"record layout differs",
       [](const TempDir& d) {
         // The fields differ here, not just the label or the key, and that turns a stop with a box
         // into a fatal end.
         FileDeclaration other = LawFileDeclaration();
         other.fields = {{FieldType::Text, 2}, {FieldType::Float, 8}};
         other.keys = {{1, 2}};
         WriteLawFile(d.path, kPassword, other);
       },
       "INVALID RECORD DECLARATION"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteLawFile(dir.path);
    c.spoil(dir);
    FileRig f(dir.path);
    // No key is queued, so the run has to end without asking for one.
    EXPECT_EQ(f.rig.Run(), 255);
    ASSERT_EQ(f.reports.size(), 1u);
    EXPECT_NE(f.reports[0].find(c.text), std::string::npos) << f.reports[0];
    EXPECT_EQ(f.rig.p.scripted_screen.suspends, 1) << "the terminal is handed back for the report";
    EXPECT_EQ(StopMessage(f.rig.p.screen).find('\''), std::string::npos) << "no stop box";
  }
}

TEST(DataFile, StopMessagesForEachError) {
  struct Case {
    const char* name;
    // The scripted file hands back these codes from Open, Build and Create, where 0 means success.
    // No file on disk takes part.
    int open_code, build_code, create_code;
    const char* message;  // "" when the menu follows
  };
  // A key file that must be rebuilt leads to Build, and a data file not found leads to Create;
  // when that step gives 0 the menu follows. The path and memo errors stop at once, although Build
  // and Create would have succeeded.
  const Case cases[] = {
      {"rebuild fails", file_error::kKeyFileMustBeRebuilt, file_error::kAccessDenied, 0, "'Cannot Build FD_LAW.DAT - Error: ACCESS DENIE"},
      {"memo file missing", file_error::kMemoFileNotFound, 0, 0, "'Cannot Open Memo File for FD_LAW.DATMEMO FILE"},
      {"path missing", file_error::kPathNotFound, 0, 0, "'Cannot Open FD_LAW.DAT - Error: PATH NOT FOUN"},
      {"created when allowed", file_error::kFileNotFound, 0, 0, ""},
      {"rebuilt", file_error::kKeyFileMustBeRebuilt, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedDataFile file;
    file.open_code = c.open_code;
    file.build_code = c.build_code;
    file.create_code = c.create_code;
    LauncherRig rig(&file);
    std::string message;
    int item = 0;
    rig.Probe([&] {
      message = StopMessage(rig.p.screen);
      item = HighlightedItem(rig.p.screen);
    });
    rig.Key(key::kEsc);
    EXPECT_EQ(rig.Run(), 0);
    // Tests the first character, so an empty message chooses the menu branch.
    if (*c.message) {
      EXPECT_EQ(message, c.message);
    } else {
      EXPECT_EQ(item, 1) << "the menu follows";
    }
  }
}

TEST(StopBox, KeysAndRestoredCells) {
  struct Case {
    // Pressed in this order while the box is up. The x and the Tab are refused with a beep each,
    // and the Enter after them closes the box, hence two beeps.
    std::vector<KeyCode> keys;
    int exit_code;  // -1: the box returns
    int beeps;
  };
  const Case cases[] = {
      {{key::kEsc}, 0, 0},       {{key::kCtrlEsc}, 0, 0},      {{key::kCtrlQ}, 0, 0},
      {{key::kEnter}, -1, 0},    {{key::kCtrlEnter}, -1, 0},   {{'x', key::kTab, key::kEnter}, -1, 2},
  };
  for (const Case& c : cases) {
    LauncherRig rig;
    FieldLayer& layer = rig.launcher.layer();
    // Row 13 is where the box puts its message, so this text is covered and has to be brought
    // back.
    layer.Show(13, 10, "under the box");
    rig.p.screen.SetCursorPosition(3, 4);
    // Taken before the box opens and compared after it closes, on the path that quits as well as
    // on the one that returns.
    std::string before = platform::DescribeScreen(rig.p.screen);
    std::string title, prompt;
    rig.Probe([&] {
      title = platform::RowBytes(rig.p.screen, 10);
      prompt = TextAt(rig.p.screen, 15, 19, 44);
    });
    for (KeyCode k : c.keys) rig.Key(k);
    int code = -1;
    // On the scripted platform leaving the program throws ScriptedExit, so the test survives a
    // quit and learns its code. The -1 stays when the box simply returns.
    try {
      layer.Stop("Something went wrong");
    } catch (const platform::ScriptedExit& e) {
      code = e.code;
    }
    EXPECT_EQ(code, c.exit_code);
    EXPECT_EQ(rig.p.scripted_screen.bells, c.beeps);
    EXPECT_NE(title.find("Program Stop"), std::string::npos) << title;
    EXPECT_EQ(prompt, "Press Esc to quit program, Enter to continue");
    EXPECT_EQ(platform::DescribeScreen(rig.p.screen), before) << "the cells under the box come back";
    EXPECT_EQ(rig.p.screen.CursorColumn(), 3);
  }
}

TEST(StopBox, MessageIsQuotedCutAndCentred) {
  LauncherRig rig;
  std::string row;
  rig.Probe([&] { row = TextAt(rig.p.screen, 13, 18, 46); });
  rig.Key(key::kEnter);
  rig.launcher.layer().Stop("  short  ");
  // The blanks in the message count: 9 characters and two quotes make 11, leaving 35 of the 46
  // columns. The odd blank goes to the left, 18 against 17.
  EXPECT_EQ(row, std::string(18, ' ') + "'  short  '" + std::string(17, ' ')) << "[" << row << "]";
}

}  // namespace
