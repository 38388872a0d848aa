// A viewer on the scripted platform with the output and search commands
// installed, and a printer channel the test chooses.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/printer_channel.h"
#include "tests/support/viewer_fixture.h"
#include "viewer/output/output_commands.h"

namespace output_test {

class OutputFixture {
 public:
  explicit OutputFixture(const viewer_test::ImageBuilder& image, viewer_test::ScreenSetup setup = {},
                         const std::string& printer = "/dev/no-such-printer")
      : OutputFixture(image.BuildDocument(), std::move(setup), printer) {}
  explicit OutputFixture(docimage::Document document, viewer_test::ScreenSetup setup = {},
                         const std::string& printer = "/dev/no-such-printer")
      : fx(std::move(document), std::move(setup)),
        printer_channel(platform::MakePrinterChannel(printer)),
        commands(*fx.viewer, *printer_channel) {
    commands.Install(fx.viewer->commands);
    // Files in code page 437 with CR LF, whatever the test's locale.
    commands.sender.state.FileCharset = platform::TextCharset::kCp437;
  }

  // Starts the viewer; keys (for a section menu at start) are queued first.
  void Start(std::string_view keys = "") {
    fx.Text(keys);
    fx.Start();
  }

  // Runs call over the queued keys. False when the keys ran out before it
  // returned (it was still waiting for a key).
  bool Call(const std::function<void()>& call) {
    try {
      call();
    } catch (const platform::ScriptExhausted&) {
      return false;
    }
    return true;
  }

  viewer::Viewer& viewer() { return *fx.viewer; }
  output::Prompts& prompts() { return commands.prompts; }
  int StatusRow() const { return fx.StatusRow(); }
  std::string Status() const { return fx.RowBytes(fx.StatusRow()); }
  std::string Row(int row) const { return fx.RowBytes(row); }

  viewer_test::ViewerFixture fx;
  std::unique_ptr<platform::PrinterChannel> printer_channel;
  output::OutputCommands commands;
};

}  // namespace output_test
