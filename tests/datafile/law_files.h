// Folders of data files written for a test: the package's data file with a
// test password, read and written back byte for byte.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "datafile/law_file.h"
#include "datafile/record_file.h"

namespace datafile_test {

constexpr const char* kPassword = "Tested Passwd1";

struct TempDir {
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lawdata-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path, ignored);
  }
  std::string File(const std::string& name) const { return path + "/" + name; }
  std::string path;
};

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The package's data file with two records, or none for another layout.
inline void WriteLawFile(const std::string& dir, const std::string& password = kPassword,
                         datafile::FileDeclaration declaration = datafile::LawFileDeclaration()) {
  datafile::RecordFile file(declaration, dir, password, nullptr);
  std::vector<datafile::RecordFile::Record> records;
  if (declaration.RecordLength() == 10)
    records = {PackRecord(declaration, {"F", "1"}, {1.0}), PackRecord(declaration, {"A", "2"}, {2.5})};
  file.Write(records, datafile::KeyDerivation::Minimum());
  ASSERT_EQ(file.ErrorCode(), 0) << file.ErrorText();
}

}  // namespace datafile_test
