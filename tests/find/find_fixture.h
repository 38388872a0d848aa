// A viewer on the scripted platform with the output commands and the find
// commands in place.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tests/output/output_fixture.h"
#include "viewer/find/find_commands.h"

namespace find_test {

class FindFixture {
 public:
  explicit FindFixture(const viewer_test::ImageBuilder& image, viewer_test::ScreenSetup setup = {})
      : out(image, std::move(setup)), find(out.viewer(), out.prompts()) {
    find.Install(out.viewer().commands);
  }

  void Start(std::string_view keys = "") { out.Start(keys); }
  viewer::Viewer& viewer() { return out.viewer(); }
  viewer_test::ViewerFixture& fx() { return out.fx; }
  std::string Status() const { return out.Status(); }
  bool StatusSays(std::string_view text) const { return Status().find(text) != std::string::npos; }
  std::uint8_t Attr(int column, int row) const { return out.fx.Attr(column, row); }
  // Runs a command over the queued keys; false when it still waited for one.
  bool Call(const std::function<void()>& call) { return out.Call(call); }

  output_test::OutputFixture out;
  finding::FindCommands find;
};

// count lines "filler N" with the given lines put in at their numbers.
inline viewer_test::ImageBuilder Document(int count, const std::vector<std::pair<int, std::string>>& special = {}) {
  viewer_test::ImageBuilder image;
  for (int n = 1; n <= count; ++n) {
    std::string text = "filler " + std::to_string(n);
    for (const auto& [line, bytes] : special)
      if (line == n) text = bytes;
    image.Line(text);
  }
  return image;
}

}  // namespace find_test
