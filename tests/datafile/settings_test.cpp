#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "datafile/secret.h"
#include "datafile/settings.h"
#include "platform/files.h"
#include "tests/datafile/law_files.h"

namespace {

namespace fs = std::filesystem;
using namespace datafile;
using namespace datafile_test;

TEST(Settings, OnlyARegularFileOfBoundedSizeIsRead) {
  struct Case {
    const char* name;
    std::function<std::string(const TempDir&)> make;
    std::string reason;  // after the path
  };
  const Case cases[] = {
      {"endless device", [](const TempDir&) { return std::string("/dev/zero"); }, " is not a regular file"},
      {"FIFO without a writer",
       [](const TempDir& d) {
         mkfifo(d.File("s").c_str(), 0600);
         return d.File("s");
       },
       " is not a regular file"},
      {"too large",
       [](const TempDir& d) {
         WriteBytes(d.File("s"), "owner_password = x\n");
         fs::resize_file(d.File("s"), platform::kWholeFileLimit + 1);
         return d.File("s");
       },
       " is larger than the limit of 64 MiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string path = c.make(dir), error;
    EXPECT_FALSE(ReadSetting(path, kOwnerPasswordSetting, &error).has_value());
    EXPECT_EQ(error, path + c.reason);
    error.clear();
    EXPECT_FALSE(ReadSecretSetting(path, kOwnerPasswordSetting, &error).has_value());
    EXPECT_EQ(error, path + c.reason);
  }
}

TEST(Settings, ReadsNameValueLines) {
  TempDir dir;
  WriteBytes(dir.File("s"), "# comment\n\n  other = 1\nowner_password =  two words \r\nbroken line\n");
  EXPECT_EQ(ReadSetting(dir.File("s"), "owner_password"), std::optional<std::string>("two words"));
  EXPECT_EQ(ReadSetting(dir.File("s"), "other"), std::optional<std::string>("1"));
  EXPECT_FALSE(ReadSetting(dir.File("s"), "missing").has_value());
  EXPECT_FALSE(ReadSetting(dir.File("nothing"), "owner_password").has_value());
  std::optional<Secret> secret = ReadSecretSetting(dir.File("s"), "owner_password");
  ASSERT_TRUE(secret.has_value());
  EXPECT_EQ(secret->text(), "two words");
}

}  // namespace
