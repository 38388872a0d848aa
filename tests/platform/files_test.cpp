#include "platform/files.h"

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace platform {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(WholeFiles, AreWrittenWholeWithTheirMode) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("whole_files_test_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::string path = (dir / "out\x7F" "name").string();
  std::string error;
  Bytes large(3 * 65536 + 5);
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  for (const Bytes& contents : {Bytes{}, large, Bytes{'a', 'b', 'c'}}) {
    ASSERT_TRUE(WriteFileAtomically(path, contents, 0755, error)) << error;
    Bytes back{'?'};
    ASSERT_TRUE(ReadWholeFile(path, back, error));
    EXPECT_EQ(back, contents);
  }
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, static_cast<fs::perms>(0755));
  EXPECT_FALSE(WriteFileAtomically((dir / "missing" / "x").string(), Bytes{'a', 'b', 'c'}, 0644, error));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace platform
