// A document that grows while it is shown (a pipe's): the window and the
// status row follow the new lines, > follows the end, Esc stops it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "image/line_store.h"
#include "tests/support/viewer_fixture.h"

namespace viewer_test {
namespace {

// A viewer over a line store; each key wait appends the next batch of lines
// ("line N"), as the pipe reader does between keys.
struct Growing {
  explicit Growing(std::vector<int> batches)
      : store(std::make_shared<image::LineStore>(~0ull, ~0u)),
        batches(std::move(batches)),
        fixture(image::Document(store, "standard input")) {
    fixture.platform.on_input = [this] {
      if (next < this->batches.size()) {
        for (int i = 0; i < this->batches[next]; ++i) store->Append("line " + std::to_string(store->LineCount() + 1));
        ++next;
      }
      if (next == this->batches.size() && ends) fixture.viewer->NoteTextEnded();
      else fixture.viewer->NoteTextGrew();
    };
  }
  std::string Row(int row) const { return fixture.RowText(row).substr(0, 12); }

  std::shared_ptr<image::LineStore> store;
  std::vector<int> batches;
  std::size_t next = 0;
  bool ends = false;  // the text ends with the last batch
  ViewerFixture fixture;
};

TEST(GrowingDocument, NewLinesFillTheWindowAndTheFigureFollows) {
  Growing g({3, 2});
  g.fixture.Key('z');  // a key that does nothing, between the batches
  g.fixture.Start();
  EXPECT_EQ(g.Row(2), std::string(12, ' '));  // nothing yet when the viewer starts
  g.fixture.Run();
  // 3 lines came, then 2 more.
  EXPECT_EQ(g.Row(2), "line 1      ");
  EXPECT_EQ(g.Row(6), "line 5      ");
  EXPECT_EQ(g.Row(7), std::string(12, ' '));
  EXPECT_EQ(g.fixture.RowText(25).substr(0, 14), " L:    5 100% ");
}

TEST(GrowingDocument, FollowingTheEndShowsTheLastPageAsLinesArrive) {
  Growing g({30, 100});
  g.fixture.Key('>');
  g.fixture.StartAndRun();
  // 130 lines: the last page starts at 130 - 23 + 1.
  EXPECT_EQ(g.Row(2), "line 108    ");
  EXPECT_EQ(g.Row(24), "line 130    ");
  EXPECT_TRUE(g.fixture.viewer->growth().FollowingEnd);
}

TEST(GrowingDocument, EscStopsFollowingAndNothingElse) {
  Growing g({30, 100, 50});
  g.fixture.Key('>').Key(key::kEsc);
  g.fixture.StartAndRun();
  // Following ended after the 100: the window stays on the last page it had.
  EXPECT_EQ(g.Row(2), "line 108    ");
  EXPECT_FALSE(g.fixture.viewer->growth().FollowingEnd);
  EXPECT_EQ(g.fixture.viewer->Shown(), viewer::ViewShown::Text);  // no quit question
  EXPECT_NE(g.fixture.RowText(25).find("No longer following the end"), std::string::npos) << g.fixture.RowText(25);
}

TEST(GrowingDocument, EndFollowsUntilTheTextEnds) {
  for (const bool ends : {false, true}) {
    Growing g({30, 100});
    g.ends = ends;
    g.fixture.Ext(scan::kEnd);
    g.fixture.StartAndRun();
    EXPECT_EQ(g.Row(2), "line 108    ") << ends;
    EXPECT_EQ(g.fixture.viewer->growth().FollowingEnd, !ends);
  }
}

TEST(GrowingDocument, AnImageDoesNotFollow) {
  ViewerFixture f(ImageBuilder().NumberedLines(100));
  f.Key('>').Ext(scan::kHome).Ext(scan::kEnd);
  f.StartAndRun();
  EXPECT_EQ(f.RowText(2).substr(0, 8), "Line 78 ");
  EXPECT_FALSE(f.viewer->growth().FollowingEnd);
}

}  // namespace
}  // namespace viewer_test
