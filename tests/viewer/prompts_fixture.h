// A viewer on the scripted platform with the status-row prompts beside it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "tests/support/viewer_fixture.h"
#include "viewer/core/prompts.h"

namespace viewer_test {

class PromptsFixture {
 public:
  explicit PromptsFixture(const ImageBuilder& image, ScreenSetup setup = {})
      : PromptsFixture(image.BuildDocument(), std::move(setup)) {}
  explicit PromptsFixture(image::Document document, ScreenSetup setup = {})
      : fx(std::move(document), std::move(setup)), prompts_(*fx.viewer) {}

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
  viewer::Prompts& prompts() { return prompts_; }
  int StatusRow() const { return fx.StatusRow(); }
  std::string Status() const { return fx.RowBytes(fx.StatusRow()); }
  std::string Row(int row) const { return fx.RowBytes(row); }

  ViewerFixture fx;

 private:
  viewer::Prompts prompts_;
};

}  // namespace viewer_test
