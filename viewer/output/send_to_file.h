// Sending a range of the document to a text file: the decoded text of each
// line with the margin in front, emphasis as angle brackets, after two
// empty lines. The file is in the user's character set (platform's
// text_charset.h): UTF-8 with LF line ends, or code page 437 with CR LF.
//
// The file is opened without blocking, so that a FIFO nobody reads is
// refused at once; while a FIFO's reader takes no bytes, Esc stops the
// sending. A file the sending created is removed again when it ends in a
// write error, as when Esc cancels it.
#pragma once

#include <limits.h>
#include <sys/stat.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/text_charset.h"
#include "viewer/core/prompts.h"
#include "viewer/core/viewer.h"

namespace output {

inline constexpr std::size_t kFileBufferSize = 1024;
// The longest file name the prompt takes: the system's limit on a path.
inline constexpr int kLongestFileName = PATH_MAX - 1;

// The send-to-file module.
struct SendState {
  std::string LastFileName;  // as typed, up to kLongestFileName; the default of the next prompt
  bool FileWriteFailed = false;
  // From the environment when the first file is written (reading the
  // user's locale costs a start that writes no file).
  std::optional<platform::TextCharset> FileCharset;
};

// A file written through a 1024-byte buffer. File names are used as typed.
class OutputFile {
 public:
  OutputFile() { buffer_.reserve(kFileBufferSize); }
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates the file, or empties it when it exists. Never waits: false
  // (errno ENXIO) for a FIFO nobody reads.
  bool Create(const std::string& path);
  // False when a write to the file failed, or stop said so while the file
  // took no bytes; the bytes after the failure are not written.
  bool Write(std::string_view bytes);
  // Polled while the file takes no bytes (a FIFO whose reader is slow).
  void SetStopCheck(std::function<bool()> stop) { stop_ = std::move(stop); }
  bool Stopped() const { return stopped_; }
  // Writes what is buffered and closes; false when either failed.
  bool Close();
  // Closes (when still open) and removes the file Create made, unless it
  // is not a plain file (a device such as /dev/full is never removed) or
  // its name now stands for another file.
  void CloseAndDelete();

 private:
  bool Flush();

  std::string path_;
  std::string buffer_;
  std::function<bool()> stop_;
  bool stopped_ = false;
  bool plain_ = false;
  struct stat created_ {};
  int fd_ = -1;
};

class FileSender {
 public:
  FileSender(viewer::Viewer& viewer, viewer::Prompts& prompts) : viewer_(viewer), prompts_(prompts) {}

  SendState state;

  void SendToFile();

 private:
  bool MayWrite();
  void Fail(OutputFile& file);
  void Cancel(OutputFile& file);

  viewer::Viewer& viewer_;
  viewer::Prompts& prompts_;
};

}  // namespace output
