#include "launcher/launcher.h"

#include <cstdio>
#include <cstdlib>

#include "launcher/screens.h"
#include "platform/process.h"

namespace launcher {

namespace {

constexpr std::size_t kNameWidth = 64;
constexpr std::size_t kRunNameWidth = 12;
constexpr std::size_t kCommandLimit = 122;

// For text of blanks alone find_last_not_of gives npos, and the result is empty.
std::string WithoutTrailingBlanks(std::string text) {
  std::size_t last = text.find_last_not_of(' ');
  text.resize(last == std::string::npos ? 0 : last + 1);
  return text;
}

}  // namespace

void ReportToStandardError(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }

void ReportFatal(platform::Platform& platform, int code, std::string_view text, const std::function<void(const std::string&)>& report) {
  // The terminal is handed back before the report is written, so that the text does not land on
  // the program's own screen.
  platform.Suspend();
  report("Fatal error " + std::to_string(code) + ": " + std::string(text));
  platform.Exit(255);
  std::abort();  // Exit does not come back
}

int Launcher::Run() {
  layer_.SetColourOverride(7, 0);
  layer_.Blank();
  OpenFiles();
  layer_.EndColourOverride();
  RunMainMenu();
  return 0;
}

void Launcher::OpenFiles() {
  OpenDataFile(data_file_);
  layer_.Blank();
}

void Launcher::OpenDataFile(datafile::DataFile& file) {
  std::string name = PadTo(file.Name(), static_cast<int>(kNameWidth));
  std::string shown = WithoutTrailingBlanks(name);
  layer_.Show(25, 1, launcher::Centre("OPENING FILE: " + shown, 80));
  file.Open();
  if (file.ErrorText().empty()) return;
  switch (file.ErrorCode()) {
    case datafile::file_error::kKeyFileMustBeRebuilt:
      layer_.SetColourOverride(0, 7);
      layer_.Show(25, 1, launcher::Centre("REBUILDING KEY FILES FOR " + shown, 80));
      file.Build();
      if (file.ErrorText().empty()) {
        layer_.SetColourOverride(7, 0);
        layer_.Blank(25, 1, 1, 80);
        return;
      }
      StopForever("Cannot Build " + shown + " - Error: " + file.ErrorText());
    case datafile::file_error::kFileNotFound:
      file.Create();
      if (file.ErrorText().empty()) return;
      StopForever("Cannot Create " + shown + " - Error: " + file.ErrorText());
    case datafile::file_error::kMemoFileNotFound: StopForever("Cannot Open Memo File for " + shown + file.ErrorText());
    default:
      StopForever("Cannot Open " + shown + " - Error: " + file.ErrorText());
  }
}

void Launcher::StopForever(const std::string& message) {
  // The message is put up again whenever Stop returns, which keeps the promise of [[noreturn]].
  for (;;) layer_.Stop(message);
}

void Launcher::ShowDateAndTime() {
  platform::LocalTime now = layer_.Now();
  layer_.ShowIn(kDateRow, kDateColumn, DateText(now), kDateTimeAttr);
  layer_.ShowIn(kTimeRow, kTimeColumn, TimeText(now), kDateTimeAttr);
}

// Ctrl+Enter: every field takes what it shows, and the current field then
// completes at once, as if Enter had been pressed.
void Launcher::CompleteWithCtrlEnter() {
  layer_.UpdateAll();
  layer_.Select(layer_.CurrentField());
  layer_.SelectComplete();
}

void Launcher::RunMainMenu() {
  layer_.OpenScreen(MainMenuScreen(&menu_.MenuChoice, platform_.screen.VideoMode() == 7));
  layer_.HideCursor();
  menu_.MenuChoice = std::string(kMenuValueWidth, ' ');
  layer_.each_minute = [this] { ShowDateAndTime(); };
  for (bool leave = false; !leave;) {
    ShowDateAndTime();
    layer_.ClearAlerts();
    layer_.Alert(key::kCtrlEsc);
    layer_.Alert(key::kCtrlEnter);
    layer_.Alert(key::kF1);
    layer_.Accept();
    KeyCode code = layer_.LastKey();
    if (code == key::kF1) {
      layer_.Update(layer_.CurrentField());
      ShowInfo();
      layer_.Select(layer_.CurrentField());
      continue;
    }
    if (code == key::kCtrlEsc) break;
    if (code == key::kCtrlEnter) {
      CompleteWithCtrlEnter();
      continue;
    }
    switch (layer_.FieldReported()) {
      case kStartField:
        leave = code == key::kEsc;
        break;
      case kPreMenuField:
        layer_.Select(code == key::kEsc ? kStartField : kMenuField);
        break;
      case kMenuField:
        if (layer_.ChoiceNumber() == 1) RunViewer(kFoundlawViewer);
        else if (layer_.ChoiceNumber() == 2) RunViewer(kAmendiaViewer);
        else if (layer_.ChoiceNumber() == 3) leave = true;
        break;
      default:
        break;
    }
  }
  layer_.each_minute = nullptr;
  layer_.CloseScreen();
}

// Starts a viewer by name and waits for it, with a blank screen laid over the menu meanwhile.
// Suspend and Resume must enclose Start, since both programs use the same terminal.
void Launcher::RunViewer(std::string_view name) {
  std::string parameter = PadTo(name, static_cast<int>(kRunNameWidth));
  layer_.OpenScreen(BlankScreen(0x07));
  layer_.SetCursor(25, 1);
  std::string command(Trim(parameter));
  if (command.size() > kCommandLimit) command.resize(kCommandLimit);
  platform_.screen.Present();
  platform_.Suspend();
  int status = starter_.Start(command);
  platform_.Resume();
  layer_.CloseScreen();
  // Reported only after the blank screen is closed, so the message appears over the menu.
  if (status != platform::kDosOk) layer_.Stop("Cannot Run " + command + " - " + std::string(platform::DosStatusText(status)));
}

void Launcher::ShowInfo() {
  layer_.OpenScreen(InfoScreen());
  layer_.HideCursor();
  for (;;) {
    layer_.ClearAlerts();
    layer_.Alert(key::kCtrlEnter);
    layer_.Alert(key::kCtrlEsc);
    layer_.Accept();
    KeyCode code = layer_.LastKey();
    if (code == key::kCtrlEsc) break;
    if (code == key::kCtrlEnter) {
      CompleteWithCtrlEnter();
      continue;
    }
    int field = layer_.FieldReported();
    if (field == kInfoStartField && code == key::kEsc) break;
    // Only Enter and Ctrl+Enter pass the pause. No key at all also passes, because a forced
    // selection leaves kNone and must not beep.
    if (field == kInfoPauseField && code != key::kEnter && code != key::kCtrlEnter && code != key::kNone) {
      layer_.Beep();
      layer_.Select(kInfoPauseField);
    }
    if (field == kInfoEndField) break;
  }
  layer_.CloseScreen();
}

}  // namespace launcher
