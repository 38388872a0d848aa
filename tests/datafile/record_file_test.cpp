#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

#include "datafile/law_file.h"
#include "datafile/record_file.h"
#include "datafile/secret.h"
#include "datafile/settings.h"
#include "tests/datafile/law_files.h"

namespace {

namespace fs = std::filesystem;
using namespace datafile;
using namespace datafile_test;

TEST(RecordFile, OpenCodesAndCreate) {
  TempDir dir;
  RecordFile nowhere(LawFileDeclaration(), dir.File("no-such-folder"), kPassword, nullptr);
  nowhere.Open();
  EXPECT_EQ(nowhere.ErrorText(), "PATH NOT FOUND");
  RecordFile missing(LawFileDeclaration(), dir.path, kPassword, nullptr);
  missing.Open();
  EXPECT_EQ(missing.ErrorText(), "FILE NOT FOUND");
  missing.Create();
  EXPECT_EQ(missing.ErrorText(), "NO CREATE ATTRIBUTE");
  EXPECT_FALSE(fs::exists(dir.File("FD_LAW.DAT")));

  FileDeclaration creatable = LawFileDeclaration();
  creatable.may_create = true;
  RecordFile created(creatable, dir.path, kPassword, nullptr);
  created.Create();
  EXPECT_EQ(created.ErrorCode(), 0) << created.ErrorText();
  RecordFile reopened(creatable, dir.path, kPassword, nullptr);
  reopened.Open();
  EXPECT_EQ(reopened.ErrorCode(), 0) << reopened.ErrorText();
  EXPECT_EQ(LawFileDeclaration().KeyFileName(1), "FD_LAW.K01");
}

TEST(RecordFile, KeyDerivationCostOutsideTheLimitsIsRefused) {
  auto le64 = [](std::uint64_t v) {
    std::string out;
    for (int i = 0; i < 8; ++i) out += static_cast<char>(v >> (8 * i));
    return out;
  };
  const KeyDerivation written = KeyDerivation::Minimum();
  const std::string limits = le64(written.opslimit) + le64(written.memlimit);
  const struct {
    const char* name;
    std::uint64_t ops, mem;
  } cases[] = {
      {"more work than allowed", 5, written.memlimit},
      {"too little work", 0, written.memlimit},
      {"more memory than allowed", written.opslimit, std::uint64_t{1} << 62},
      {"too little memory", written.opslimit, 1024},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteLawFile(dir.path);
    std::string bytes = ReadBytes(dir.File("FD_LAW.DAT"));
    const std::size_t at = bytes.find(limits);
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, limits.size(), le64(c.ops) + le64(c.mem));
    WriteBytes(dir.File("FD_LAW.DAT"), bytes);
    RecordFile file(LawFileDeclaration(), dir.path, kPassword, nullptr);
    file.Open();
    EXPECT_EQ(file.ErrorCode(), file_error::kNoMatch) << file.ErrorText();
  }
}

TEST(DataFile, ShippedFileOpensWithTheShippedSettings) {
  std::string settings = std::string(LAUNCHER_PACKAGE_DIR) + "/launcher.settings";
  std::optional<std::string> password = ReadSetting(settings, kOwnerPasswordSetting);
  ASSERT_TRUE(password.has_value()) << settings;
  EXPECT_EQ(password->size(), 14u);
  EXPECT_EQ(std::count(password->begin(), password->end(), ' '), 1);
  RecordFile file(LawFileDeclaration(), LAUNCHER_PACKAGE_DIR, *password, nullptr);
  file.Open();
  EXPECT_EQ(file.ErrorCode(), 0) << file.ErrorText();
}

TEST(RecordFile, ThePasswordIsGoneOnceTheFileIsOpen) {
  TempDir dir;
  WriteLawFile(dir.path);
  fs::remove(dir.File("FD_LAW.K01"));
  RecordFile file(LawFileDeclaration(), dir.path, kPassword, nullptr);
  file.Open();
  EXPECT_EQ(file.ErrorCode(), file_error::kKeyFileMustBeRebuilt);
  file.Build();
  EXPECT_EQ(file.ErrorCode(), 0) << file.ErrorText();
  file.Open();
  EXPECT_EQ(file.ErrorCode(), 0) << file.ErrorText();
  std::string before = ReadBytes(dir.File("FD_LAW.DAT"));
  file.Write({}, KeyDerivation::Minimum());
  EXPECT_EQ(file.ErrorText(), "ACCESS DENIED");
  EXPECT_EQ(ReadBytes(dir.File("FD_LAW.DAT")), before);
}

TEST(Secret, HoldsACopyUntilWiped) {
  std::string text = "Tested Passwd1";
  Secret secret(text);
  EXPECT_EQ(secret.text(), text);
  Secret moved = std::move(secret);
  EXPECT_TRUE(secret.empty());
  EXPECT_EQ(moved.text(), text);
  moved.Wipe();
  EXPECT_TRUE(moved.empty());
  EXPECT_EQ(moved.data(), nullptr);
}

}  // namespace
