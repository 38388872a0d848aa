// The docimage program as a user runs it.
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "image/image_store.h"

namespace docimage {
namespace {

namespace fs = std::filesystem;

class DocimageCli : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("docimage_cli_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  void Write(const std::string& name, const std::string& text) const {
    std::ofstream(Path(name), std::ios::binary) << text;
  }

  std::string Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Runs docimage with the arguments (already quoted); output and errors go
  // to files in the folder.
  int Run(const std::string& args) const {
    std::string command = "'" DOCIMAGE_PROGRAM "' " + args + " >'" + Path("stdout") + "' 2>'" + Path("stderr") + "'";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string Q(const std::string& name) const { return "'" + Path(name) + "'"; }

  fs::path dir_;
};

const char* kSource = "@title Test\n@compress on\n@section One\nthe first line\n@section Two\nthe second line\n";

TEST_F(DocimageCli, BuildWritesARawImage) {
  Write("doc.docsrc", kSource);
  ASSERT_EQ(Run("build " + Q("doc.docsrc") + " -o " + Q("doc.img")), 0) << Read("stderr");
  EXPECT_EQ(fs::file_size(Path("doc.img")), kImageSize);
  EXPECT_EQ(Run("check " + Q("doc.img")), 0);
}

TEST_F(DocimageCli, AnErrorNamesTheLineAndWritesNothing) {
  Write("bad.docsrc", "fine\n" + std::string(300, 'x') + "\n");
  Write("old.img", "previous contents");
  EXPECT_EQ(Run("build " + Q("bad.docsrc") + " -o " + Q("old.img")), 1);
  EXPECT_NE(Read("stderr").find("bad.docsrc:2: the line's plain text has 300 characters"), std::string::npos)
      << Read("stderr");
  EXPECT_EQ(Read("old.img"), "previous contents");
  EXPECT_EQ(Run("build " + Q("bad.docsrc") + " -o " + Q("new.img")), 1);
  EXPECT_FALSE(fs::exists(Path("new.img")));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 4);  // no temporary left
}

TEST_F(DocimageCli, BindReplacesAnEarlierImageAndKeepsTheProgramRunnable) {
  Write("doc.docsrc", kSource);
  Write("other.docsrc", "another document\n");
  fs::copy_file("/bin/true", Path("viewer"));
  const std::string bound = "FD\x7FLAW.EXE";
  ASSERT_EQ(Run("bind " + Q("other.docsrc") + " -o " + Q("first") + " --viewer " + Q("viewer")), 0) << Read("stderr");
  ASSERT_EQ(Run("build " + Q("doc.docsrc") + " -o " + Q("doc.img")), 0);
  ASSERT_EQ(Run("bind " + Q("doc.img") + " -o " + Q(bound) + " --viewer " + Q("first")), 0) << Read("stderr");
  EXPECT_EQ(fs::file_size(Path(bound)), fs::file_size("/bin/true") + kImageSize + kTrailerSize);
  EXPECT_NE(fs::status(Path(bound)).permissions() & fs::perms::owner_exec, fs::perms::none);
  LoadedImage loaded = LoadImageFromExecutable(Path(bound));
  ASSERT_NE(loaded.image, nullptr) << loaded.error;
  const std::string raw = Read("doc.img");
  EXPECT_EQ(std::memcmp(ImageBytes(*loaded.image), raw.data(), kImageSize), 0);
  EXPECT_EQ(std::system(("'" + Path(bound) + "'").c_str()), 0);
}

TEST_F(DocimageCli, BindTakesTheDocviewBesideItByDefault) {
  Write("doc.docsrc", kSource);
  fs::copy_file(DOCIMAGE_PROGRAM, Path("docimage"));
  fs::copy_file("/bin/true", Path("docview"));
  std::string command = Q("docimage") + " bind " + Q("doc.docsrc") + " -o " + Q("bound");
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::string bound = Read("bound");
  EXPECT_EQ(bound.substr(0, fs::file_size("/bin/true")), Read("docview"));
  EXPECT_NE(LoadImageFromExecutable(Path("bound")).image, nullptr);
}

TEST_F(DocimageCli, DumpGivesTheSameSourceForRawAndBoundImages) {
  Write("doc.docsrc", kSource);
  fs::copy_file("/bin/true", Path("viewer"));
  ASSERT_EQ(Run("build " + Q("doc.docsrc") + " -o " + Q("doc.img")), 0);
  ASSERT_EQ(Run("bind " + Q("doc.img") + " -o " + Q("doc.exe") + " --viewer " + Q("viewer")), 0);
  ASSERT_EQ(Run("dump " + Q("doc.img")), 0);
  std::string fromRaw = Read("stdout");
  ASSERT_EQ(Run("dump " + Q("doc.exe")), 0);
  EXPECT_EQ(Read("stdout"), fromRaw);
  Write("again.docsrc", fromRaw);
  ASSERT_EQ(Run("build " + Q("again.docsrc") + " -o " + Q("again.img")), 0) << Read("stderr");
  EXPECT_EQ(Read("again.img"), Read("doc.img"));
}

TEST_F(DocimageCli, CheckReportsBadAndDamagedImages) {
  Write("doc.docsrc", kSource);
  fs::copy_file("/bin/true", Path("viewer"));
  ASSERT_EQ(Run("build " + Q("doc.docsrc") + " -o " + Q("doc.img")), 0);
  ASSERT_EQ(Run("bind " + Q("doc.img") + " -o " + Q("doc.exe") + " --viewer " + Q("viewer")), 0);
  std::string image = Read("doc.img");
  image[offsetof(ImageHeader, SectionStartCount)] = 1;
  Write("bad.img", image);
  EXPECT_EQ(Run("check " + Q("bad.img")), 1);
  EXPECT_NE(Read("stderr").find("section start count 1 differs from section count 2"), std::string::npos);
  std::string exe = Read("doc.exe");
  exe[exe.size() - kTrailerSize - 5] ^= 0x20;
  Write("damaged.exe", exe);
  EXPECT_EQ(Run("check " + Q("damaged.exe")), 1);
  EXPECT_NE(Read("stderr").find("damaged image"), std::string::npos);
  EXPECT_EQ(Run("check " + Q("viewer")), 1);
  EXPECT_NE(Read("stderr").find("no document image"), std::string::npos) << Read("stderr");
  EXPECT_EQ(Run("frobnicate " + Q("doc.img")), 2);
  EXPECT_EQ(Run("build " + Q("doc.docsrc")), 2);
}

}  // namespace
}  // namespace docimage
