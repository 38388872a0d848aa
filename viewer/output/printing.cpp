#include "viewer/output/printing.h"

#include <string>

#include "platform/text_charset.h"
#include "viewer/core/link_notes.h"

namespace output {

namespace key = platform::key;

void Printing::ShowPrintingNotice() {
  viewer::WriteStatusRow(viewer_, "  PRINTING (press Esc to cancel)  ", toolkit::MakeAttr(14, 1));
}

// Range and page length until the length is one a page can have; false on
// Esc.
bool Printing::AskPageLength() {
  for (;;) {
    if (!prompts_.AskOutputRange()) return false;
    std::string entry = prompts_.AskLine("Printing page length: ", std::to_string(state.PageLength));
    if (prompts_.LastPromptKey() == key::kEsc) return false;
    std::optional<std::int16_t> length = ReadWholeNumber(entry);
    state.PageLength = length.value_or(kDefaultPageLength);
    if (length && *length >= kShortestPage && *length <= kLongestPage) return true;
  }
}

bool Printing::AskJob() {
  std::uint8_t family = prompts_.AskChoice(kFamilyPrompt, "HE\r\x1b");
  if (family == key::kEsc) return false;
  state.LaserPrinter = family == 'H';
  SelectPrinterCodes(state);
  if (!AskPageLength()) return false;
  viewer_.status().DrawStatusRows();
  state.PauseEachPage = false;
  prompts_.AskYesNo("Pause after each page", state.PauseEachPage);
  prompts_.AskYesNo("Use alternative line drawing characters", state.AltLineDrawing);
  return true;
}

// The job's bytes go to the channel until it fails; false when it did.
bool Printing::SendJob(viewer::DamagedLines& damaged) {
  toolkit::Toolkit& tk = viewer_.toolkit();
  bool failed = false;
  PrintJobHooks hooks;
  hooks.Send = [this, &failed](std::string_view bytes) {
    if (!failed && !channel_.Send(bytes)) failed = true;
  };
  hooks.Cancelled = [this, &tk, &failed] { return failed || (viewer_.platform().KeyAvailable() && tk.GetKey() == key::kEsc); };
  hooks.ContinueWithNextPage = [this] {
    prompts_.AskYesNo("Continue with next page", state.ContinueNextPage);
    if (state.ContinueNextPage) ShowPrintingNotice();
    return state.ContinueNextPage;
  };
  const image::LineNumber first_section = viewer_.SectionCount() != 0 ? viewer_.document().SectionStart(1) : 0;
  // A UTF-8 document goes to a print command in a UTF-8 locale as it is,
  // to a printer (or a command elsewhere) in code page 437.
  const bool utf8 = viewer_.document().IsUtf8();
  const bool keep_utf8 = utf8 && channel_.IsCommand() && platform::LocaleIsUtf8();
  PrintJob job(state, viewer_.document().Margin(), first_section, std::move(hooks), keep_utf8);

  viewer::OverlayWhileShown notice(viewer_, [this] { ShowPrintingNotice(); });
  job.Start();
  const viewer::OutputRangeState& range = prompts_.range;
  for (image::LineNumber n = range.OutputFirstLine; n <= range.OutputLastLine; ++n) {
    const image::LineText read = viewer_.GetLineText(n, true);
    damaged.Check(viewer_.document(), n);
    // A link to a URL is printed with the URL in brackets after its text.
    const std::string linked = read.cell_line ? read.text : viewer::WithUrls(viewer_.document(), n, read.text);
    const std::string text = utf8 && !keep_utf8 ? platform::Utf8AsCp437(linked) : linked;
    if (!job.PrintLine(n, text, read.cell_line)) return !failed;
  }
  if (!failed) job.Finish();
  return !failed;
}

std::string Printing::FailureText(bool not_ready) const {
  const std::string head = not_ready || !channel_.IsCommand() ? std::string(kPrinterNotReady) + ": " : "Print command failed: ";
  const std::string tail = not_ready ? std::string(" (") + platform::kPrinterSetting + ")" : "";
  return head + channel_.Failure() + tail;
}

void Printing::ShowFailure(bool not_ready) {
  prompts_.ShowUntilEsc(FailureText(not_ready));
  viewer_.status().DrawStatusRows();
}

void Printing::PrintText() {
  if (!PrinterReady()) {
    viewer_.platform().console.Write("\x07");
    return ShowFailure(true);
  }
  if (!AskJob()) return;
  ShowPrintingNotice();
  // Esc while the printer keeps the job waiting stops the job.
  channel_.SetStopCheck([this] { return prompts_.EscWhileWaiting(); });
  viewer::DamagedLines damaged;
  bool done = channel_.Begin() && SendJob(damaged);
  if (!channel_.End()) done = false;
  channel_.SetStopCheck({});
  if (!done) return ShowFailure(false);
  // The sound lines are printed; the holes are named once.
  if (damaged.Any()) return prompts_.ShowUntilEsc(damaged.RowMessage());
  viewer_.status().DrawStatusRows();
}

}  // namespace output
