// The data-file layer: a record file with one key file per key, encrypted
// with a key derived from the owner password. Every operation keeps an error
// code and text for the last operation (0 and "" on success). Conditions
// that leave the file unusable in a way no caller can handle (a record
// layout unlike the declaration, a damaged key file) go to the fatal handler.
//
// On disk, all numbers little-endian:
//   data file:  "DVRECD01", file id (16), layout text, identity text (each a
//               32-bit length and bytes), Argon2id opslimit and memlimit
//               (64-bit each), salt (16), record count, record length
//               (32-bit each); then a sealed check block (nonce 24, 8 bytes
//               + tag 16) whose additional data is all of the above; then
//               the records, each nonce 24 + sealed record + tag 16, bound
//               to the file id and record number.
//   key file:   "DVKEYF01", file id (16), record count, key number (32-bit
//               each), then one sealed block (nonce 24) of entries (the key
//               bytes, then the 32-bit record number), sorted by key, with
//               the header as additional data.
// Sealing is XChaCha20-Poly1305 (libsodium's AEAD); the key is Argon2id over
// the password and the file's salt, with the limits stored in the file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "datafile/secret.h"

namespace datafile {

// Error codes and texts of the layer.
namespace file_error {
constexpr int kNone = 0;
constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kTooManyOpenFiles = 4;
constexpr int kAccessDenied = 5;
constexpr int kNotEnoughMemory = 8;
constexpr int kDiskFull = 28;
constexpr int kNoMatch = 29;
constexpr int kDamaged = 30;
constexpr int kIoError = 31;
constexpr int kReadOnly = 33;
constexpr int kInvalidRecordDeclaration = 41;
constexpr int kKeyFileMustBeRebuilt = 46;
constexpr int kInvalidKeyFile = 47;
constexpr int kMemoFileNotFound = 73;
constexpr int kNoCreateAttribute = 89;
constexpr int kNotAFile = 90;  // a folder, device or FIFO where a file belongs
constexpr int kTooLarge = 91;  // above platform::kWholeFileLimit
}  // namespace file_error
std::string_view FileErrorText(int code);

enum class FieldType { Text, Float };
struct FieldDeclaration {
  FieldType type;
  int length;
};

struct FileDeclaration {
  std::string name;  // the data file, e.g. "FD_LAW.DAT"
  std::string prefix;  // record prefix
  std::string label;  // record label
  std::vector<FieldDeclaration> fields;
  std::vector<std::vector<int>> keys;  // each key: field numbers (1-based), in order
  bool encrypted = true;
  bool may_create = false;

  int RecordLength() const;
  // What the record layout looks like, and what else identifies the file.
  std::string LayoutText() const;
  std::string IdentityText() const;
  // The key file of key n (1-based): the data file's name with extension Knn.
  std::string KeyFileName(int key) const;
};

// Argon2id limits written into a new file.
struct KeyDerivation {
  std::uint64_t opslimit;
  std::uint64_t memlimit;
  static KeyDerivation Interactive();
  static KeyDerivation Minimum();  // for tests: fast, still a real derivation
};

class DataFile {
 public:
  virtual ~DataFile() = default;
  virtual std::string Name() const = 0;
  virtual void Open() = 0;
  virtual void Build() = 0;
  virtual void Create() = 0;
  virtual int ErrorCode() const = 0;
  virtual std::string ErrorText() const = 0;
};

class RecordFile : public DataFile {
 public:
  // Called with the code and text of a fatal condition; expected not to return.
  using FatalHandler = std::function<void(int code, std::string_view text)>;
  // A record: the bytes of its fields, RecordLength() long.
  using Record = std::vector<std::uint8_t>;

  // The password is wiped as soon as a key made from it opens the file;
  // from then on only that file opens, and no new one can be written.
  RecordFile(FileDeclaration declaration, std::string directory, Secret password, FatalHandler fatal);
  RecordFile(FileDeclaration declaration, std::string directory, std::string_view password, FatalHandler fatal);
  ~RecordFile() override;
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  std::string Name() const override { return declaration_.name; }
  void Open() override;
  void Build() override;
  void Create() override;
  int ErrorCode() const override { return code_; }
  std::string ErrorText() const override { return std::string(FileErrorText(code_)); }

  // Writes a new data file holding these records and its key files, whatever
  // the declaration says about creating (this is how a package's file is made).
  void Write(const std::vector<Record>& records, KeyDerivation limits);

  std::string PathOf(const std::string& name) const;

 private:
  void SetError(int code) { code_ = code; }
  void Fatal(int code);
  void CloseAll();
  bool ReadDataHeader(std::vector<std::uint8_t>& contents);
  // key_ for the salt and limits; false with the error set.
  bool DeriveKey(const std::vector<std::uint8_t>& salt, KeyDerivation limits);
  bool CheckKeyFile(int key);
  bool ReadRecords(std::vector<Record>& records);
  // The records of the whole file's bytes, each authenticated.
  bool UnsealRecords(const std::vector<std::uint8_t>& contents, std::vector<Record>& records);
  bool WriteKeyFile(int key, const std::vector<Record>& records);

  FileDeclaration declaration_;
  std::string directory_;
  Secret password_;
  FatalHandler fatal_;
  bool password_forgotten_ = false;
  int code_ = 0;
  int data_fd_ = -1;
  std::vector<int> key_fds_;
  bool read_only_ = false;
  // Filled by a successful header check.
  std::vector<std::uint8_t> file_id_;
  std::uint32_t record_count_ = 0;
  std::size_t records_offset_ = 0;
  Secret key_;
  // What key_ was derived with.
  std::vector<std::uint8_t> key_salt_;
  KeyDerivation key_limits_{0, 0};
};

// Packs the fields of a record declared as text, text, float.
RecordFile::Record PackRecord(const FileDeclaration& declaration, const std::vector<std::string>& texts,
                              const std::vector<double>& numbers);

}  // namespace datafile
