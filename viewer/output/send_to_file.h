// Sending a range of the document to a text file: the decoded text of each
// line with the margin in front, emphasis as angle brackets, CR LF line
// ends, after two empty lines.
#pragma once

#include <string>
#include <string_view>

#include "viewer/core/viewer.h"
#include "viewer/output/prompts.h"

namespace output {

inline constexpr std::size_t kFileBufferSize = 1024;

// The send-to-file module.
struct SendState {
  std::string LastFileName;  // as typed; the default of the next prompt
  bool FileWriteFailed = false;
};

// A file written through a 1024-byte buffer. File names are used as typed.
class OutputFile {
 public:
  OutputFile() { buffer_.reserve(kFileBufferSize); }
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates the file, or empties it when it exists.
  bool Create(const std::string& path);
  // False when a write to the file failed; the bytes after the failure are
  // not written.
  bool Write(std::string_view bytes);
  // Writes what is buffered and closes; false when either failed.
  bool Close();
  // Closes and removes the file, unless it is not a plain file (a device
  // such as /dev/full is never removed).
  void CloseAndDelete();

 private:
  bool Flush();

  std::string path_;
  std::string buffer_;
  int fd_ = -1;
};

class FileSender {
 public:
  FileSender(viewer::Viewer& viewer, Prompts& prompts) : viewer_(viewer), prompts_(prompts) {}

  SendState state;

  void SendToFile();

 private:
  bool MayWrite();
  void Fail(OutputFile& file);

  viewer::Viewer& viewer_;
  Prompts& prompts_;
};

}  // namespace output
