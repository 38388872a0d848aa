// lawdata: writes the launcher's data file FD_LAW.DAT and its key file into a
// folder, encrypted with the owner password from a launcher settings file.
//
//   lawdata SETTINGS-FILE OUTPUT-FOLDER
//
// The password is read from the settings file only, never from the command
// line, and is never printed.
#include <cstdio>
#include <optional>
#include <string>

#include "datafile/law_file.h"
#include "datafile/record_file.h"
#include "datafile/settings.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: lawdata SETTINGS-FILE OUTPUT-FOLDER\n");
    return 2;
  }
  std::string error;
  std::optional<datafile::Secret> password =
      datafile::ReadSecretSetting(argv[1], datafile::kOwnerPasswordSetting, &error);
  if (!error.empty()) {
    std::fprintf(stderr, "lawdata: settings file: %s\n", error.c_str());
    return 1;
  }
  if (!password || password->empty()) {
    std::fprintf(stderr, "lawdata: %s has no %s setting\n", argv[1], datafile::kOwnerPasswordSetting);
    return 1;
  }
  datafile::FileDeclaration declaration = datafile::LawFileDeclaration();
  datafile::RecordFile file(declaration, argv[2], std::move(*password), nullptr);
  // One record for each of the package's documents.
  file.Write(
      {datafile::PackRecord(declaration, {"F", "1"}, {1.0}), datafile::PackRecord(declaration, {"A", "2"}, {2.0})},
      datafile::KeyDerivation::Interactive());
  if (file.ErrorCode() != datafile::file_error::kNone) {
    std::fprintf(stderr, "lawdata: cannot write %s in %s: %s\n", declaration.name.c_str(), argv[2], file.ErrorText().c_str());
    return 1;
  }
  return 0;
}
