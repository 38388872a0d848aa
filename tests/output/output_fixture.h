// A viewer on the scripted platform with the output commands installed, and
// a printer channel the test chooses.
#pragma once

#include <memory>
#include <string>

#include "platform/printer_channel.h"
#include "tests/viewer/prompts_fixture.h"
#include "viewer/output/output_commands.h"

namespace output_test {

class OutputFixture : public viewer_test::PromptsFixture {
 public:
  explicit OutputFixture(const viewer_test::ImageBuilder& image, viewer_test::ScreenSetup setup = {},
                         const std::string& printer = "/dev/no-such-printer")
      : OutputFixture(image.BuildDocument(), std::move(setup), printer) {}
  explicit OutputFixture(image::Document document, viewer_test::ScreenSetup setup = {},
                         const std::string& printer = "/dev/no-such-printer")
      : PromptsFixture(std::move(document), std::move(setup)),
        printer_channel(platform::MakePrinterChannel(printer)),
        commands(viewer(), prompts(), *printer_channel) {
    commands.Install(fx.viewer->commands);
    // Files in code page 437 with CR LF, whatever the test's locale.
    commands.sender.state.FileCharset = platform::TextCharset::kCp437;
  }

  std::unique_ptr<platform::PrinterChannel> printer_channel;
  output::OutputCommands commands;
};

}  // namespace output_test
