#include "datafile/record_file.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/files.h"

namespace datafile {

namespace {

constexpr std::string_view kDataMagic = "DVRECD01";
constexpr std::string_view kKeyMagic = "DVKEYF01";
constexpr std::size_t kIdSize = 16;
constexpr std::size_t kSaltSize = crypto_pwhash_SALTBYTES;
constexpr std::size_t kNonceSize = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t kTagSize = crypto_aead_xchacha20poly1305_ietf_ABYTES;
constexpr std::size_t kKeySize = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
constexpr std::size_t kMaxText = 1024;
constexpr std::string_view kCheckText = "FDRECOK!";
constexpr std::size_t kKeyHeaderSize = 8 + kIdSize + 4 + 4;

using Bytes = std::vector<std::uint8_t>;

void PutU32(Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void PutU64(Bytes& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void PutText(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }
void PutSized(Bytes& out, std::string_view text) {
  PutU32(out, static_cast<std::uint32_t>(text.size()));
  PutText(out, text);
}

// Reads from a byte buffer; any read past the end makes ok false.
struct Reader {
  const Bytes& in;
  std::size_t at = 0;
  bool ok = true;
  bool Has(std::size_t n) const { return ok && in.size() - at >= n && at <= in.size(); }
  std::uint64_t Number(int bytes) {
    if (!Has(static_cast<std::size_t>(bytes))) {
      ok = false;
      return 0;
    }
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<std::uint64_t>(in[at + static_cast<std::size_t>(i)]) << (8 * i);
    at += static_cast<std::size_t>(bytes);
    return v;
  }
  Bytes Take(std::size_t n) {
    if (!Has(n)) {
      ok = false;
      return {};
    }
    Bytes out(in.begin() + static_cast<std::ptrdiff_t>(at), in.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
    return out;
  }
  std::string Sized() {
    std::uint64_t n = Number(4);
    if (n > kMaxText) {
      ok = false;
      return {};
    }
    Bytes b = Take(static_cast<std::size_t>(n));
    return std::string(b.begin(), b.end());
  }
};

int CodeOfErrno(int error) {
  switch (error) {
    case ENOENT: return file_error::kFileNotFound;
    case ENOTDIR: return file_error::kPathNotFound;
    case EMFILE:
    case ENFILE: return file_error::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS: return file_error::kAccessDenied;
    case ENOMEM: return file_error::kNotEnoughMemory;
    case ENODEV: return file_error::kNotAFile;
    case EFBIG: return file_error::kTooLarge;
    case ENOSPC:
    case EDQUOT: return file_error::kDiskFull;
    default: return file_error::kIoError;
  }
}

// The whole file from its start.
bool ReadAll(int fd, Bytes& out) {
  out.clear();
  return lseek(fd, 0, SEEK_SET) == 0 && platform::ReadAll(fd, out);
}

// Writes a whole file under a temporary name and moves it into place, so a
// failed write leaves the old file as it was; the file keeps its mode.
// Returns 0 or an error code.
int ReplaceFile(const std::string& path, const Bytes& data) {
  struct stat info {};
  unsigned mode = stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0644;
  int error = platform::ReplaceFile(path, data, mode);
  return error == 0 ? file_error::kNone : CodeOfErrno(error);
}

Bytes Seal(const Bytes& plain, const Bytes& additional, const Secret& key) {
  Bytes out(kNonceSize + plain.size() + kTagSize);
  randombytes_buf(out.data(), kNonceSize);
  unsigned long long sealed_length = 0;
  crypto_aead_xchacha20poly1305_ietf_encrypt(out.data() + kNonceSize, &sealed_length, plain.data(), plain.size(),
                                             additional.data(), additional.size(), nullptr, out.data(), key.data());
  return out;
}

bool Unseal(const std::uint8_t* sealed, std::size_t sealed_size, const Bytes& additional, const Secret& key,
            Bytes& plain) {
  if (sealed_size < kNonceSize + kTagSize) return false;
  plain.assign(sealed_size - kNonceSize - kTagSize, 0);
  unsigned long long plain_length = 0;
  return crypto_aead_xchacha20poly1305_ietf_decrypt(plain.data(), &plain_length, nullptr, sealed + kNonceSize,
                                                    sealed_size - kNonceSize, additional.data(), additional.size(),
                                                    sealed, key.data()) == 0;
}

Bytes RecordBinding(const Bytes& file_id, std::uint32_t number) {
  Bytes out = file_id;
  PutU32(out, number);
  return out;
}

bool LimitsAcceptable(std::uint64_t ops, std::uint64_t mem) {
  return ops >= crypto_pwhash_argon2id_OPSLIMIT_MIN && ops <= crypto_pwhash_argon2id_OPSLIMIT_SENSITIVE &&
         mem >= crypto_pwhash_argon2id_MEMLIMIT_MIN && mem <= crypto_pwhash_argon2id_MEMLIMIT_MODERATE;
}

}  // namespace

std::string_view FileErrorText(int code) {
  switch (code) {
    case file_error::kNone: return "";
    case file_error::kFileNotFound: return "FILE NOT FOUND";
    case file_error::kPathNotFound: return "PATH NOT FOUND";
    case file_error::kTooManyOpenFiles: return "TOO MANY OPEN FILES";
    case file_error::kAccessDenied: return "ACCESS DENIED";
    case file_error::kNotEnoughMemory: return "NOT ENOUGH MEMORY";
    case file_error::kDiskFull: return "DISK FULL";
    case file_error::kNoMatch: return "DATA FILE DOES NOT MATCH PROGRAM";
    case file_error::kDamaged: return "DATA FILE IS DAMAGED";
    case file_error::kReadOnly: return "FILE OPENED READ-ONLY";
    case file_error::kInvalidRecordDeclaration: return "INVALID RECORD DECLARATION";
    case file_error::kKeyFileMustBeRebuilt: return "KEY FILE MUST BE REBUILT";
    case file_error::kInvalidKeyFile: return "INVALID KEY FILE";
    case file_error::kMemoFileNotFound: return "MEMO FILE NOT FOUND";
    case file_error::kNoCreateAttribute: return "NO CREATE ATTRIBUTE";
    case file_error::kNotAFile: return "NOT A FILE";
    case file_error::kTooLarge: return "FILE TOO BIG";
    default: return "FILE READ/WRITE ERROR";
  }
}

int FileDeclaration::RecordLength() const {
  int total = 0;
  for (const FieldDeclaration& f : fields) total += f.length;
  return total;
}

std::string FileDeclaration::LayoutText() const {
  std::string out;
  for (const FieldDeclaration& f : fields) {
    if (!out.empty()) out += ',';
    out += (f.type == FieldType::Text ? 'C' : 'N') + std::to_string(f.length);
  }
  return out + "/" + std::to_string(RecordLength());
}

std::string FileDeclaration::IdentityText() const {
  std::string out = prefix + "|" + label;
  for (std::size_t k = 0; k < keys.size(); ++k) {
    out.append("|K").append(std::to_string(k + 1)).append("=");
    for (std::size_t i = 0; i < keys[k].size(); ++i) out.append(i ? "," : "").append(std::to_string(keys[k][i]));
  }
  return out + (encrypted ? "|E" : "|P");
}

std::string FileDeclaration::KeyFileName(int key) const {
  std::string base = name;
  std::size_t dot = base.find_last_of('.');
  if (dot != std::string::npos) base.resize(dot);
  char extension[8];
  std::snprintf(extension, sizeof extension, ".K%02d", key);
  return base + extension;
}

KeyDerivation KeyDerivation::Interactive() {
  return {crypto_pwhash_argon2id_OPSLIMIT_INTERACTIVE, crypto_pwhash_argon2id_MEMLIMIT_INTERACTIVE};
}
KeyDerivation KeyDerivation::Minimum() {
  return {crypto_pwhash_argon2id_OPSLIMIT_MIN, crypto_pwhash_argon2id_MEMLIMIT_MIN};
}

RecordFile::RecordFile(FileDeclaration declaration, std::string directory, Secret password, FatalHandler fatal)
    : declaration_(std::move(declaration)),
      directory_(std::move(directory)),
      password_(std::move(password)),
      fatal_(std::move(fatal)) {
  if (sodium_init() < 0) code_ = file_error::kNotEnoughMemory;
}

RecordFile::RecordFile(FileDeclaration declaration, std::string directory, std::string_view password,
                       FatalHandler fatal)
    : RecordFile(std::move(declaration), std::move(directory), Secret(password), std::move(fatal)) {}

RecordFile::~RecordFile() { CloseAll(); }

std::string RecordFile::PathOf(const std::string& name) const { return platform::Join(directory_, name); }

void RecordFile::CloseAll() {
  if (data_fd_ >= 0) close(data_fd_);
  data_fd_ = -1;
  for (int fd : key_fds_)
    if (fd >= 0) close(fd);
  key_fds_.clear();
  read_only_ = false;
}

bool RecordFile::DeriveKey(const std::vector<std::uint8_t>& salt, KeyDerivation limits) {
  // Once the password is gone, only the file the key was made for opens.
  if (password_forgotten_) {
    if (!key_.empty() && salt == key_salt_ && limits.opslimit == key_limits_.opslimit &&
        limits.memlimit == key_limits_.memlimit)
      return true;
    SetError(file_error::kAccessDenied);
    return false;
  }
  key_ = Secret(kKeySize);
  if (crypto_pwhash(key_.data(), key_.size(), reinterpret_cast<const char*>(password_.data()), password_.size(),
                    salt.data(), limits.opslimit, static_cast<std::size_t>(limits.memlimit),
                    crypto_pwhash_ALG_ARGON2ID13) != 0) {
    key_.Wipe();
    SetError(file_error::kNotEnoughMemory);
    return false;
  }
  key_salt_ = salt;
  key_limits_ = limits;
  return true;
}

void RecordFile::Fatal(int code) {
  CloseAll();
  SetError(code);
  if (fatal_) fatal_(code, FileErrorText(code));
}

namespace {

// Opens for reading and writing; a file without write permission bits, or one
// the system will not let us write, is opened for reading only.
int OpenReadWrite(const std::string& path, bool& read_only, int& error) {
  read_only = false;
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    error = errno;
    return -1;
  }
  // Without blocking, so that a FIFO put in the file's place cannot hold
  // the program up; only a regular file is read.
  constexpr int k_flags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = -1;
  if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0) fd = open(path.c_str(), O_RDWR | k_flags);
  if (fd < 0) {
    fd = open(path.c_str(), O_RDONLY | k_flags);
    read_only = fd >= 0;
  }
  if (fd < 0) {
    error = errno;
    return -1;
  }
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    error = ENODEV;  // reported as "NOT A FILE"
    return -1;
  }
  return fd;
}

int MissingFileCode(const std::string& directory) {
  struct stat info {};
  if (!directory.empty() && (stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)))
    return file_error::kPathNotFound;
  return file_error::kFileNotFound;
}

}  // namespace

void RecordFile::Open() {
  CloseAll();
  SetError(file_error::kNone);
  int error = 0;
  data_fd_ = OpenReadWrite(PathOf(declaration_.name), read_only_, error);
  if (data_fd_ < 0) {
    SetError(error == ENOENT ? MissingFileCode(directory_) : CodeOfErrno(error));
    return;
  }
  Bytes contents;
  if (!ReadAll(data_fd_, contents)) {
    SetError(CodeOfErrno(errno));
    return;
  }
  if (!ReadDataHeader(contents)) return;
  // Every record is checked now, so that damage shows at start, not when a
  // key file is next rebuilt.
  std::vector<Record> records;
  if (!UnsealRecords(contents, records)) return;
  for (Record& record : records) sodium_memzero(record.data(), record.size());
  if (read_only_) {
    SetError(file_error::kReadOnly);
    return;
  }
  for (int key = 1; key <= static_cast<int>(declaration_.keys.size()); ++key)
    if (!CheckKeyFile(key)) return;
}

bool RecordFile::ReadDataHeader(Bytes& contents) {
  Reader in{contents};
  Bytes magic = in.Take(kDataMagic.size());
  if (!in.ok || std::string(magic.begin(), magic.end()) != kDataMagic) {
    SetError(file_error::kNoMatch);
    return false;
  }
  Bytes file_id = in.Take(kIdSize);
  std::string layout = in.Sized();
  std::string identity = in.Sized();
  std::uint64_t ops = in.Number(8), mem = in.Number(8);
  Bytes salt = in.Take(kSaltSize);
  std::uint64_t count = in.Number(4), length = in.Number(4);
  if (!in.ok) {
    SetError(file_error::kNoMatch);
    return false;
  }
  if (layout != declaration_.LayoutText() || length != static_cast<std::uint64_t>(declaration_.RecordLength())) {
    Fatal(file_error::kInvalidRecordDeclaration);
    return false;
  }
  if (identity != declaration_.IdentityText() || !LimitsAcceptable(ops, mem)) {
    SetError(file_error::kNoMatch);
    return false;
  }
  std::size_t header_size = in.at;
  std::size_t check_size = kNonceSize + kCheckText.size() + kTagSize;
  std::size_t record_size = kNonceSize + length + kTagSize;
  if (contents.size() < header_size + check_size ||
      (contents.size() - header_size - check_size) != count * record_size) {
    SetError(file_error::kDamaged);
    return false;
  }
  if (!DeriveKey(salt, KeyDerivation{ops, mem})) return false;
  Bytes header(contents.begin(), contents.begin() + static_cast<std::ptrdiff_t>(header_size));
  Bytes check;
  if (!Unseal(contents.data() + header_size, check_size, header, key_, check) ||
      std::string(check.begin(), check.end()) != kCheckText) {
    key_.Wipe();
    SetError(file_error::kAccessDenied);
    return false;
  }
  // The key opens the file: the password is not needed any more.
  password_.Wipe();
  password_forgotten_ = true;
  file_id_ = file_id;
  record_count_ = static_cast<std::uint32_t>(count);
  records_offset_ = header_size + check_size;
  return true;
}

bool RecordFile::CheckKeyFile(int key) {
  bool read_only = false;
  int error = 0;
  int fd = OpenReadWrite(PathOf(declaration_.KeyFileName(key)), read_only, error);
  if (fd < 0) {
    SetError(error == ENOENT ? file_error::kKeyFileMustBeRebuilt : CodeOfErrno(error));
    return false;
  }
  key_fds_.push_back(fd);
  Bytes contents;
  if (!ReadAll(fd, contents)) {
    SetError(CodeOfErrno(errno));
    return false;
  }
  Reader in{contents};
  Bytes magic = in.Take(kKeyMagic.size());
  Bytes file_id = in.Take(kIdSize);
  std::uint64_t count = in.Number(4), number = in.Number(4);
  if (!in.ok || std::string(magic.begin(), magic.end()) != kKeyMagic || number != static_cast<std::uint64_t>(key)) {
    Fatal(file_error::kInvalidKeyFile);
    return false;
  }
  if (file_id != file_id_ || count != record_count_) {
    SetError(file_error::kKeyFileMustBeRebuilt);
    return false;
  }
  Bytes header(contents.begin(), contents.begin() + static_cast<std::ptrdiff_t>(kKeyHeaderSize));
  Bytes entries;
  std::size_t key_length = 0;
  for (int field : declaration_.keys[static_cast<std::size_t>(key - 1)])
    key_length += static_cast<std::size_t>(declaration_.fields[static_cast<std::size_t>(field - 1)].length);
  if (!Unseal(contents.data() + kKeyHeaderSize, contents.size() - kKeyHeaderSize, header, key_, entries) ||
      entries.size() != count * (key_length + 4)) {
    Fatal(file_error::kInvalidKeyFile);
    return false;
  }
  if (read_only) {
    SetError(file_error::kReadOnly);
    return false;
  }
  return true;
}

bool RecordFile::ReadRecords(std::vector<Record>& records) {
  Bytes contents;
  if (!ReadAll(data_fd_, contents)) {
    SetError(CodeOfErrno(errno));
    return false;
  }
  return UnsealRecords(contents, records);
}

bool RecordFile::UnsealRecords(const std::vector<std::uint8_t>& contents, std::vector<Record>& records) {
  std::size_t record_size = kNonceSize + static_cast<std::size_t>(declaration_.RecordLength()) + kTagSize;
  if (contents.size() != records_offset_ + record_count_ * record_size) {
    SetError(file_error::kDamaged);
    return false;
  }
  records.clear();
  for (std::uint32_t i = 0; i < record_count_; ++i) {
    Record record;
    if (!Unseal(contents.data() + records_offset_ + i * record_size, record_size, RecordBinding(file_id_, i + 1), key_,
                record)) {
      SetError(file_error::kDamaged);
      return false;
    }
    records.push_back(std::move(record));
  }
  return true;
}

bool RecordFile::WriteKeyFile(int key, const std::vector<Record>& records) {
  const std::vector<int>& fields = declaration_.keys[static_cast<std::size_t>(key - 1)];
  std::vector<std::pair<Bytes, std::uint32_t>> entries;
  for (std::uint32_t n = 0; n < records.size(); ++n) {
    Bytes value;
    for (int field : fields) {
      std::size_t offset = 0;
      for (int f = 1; f < field; ++f)
        offset += static_cast<std::size_t>(declaration_.fields[static_cast<std::size_t>(f - 1)].length);
      std::size_t length = static_cast<std::size_t>(declaration_.fields[static_cast<std::size_t>(field - 1)].length);
      value.insert(value.end(), records[n].begin() + static_cast<std::ptrdiff_t>(offset),
                   records[n].begin() + static_cast<std::ptrdiff_t>(offset + length));
    }
    entries.emplace_back(std::move(value), n + 1);
  }
  // Key order, then record order. Spelled out: g++ 12 at -O3 sees a false
  // overread in the comparison of a pair of vectors.
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first)
      return std::lexicographical_compare(a.first.begin(), a.first.end(), b.first.begin(), b.first.end());
    return a.second < b.second;
  });
  Bytes header;
  PutText(header, kKeyMagic);
  header.insert(header.end(), file_id_.begin(), file_id_.end());
  PutU32(header, static_cast<std::uint32_t>(records.size()));
  PutU32(header, static_cast<std::uint32_t>(key));
  Bytes plain;
  for (const auto& [value, number] : entries) {
    plain.insert(plain.end(), value.begin(), value.end());
    PutU32(plain, number);
  }
  Bytes file = header;
  Bytes sealed = Seal(plain, header, key_);
  file.insert(file.end(), sealed.begin(), sealed.end());
  int code = ReplaceFile(PathOf(declaration_.KeyFileName(key)), file);
  if (code != file_error::kNone) {
    SetError(code);
    return false;
  }
  return true;
}

void RecordFile::Build() {
  if (key_.empty()) {
    Open();
    if (key_.empty()) return;
  }
  SetError(file_error::kNone);
  std::vector<Record> records;
  if (!ReadRecords(records)) return;
  for (int fd : key_fds_) close(fd);
  key_fds_.clear();
  for (int key = 1; key <= static_cast<int>(declaration_.keys.size()); ++key) {
    if (!WriteKeyFile(key, records)) return;
    bool read_only = false;
    int error = 0;
    int fd = OpenReadWrite(PathOf(declaration_.KeyFileName(key)), read_only, error);
    if (fd < 0) {
      SetError(CodeOfErrno(error));
      return;
    }
    key_fds_.push_back(fd);
  }
}

void RecordFile::Create() {
  if (!declaration_.may_create) {
    SetError(file_error::kNoCreateAttribute);
    return;
  }
  Write({}, KeyDerivation::Interactive());
  if (code_ == file_error::kNone) Open();
}

void RecordFile::Write(const std::vector<Record>& records, KeyDerivation limits) {
  CloseAll();
  SetError(file_error::kNone);
  for (const Record& record : records)
    if (record.size() != static_cast<std::size_t>(declaration_.RecordLength())) {
      SetError(file_error::kInvalidRecordDeclaration);
      return;
    }
  file_id_.assign(kIdSize, 0);
  randombytes_buf(file_id_.data(), file_id_.size());
  Bytes salt(kSaltSize);
  randombytes_buf(salt.data(), salt.size());
  if (password_forgotten_) {
    SetError(file_error::kAccessDenied);  // a new file needs the password
    return;
  }
  if (!DeriveKey(salt, limits)) return;
  Bytes file;
  PutText(file, kDataMagic);
  file.insert(file.end(), file_id_.begin(), file_id_.end());
  PutSized(file, declaration_.LayoutText());
  PutSized(file, declaration_.IdentityText());
  PutU64(file, limits.opslimit);
  PutU64(file, limits.memlimit);
  file.insert(file.end(), salt.begin(), salt.end());
  PutU32(file, static_cast<std::uint32_t>(records.size()));
  PutU32(file, static_cast<std::uint32_t>(declaration_.RecordLength()));
  Bytes check = Seal(Bytes(kCheckText.begin(), kCheckText.end()), file, key_);
  file.insert(file.end(), check.begin(), check.end());
  for (std::uint32_t n = 0; n < records.size(); ++n) {
    Bytes sealed = Seal(records[n], RecordBinding(file_id_, n + 1), key_);
    file.insert(file.end(), sealed.begin(), sealed.end());
  }
  int code = ReplaceFile(PathOf(declaration_.name), file);
  if (code != file_error::kNone) {
    SetError(code);
    CloseAll();
    return;
  }
  record_count_ = static_cast<std::uint32_t>(records.size());
  for (int key = 1; key <= static_cast<int>(declaration_.keys.size()); ++key)
    if (!WriteKeyFile(key, records)) break;
  int kept = code_;
  CloseAll();
  SetError(kept);
}

RecordFile::Record PackRecord(const FileDeclaration& declaration, const std::vector<std::string>& texts,
                              const std::vector<double>& numbers) {
  RecordFile::Record record;
  std::size_t text = 0, number = 0;
  for (const FieldDeclaration& field : declaration.fields) {
    if (field.type == FieldType::Text) {
      std::string value = text < texts.size() ? texts[text++] : std::string();
      value.resize(static_cast<std::size_t>(field.length), ' ');
      record.insert(record.end(), value.begin(), value.end());
    } else {
      double value = number < numbers.size() ? numbers[number++] : 0.0;
      std::uint64_t bits = 0;
      std::memcpy(&bits, &value, sizeof bits);
      for (int i = 0; i < field.length; ++i) record.push_back(static_cast<std::uint8_t>(i < 8 ? bits >> (8 * i) : 0));
    }
  }
  return record;
}

}  // namespace datafile
