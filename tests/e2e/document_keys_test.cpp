// The keys the package's documents tell their readers about do what the
// documents say: every key named in a key list, a key table or in bold is
// in the table below (Checks), and each is pressed in the bound document in
// a terminal. A key newly named in a document needs its row there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/document_text.h"
#include "tests/support/pty_session.h"
#include "tests/support/vterm_model.h"

namespace e2e {
namespace {

using testsupport::PtySession;
// An upper bound only: Until returns as soon as its condition holds, so a long limit costs time
// only when a check fails.
constexpr int kPatienceMs = 10000;
constexpr int kWindow = 23;  // text rows of a 25-row screen

// The hex escape ends at the dot, which is no hex digit, so the name holds the single byte 0x7F
// there.
const std::string kAppendices = std::string(DOCVIEW_PACKAGE_DIR) + "/AMENDS\x7F.EXE";

// ---- the keys the documents name ----

enum class Where { Text, Menu };

// The whole name has to match, which drops bold words and phrases that are not keys.
bool LooksLikeAKey(const std::string& name) {
  static const std::regex key(
      "[A-Za-z]|F[0-9]{1,2}|(Alt|Ctrl|Shift)-[A-Za-z0-9]+|Esc|Enter|Tab|Del|Ins|Home|End|PgUp|PgDn|Up|Down|Left|Right|"
      "Backspace|space");
  return std::regex_match(name, key);
}

// The spaces go first so that "or " is found at the very front: " or Down," becomes "Down".
std::string Normal(std::string name) {
  while (!name.empty() && (name.back() == ',' || name.back() == ' ')) name.pop_back();
  while (!name.empty() && name.front() == ' ') name.erase(0, 1);
  if (name.rfind("or ", 0) == 0) name.erase(0, 3);
  if (name == "the space bar") name = "space";
  return name;
}

void AddNames(const std::string& list, Where where, std::set<std::pair<Where, std::string>>& out) {
  // The word boundaries keep an "and" inside a longer word from splitting it. The index -1 below
  // asks for the pieces between separators; the blank piece in "Up, and Down" fails LooksLikeAKey
  // and drops out.
  static const std::regex separator(",|\\band\\b");
  for (std::sregex_token_iterator it(list.begin(), list.end(), separator, -1), end; it != end; ++it) {
    std::string name = Normal(*it);
    if (LooksLikeAKey(name)) out.insert({where, name});
  }
}

// Key names in the document: bold ones anywhere (keys of the text), the
// items of key lists (a name on a line of its own after one Tab, its
// description indented further), and the key column of key tables.
std::set<std::pair<Where, std::string>> NamedKeys(const std::string& program) {
  DocumentText doc(program);
  std::set<std::pair<Where, std::string>> names;
  Where where = Where::Text;
  bool key_part = false, in_table = false;
  for (int line = 1; line <= doc.LineCount(); ++line) {
    // The same line in two forms: marked keeps the bytes 0x06 and 0x05 around bold text, while
    // shown serves for the column tests.
    const std::string marked = doc.Marked(line);
    const std::string shown = doc.Shown(line);
    if (marked.size() > 2 && marked.front() == '\x06' && marked.back() == '\x05') {
      // A heading: it says whether the lists and tables under it are about keys.
      auto has = [&](const char* text) { return shown.find(text) != std::string::npos; };
      // Under a heading that sets key_part to false, only bold names are collected, as lists and
      // tables there may be about anything.
      key_part = has("MOVING THROUGH") || has("LOOKING SIDEWAYS") || has("THE SECTION MENU") || has("B.1") || has("B.3");
      where = has("SECTION MENU") || has("B.3") ? Where::Menu : Where::Text;
      in_table = false;
      continue;
    }
    // Bold text has to open and close on one line to count; a start without an end on that line is
    // passed over.
    for (std::size_t b = marked.find('\x06'); b != std::string::npos; b = marked.find('\x06', b + 1)) {
      std::size_t e = marked.find('\x05', b);
      if (e != std::string::npos) AddNames(marked.substr(b + 1, e - b - 1), Where::Text, names);
    }
    if (!key_part) continue;
    // Once the header row is seen, the table lasts until the next heading resets in_table.
    if (shown.find(" Key ") != std::string::npos) in_table = true;
    const std::string next = line < doc.LineCount() ? doc.Shown(line + 1) : "";
    // A list item starts exactly in the ninth column and is confirmed by the following line,
    // indented by at least 16. The last line has no follower, so next is empty and it never counts
    // as an item.
    bool list_item = shown.rfind(std::string(8, ' '), 0) == 0 && shown.size() > 8 && shown[8] != ' ' &&
                    next.rfind(std::string(16, ' '), 0) == 0;
    if (list_item) AddNames(shown.substr(8), where, names);
    if (in_table && shown.rfind(std::string(9, ' '), 0) == 0 && shown.size() > 9 && shown[9] != ' ') {
      // Two spaces end the key column, so single spaces within it survive: "Up, Down   one line"
      // after the indent yields "Up, Down". Without such a gap the rest of the line is taken.
      std::size_t gap = shown.find("  ", 9);
      AddNames(shown.substr(9, gap == std::string::npos ? std::string::npos : gap - 9), where, names);
    }
  }
  return names;
}

// ---- a bound document in a terminal ----

class Reader {
 public:
  explicit Reader(const std::string& program)
      : doc(program), vt(80, 25), session({program}, 80, 25, {"DOCVIEW_PRINTER=" + PrinterFile()}) {}
  ~Reader() {
    std::error_code ignored;
    std::filesystem::remove(PrinterFile(), ignored);
  }

  std::string Row(int row) const { return vt.RowText(row); }
  bool OnMenu() const { return Row(25).find(kMenuHint) != std::string::npos; }
  // The bottom row begins with the number of the last text line in the window, so it tells how far
  // the text has moved.
  bool Indicator(int last) const { return Row(25).rfind(" L:" + doc.Indicator(last), 0) == 0; }
  // Row 2 is the first text row. The test of row 25 makes sure that the text, not the menu, is on
  // the screen.
  bool Shows(int first_line) { return Row(2).rfind(doc.Shown(first_line), 0) == 0 && Row(25).rfind(" L:", 0) == 0; }
  bool Screen(const std::string& text) const {
    for (int row = 1; row <= 25; ++row)
      if (Row(row).find(text) != std::string::npos) return true;
    return false;
  }

  // Feeds output to the terminal model until done() holds. The condition is tried first, as the
  // screen may already satisfy it, and once more after reading stops. An Until that has to read
  // must follow a Press or be the first read, because fed_ counts from the start of a new string.
  bool Until(const std::function<bool()>& done) {
    std::string bytes;
    if (done()) return true;
    return session.ReadUntil(
        [&](const std::string& all) {
          // The callback gets everything read so far in this call, so only the part after fed_ is
          // new; feeding the whole again would replay old output.
          vt.Feed(std::string_view(all).substr(fed_));
          fed_ = all.size();
          return done();
        },
        kPatienceMs, bytes) || done();
  }
  // Reads what the last key brought until the terminal is quiet.
  void Settle() {
    // Quiet means 150 ms without output, with 3 seconds as the limit. These bytes come in a string
    // of their own and do not touch fed_.
    PtySession::Burst burst = session.ReadUntilIdle(150, 3000, PtySession::Clock::now());
    vt.Feed(burst.bytes);
  }
  void Press(const std::string& bytes) {
    session.Send(bytes);
    // The next ReadUntil starts with an empty string, so the count starts again too.
    fed_ = 0;
  }
  // Holds characters only, not colours, which is why the check for Alt-C compares cells of the
  // terminal model instead.
  std::string Screen() const {
    std::string all;
    for (int row = 1; row <= 25; ++row) all += Row(row) + "\n";
    return all;
  }
  // Opens on the menu; Enter shows section 1, which starts at line 1.
  bool OpenText() { return Until([&] { return OnMenu(); }) && (Press("\r"), Until([&] { return Indicator(kWindow); })); }
  bool Quit() {
    // The key under test may have left a prompt open, where q would be typed as text, so Esc goes
    // first. Settling keeps the two bytes apart: sent together they could be read as Alt-Q, just
    // as Alt-C is sent as Esc and c.
    Press("\x1b");
    Settle();
    Press("q");
    return session.WaitExit(kPatienceMs) == 0;
  }

  DocumentText doc;
  platform::VtermModel vt;
  PtySession session;
  std::string before;  // the screen before the key under test

 private:
  // The process number keeps tests running side by side from sharing a file. Being static, it can
  // be called while the members are still being constructed.
  static std::string PrinterFile() {
    return (std::filesystem::temp_directory_path() / ("docview-keys-printer-" + std::to_string(getpid()))).string();
  }
  std::size_t fed_ = 0;
};

// ---- what each key does ----

std::map<std::string, std::string> KeyBytes() {
  // Alt-C is written as two literals because c is a hex digit: in one literal it would become part
  // of the escape.
  return {{"Up", "\x1b[A"},          {"Down", "\x1b[B"},        {"Right", "\x1b[C"},       {"Left", "\x1b[D"},
          {"Home", "\x1b[H"},        {"End", "\x1b[F"},         {"PgUp", "\x1b[5~"},       {"PgDn", "\x1b[6~"},
          {"Ctrl-PgUp", "\x1b[5;5~"}, {"Ctrl-PgDn", "\x1b[6;5~"}, {"Ctrl-Right", "\x1b[1;5C"}, {"Ctrl-Left", "\x1b[1;5D"},
          {"Tab", "\t"},             {"Shift-Tab", "\x1b[Z"},   {"Del", "\x1b[3~"},        {"F10", "\x1b[21~"},
          {"Alt-C", "\x1b" "c"},     {"Esc", "\x1b"},           {"Enter", "\r"},           {"space", " "},
          {"F1", "\x1bOP"},          {"Alt-I", "\x1b" "i"},     {"Backspace", "\x7f"}};
}

// The fallback suits single letters. A longer name that gets a row in Checks also needs an entry
// in KeyBytes, or it would be typed letter by letter.
std::string Bytes(const std::string& name) {
  std::map<std::string, std::string> keys = KeyBytes();
  auto it = keys.find(name);
  return it != keys.end() ? it->second : name;  // a letter as written
}

// The window shows the document moved sideways by offset columns: line 2's
// text from there on, not its start.
bool Sideways(Reader& r, int offset) {
  const std::string text = r.doc.Shown(2);
  const std::string start = text.substr(0, 10), later = text.substr(static_cast<std::size_t>(offset) + 2, 10);
  return r.Row(3).find(later) != std::string::npos && (offset == 0) == (r.Row(3).find(start) != std::string::npos);
}

// Keys with the same effect share a row, but each is pressed in a Reader of its own, so a row
// cannot rely on what another one did.
struct KeyCheck {
  Where where;
  std::vector<std::string> names;  // as the documents write them
  std::vector<std::string> before; // keys pressed first, each settled
  std::function<bool(Reader&, const std::string& key)> does;
};

int LastSection(const Reader& r) { return r.doc.SectionStart(r.doc.SectionCount()); }
// Right or Left from title 1: the same row of the other column, or nothing.
int BesideTheFirst(const Reader& r) {
  int n = r.doc.SectionCount();
  if (n < 17) return 1;
  // The first column takes the extra title when the number is odd. For 17 titles a goes from 8 to
  // 9, so title 10 stands beside title 1; for 20 it is title 11.
  int a = n / 2, b = n - a;
  if (b > a) ++a;
  return r.doc.SectionStart(std::min(1 + a, n));
}

std::vector<KeyCheck> Checks() {
  // The outer lambda copies the expected line because it outlives this call; the inner one may use
  // references, as Until finishes before they go.
  auto indicator = [](int last) { return [last](Reader& r, const std::string&) { return r.Until([&] { return r.Indicator(last); }); }; };
  auto status = [](const std::string& text) {
    return [text](Reader& r, const std::string&) { return r.Until([&] { return r.Row(25).find(text) != std::string::npos; }); };
  };
  // For keys whose every effect shows on the screen (a prompt, a window,
  // a message when there is nothing to do yet).
  auto changes = [](Reader& r, const std::string&) { return r.Until([&] { return r.Screen() != r.before; }); };
  auto nothing = [](Reader& r, const std::string&) {
    r.Settle();
    return r.Indicator(kWindow) && !r.OnMenu();
  };
  // Moving the menu bar shows no line number, so Enter opens the chosen section and its first line
  // must be at the top. The line is a function because it depends on the document that is open.
  auto menu_then_enter = [](std::function<int(const Reader&)> line) {
    return [line](Reader& r, const std::string&) {
      r.Settle();
      r.Press("\r");
      return r.Until([&] { return r.Shows(line(r)); });
    };
  };
  return {
      {Where::Text, {"Down", "space"}, {}, indicator(kWindow + 1)},
      {Where::Text, {"Up"}, {"Down"}, indicator(kWindow)},
      {Where::Text, {"PgDn"}, {}, indicator(2 * kWindow - 1)},
      {Where::Text, {"PgUp", "Home", "Ctrl-PgUp"}, {"PgDn"}, indicator(kWindow)},
      {Where::Text, {"End", "Ctrl-PgDn"}, {}, [](Reader& r, const std::string&) { return r.Until([&] { return r.Indicator(r.doc.LineCount()); }); }},
      {Where::Text, {"Right"}, {}, [](Reader& r, const std::string&) { return r.Until([&] { return Sideways(r, 1); }); }},
      {Where::Text, {"Tab", "Ctrl-Right"}, {}, [](Reader& r, const std::string&) { return r.Until([&] { return Sideways(r, 8); }); }},
      {Where::Text, {"Left"}, {"Right"}, [](Reader& r, const std::string&) { return r.Until([&] { return Sideways(r, 0); }); }},
      {Where::Text, {"Shift-Tab", "Ctrl-Left", "Del"}, {"Tab"}, [](Reader& r, const std::string&) { return r.Until([&] { return Sideways(r, 0); }); }},
      {Where::Text, {"Alt-C"}, {},
       [](Reader& r, const std::string&) {
         // The key has been sent, but its output has not been fed to the model yet, so this cell
         // still has the old colours.
         const platform::VtermModel::Seen before = r.vt.At(2, 25);
         return r.Until([&] { return r.vt.At(2, 25).bg != before.bg || r.vt.At(2, 25).fg != before.fg; });
       }},
      {Where::Text, {"F"}, {}, status("Text to find: ")},
      {Where::Text, {"R", "Enter"}, {}, nothing},
      {Where::Text, {"P"}, {}, status("ewlett Packard")},
      {Where::Text, {"T"}, {}, status("<W>hole manuscript")},
      {Where::Text, {"X"}, {},
       [](Reader& r, const std::string&) {
         // The handbook's program lines: found, then chosen from.
         // No program line on the first page: X does nothing there.
         r.Settle();
         // Find gives 0 for a document without this text; there the check ends with the window
         // having to be where it was.
         if (!r.Indicator(kWindow) || r.doc.Find("Show the date and the time") == 0) return r.Indicator(kWindow);
         r.Press("f");
         // The prompt has to be up before the search text is sent. The result is not looked at
         // here, as a missed prompt shows in the final wait.
         r.Until([&] { return r.Row(25).find("Text to find: ") != std::string::npos; });
         r.Press("Show the date and the time\r");
         r.Settle();
         r.Press("g");
         r.Until([&] { return r.Screen("1.  Show the date and the time"); });
         r.Settle();
         r.Press("x");
         return r.Until([&] { return r.Row(25).find("Select program to execute") != std::string::npos; });
       }},
      {Where::Text, {"I"}, {}, [](Reader& r, const std::string&) { return r.Until([&] { return r.Screen("This document image was built with docimage,"); }); }},
      {Where::Text, {"B"}, {}, [](Reader& r, const std::string&) { return r.Until([&] { return r.Screen("A or Ins adds"); }); }},
      {Where::Text, {"A"}, {"B"}, [](Reader& r, const std::string&) { return r.Until([&] { return r.Screen(" 1  About this handbook"); }); }},
      {Where::Text, {"C"}, {}, status(" / line 1 / ")},
      {Where::Text, {"M", "F10", "Esc"}, {}, [](Reader& r, const std::string&) { return r.Until([&] { return r.OnMenu(); }); }},
      {Where::Text, {"Q", "q"}, {}, [](Reader& r, const std::string&) { return r.session.WaitExit(kPatienceMs) == 0; }},
      {Where::Text, {"n", "N", "L", "G", "Backspace", "F1", "H", "Alt-I", "B", "C"}, {}, changes},
      {Where::Menu, {"Down"}, {}, menu_then_enter([](const Reader& r) { return r.doc.SectionStart(2); })},
      {Where::Menu, {"Up", "End"}, {}, menu_then_enter(LastSection)},
      {Where::Menu, {"Home"}, {"Down"}, menu_then_enter([](const Reader&) { return 1; })},
      {Where::Menu, {"Left", "Right"}, {}, menu_then_enter(BesideTheFirst)},
      {Where::Menu, {"Enter"}, {}, [](Reader& r, const std::string&) { return r.Until([&] { return r.Shows(1); }); }},
      {Where::Menu, {"Esc"}, {"Enter", "PgDn", "M"}, [](Reader& r, const std::string&) { return r.Until([&] { return r.Indicator(2 * kWindow - 1); }); }},
      {Where::Menu, {"Q"}, {}, [](Reader& r, const std::string&) { return r.session.WaitExit(kPatienceMs) == 0; }},
  };
}

// The first matching row wins, so order matters for a name listed twice: B gets the row expecting
// "A or Ins adds", not the general one for any change. The pointer is into checks and lasts no
// longer than that vector.
const KeyCheck* CheckFor(const std::vector<KeyCheck>& checks, Where where, const std::string& name) {
  for (const KeyCheck& c : checks)
    if (c.where == where && std::find(c.names.begin(), c.names.end(), name) != c.names.end()) return &c;
  return nullptr;
}

// The program is held by reference, so it must be bound to a string that outlives the tests, as
// kAppendices does at namespace scope.
struct Document {
  const char* name;
  const std::string& program;
};
// GoogleTest finds this by the argument's type and prints the name in its messages instead of the
// raw bytes of the struct.
void PrintTo(const Document& d, std::ostream* os) { *os << d.name; }

class DocumentKeys : public ::testing::TestWithParam<Document> {};

TEST_P(DocumentKeys, EveryNamedKeyHasACheck) {
  std::set<std::pair<Where, std::string>> named = NamedKeys(GetParam().program);
  std::string all;
  for (const auto& [where, name] : named) all += (where == Where::Menu ? " menu:" : " ") + name;
  // If the lists were not recognised, the loop below would have little or nothing to check and
  // could pass. A key named for both text and menu counts twice.
  EXPECT_GT(named.size(), 25u) << "the key lists were not found:" << all;
  std::vector<KeyCheck> checks = Checks();
  for (const auto& [where, name] : named) {
    EXPECT_NE(CheckFor(checks, where, name), nullptr)
        << GetParam().name << " names the key " << name << (where == Where::Menu ? " of the section menu" : "")
        << ", which this test does not check";
  }
}

TEST_P(DocumentKeys, EachNamedKeyDoesWhatTheDocumentSays) {
  std::set<std::pair<Where, std::string>> named = NamedKeys(GetParam().program);
  std::vector<KeyCheck> checks = Checks();
  for (const auto& [where, name] : named) {
    const KeyCheck* check = CheckFor(checks, where, name);
    // A key without a row is reported by EveryNamedKeyHasACheck, so it is passed over here.
    if (!check) continue;
    SCOPED_TRACE(name + (where == Where::Menu ? " in the section menu" : " in the text"));
    Reader r(GetParam().program);
    ASSERT_TRUE(r.Until([&] { return r.OnMenu(); })) << "the document opens on its section menu\n" << r.Row(25);
    // Text keys need section 1 on the screen first; menu keys start from the menu as it opened.
    if (where == Where::Text) {
      ASSERT_TRUE(r.OpenText()) << r.Row(25);
    }
    for (const std::string& key : check->before) {
      r.Press(Bytes(key));
      r.Settle();
    }
    // Taken after the preparing keys have settled, since late output from them would otherwise
    // pass for an effect of the key under test.
    r.before = r.Screen();
    r.Press(Bytes(name));
    EXPECT_TRUE(check->does(r, name)) << r.Row(1) << "\n" << r.Row(2) << "\n" << r.Row(3) << "\n" << r.Row(25);
    // The checks for Q and q have already waited for the program to end, so there is nothing left
    // to quit. After other keys, a clean exit is part of the test.
    if (name != "Q" && name != "q") {
      EXPECT_TRUE(r.Quit());
    }
  }
}

TEST_P(DocumentKeys, OpensOnItsSectionMenuUnderItsBanner) {
  Reader r(GetParam().program);
  ASSERT_TRUE(r.Until([&] { return r.OnMenu(); })) << r.Row(25);
  ASSERT_GE(r.doc.BannerCount(), 2);
  for (int i = 1; i <= r.doc.BannerCount(); ++i) {
    // Banner lines count from 1 and start in row 2, so line i is looked for in row i + 1.
    EXPECT_NE(r.Row(i + 1).find(r.doc.Banner(i)), std::string::npos) << r.Row(i + 1);
  }
  EXPECT_TRUE(r.Screen(r.doc.SectionTitle(2)));
  r.Press("q");
  EXPECT_EQ(r.session.WaitExit(kPatienceMs), 0);
}

// The last argument makes the document's name the suffix of each test name, so it may hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Package, DocumentKeys,
                         ::testing::Values(Document{"Handbook", kMainDocument}, Document{"Appendices", kAppendices}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
