// The viewer: the program object of docview. It owns the document image,
// the toolkit over the platform, and one plain state struct per module:
// start-up and command loop, the text window with its colours, the section
// menu. Commands that live in other modules (find, repeat, send to file,
// print, programs) are entries of its command table, which the modules fill.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "image/document.h"
#include "image/image.h"
#include "image/line_decoder.h"
#include "image/line_layout.h"
#include "platform/platform.h"
#include "toolkit/toolkit.h"
#include "viewer/core/command_table.h"
#include "viewer/core/key_bindings.h"
#include "viewer/core/status_rows.h"

namespace viewer {

namespace key = platform::key;
namespace scan = platform::scan;

// Start-up and command loop.
struct ViewerState {
  int ScreenRows = 25;             // row 1 title, 2..ScreenRows-1 text, ScreenRows status
  std::uint8_t AdapterClass = 3;   // 1 monochrome, 2 colour without EGA/VGA, 3 EGA or VGA
  std::uint8_t StartAttr = 0x07;   // console attribute when the viewer started
  std::uint8_t CurrentKey = 0;     // the key being dispatched, upper-cased; only the swap image reads it
  bool CurrentKeyExtended = false; // only the swap image reads it
  bool EnterRepeatsSearch = false;  // set by the search; a plain Enter then acts as R
  // The key that ended the latest cancellable prompt or menu; 27 = Esc.
  std::uint8_t LastPromptKey = 0;
};

// A document that grows while it is read (a pipe's): what the window has
// been drawn for, and whether it follows the end.
struct GrowthState {
  image::LineNumber KnownLines = 0;
  std::size_t KnownSections = 0;
  bool FollowingEnd = false;
  bool UntilEnded = false;  // End follows the end until the text ends
  bool Ended = false;  // no more text will come
};

// The text window, title and status rows, and colours.
struct WindowViewState {
  image::LineNumber FirstLine = 1;  // line on the first text row
  std::uint8_t HorizontalOffset = 0;  // columns the window is shifted left, 0..193
  std::uint8_t NormalAttr = 0x07;
  std::uint8_t HighlightAttr = 0x0E;
  std::uint8_t StatusAttr = 0x70;
  std::uint8_t MessageAttr = 0x1F;
  std::uint8_t HitColour = 0x30;      // colour that marks found text
  std::uint8_t AllHitsColour = 0x60;  // every other hit on the screen, by colour scheme
  std::string MarginText;             // Margin blanks (at most 80)
  // The text window's last column: 80, or the screen's whole width for a
  // document opened from a file.
  int LastColumn = platform::kColumns;
};

// The section menu.
struct MenuState {
  std::uint8_t MenuStyle = 0;  // the document's, as the menu may change it in memory
  std::uint32_t SectionChoice = 1;  // highlighted title, 1..SectionCount
  std::uint8_t TitleWidth = 0;      // common width of the padded titles
  // The outline that stands in for the menu when there are more sections
  // than its three columns hold: which sections show their subsections,
  // the first entry shown, and the letters typed to find a title. The
  // sections shown are kept until a section opens or closes, so that a step
  // costs the same with 100,000 sections as with 100.
  std::vector<bool> OutlineOpen;
  std::vector<int> OutlineShown;
  bool OutlineShownKnown = false;
  int OutlineTop = 0;
  std::string OutlineTyped;
};

// Where the window stands: enough to come back to it.
struct JumpPlace {
  image::LineNumber FirstLine = 1;
  std::uint8_t HorizontalOffset = 0;
  friend bool operator==(const JumpPlace&, const JumpPlace&) = default;
};

inline constexpr std::size_t kMaxJumpPlaces = 200;

// The history of places: where the window was before each jump (latest
// last), and the places gone back from, to go forward to again.
struct JumpBackState {
  std::vector<JumpPlace> Places;
  std::vector<JumpPlace> Forward;
};

// What the screen shows, so that a change of size can draw it again.
enum class ViewShown { Text, QuitQuestion, SectionMenu, InfoBox };

// What other modules do at points of the viewer's run, filled by the main
// program and the modules; an empty hook does nothing.
struct ViewerHooks {
  // Start-up: shows the text at a place named on the command line instead
  // of the first page or the section menu; true when it did.
  std::function<bool()> OpenAtPlace;
  // Once the first screen is drawn.
  std::function<void()> AfterStart;
  // After each key of the command loop.
  std::function<void()> AfterKey;
  // Esc: takes the marks of a search away; false when there were none.
  std::function<bool()> ClearMarks;
  // Set by a module while it shows something over the text view (a prompt on
  // the status row): after a change of size the text view is drawn again,
  // then this.
  std::function<void()> RedrawOverlay;
  // Runs after a line of the document has been drawn on a text row, to mark
  // things on it (the hits of a search).
  std::function<void(image::LineNumber line, int row)> DecorateLine;
  // After a change of the screen's size has been drawn.
  std::function<void()> AfterResize;
  // A mouse click on the screen while the text shows (DOCVIEW_MOUSE=1).
  std::function<void(int column, int row)> ClickText;
};

enum class ScrollDirection { Up, Down };

class Viewer {
 public:
  // arguments: the command-line arguments after the program name.
  Viewer(platform::Platform& platform, image::Document document, std::vector<std::string> arguments = {});
  Viewer(platform::Platform& platform, std::unique_ptr<image::DocumentImage> image,
         std::vector<std::string> arguments = {})
      : Viewer(platform, image::Document(std::move(image)), std::move(arguments)) {}
  Viewer(const Viewer&) = delete;
  Viewer& operator=(const Viewer&) = delete;
  ~Viewer();

  ViewerState state;
  MenuState menu;
  CommandTable commands;
  ViewerHooks hooks;
  image::LineDecoderState decoder;
  // Where the colour argument's message goes (standard output by default).
  std::function<void(std::string_view)> standard_output;

  platform::Platform& platform() { return platform_; }
  toolkit::Toolkit& toolkit() { return toolkit_; }
  // The document as the viewer uses it: the colour scheme number, the menu
  // style and the section titles may have been changed in memory.
  const image::Document& document() const { return document_; }
  image::Document& document() { return document_; }
  StatusRows& status() { return status_; }
  image::LineNumber LineCount() const { return document_.LineCount(); }
  int SectionCount() const { return static_cast<int>(document_.SectionCount()); }
  ViewShown Shown() const { return shown_; }

  // Plain text of a line through the line decoder, and whether it is a cell
  // line.
  image::LineText GetLineText(image::LineNumber line, bool keep_markers);

  // Start-up and command loop.
  [[noreturn]] void ViewerMain();  // StartViewer, CommandLoop, LeaveViewer, exit 0
  void StartViewer();
  void SetUpScreen();
  void CommandLoop();
  // Ends the command loop after the command that runs now, without leaving
  // the viewer: the main program then shows another document.
  void EndCommandLoop() { end_loop_ = true; }
  // The text window, title and status rows span the whole width of the
  // screen (a document opened from a file); before StartViewer.
  void UseWholeWidth() { whole_width_ = true; }
  // Runs the command of the key table named so, when its guard lets it.
  void RunCommand(std::string_view name);
  void LeaveViewer();
  [[noreturn]] void QuitViewer();  // LeaveViewer, then the process ends with 0

  // The text window.
  void DrawLine(image::LineNumber line, int row);
  void RedrawWindow();
  // A growing document has more lines or sections: the rows that show new
  // lines are drawn (the last page, while following the end) and the status
  // row's figures follow, when the text view shows without a prompt.
  void NoteTextGrew();
  const GrowthState& growth() const { return growth_; }
  // No more text will come: End no longer follows.
  void NoteTextEnded();
  // The window and where it stands. It moves only through the viewer.
  const WindowViewState& window() const { return window_; }
  // Every jump: remembers where the window was (when it moves), moves it
  // to `to`, kept within the document, and draws it.
  void JumpTo(JumpPlace to);
  // The same without remembering: the place the viewer opens at.
  void OpenAt(JumpPlace to);
  const JumpBackState& jumps() const { return jumps_; }
  // The places to go back to, as a run before this one left them.
  void SetHistory(std::vector<JumpPlace> places) {
    if (places.size() > kMaxJumpPlaces) places.erase(places.begin(), places.end() - kMaxJumpPlaces);
    jumps_ = {std::move(places), {}};
  }
  // A window kept while another program ran, colours and place alike.
  void RestoreWindow(WindowViewState window) { window_ = std::move(window); }

  // The section menu (M, F10, Esc), and the choice in it alone.
  void SectionMenu();
  void ChooseSection();

 private:
  image::LineLayout line_layout_;  // of the line drawn last
  // The SHA-256 of the image as the executable carries it (64 hex digits).
  // Worked out when first asked for: the image itself never changes.
  const std::string& Digest() const;
  // The section title i (1-based) as prepared for the menu.
  std::string_view SectionTitle(int i) const;
  image::LineNumber SectionStart(int i) const;
  // Height of the text window: ScreenRows - 2.
  int TextRows() const { return state.ScreenRows - 2; }
  bool IsColourScreen() const { return toolkit_.IsColourScreen(); }
  JumpPlace Here() const { return JumpPlace{window_.FirstLine, window_.HorizontalOffset}; }

  void SetUpColours();
  void KeepHighlightVisible();
  void ConfirmQuit();
  // Runs on a change of the screen's size: sets the screen up again and
  // draws what was shown, keeping FirstLine.
  void ScreenResized();

  // Commands of the text window.
  void ScrollWindow(ScrollDirection direction);
  void LineDown();
  void LineUp();
  void PageForward();
  void PageBack();
  void FirstPage();
  void LastPage();
  // >: the last page, and it follows the text as more arrives (Esc stops).
  void FollowEnd();
  void ColumnLeft();
  void ColumnRight();
  void ShiftLeft();
  void ShiftRight();
  void ApplyColourScheme(int scheme);
  void SetMessageAttr();
  void NextColourScheme();
  // Backspace, Alt-Left: the window goes back to the latest remembered
  // place; Alt-Right forward again to the one gone back from.
  void JumpBack();
  void JumpForward();
  // The information box (I).
  void InfoBox();

  void PadSectionTitles();

  struct MenuLayout;
  struct MenuColours {
    int fore = 15, back = 0;
    std::uint8_t selection = 0x70;
  };

  // A key upper-cased as the command loop takes it (extended keys too), and
  // the key as the keyboard gave it.
  struct UpperKey {
    std::uint8_t key;
    bool extended;
    platform::KeyEvent typed;
  };
  UpperKey ReadKeyUpper();
  void NoteCurrentKey(platform::KeyEvent typed, const Binding* binding);
  void RunHook(const std::function<void()>& hook);
  struct OwnCommand;
  static const OwnCommand* FindOwnCommand(std::string_view name);
  void MenuOrQuitQuestion();
  bool Allows(Guard guard) const;
  bool ParseColourArgument(int& scheme) const;
  void DrawTextView();
  MenuColours ChooseMenuColours();
  MenuLayout ComputeLayout();
  void DrawMenuScreen(const MenuLayout& layout);
  void RedrawSectionMenu();
  // The outline menu (more sections than the column menu holds).
  bool UsesOutline() const;
  std::vector<int> ShownFrom(int first, std::uint8_t above) const;
  const std::vector<int>& VisibleSections();
  void SetOpen(int i, int at, bool open);
  int ShownIndex(int section);
  int ParentSection(int i) const;
  bool HasSubsections(int i) const;
  void OpenAncestors(int i);
  void OpenLoneEntries();
  int OutlineFirstRow() const;
  void DrawOutline();
  void ChooseFromOutline();
  bool OutlineKey(const UpperKey& read);
  bool FindTypedTitle();
  void DrawQuitQuestion();
  void DrawMenuBanner();
  void WriteTitle(const MenuLayout& layout, int i, std::uint8_t attr);
  int ClickedTitle(const MenuLayout& layout, const platform::KeyEvent& key) const;
  std::uint16_t MoveChoice(const MenuLayout& layout, std::uint8_t key) const;
  void DrawInfoBox();
  void PlaceWindow(JumpPlace to);
  void RememberJump(const JumpPlace& from);

  platform::Platform& platform_;
  toolkit::Toolkit toolkit_;
  image::Document document_;
  std::vector<std::string> arguments_;
  WindowViewState window_;
  JumpBackState jumps_;
  GrowthState growth_;
  StatusRows status_;
  mutable std::string digest_;
  ViewShown shown_ = ViewShown::Text;
  bool end_loop_ = false;
  bool whole_width_ = false;
  // Columns 81 up to the screen's edge, on every row, in attr.
  void FillBeyondEighty(std::uint8_t attr);
  MenuColours menu_colours_;
};

// The first and last lines of the section that holds `line`: the whole
// document when it has no sections.
image::LineNumber SectionStartOf(const image::Document& document, image::LineNumber line);
image::LineNumber SectionEndOf(const image::Document& document, image::LineNumber line);

}  // namespace viewer
