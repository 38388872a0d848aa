#include "viewer/output/printing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/output/bytes.h"
#include "tests/output/output_fixture.h"
#include "tests/output/temp_dir.h"

namespace {

namespace key = platform::key;
namespace scan = platform::scan;

using output_test::Hex;
using output_test::OutputFixture;
using output_test::Printable;
using output_test::ReadAll;
using output_test::TempDir;
using viewer_test::ImageBuilder;

using output_test::Ends;
using output_test::Header;
using output_test::kCrLf;
const std::string kFF = "\x0c";
// The length is the last byte, 42 hex for 66.
const std::string kEscP66 = Hex("1B 43 42");
// The length is in decimal digits, 36 36 for "66".
const std::string kPcl66 = Hex("1B 26 6C 36 36 50");


// A viewer whose printer is a file in a fresh folder.
struct PrinterFixture {
  explicit PrinterFixture(const ImageBuilder& image, std::string_view start_keys = "")
      : path(dir.File("printer.out")), out(image, {}, path) {
    out.Start(start_keys);
  }
  std::string Printed() const { return ReadAll(path); }
  // Records the status row when the viewer next reads a key; the key read
  // then is `then`.
  void SeeStatus(std::uint8_t then) {
    // Queued in front of the key, so the row is recorded just before that key is read, while the
    // question or notice is still showing.
    out.fx.platform.scripted_keyboard.PushAction([this] { seen.push_back(out.Status()); });
    out.fx.Key(then);
  }
  // Presses key once the status row starts with prompt, as a user who
  // waits for the question would (keys typed ahead would be read by the
  // job's check for Esc). The row is recorded in seen.
  void AnswerWhenAsked(std::string prompt, std::uint8_t key) {
    // Called whenever the screen is presented, long after this method has returned, so prompt and
    // key are captured by value.
    out.fx.platform.scripted_screen.on_present = [this, prompt, key] {
      // The same row may be presented again, so answered limits this to one key. A test that wants
      // a second answer has to clear it first.
      if (answered || !out.Status().starts_with(prompt)) return;
      answered = true;
      seen.push_back(out.Status());
      out.fx.Key(key);
    };
  }
  bool answered = false;

  // Members are initialized in the order declared here: path needs dir, and out needs path. Moving
  // them would use one before it exists.
  TempDir dir;
  std::string path;
  OutputFixture out;
  std::vector<std::string> seen;
};

// The keys of a print command up to the start of the job.
struct Answers {
  // 'E' or 'H' for laser, in either case; Enter chooses the same as 'E'.
  std::uint8_t family = 'E';
  std::uint8_t range = 'W';
  std::string length;  // typed; empty: the default
  // Enter takes the default shown in the question, here and for alt.
  std::uint8_t pause = key::kEnter;
  std::uint8_t alt = key::kEnter;
};
void QueuePrint(PrinterFixture& p, const Answers& a) {
  // The keys follow the order of the questions. Only the length is a typed entry that needs Enter
  // after it; the others take a single key.
  p.out.fx.Key('P').Key(a.family).Key(a.range).Text(a.length).Key(key::kEnter).Key(a.pause).Key(a.alt);
}

ImageBuilder Lines(int count) {
  ImageBuilder image;
  for (int n = 1; n <= count; ++n) image.Line("text " + std::to_string(n));
  return image;
}
// Both ends are included, and the numbers match those of Lines, so LinesText(55, 60) is what page
// 2 of a longer job holds.
std::string LinesText(int from, int to) {
  std::string s;
  for (int n = from; n <= to; ++n) s += "text " + std::to_string(n) + kCrLf;
  return s;
}

// A margin of 1 puts one blank before every line. The screen-only line is left out, so three lines
// are printed and 6 + 3 + 57 = 66. The emphasis characters become the family's codes, while the
// box characters go out as they are.
TEST(PrintText, WholeJobOfEachFamily) {
  ImageBuilder image;
  image.Margin(1)
      .Line("plain")
      .Line("-C-screen only")
      .Line("\x06" "bold\x05 \x10" "it\x11 \x03" "un\x04")
      .Line("\xda\xc4\xbf");
  struct Case {
    std::uint8_t family;
    std::string expected;
  } cases[] = {
      {'E', kEscP66 + Header(1) + " plain\r\n" + " " + Hex("1B 45") + "bold" + Hex("1B 46") + " " + Hex("1B 34") +
                "it" + Hex("1B 35") + " " + Hex("1B 2D 01") + "un" + Hex("1B 2D 00") + kCrLf + " " +
                Hex("DA C4 BF") + kCrLf + Ends(57)},
      {key::kEnter, kEscP66 + Header(1) + " plain\r\n" + " " + Hex("1B 45") + "bold" + Hex("1B 46") + " " +
                        Hex("1B 34") + "it" + Hex("1B 35") + " " + Hex("1B 2D 01") + "un" + Hex("1B 2D 00") + kCrLf +
                        " " + Hex("DA C4 BF") + kCrLf + Ends(57)},
      {'h', kPcl66 + Header(1) + " plain\r\n" + " " + Hex("1B 28 73 35 42") + "bold" + Hex("1B 28 73 30 42") + " " +
                Hex("1B 28 73 31 53") + "it" + Hex("1B 28 73 30 53") + " " + Hex("1B 26 64 44") + "un" +
                Hex("1B 26 64 40") + kCrLf + " " + Hex("DA C4 BF") + kCrLf + Ends(57)},
  };
  for (const Case& c : cases) {
    PrinterFixture p(image);
    const std::string status = p.out.Status();
    Answers a;
    a.family = c.family;
    QueuePrint(p, a);
    p.out.fx.Run();
    EXPECT_EQ(Printable(p.Printed()), Printable(c.expected)) << int(c.family);
    // The notice shown during the job has to give way to the row that was there before.
    EXPECT_EQ(p.out.Status(), status);
  }
}

// 54 lines fill page 1 and 6 are left for page 2, which is filled with 66 - 6 - 6 = 54 line ends.
TEST(PrintText, PagesOfFiftyFourLinesAt66) {
  for (bool laser : {false, true}) {
    PrinterFixture p(Lines(60));
    Answers a;
    a.family = laser ? 'H' : 'E';
    QueuePrint(p, a);
    p.out.fx.Run();
    std::string expected = (laser ? kPcl66 : kEscP66) + Header(1) + LinesText(1, 54) + (laser ? Ends(6) : kFF) +
                           Header(2) + LinesText(55, 60) + Ends(66 - 6 - 6);
    EXPECT_EQ(Printable(p.Printed()), Printable(expected)) << laser;
  }
}

// 13 less 6 header and 6 foot lines leaves one text line, the smallest page accepted. Pages 1 to 9
// end with a form feed and page 10 with 6 line ends; its header also has the first two-digit
// number.
TEST(PrintText, TenPagesOfOneLine) {
  PrinterFixture p(Lines(10));
  Answers a;
  a.length = "13";
  QueuePrint(p, a);
  p.out.fx.Run();
  std::string expected = Hex("1B 43 0D");
  for (int page = 1; page <= 10; ++page)
    expected += Header(page) + LinesText(page, page) + (page < 10 ? kFF : Ends(6));
  EXPECT_EQ(Printable(p.Printed()), Printable(expected));
}

TEST(PrintText, PageBreaksFromTheText) {
  ImageBuilder with_sections;
  with_sections.Line("~quiet")  // a tilde on a fresh page does nothing
      .Line("a~b")              // nor in the line before the first section
      .Line("c~d")              // elsewhere it breaks the page
      .Line("e\x0c" "f");        // and so does a form feed
  with_sections.Section("First", 3).Section("Second", 4);
  // At one line a page, "a" fills page 1, so the next line first opens page 2. Its own form feed
  // then ejects that page empty, and b lands on page 3. Page 4 is fresh when "~c" arrives, so the
  // tilde adds no break.
  ImageBuilder short_pages;
  short_pages.Line("a")
      .Line("\x0c" "b")  // a form feed on a fresh page still ejects it
      .Line("~c");       // a tilde there does nothing
  struct Case {
    const char* name;
    const ImageBuilder* image;
    // A document with sections starts with a menu, which Esc leaves; without sections no key is
    // needed.
    const char* start_keys;
    std::string length;
    std::string expected;
  } cases[] = {
      {"66 lines, sections", &with_sections, "\x1b", "",
       kEscP66 + Header(1) + "quiet\r\nab\r\nc" + kFF + Header(2) + "d\r\ne" + kFF + Header(3) + "f\r\n" + Ends(59)},
      {"one line a page", &short_pages, "", "13",
       Hex("1B 43 0D") + Header(1) + "a\r\n" + kFF + Header(2) + kFF + Header(3) + "b\r\n" + kFF + Header(4) +
           "c\r\n" + Ends(6)},
  };
  for (const Case& c : cases) {
    PrinterFixture p(*c.image, c.start_keys);
    Answers a;
    a.length = c.length;
    QueuePrint(p, a);
    p.out.fx.Run();
    EXPECT_EQ(Printable(p.Printed()), Printable(c.expected)) << c.name;
  }
}

TEST(PrintText, AlternativeLineDrawingIsKeptForTheNextJob) {
  // Among the characters are \xc2 and \xca, which stay as they are in the alternative set, so they
  // appear unchanged in the expected text.
  PrinterFixture p(ImageBuilder().Line("\xda\xc4\xc2\xbf").Line("\xb3 \xba").Line("\xc8\xcd\xca\xbc"));
  Answers a;
  a.alt = 'Y';
  QueuePrint(p, a);
  p.out.fx.Run();
  EXPECT_EQ(Printable(p.Printed()), Printable(kEscP66 + Header(1) + "+-\xc2+\r\n| |\r\n+-\xca+\r\n" + Ends(57)));
  EXPECT_TRUE(p.out.commands.printing.state.AltLineDrawing);

  // Jobs are appended to the file, so it is removed to leave the second job's bytes alone in it.
  std::filesystem::remove(p.path);
  p.out.fx.Key('P').Key('E').Key('W').Key(key::kEnter).Key(key::kEnter);
  // Enter takes the default. It is Y now because the answer to the first job was kept.
  p.SeeStatus(key::kEnter);
  p.out.fx.Run();
  ASSERT_EQ(p.seen.size(), 1u);
  EXPECT_EQ(p.seen[0].substr(0, 51), " Use alternative line drawing characters ? (Y/N) Y ");
  EXPECT_EQ(p.Printed().substr(3 + Header(1).size(), 6), "+-\xc2+\r\n");
}

// 13 and 199 are the outermost lengths accepted. A number outside them is refused but offered as
// the next default; an entry that is not a number brings back 66. In the last case Enter accepts
// the offered -5, which is refused again, so no job starts.
TEST(PrintText, PageLengthLimits) {
  struct Case {
    const char* name;
    std::vector<std::string> entries;  // typed at each page length prompt
    std::vector<std::string> defaults; // shown at each prompt
    std::string command;               // the job's first bytes
  } cases[] = {
      {"13", {"13"}, {"66"}, Hex("1B 43 0D")},
      {"199", {"199"}, {"66"}, Hex("1B 43 C7")},
      {"12 asks again with 12", {"12", "13"}, {"66", "12"}, Hex("1B 43 0D")},
      {"200 asks again with 200", {"200", "199"}, {"66", "200"}, Hex("1B 43 C7")},
      {"letters ask again with 66", {"abc", "20"}, {"66", "66"}, Hex("1B 43 14")},
      {"an empty entry asks again with 66", {"\b\b", "20"}, {"66", "66"}, Hex("1B 43 14")},
      {"-5 asks again with -5", {"-5", ""}, {"66", "-5"}, ""},
  };
  for (const Case& c : cases) {
    PrinterFixture p(Lines(3));
    p.out.fx.Key('P').Key('E');
    for (const std::string& entry : c.entries) {
      // A refused length leads back to the range question, so W has to be given again before every
      // entry.
      p.out.fx.Key('W');
      // The row is recorded before the first character is typed, while it still shows the default.
      p.SeeStatus(entry.empty() ? key::kEnter : static_cast<std::uint8_t>(entry[0]));
      if (!entry.empty()) p.out.fx.Text(entry.substr(1));
      p.out.fx.Key(key::kEnter);
    }
    p.out.fx.Key(key::kEnter).Key(key::kEnter);
    p.out.fx.Run();
    ASSERT_EQ(p.seen.size(), c.defaults.size()) << c.name;
    for (std::size_t i = 0; i < c.defaults.size(); ++i) {
      const std::string label = " Printing page length: ";
      EXPECT_EQ(p.seen[i].substr(0, label.size() + c.defaults[i].size() + 1), label + c.defaults[i] + " ")
          << c.name << " prompt " << i;
    }
    if (c.command.empty()) {
      EXPECT_EQ(p.Printed(), "") << c.name << ": still asking";
    } else {
      EXPECT_EQ(Printable(p.Printed().substr(0, c.command.size())), Printable(c.command)) << c.name;
    }
  }
}

// The first job's 20 must not be offered again, unlike the alternative line drawing answer, which
// is kept. The second run only has to get as far as the length question.
TEST(PrintText, EachJobStartsAt66) {
  PrinterFixture p(Lines(3));
  Answers a;
  a.length = "20";
  QueuePrint(p, a);
  p.out.fx.Run();
  p.AnswerWhenAsked(" Printing page length: ", key::kEnter);
  p.out.fx.Key('P').Key('H').Key('W');
  p.out.fx.Run();
  ASSERT_EQ(p.seen.size(), 1u);
  EXPECT_EQ(p.seen[0].substr(0, 26), " Printing page length: 66 ");
}

TEST(PrintText, EscWhilePrintingStopsAtOnce) {
  struct Case {
    std::vector<std::uint8_t> keys;
    std::string expected;
  } cases[] = {
      {{key::kEsc}, kEscP66 + Header(1)},
      {{'x', key::kEsc}, kEscP66 + Header(1) + LinesText(1, 1)},
  };
  for (const Case& c : cases) {
    PrinterFixture p(Lines(5));
    QueuePrint(p, Answers{});
    for (std::uint8_t k : c.keys) p.out.fx.Key(k);
    const std::string status = p.out.Status();
    p.out.fx.Run();
    EXPECT_EQ(Printable(p.Printed()), Printable(c.expected));
    EXPECT_EQ(p.out.Status(), status);
  }
}

TEST(PrintText, PrintingNoticeWhileTheJobRuns) {
  PrinterFixture p(Lines(5));
  QueuePrint(p, Answers{});
  // The keys for the questions are used up by now, so this one is read by the job's check for Esc.
  // Any other key lets the job go on.
  p.SeeStatus('x');
  p.out.fx.Run();
  ASSERT_EQ(p.seen.size(), 1u);
  EXPECT_EQ(p.seen[0].substr(0, 34), "  PRINTING (press Esc to cancel)  ");
}

// As in the job's own tests, the form feed is sent before the question, so N leaves the paper
// ejected and no new header. The answer comes from AnswerWhenAsked, since a key queued earlier
// would be used up by the check for Esc.
TEST(PrintText, PausesAskBeforeEveryNewPage) {
  struct Case {
    const char* name;
    ImageBuilder image;
    std::uint8_t answer;
    std::string expected;
  } cases[] = {
      {"N at a full page", Lines(3), 'N', Hex("1B 43 0D") + Header(1) + LinesText(1, 1) + kFF},
      {"N at a form feed", ImageBuilder().Line("a\x0c" "b").Line("c"), 'n', Hex("1B 43 0D") + Header(1) + "a" + kFF},
      {"Y goes on", Lines(2), 'Y',
       Hex("1B 43 0D") + Header(1) + LinesText(1, 1) + kFF + Header(2) + LinesText(2, 2) + Ends(6)},
  };
  for (const Case& c : cases) {
    PrinterFixture p(c.image);
    Answers a;
    a.length = "13";
    a.pause = 'Y';
    QueuePrint(p, a);
    p.AnswerWhenAsked(" Continue with next page ? (Y/N) ", c.answer);
    p.out.fx.Run();
    ASSERT_EQ(p.seen.size(), 1u) << c.name;
    EXPECT_EQ(p.seen[0].substr(0, 35), " Continue with next page ? (Y/N) Y ") << c.name;
    EXPECT_EQ(Printable(p.Printed()), Printable(c.expected)) << c.name;
  }
}

TEST(PrintText, TheContinueAnswerIsTheNextDefault) {
  PrinterFixture p(Lines(3));
  Answers a;
  a.length = "13";
  a.pause = 'Y';
  QueuePrint(p, a);
  p.AnswerWhenAsked(" Continue with next page ? (Y/N) ", 'N');
  p.out.fx.Run();
  QueuePrint(p, a);
  // Lets the hook answer once more. Enter now accepts the N that was given in the first job.
  p.answered = false;
  p.AnswerWhenAsked(" Continue with next page ? (Y/N) ", key::kEnter);
  p.out.fx.Run();
  ASSERT_EQ(p.seen.size(), 2u);
  EXPECT_EQ(p.seen[1].substr(0, 35), " Continue with next page ? (Y/N) N ");
  EXPECT_FALSE(p.out.commands.printing.state.ContinueNextPage);
}

TEST(PrintText, PrinterNotReadySendsNothing) {
  TempDir dir;
  OutputFixture out(Lines(3), {}, dir.File("no-such-dir/printer.out"));
  out.Start();
  const std::string status = out.Status();
  std::vector<std::string> seen;
  out.fx.Key('P');
  out.fx.platform.scripted_keyboard.PushAction([&] { seen.push_back(out.Status()); });
  out.fx.Key('E').Key(key::kEnter).Key(key::kEsc);  // only Esc ends the message
  out.fx.Run();
  ASSERT_EQ(seen.size(), 1u);
  // The printer the setting names, why it is not ready, and the setting.
  const std::string shown = seen[0].substr(0, seen[0].find_last_not_of(' ') + 1);
  // Too long for the row: the path gives way, not the reason.
  EXPECT_EQ(shown, "  Printer not ready: .../printer.out: No such file or directory.  Press Esc.") << shown;
  EXPECT_EQ(out.fx.platform.scripted_screen.bells, 1);
  EXPECT_EQ(out.Status(), status);
  EXPECT_EQ(out.fx.platform.scripted_keyboard.Pending(), 0u);
}

TEST(PrintText, ADamagedImagePrintsTheSoundLinesAndNamesTheBlankOnes) {
  TempDir dir;
  const std::string printer = dir.File("printer.out");
  image::Document whole = ImageBuilder().NumberedLines(100'000).BuildLong();
  auto bytes = std::make_shared<std::vector<std::uint8_t>>(whole.ImageBytes().begin(), whole.ImageBytes().end());
  (*bytes)[bytes->size() / 2] ^= 0x40;
  image::longimage::LongImage long_image;
  ASSERT_EQ(long_image.Open(*bytes), "");
  OutputFixture out(image::Document(std::move(long_image), bytes), {}, printer);
  out.Start();
  out.fx.Key('P').Key('E').Key('W').Key(key::kEnter).Key(key::kEnter).Key(key::kEnter);
  std::vector<std::string> seen;
  out.fx.platform.scripted_screen.on_present = [&] {
    if (!seen.empty() || !out.Status().starts_with("  Damaged image: ")) return;
    seen.push_back(out.Status());
    out.fx.Key(key::kEsc);
  };
  out.fx.Run();
  ASSERT_EQ(seen.size(), 1u) << out.Status();
  const std::string head = "  Damaged image: lines ";
  const int first = std::stoi(seen[0].substr(head.size()));
  const int last = std::stoi(seen[0].substr(seen[0].find('-', head.size()) + 1));
  const std::string printed = ReadAll(printer);
  EXPECT_NE(printed.find("Line " + std::to_string(first - 1) + "\r\n"), std::string::npos);
  EXPECT_NE(printed.find("Line " + std::to_string(last + 1) + "\r\n"), std::string::npos);
  EXPECT_EQ(printed.find("Line " + std::to_string(first) + "\r\n"), std::string::npos);
  EXPECT_NE(printed.find("Line 100000\r\n"), std::string::npos) << "printing went on to the end";
}

TEST(PrintText, FailedJobShowsWhyOnTheStatusRow) {
  struct Case {
    std::string printer;
    std::string message;
  } cases[] = {
      {"/dev/full", "  Printer not ready: /dev/full: No space left on device.  Press Esc.  "},
      {"|sh -c \"cat >/dev/null; echo lp: no such queue >&2; exit 1\"",
       "  Print command failed: lp: no such queue.  Press Esc.  "},
      {"|sh -c \"cat >/dev/null; kill -9 $$\"", "  Print command failed: sh: killed by signal 9.  Press Esc.  "},
      {"|sh -c \"cat >/dev/null; echo " + std::string(90, 'w') + " >&2; exit 1\"",
       "  Print command failed: " + std::string(38, 'w') + "....  Press Esc.  "},
  };
  for (const Case& c : cases) {
    OutputFixture out(Lines(3), {}, c.printer);
    out.Start();
    const std::string status = out.Status();
    out.fx.Key('P').Key('E').Key('W').Key(key::kEnter).Key(key::kEnter).Key(key::kEnter);
    std::vector<std::string> seen;
    out.fx.platform.scripted_screen.on_present = [&] {
      if (!seen.empty() || !out.Status().starts_with("  Print")) return;
      seen.push_back(out.Status());
      out.fx.Key(key::kEsc);
    };
    out.fx.Run();
    ASSERT_EQ(seen.size(), 1u) << c.printer;
    EXPECT_EQ(seen[0].substr(0, c.message.size()), c.message) << c.printer;
    EXPECT_EQ(out.Status(), status) << c.printer;
  }
}

// The keys in each case answer the questions before the one named, then Esc leaves the command
// there.
TEST(PrintText, EscAtTheQuestionsSendsNothing) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> keys;
  } cases[] = {
      {"family", {key::kEsc}},
      {"range", {'E', key::kEsc}},
      {"page length", {'E', 'W', key::kEsc}},
  };
  for (const Case& c : cases) {
    PrinterFixture p(Lines(3));
    p.out.fx.Key('P');
    for (std::uint8_t k : c.keys) p.out.fx.Key(k);
    p.out.fx.Run();
    EXPECT_EQ(p.Printed(), "") << c.name;
  }
}

TEST(PrintText, NoticeComesBackOnTheNewStatusRowAfterAResize) {
  PrinterFixture p(Lines(5));
  QueuePrint(p, Answers{});
  // Runs when the job first looks for a key, so the screen changes size in the middle of printing.
  // The row is then recorded before the 'x' is read.
  p.out.fx.platform.scripted_keyboard.PushAction([&] { p.out.fx.platform.scripted_screen.ResizeTo(30); });
  p.SeeStatus('x');
  p.out.fx.Run();
  ASSERT_EQ(p.seen.size(), 1u);
  EXPECT_EQ(p.seen[0].substr(0, 34), "  PRINTING (press Esc to cancel)  ");
  // Rows count from 1 and the status row is the last, so on a screen of 30 rows it is row 30.
  EXPECT_EQ(p.out.fx.StatusRow(), 30);
}

}  // namespace
