#include <fcntl.h>
#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "datafile/law_file.h"
#include "datafile/record_file.h"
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

// The bytes of the process's readable memory (from /proc/PID/maps and
// /proc/PID/mem) that hold needle: the names of the regions, "" for
// anonymous ones. Regions above a gigabyte (sanitizer shadows) are left out.
std::vector<std::string> RegionsHolding(pid_t pid, std::string_view needle) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  const int mem = open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
  std::vector<std::string> found;
  if (mem < 0 || !maps) return {"cannot read the memory of " + std::to_string(pid)};
  constexpr std::uint64_t kBlock = 1 << 20, kLargest = std::uint64_t{1} << 30;
  std::vector<char> block(kBlock + needle.size());
  for (std::string line; std::getline(maps, line);) {
    std::istringstream fields(line);
    std::string range, perms, offset, device, inode, name;
    fields >> range >> perms >> offset >> device >> inode;
    std::getline(fields >> std::ws, name);
    const std::uint64_t start = std::stoull(range, nullptr, 16);
    const std::uint64_t end = std::stoull(range.substr(range.find('-') + 1), nullptr, 16);
    if (perms[0] != 'r' || name == "[vvar]" || end - start > kLargest) continue;
    // Each block overlaps the next by the needle's length, so nothing is
    // missed at a boundary.
    for (std::uint64_t at = start; at < end; at += kBlock) {
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(end - at, kBlock + needle.size()));
      const ssize_t got = pread(mem, block.data(), want, static_cast<off_t>(at));
      if (got <= 0) continue;
      if (std::string_view(block.data(), static_cast<std::size_t>(got)).find(needle) != std::string_view::npos) {
        found.push_back(name);
        break;
      }
    }
  }
  close(mem);
  return found;
}

// A password no other part of the program holds: random letters made in
// guarded memory, and a settings file written straight from it.
struct RandomPassword {
  RandomPassword() : bytes(24) {
    randombytes_buf(bytes.data(), bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i)
      bytes.data()[i] = static_cast<std::uint8_t>('a' + bytes.data()[i] % 26);
  }
  void WriteSettings(const std::string& path) const {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const std::string_view before = "# test\nother = 1\nowner_password = ", after = "\n";
    ASSERT_EQ(write(fd, before.data(), before.size()), static_cast<ssize_t>(before.size()));
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ASSERT_EQ(write(fd, after.data(), after.size()), static_cast<ssize_t>(after.size()));
    close(fd);
  }
  Secret bytes;
};

// Once the settings have been read and the secret is let go (or used for a
// key and wiped, as the launcher and lawdata do), the password is nowhere
// in the process's memory: not in a read buffer, a stream, a string or on
// the stack.
TEST(Settings, ThePasswordLeavesNoCopyInMemory) {
  struct Case {
    const char* name;
    // Runs in a child process; false when it could not do its part.
    std::function<bool(const std::string& settings, const std::string& folder)> run;
    bool held = false;  // the child still holds the secret: the scan must find it
  };
  const Case cases[] = {
      {"the secret is held (the scan finds what is there)",
       [](const std::string& settings, const std::string&) {
         static std::optional<Secret> password = ReadSecretSetting(settings, kOwnerPasswordSetting);
         return password && password->size() == 24;
       },
       true},
      {"the secret is read and let go",
       [](const std::string& settings, const std::string&) {
         std::optional<Secret> password = ReadSecretSetting(settings, kOwnerPasswordSetting);
         return password && password->size() == 24;
       }},
      {"another setting is read from the same file",
       [](const std::string& settings, const std::string&) { return ReadSetting(settings, "other") == "1"; }},
      {"a data file is written with it and opened again with it, and stays open",
       [](const std::string& settings, const std::string& folder) {
         {
           std::optional<Secret> password = ReadSecretSetting(settings, kOwnerPasswordSetting);
           if (!password) return false;
           const FileDeclaration declaration = LawFileDeclaration();
           RecordFile written(declaration, folder, std::move(*password), nullptr);
           written.Write({PackRecord(declaration, {"F", "1"}, {1.0})}, KeyDerivation::Minimum());
           if (written.ErrorCode() != 0) return false;
         }
         std::optional<Secret> password = ReadSecretSetting(settings, kOwnerPasswordSetting);
         if (!password) return false;
         static RecordFile* opened = new RecordFile(LawFileDeclaration(), folder, std::move(*password), nullptr);
         opened->Open();
         return opened->ErrorCode() == 0;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    RandomPassword password;
    password.WriteSettings(dir.File("settings"));
    int ready[2], done[2];
    ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(done, O_CLOEXEC), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(ready[0]);
      close(done[1]);
      // The test's own copy is not the child's to keep.
      sodium_memzero(password.bytes.data(), password.bytes.size());
      const char answer = c.run(dir.File("settings"), dir.path) ? 'y' : 'n';
      [[maybe_unused]] ssize_t n = write(ready[1], &answer, 1);
      char end;
      n = read(done[0], &end, 1);
      _exit(0);
    }
    close(ready[1]);
    close(done[0]);
    char answer = 0;
    EXPECT_EQ(read(ready[0], &answer, 1), 1);
    EXPECT_EQ(answer, 'y') << "the child could not read its settings";
    const std::vector<std::string> holding = RegionsHolding(child, password.bytes.text());
    if (c.held) EXPECT_FALSE(holding.empty());
    else
      EXPECT_TRUE(holding.empty()) << "found in " << holding.size() << " regions, the first \"" << holding.front()
                                   << "\"";
    close(done[1]);
    close(ready[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
}

}  // namespace
