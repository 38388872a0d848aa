#include "image/line_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/image.h"

namespace image {
namespace {

std::string LineAt(const LineStore& store, std::uint32_t line) {
  const LineStore::Place place = store.Line(line);
  std::string text;
  for (std::size_t i = place.start; i < place.text.size() && place.text[i] != kLineEnd; ++i)
    text += static_cast<char>(place.text[i]);
  return text;
}

// Lines of every length up to a few KB, so that chunks fill unevenly and
// marks fall before, on and after chunk starts.
std::vector<std::string> Lines(std::size_t count) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < count; ++i)
    lines.push_back(std::string(i * 37 % 3001, static_cast<char>('a' + i % 26)) + std::to_string(i));
  return lines;
}

TEST(LineStore, EveryLineReadsBackAsAppendedInAnyOrder) {
  LineStore store(~0ull, ~0u);
  const std::vector<std::string> lines = Lines(2000);  // about 3 MB: many chunks
  for (const std::string& line : lines) ASSERT_TRUE(store.Append(line));
  ASSERT_EQ(store.LineCount(), lines.size());
  for (std::uint32_t n = static_cast<std::uint32_t>(lines.size()); n >= 1; --n)
    ASSERT_EQ(LineAt(store, n), lines[n - 1]) << n;
  for (std::uint32_t n = 1; n <= lines.size(); n += 7) ASSERT_EQ(LineAt(store, n), lines[n - 1]) << n;
  EXPECT_EQ(store.Line(0).text.size(), 0u);
  EXPECT_EQ(store.Line(static_cast<std::uint32_t>(lines.size()) + 1).text.size(), 0u);
}

TEST(LineStore, ALineReadStaysWhereItIsWhileMoreArrive) {
  LineStore store(~0ull, ~0u);
  ASSERT_TRUE(store.Append("first"));
  const LineStore::Place place = store.Line(1);
  for (const std::string& line : Lines(500)) store.Append(line);
  EXPECT_EQ(store.Line(1).text.data(), place.text.data());
  EXPECT_EQ(LineAt(store, 1), "first");
}

TEST(LineStore, StopsTakingLinesAtItsLimits) {
  LineStore by_bytes(10, ~0u);
  EXPECT_TRUE(by_bytes.Append("12345678"));  // 9 bytes with its CR
  EXPECT_FALSE(by_bytes.Append("1"));
  EXPECT_TRUE(by_bytes.Full());
  EXPECT_FALSE(by_bytes.Append(""));  // full stays full
  EXPECT_EQ(by_bytes.LineCount(), 1u);

  LineStore by_lines(~0ull, 3);
  for (int i = 0; i < 5; ++i) by_lines.Append("x");
  EXPECT_EQ(by_lines.LineCount(), 3u);
  EXPECT_TRUE(by_lines.Full());
}

}  // namespace
}  // namespace image
