// Start-up of the viewer, the command loop that dispatches one key at a time,
// the quit question and handing the screen back.
#include "viewer/core/viewer.h"

#include <cstdlib>
#include <cstdio>
#include <utility>

#include "viewer/core/digest.h"
#include "platform/monochrome.h"

namespace viewer {

Viewer::Viewer(platform::Platform& platform, image::Document document, std::vector<std::string> arguments)
    : standard_output([](std::string_view text) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
      }),
      platform_(platform),
      toolkit_(platform),
      document_(std::move(document)),
      arguments_(std::move(arguments)),
      status_(toolkit_, platform_.console, document_, state, window_) {
  platform_.on_resize = [this] { ScreenResized(); };
  menu.MenuStyle = document_.MenuStyle();
  // Tab and Shift-Tab shift the window sideways, unless the links module
  // takes them over for the links on the screen.
  commands.Add({"NextLink", Guard::None, [this] { ShiftRight(); }});
  commands.Add({"PreviousLink", Guard::None, [this] { ShiftLeft(); }});
}

Viewer::~Viewer() {
  // The callback holds this, and the platform is only referenced here, so it can outlive the
  // viewer.
  platform_.on_resize = nullptr;
}

const std::string& Viewer::Digest() const {
  // Calculated on the first call and then kept; an empty string means not yet calculated.
  if (digest_.empty()) digest_ = DocumentDigest(document_);
  return digest_;
}

std::string_view Viewer::SectionTitle(int i) const { return document_.SectionTitle(static_cast<std::size_t>(i)); }

image::LineNumber Viewer::SectionStart(int i) const { return document_.SectionStart(static_cast<std::size_t>(i)); }

image::LineText Viewer::GetLineText(image::LineNumber line, bool keep_markers) {
  image::LineText read;
  read.cell_line = document_.GetLineTextInto(read.text, line, decoder, keep_markers);
  return read;
}

void Viewer::ViewerMain() {
  StartViewer();
  CommandLoop();
  QuitViewer();
}

// LeaveViewer comes first, while the console can still be written to.
void Viewer::QuitViewer() {
  LeaveViewer();
  platform_.Exit(0);
  std::abort();  // Exit does not return
}

void Viewer::SetUpScreen() {
  platform::Console& console = platform_.console;
  if (toolkit_.VideoMode() > 7) console.TextMode3();
  platform_.screen.UseWholeWidth(whole_width_);
  window_.LastColumn = platform_.screen.Columns();
  console.ResetWindow();
  state.ScreenRows = console.WindowBottom();
  state.AdapterClass = !toolkit_.IsColourScreen() ? 1 : toolkit_.IsEgaOrVga() ? 3 : 2;
  toolkit::UseBrightBackgrounds(platform_.screen, state.AdapterClass);
  toolkit_.cursor().HideCursor();
}

// Pascal-style reading of a whole number: an optional sign and digits, all
// of the (cut) text.
bool Viewer::ParseColourArgument(int& scheme) const {
  // Six characters at most keep the value below a million, so it cannot overflow. "+7" gives 7 and
  // "-0" gives 0; "+", "7x" and "19" are refused and leave scheme unchanged. The caller must make
  // sure that there is an argument.
  std::string text = arguments_[0].substr(0, 6);
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return false;
  long value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  if (negative) value = -value;
  if (value < 0 || value > 18) return false;
  scheme = static_cast<int>(value);
  return true;
}

void Viewer::SetUpColours() {
  ApplyColourScheme(IsColourScreen() ? document_.ColourScheme() : 0);
  // Only a single argument is read as a colour scheme; with none or several the scheme set above
  // stays.
  if (arguments_.size() != 1) return;
  int scheme = 0;
  if (ParseColourArgument(scheme)) {
    ApplyColourScheme(scheme);
    KeepHighlightVisible();
    return;
  }
  LeaveViewer();
  // The message goes to the terminal's normal screen, after the viewer's own
  // screen has been handed back.
  platform_.Suspend();
  standard_output("\nValid colours 0..18\n");
  platform_.Exit(0);
}

// A scheme chosen on a monochrome screen whose two text colours look
// alike there gets the other intensity for emphasis, so that emphasised
// text still stands out.
void Viewer::KeepHighlightVisible() {
  if (IsColourScreen()) return;
  if (platform::MonochromeLookOf(window_.HighlightAttr) == platform::MonochromeLookOf(window_.NormalAttr))
    window_.HighlightAttr ^= 0x08;
}

void Viewer::StartViewer() {
  platform::Console& console = platform_.console;
  state.StartAttr = console.Attr();
  SetUpScreen();
  SetUpColours();
  state.StartAttr = console.Attr();
  window_.HorizontalOffset = 0;
  console.SetAttr(window_.NormalAttr);
  if (IsColourScreen()) {
    window_.HitColour = 0x30;
    SetMessageAttr();
  } else {
    window_.HitColour = 0x70;
    window_.AllHitsColour = 0x01;  // underlined on a monochrome screen
    window_.MessageAttr = 0x0F;
  }
  toolkit_.FillRect(1, 1, platform::kColumns, state.ScreenRows, 7, 0, ' ');
  FillBeyondEighty(0x07);
  toolkit_.cursor().HideCursor();
  window_.FirstLine = 1;
  menu.SectionChoice = 1;
  window_.MarginText.assign(std::min<int>(document_.Margin(), platform::kColumns), ' ');
  PadSectionTitles();
  if (hooks.OpenAtPlace && hooks.OpenAtPlace()) {
    shown_ = ViewShown::Text;
  } else if (SectionCount() > 1) {
    SectionMenu();
  } else {
    DrawTextView();
  }
  status_.NoteDamage();
  RunHook(hooks.AfterStart);
}

void Viewer::DrawTextView() {
  shown_ = ViewShown::Text;
  status_.DrawStatusRows();
  RedrawWindow();
}

Viewer::UpperKey Viewer::ReadKeyUpper() {
  const platform::KeyEvent typed = toolkit_.ReadKey();
  return UpperKey{key::Upper(typed.Code()), typed.Extended(), typed};
}

void Viewer::RunHook(const std::function<void()>& hook) {
  if (hook) hook();
}

void Viewer::CommandLoop() {
  for (;;) {
    const platform::KeyEvent typed = toolkit_.ReadKey();
    status_.EndMessage();
    const Binding* binding = FindBinding(CommandBindings(), typed, state.EnterRepeatsSearch);
    if (binding == nullptr || !binding->keeps_search_repeat) state.EnterRepeatsSearch = false;
    NoteCurrentKey(typed, binding);
    if (typed.IsClick() && hooks.ClickText) hooks.ClickText(typed.click_column, typed.click_row);
    // Following the end lasts until another key; Esc only stops it.
    const bool was_following = growth_.FollowingEnd;
    const std::string_view command = binding ? binding->command : "";
    if (command != "FollowEnd") growth_.FollowingEnd = growth_.UntilEnded = false;
    if (was_following && command == "MenuOrQuitQuestion") {
      status_.ShowStatusMessage("No longer following the end");
      continue;
    }
    if (command == kQuitCommand) {
      status_.ShowPosition();
      return;
    }
    if (binding) RunCommand(binding->command);
    if (end_loop_) {
      end_loop_ = false;
      return;
    }
    if (document_.Store() != nullptr) NoteTextGrew();
    status_.ShowPosition();
    status_.NoteDamage();
    RunHook(hooks.AfterKey);
  }
}

// A binding with dispatched_as replaces the key by that code, marked as not extended. Otherwise an
// extended key is noted by its scan code and a plain one by its character.
void Viewer::NoteCurrentKey(platform::KeyEvent typed, const Binding* binding) {
  if (binding && binding->dispatched_as) {
    toolkit_.key_reader.ExtendedKey = false;
    state.CurrentKey = *binding->dispatched_as;
    state.CurrentKeyExtended = false;
    return;
  }
  state.CurrentKey = key::Upper(typed.Extended() ? typed.scan : typed.ch);
  state.CurrentKeyExtended = typed.Extended();
}

// The viewer's own commands, beside those the modules add to `commands`.
struct Viewer::OwnCommand {
  std::string_view name;
  Guard guard;
  void (Viewer::*run)();
};

const Viewer::OwnCommand* Viewer::FindOwnCommand(std::string_view name) {
  static constexpr OwnCommand kOwn[] = {
      {"LineUp", Guard::None, &Viewer::LineUp},
      {"LineDown", Guard::None, &Viewer::LineDown},
      {"ColumnLeft", Guard::None, &Viewer::ColumnLeft},
      {"ColumnRight", Guard::None, &Viewer::ColumnRight},
      {"ShiftLeft", Guard::None, &Viewer::ShiftLeft},
      {"ShiftRight", Guard::None, &Viewer::ShiftRight},
      {"PageForward", Guard::None, &Viewer::PageForward},
      {"PageBack", Guard::None, &Viewer::PageBack},
      {"FirstPage", Guard::None, &Viewer::FirstPage},
      {"LastPage", Guard::None, &Viewer::LastPage},
      {"FollowEnd", Guard::Grows, &Viewer::FollowEnd},
      {"JumpBack", Guard::None, &Viewer::JumpBack},
      {"JumpForward", Guard::None, &Viewer::JumpForward},
      {"NextColourScheme", Guard::None, &Viewer::NextColourScheme},
      {"InfoBox", Guard::None, &Viewer::InfoBox},
      {"SectionMenu", Guard::HasSections, &Viewer::SectionMenu},
      {"MenuOrQuitQuestion", Guard::None, &Viewer::MenuOrQuitQuestion},
  };
  for (const OwnCommand& own : kOwn)
    if (own.name == name) return &own;
  return nullptr;
}

// Esc: the marks of a search away; else the section menu with two or more
// sections, else the quit question.
void Viewer::MenuOrQuitQuestion() {
  if (hooks.ClearMarks && hooks.ClearMarks()) return;
  if (SectionCount() > 1) {
    SectionMenu();
  } else {
    ConfirmQuit();
  }
}

bool Viewer::Allows(Guard guard) const {
  const std::uint8_t permission = document_.OutputPermission();
  switch (guard) {
    case Guard::None: return true;
    case Guard::MayPrint: return permission == 1 || permission == 3;
    case Guard::MaySendToFile: return permission == 2 || permission == 3;
    case Guard::HasSections: return SectionCount() > 1;
    case Guard::Grows: return document_.Store() != nullptr;
  }
  return false;
}

void Viewer::RunCommand(std::string_view name) {
  if (const OwnCommand* own = FindOwnCommand(name)) {
    if (Allows(own->guard)) (this->*own->run)();
  } else if (const CommandEntry* entry = commands.Find(name)) {
    if (entry->run && Allows(entry->guard)) entry->run();
  }
}

void Viewer::DrawQuitQuestion() {
  toolkit_.cursor().MoveCursor(1, state.ScreenRows);
  platform_.console.SetAttr(0x07);
  status_.WriteHere("  Quit? (Y/N) Y  ");
  toolkit_.cursor().MoveCursor(toolkit_.cursor().CursorX() - 3, toolkit_.cursor().CursorY());
  toolkit_.cursor().ShowCursor();
}

void Viewer::ConfirmQuit() {
  shown_ = ViewShown::QuitQuestion;
  DrawQuitQuestion();
  for (;;) {
    const std::uint8_t key = ReadKeyUpper().key;
    if (key == key::kEnter || key == 'Y') QuitViewer();
    if (key == key::kEsc || key == 'N') break;
  }
  shown_ = ViewShown::Text;
  toolkit_.cursor().HideCursor();
  status_.DrawStatusRows();
}

void Viewer::LeaveViewer() {
  toolkit::UseBlinking(platform_.screen, state.AdapterClass);
  toolkit_.cursor().ShowCursor();
  platform_.console.SetAttr(state.StartAttr);
  platform_.console.ClrScr();
}

void Viewer::ScreenResized() {
  SetUpScreen();
  switch (shown_) {
    case ViewShown::Text:
      status_.DrawStatusRows();
      RedrawWindow();
      if (hooks.RedrawOverlay) hooks.RedrawOverlay();
      break;
    case ViewShown::QuitQuestion:
      status_.DrawStatusRows();
      RedrawWindow();
      DrawQuitQuestion();
      break;
    case ViewShown::SectionMenu:
      RedrawSectionMenu();
      break;
    case ViewShown::InfoBox:
      toolkit_.PopWindow();
      status_.DrawStatusRows();
      RedrawWindow();
      DrawInfoBox();
      break;
  }
  RunHook(hooks.AfterResize);
}

void Viewer::FillBeyondEighty(std::uint8_t attr) {
  for (int row = 1; row <= state.ScreenRows; ++row)
    toolkit_.FillRow(platform::kColumns + 1, window_.LastColumn, row, attr);
}

}  // namespace viewer
