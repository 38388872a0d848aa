// A viewer on the scripted platform with the output commands, the text
// search of F and R, and the find commands in place.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tests/output/output_fixture.h"
#include "viewer/search/find_commands.h"
#include "viewer/search/search.h"

namespace search_test {

// The output commands with F and R installed.
class SearchFixture : public output_test::OutputFixture {
 public:
  explicit SearchFixture(const viewer_test::ImageBuilder& image, viewer_test::ScreenSetup setup = {})
      : SearchFixture(image.BuildDocument(), std::move(setup)) {}
  explicit SearchFixture(image::Document document, viewer_test::ScreenSetup setup = {})
      : OutputFixture(std::move(document), std::move(setup)), search(viewer(), prompts()) {
    search.Install(viewer().commands);
  }

  search::Search search;
};

class FindFixture {
 public:
  explicit FindFixture(const viewer_test::ImageBuilder& image, viewer_test::ScreenSetup setup = {})
      : out(image, std::move(setup)), find(out.viewer(), out.prompts()) {
    find.Install(out.viewer().commands, out.viewer().hooks);
  }

  void Start(std::string_view keys = "") { out.Start(keys); }
  viewer::Viewer& viewer() { return out.viewer(); }
  viewer_test::ViewerFixture& fx() { return out.fx; }
  std::string Status() const { return out.Status(); }
  bool StatusSays(std::string_view text) const { return Status().find(text) != std::string::npos; }
  std::uint8_t Attr(int column, int row) const { return out.fx.Attr(column, row); }
  // Runs a command over the queued keys; false when it still waited for one.
  bool Call(const std::function<void()>& call) { return out.Call(call); }

  SearchFixture out;
  search::FindCommands find;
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

}  // namespace search_test
