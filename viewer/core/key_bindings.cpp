#include "viewer/core/key_bindings.h"


namespace viewer {

namespace {

namespace key = platform::key;
namespace scan = platform::scan;

constexpr bool kExt = true, kPlain = false;

constexpr Binding Hidden(std::uint8_t code, const char* command, KeyGroup group, const char* key_name) {
  Binding b{kExt, code, command, group, key_name, ""};
  b.hidden = true;
  return b;
}

// A plain key listed under the name of the row before it ("1..9").
constexpr Binding HiddenPlain(std::uint8_t code, const char* command, KeyGroup group) {
  Binding b{kPlain, code, command, group, "", ""};
  b.hidden = true;
  return b;
}

constexpr Binding ExactCase(Binding b) {
  b.letter_case = LetterCase::ExactCase;
  return b;
}

constexpr Binding KeepsRepeat(Binding b, std::uint8_t dispatched_as) {
  b.keeps_search_repeat = true;
  b.dispatched_as = dispatched_as;
  return b;
}

constexpr Binding OnlyAfterFind(Binding b, std::uint8_t dispatched_as) {
  b.only_after_find = true;
  return KeepsRepeat(b, dispatched_as);
}

using G = KeyGroup;

// The table is data the program carries as it is, not code that builds it.
constexpr Binding kTable[] = {
    {kExt, scan::kUp, "LineUp", G::Moving, "Up", "one line back"},
    Hidden(scan::kAltF1, "LineUp", G::Moving, "Alt-F1"),
    {kExt, scan::kDown, "LineDown", G::Moving, "Down", "one line on"},
    {kPlain, ' ', "LineDown", G::Moving, "Space", "one line on"},
    Hidden(scan::kAltF9, "LineDown", G::Moving, "Alt-F9"),
    {kExt, scan::kLeft, "ColumnLeft", G::Moving, "Left", "one column left"},
    Hidden(scan::kAltF4, "ColumnLeft", G::Moving, "Alt-F4"),
    {kExt, scan::kRight, "ColumnRight", G::Moving, "Right", "one column right"},
    Hidden(scan::kAltF6, "ColumnRight", G::Moving, "Alt-F6"),
    {kPlain, key::kTab, "NextLink", G::Moving, "Tab", "8 columns right"},
    {kExt, scan::kCtrlRight, "ShiftRight", G::Moving, "Ctrl-Right", "8 columns right"},
    Hidden(scan::kShiftF1, "ShiftRight", G::Moving, "Shift-F1"),
    {kExt, scan::kShiftTab, "PreviousLink", G::Moving, "Shift-Tab", "8 columns left"},
    {kExt, scan::kCtrlLeft, "ShiftLeft", G::Moving, "Ctrl-Left", "8 columns left"},
    {kExt, scan::kDel, "ShiftLeft", G::Moving, "Del", "8 columns left"},
    {kExt, scan::kPgDn, "PageForward", G::Moving, "PgDn", "next page"},
    Hidden(scan::kAltF10, "PageForward", G::Moving, "Alt-F10"),
    {kExt, scan::kPgUp, "PageBack", G::Moving, "PgUp", "previous page"},
    Hidden(scan::kAltF2, "PageBack", G::Moving, "Alt-F2"),
    {kExt, scan::kHome, "FirstPage", G::Moving, "Home", "first page"},
    {kExt, scan::kCtrlPgUp, "FirstPage", G::Moving, "Ctrl-PgUp", "first page"},
    Hidden(scan::kCtrlF10, "FirstPage", G::Moving, "Ctrl-F10"),
    {kExt, scan::kEnd, "LastPage", G::Moving, "End", "last page"},
    {kExt, scan::kCtrlPgDn, "LastPage", G::Moving, "Ctrl-PgDn", "last page"},
    Hidden(scan::kAltF8, "LastPage", G::Moving, "Alt-F8"),
    Hidden(scan::kShiftF3, "LastPage", G::Moving, "Shift-F3"),
    HiddenPlain('>', "FollowEnd", G::Moving),
    {kPlain, 'G', "GoTo", G::Moving, "G", "go to a line, a share of the document (N%) or a section"},
    {kPlain, key::kBackspace, "JumpBack", G::Moving, "Backspace", "back to where the window was before a jump"},
    {kExt, scan::kAltLeft, "JumpBack", G::Moving, "Alt-Left", "back to where the window was before a jump"},
    {kExt, scan::kAltRight, "JumpForward", G::Moving, "Alt-Right", "forward again to the place gone back from"},
    {kPlain, 'K', "LinksHere", G::Moving, "K", "the links to the section on show, to go to one"},
    {kPlain, 'Y', "History", G::Moving, "Y", "the places gone from, the latest first, to go back to one"},
    {kPlain, 'F', "FindNew", G::Finding, "F", "find text"},
    {kPlain, 'R', "FindRepeat", G::Finding, "R", "find the same text again"},
    OnlyAfterFind({kPlain, key::kEnter, "FindRepeat", G::Finding, "Enter", "find again, right after a find"}, 'R'),
    HiddenPlain(key::kEnter, "FollowLink", G::Moving),
    HiddenPlain('!', "OpenLink", G::Moving),
    {kPlain, '/', "FindForward", G::Finding, "/", "find text onward from the top line, every hit marked"},
    {kPlain, '?', "FindBackward", G::Finding, "?", "find text backward from the top line"},
    ExactCase({kPlain, 'n', "FindNext", G::Finding, "n", "next hit of the last / or ?"}),
    ExactCase({kPlain, 'N', "FindPrevious", G::Finding, "N", "previous hit"}),
    {kPlain, 'L', "HitList", G::Finding, "L", "list of every hit"},
    {kExt, scan::kAltI, "ToggleCaseBlind", G::Finding, "Alt-I", "case-blind search on or off"},
    {kExt, scan::kAltR, "ToggleRegex", G::Finding, "Alt-R", "regular expressions for / and ? on or off"},
    {kPlain, 'M', "SectionMenu", G::Sections, "M", "section menu, when there are sections"},
    KeepsRepeat({kExt, scan::kF10, "SectionMenu", G::Sections, "F10", "section menu, when there are sections"}, 'M'),
    KeepsRepeat(Hidden(scan::kCtrlF7, "SectionMenu", G::Sections, "Ctrl-F7"), 'M'),
    {kPlain, '\'', "ResumePlace", G::Places, "'", "back to where the last run stopped"},
    {kPlain, 'B', "Bookmarks", G::Places, "B", "bookmarks: add, remove, go to one"},
    {kPlain, '1', "GoToBookmark", G::Places, "1..9", "go to that bookmark"},
    HiddenPlain('2', "GoToBookmark", G::Places),
    HiddenPlain('3', "GoToBookmark", G::Places),
    HiddenPlain('4', "GoToBookmark", G::Places),
    HiddenPlain('5', "GoToBookmark", G::Places),
    HiddenPlain('6', "GoToBookmark", G::Places),
    HiddenPlain('7', "GoToBookmark", G::Places),
    HiddenPlain('8', "GoToBookmark", G::Places),
    HiddenPlain('9', "GoToBookmark", G::Places),
    {kPlain, 'C', "Cite", G::Places, "C",
     "citation of the top line, copied to the clipboard where the terminal allows"},
    {kPlain, 'I', "InfoBox", G::Information, "I", "information"},
    {kExt, scan::kF1, "Help", G::Information, "F1", "the keys"},
    {kPlain, 'H', "Help", G::Information, "H", "the keys"},
    {kPlain, 'P', "PrintText", G::Output, "P", "print, when the document allows it"},
    {kPlain, 'T', "SendToFile", G::Output, "T", "send to a file, when the document allows it"},
    {kPlain, 'X', "ChooseProgram", G::Programs, "X", "run a program named on the screen"},
    {kExt, scan::kAltC, "NextColourScheme", G::Colours, "Alt-C", "next colour scheme, on a colour screen"},
    {kPlain, ']', "NextFile", G::Files, "]", "next file named on the command line"},
    {kPlain, '[', "PreviousFile", G::Files, "[", "previous file"},
    {kPlain, ':', "FileCommand", G::Files, ":", ":n next file, :p previous file"},
    {kPlain, key::kEsc, "MenuOrQuitQuestion", G::Leaving, "Esc",
     "search marks away, else section menu or the quit question"},
    {kPlain, 'Q', kQuitCommand.data(), G::Leaving, "Q", "quit"},
};

bool Matches(const Binding& b, platform::KeyEvent typed, LetterCase letter_case, bool after_find) {
  // Scan codes and characters share the same number range, so the extended flag has to agree
  // before the codes are compared. A row also answers only in the pass made for its letter case.
  if (b.extended != typed.Extended() || b.letter_case != letter_case) return false;
  if (b.only_after_find && !after_find) return false;
  if (b.extended) return b.code == typed.scan;
  // With AnyCase both sides are folded, so the row written 'G' takes g as well. An ExactCase row
  // compares the character as typed, which keeps n and N apart.
  return letter_case == LetterCase::ExactCase ? b.code == typed.ch : key::Upper(b.code) == key::Upper(typed.ch);
}

}  // namespace

std::span<const Binding> CommandBindings() { return kTable; }

// The result points into the caller's table and lives no longer than that table does.
const Binding* FindBinding(std::span<const Binding> table, platform::KeyEvent typed, bool after_find) {
  // Two passes, so an ExactCase row wins wherever it stands in the table. Typing n is settled in
  // the first pass as FindNext; typing f finds nothing there and meets the 'F' row in the second.
  for (LetterCase letter_case : {LetterCase::ExactCase, LetterCase::AnyCase}) {
    for (const Binding& b : table)
      if (Matches(b, typed, letter_case, after_find)) return &b;
  }
  return nullptr;
}

std::string_view GroupName(KeyGroup group) {
  switch (group) {
    case KeyGroup::Moving: return "Moving";
    case KeyGroup::Finding: return "Finding";
    case KeyGroup::Sections: return "Sections";
    case KeyGroup::Places: return "Places";
    case KeyGroup::Information: return "Information";
    case KeyGroup::Output: return "Output";
    case KeyGroup::Programs: return "Programs";
    case KeyGroup::Colours: return "Colours";
    case KeyGroup::Files: return "Files";
    case KeyGroup::Leaving: return "Leaving";
  }
  return {};
}

std::vector<KeyHelpRow> KeyHelpRows(std::span<const Binding> table) {
  std::vector<KeyHelpRow> rows;
  const Binding* last = nullptr;
  for (const Binding& b : table) {
    if (b.hidden) continue;
    // Rows in a row that say the same share a line (Tab runs the links'
    // command, which shifts as Ctrl-Right does where no link shows).
    if (last && std::string_view(last->description) == b.description) {
      rows.back().keys += ", ";
      rows.back().keys += b.key_name;
    } else {
      rows.push_back(KeyHelpRow{b.group, std::string(b.key_name), b.description});
    }
    last = &b;
  }
  return rows;
}

}  // namespace viewer
