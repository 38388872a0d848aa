#include "platform/bidi.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/unicode.h"

namespace platform::bidi {
namespace {

// The line's clusters as the screen cuts it.
std::vector<std::size_t> ClusterStarts(std::string_view text) {
  std::vector<std::size_t> starts;
  for (std::size_t at = 0; at < text.size(); at += unicode::NextCluster(text.substr(at)).size) starts.push_back(at);
  return starts;
}

// The line as shown left to right, each cluster's text (or its mirror).
std::string Visual(std::string_view text) {
  const std::vector<std::size_t> starts = ClusterStarts(text);
  const std::optional<std::vector<Shown>> order = VisualOrder(text, starts);
  if (!order) return "(as stored)";
  std::string out;
  for (const Shown& s : *order) {
    const std::size_t end = s.cluster + 1 < starts.size() ? starts[s.cluster + 1] : text.size();
    if (s.mirror != 0) {
      unicode::AppendUtf8(out, s.mirror);
    } else {
      out.append(text.substr(starts[s.cluster], end - starts[s.cluster]));
    }
  }
  return out;
}

TEST(Bidi, ShowsRightToLeftLinesInVisualOrder) {
  ASSERT_TRUE(Available()) << "libfribidi.so.0 is not installed";
  struct Case {
    const char* what;
    std::string line, shown;
  };
  const Case cases[] = {
      {"Hebrew inside a left-to-right line", "abc אבג def", "abc גבא def"},
      {"a line starting with Hebrew is right to left", "שלום, world", "world ,םולש"},
      {"brackets in right-to-left text are mirrored", "א(ב)", "(ב)א"},
      {"a letter keeps its points", "\u05E9\u05B8\u05C1\u05DC\u05D5\u05B9\u05DD!",
       "!\u05DD\u05D5\u05B9\u05DC\u05E9\u05B8\u05C1"},
      {"Arabic with digits: the number reads left to right", "العدد 123", "123 ددعلا"},
      {"neutral start, then Hebrew: right to left", "12 שלום", "םולש 12"},
      {"an override that never closes", "a\u202Eבc", "a\u202Ecב"},
      {"nothing right to left stays as stored", "Привет 日本語 (x)", "(as stored)"},
  };
  for (const Case& c : cases) EXPECT_EQ(Visual(c.line), c.shown) << c.what;
}

// Every cluster of a long or strange line is shown once: 10,000 Hebrew
// letters, embeddings that never close, marks on nothing.
TEST(Bidi, ShowsEveryClusterOnceWhateverTheLine) {
  std::vector<std::string> lines(3);
  for (int k = 0; k < 10000; ++k) lines[0] += k % 7 == 0 ? " " : "\u05D0";
  for (int k = 0; k < 200; ++k) lines[1] += "\u202B\u05D1x\u2067(";
  lines[2] = "\u0301\u05B8\u05D0\u05B8\u05B8\xff\xfe\u05D1";
  for (const std::string& line : lines) {
    const std::vector<std::size_t> starts = ClusterStarts(line);
    const std::optional<std::vector<Shown>> order = VisualOrder(line, starts);
    ASSERT_TRUE(order);
    std::vector<bool> seen(starts.size(), false);
    for (const Shown& s : *order) {
      ASSERT_LT(s.cluster, starts.size());
      EXPECT_FALSE(seen[s.cluster]);
      seen[s.cluster] = true;
    }
    EXPECT_EQ(order->size(), starts.size());
  }
}

TEST(Bidi, TellsRightToLeftTextQuickly) {
  EXPECT_FALSE(HasRightToLeft("plain ASCII, Ελληνικά, Русский, 日本語"));
  EXPECT_TRUE(HasRightToLeft("x \u05D0"));
  EXPECT_TRUE(HasRightToLeft("\u0627"));
  EXPECT_TRUE(HasRightToLeft("a\u202Eb"));  // right-to-left override
  EXPECT_FALSE(HasRightToLeft("a\u200Eb"));  // a left-to-right mark
  EXPECT_FALSE(HasRightToLeft("\xff\xfe"));
}

TEST(Bidi, TerminalOrdersOnlyWhenAskedTo) {
  const char* saved = std::getenv("DOCVIEW_BIDI");
  const std::string before = saved ? saved : "";
  setenv("DOCVIEW_BIDI", "terminal", 1);
  EXPECT_TRUE(TerminalOrders());
  setenv("DOCVIEW_BIDI", "fribidi", 1);
  EXPECT_FALSE(TerminalOrders());
  unsetenv("DOCVIEW_BIDI");
  EXPECT_FALSE(TerminalOrders());
  if (saved) setenv("DOCVIEW_BIDI", before.c_str(), 1);
}

}  // namespace
}  // namespace platform::bidi
