// The print command: printer family, output range, page length, pauses and
// line drawing are asked on the status row, then the range goes to the
// printer channel as a print job.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/printer_channel.h"
#include "viewer/core/damaged_lines.h"
#include "viewer/core/prompts.h"
#include "viewer/core/viewer.h"
#include "viewer/output/print_job.h"

namespace output {

inline constexpr std::string_view kPrinterNotReady = "Printer not ready";

inline constexpr std::string_view kFamilyPrompt =
    " <H>ewlett Packard laser compatible or <E>pson dot matrix compatible ? E ";

class Printing {
 public:
  Printing(viewer::Viewer& viewer, viewer::Prompts& prompts, platform::PrinterChannel& channel)
      : viewer_(viewer), prompts_(prompts), channel_(channel) {}

  PrintState state;

  void PrintText();
  bool PrinterReady() { return channel_.Ready(); }
  void ShowPrintingNotice();

 private:
  bool AskJob();
  bool AskPageLength();
  // Lines of a damaged image go out blank and are noted in damaged.
  bool SendJob(viewer::DamagedLines& damaged);
  // "Printer not ready: " and the channel's reason with the setting's name,
  // or, for a job that failed, the reason a print command gave.
  std::string FailureText(bool not_ready) const;
  void ShowFailure(bool not_ready);

  viewer::Viewer& viewer_;
  viewer::Prompts& prompts_;
  platform::PrinterChannel& channel_;
};

}  // namespace output
