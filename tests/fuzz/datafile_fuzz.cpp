// Fuzzes the data-file layer on damaged copies of a sound data
// file and key file: opening never fails without its error text, the pair
// opens exactly when neither file was changed, and when only the key file is damaged so that
// it must be rebuilt, the rebuild from the intact data file gives a pair
// that opens.
//
// Input: byte 0: bit 0 edits the key file instead of the data file, bit 1
// rebuilds the key file after a failed open, bits 2..7 the bytes cut off
// the end of the edited file (0..63); then edits of three bytes each (a
// position, little-endian, taken modulo the file's size; a value XORed in).
// An edit that raises the key derivation's cost above a few times the
// least is skipped, so that every input stays cheap.
#include <sodium.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "datafile/law_file.h"
#include "datafile/record_file.h"
#include "tests/fuzz/scratch.h"
#include "tests/output/temp_dir.h"

using namespace datafile;

namespace {

const std::string kPassword = "fuzzing password";

using Bytes = std::vector<std::uint8_t>;

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::uint64_t Le64(const Bytes& bytes, std::size_t at) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | bytes[at + static_cast<std::size_t>(i)];
  return value;
}

[[noreturn]] void Found(const char* what, int code) {
  std::fprintf(stderr, "%s (error %d: %s)\n", what, code, std::string(FileErrorText(code)).c_str());
  std::abort();
}

// The sound pair every input starts from, made once with the least cost.
struct Sound {
  Sound() {
    RecordFile file(declaration, folder.path().string(), kPassword, nullptr);
    file.Write({PackRecord(declaration, {"F", "1"}, {1.0}), PackRecord(declaration, {"A", "2"}, {2.0}),
                PackRecord(declaration, {"Z", "9"}, {-3.5})},
               KeyDerivation::Minimum());
    if (file.ErrorCode() != file_error::kNone) Found("the sound data file cannot be written", file.ErrorCode());
    data = ReadFile(DataPath());
    key = ReadFile(KeyPath());
    // Magic, file id, then the two sized texts: the limits follow.
    limits_at = 8 + 16 + 4 + declaration.LayoutText().size() + 4 + declaration.IdentityText().size();
  }
  std::string DataPath() const { return folder.File(declaration.name); }
  std::string KeyPath() const { return folder.File(declaration.KeyFileName(1)); }

  FileDeclaration declaration = LawFileDeclaration();
  output_test::TempDir folder{fuzzing::ScratchBase()};
  Bytes data, key;
  std::size_t limits_at = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
  if (size < 1) return 0;
  static Sound sound;
  const bool edit_key = input[0] & 1;
  const bool rebuild = input[0] & 2;
  const std::size_t cut = input[0] >> 2;
  Bytes data = sound.data, key = sound.key;
  Bytes& edited = edit_key ? key : data;
  for (std::size_t at = 1; at + 3 <= size; at += 3) {
    std::size_t position = (input[at] | (input[at + 1] << 8)) % edited.size();
    edited[position] ^= input[at + 2];
  }
  edited.resize(edited.size() - std::min(cut, edited.size()));
  const bool changed = data != sound.data || key != sound.key;
  if (data.size() >= sound.limits_at + 16) {
    std::uint64_t ops = Le64(data, sound.limits_at), mem = Le64(data, sound.limits_at + 8);
    if (ops > 3 * crypto_pwhash_argon2id_OPSLIMIT_MIN || mem > 4 * crypto_pwhash_argon2id_MEMLIMIT_MIN) return 0;
  }
  WriteFile(sound.DataPath(), data);
  WriteFile(sound.KeyPath(), key);

  bool fatal = false;
  RecordFile file(sound.declaration, sound.folder.path().string(), kPassword, [&fatal](int, std::string_view) { fatal = true; });
  file.Open();
  const int code = file.ErrorCode();
  if ((code == file_error::kNone) != file.ErrorText().empty()) Found("an error code and its text disagree", code);
  if (!changed && code != file_error::kNone) Found("the sound pair does not open", code);
  if (changed && code == file_error::kNone) Found("a changed file opens as if sound", code);
  if (code != file_error::kKeyFileMustBeRebuilt || !rebuild || fatal) return 0;
  file.Build();
  if (!edit_key) return 0;
  if (file.ErrorCode() != file_error::kNone) Found("the key file cannot be rebuilt from the intact data file", file.ErrorCode());
  RecordFile again(sound.declaration, sound.folder.path().string(), kPassword, nullptr);
  again.Open();
  if (again.ErrorCode() != file_error::kNone) Found("the rebuilt pair does not open", again.ErrorCode());
  return 0;
}
