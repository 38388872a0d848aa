// The file services that starting programs needs: finding a program by a
// name that reached us upper-cased, and the private swap file with its free
// space check. Names are compared without regard to case, as DOS compared
// them, preferring the exact spelling when both exist.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform {

// An open file, positioned and moved through whole buffers.
class File {
 public:
  virtual ~File() = default;
  virtual bool SeekToStart() = 0;
  // Bytes written or read (fewer at an error or at the end of the file),
  // or -1 when nothing could be moved because of an error.
  virtual std::int64_t Write(std::span<const std::uint8_t> bytes) = 0;
  virtual std::int64_t Read(std::span<std::uint8_t> bytes) = 0;
  // Makes what was written durable.
  virtual bool Commit() = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Folder for the swap file: $TMPDIR, or /tmp when that is unset or empty.
  virtual std::string SwapDirectory();
  // Is there an entry of exactly this name (of any kind)?
  virtual bool Exists(const std::string& path);
  // Bytes free for this user on the file system that holds path's folder;
  // -1 when that cannot be learnt.
  virtual std::int64_t FreeBytes(const std::string& path);
  // A new file, readable and writable by its owner only. Never opens an
  // existing entry or follows a symbolic link; nullptr when it cannot.
  virtual std::unique_ptr<File> CreatePrivate(const std::string& path);
  virtual bool Remove(const std::string& path);

  // The regular file that path names, each part of it matched without
  // regard to case (the exact spelling first). With executable_only, only a
  // file this user may execute counts. The result is path with the spelling
  // found on disk.
  virtual std::optional<std::string> FindFile(const std::string& path, bool executable_only);
  virtual std::string CurrentDirectory();
  // The folders of PATH in order; an empty entry stands for ".".
  virtual std::vector<std::string> SearchPath();
};

// Whole-file helpers; false with a message on failure. WriteFileAtomically
// writes a temporary file beside the target and renames it.
bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error);
bool WriteFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes, unsigned mode,
                         std::string& error);

}  // namespace platform
