// File services: writing a whole buffer, replacing a file in one step,
// joining names, and what starting programs needs: finding a program by a
// name that reached us upper-cased, and the private swap file with its free
// space check. Names are compared without regard to case, as DOS compared
// them, preferring the exact spelling when both exist.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Writes every byte to fd, going on after interruptions and short writes.
// False at the first error, with errno telling why; *written (when given)
// is what reached the file before it.
bool WriteAll(int fd, const void* data, std::size_t size, std::size_t* written = nullptr);
inline bool WriteAll(int fd, std::string_view bytes) { return WriteAll(fd, bytes.data(), bytes.size()); }
inline bool WriteAll(int fd, std::span<const std::uint8_t> bytes) { return WriteAll(fd, bytes.data(), bytes.size()); }

// How long WriteAllWaiting waits at a time for a descriptor to take bytes.
constexpr int kWriteWaitTickMs = 20;
// WriteAll for a non-blocking fd (a pipe, a FIFO, a device): while it takes
// no bytes, waits kWriteWaitTickMs at a time and then asks keep_waiting;
// never spins on a device that says it is writable when it is not. False
// at the first error with errno telling why, or with errno 0 once
// keep_waiting said no.
bool WriteAllWaiting(int fd, std::string_view bytes, const std::function<bool()>& keep_waiting);

// folder/name with one slash between them; name alone for an empty folder.
std::string Join(const std::string& folder, const std::string& name);

// The most a whole-file read takes in; a longer file is refused. Far above
// any document source, image, viewer program or data file of this package.
constexpr std::size_t kWholeFileLimit = std::size_t{64} << 20;
// A size limit as the messages name it: "64 MiB".
std::string LimitText(std::size_t limit);

// Everything fd holds from where it stands. False with errno on a read
// error, or EFBIG once more than limit bytes came.
bool ReadAll(int fd, std::vector<std::uint8_t>& bytes, std::size_t limit = kWholeFileLimit);
// The whole regular file at path. Anything else (a folder, a device, a
// FIFO) is refused without waiting for it, as is a file above the limit;
// false with a one-line message that names path.
bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error,
                   std::size_t limit = kWholeFileLimit);
// The same for a file that may hold secrets: its bytes go only into the
// memory that storage(size) hands out for the size the file has when it is
// opened (a file that grows meanwhile is cut there), never through a buffer
// of this layer's; size gets the number of bytes read.
bool ReadWholeFileInto(const std::string& path, const std::function<std::uint8_t*(std::size_t)>& storage,
                       std::size_t& size, std::string& error, std::size_t limit = kWholeFileLimit);

// The folder holding the program that is running; "." when it cannot be
// learnt.
std::string OwnFolder();

// The folder that holds path ("." for a bare name).
std::string FolderOf(const std::string& path);

// Creates a new file at path, read-write for its owner only whatever the
// umask; never opens an existing entry and never follows a symbolic link
// (a dangling one included). The descriptor, or -1 with errno.
int CreateNewFile(const std::string& path);

// Replaces the file at path with bytes in one step, so that a reader sees
// either the old file or the new one, never part of either. The bytes go to
// a new temporary file in the same folder, created only if no entry of
// that name exists (a planted link is never followed) and readable by its
// owner alone until it is complete; then it takes mode, is made durable,
// is renamed over path, and the folder is made durable. 0, or the errno
// value of the step that failed (the old file and the folder are then as
// they were).
// With CachedPages::Drop the file's pages then leave the page cache. A file
// written whole in one go is cached in pages as large as 2 MB, and a program
// that maps the file (a reader mapping its own image) takes every such page
// it touches into its memory whole; read back from the disk, the file comes
// in pages of the size its reader asks for.
enum class CachedPages { Keep, Drop };
int ReplaceFile(const std::string& path, std::span<const std::uint8_t> bytes, unsigned mode,
                CachedPages cached = CachedPages::Keep);
// Whether name is one of ReplaceFile's temporary files beside a file named
// base: base.tmp and one to six digits.
bool IsTemporaryName(std::string_view name, std::string_view base);

// What a file was when it was last seen. Replacing the file (a new one
// renamed over its name) or writing to it changes its stamp.
struct FileStamp {
  bool exists = false;
  std::uint64_t device = 0, inode = 0, size = 0;
  std::int64_t seconds = 0, nanoseconds = 0;  // of its last change
  bool operator==(const FileStamp&) const = default;
};
// The stamp of what path names now, or of an open file; a symbolic link is
// not followed. Async-signal-safe.
FileStamp StampOf(const char* path);
FileStamp StampOfOpen(int fd);

// An exclusive lock (flock) on the plain file at path: an open descriptor,
// or -1 with errno (EWOULDBLOCK after patience_ms, ENOENT for a missing
// file when create is false, EINVAL for anything but a plain file, ELOOP
// for a symbolic link). A missing file is made empty and owner-only when
// create is true. A writer that replaces the file renames another over its
// name while holding the lock, so a waiter that gets the lock on the old
// file takes it again on the one the name now stands for. Closing the
// descriptor releases the lock. Async-signal-safe.
int LockFile(const char* path, bool create, int patience_ms);

// LockFile held while alive.
class FileLock {
 public:
  FileLock(const std::string& path, bool create, int patience_ms);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  bool Held() const { return fd_ >= 0; }
  int Error() const { return error_; }  // errno of LockFile when not held
  int Fd() const { return fd_; }

 private:
  int fd_;
  int error_;
};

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

}  // namespace platform
