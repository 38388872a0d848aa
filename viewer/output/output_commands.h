// The viewer's output commands together, and their place in the viewer's
// command hooks (T, P).
#pragma once

#include "platform/printer_channel.h"
#include "viewer/core/prompts.h"
#include "viewer/core/viewer.h"
#include "viewer/output/printing.h"
#include "viewer/output/send_to_file.h"

namespace output {

class OutputCommands {
 public:
  OutputCommands(viewer::Viewer& viewer, viewer::Prompts& prompts, platform::PrinterChannel& printer)
      : sender(viewer, prompts), printing(viewer, prompts, printer) {}

  FileSender sender;
  Printing printing;

  // Adds the commands of T and P.
  void Install(viewer::CommandTable& commands);
};

}  // namespace output
