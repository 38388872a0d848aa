#include "viewer/output/send_to_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"
#include "viewer/core/damaged_lines.h"
#include "viewer/core/link_notes.h"
#include "viewer/output/output_text.h"

namespace output {

namespace key = platform::key;

inline constexpr std::string_view kOverwritePrompt = " File already exists, Overwrite? (Y/N) Y ";
inline constexpr std::string_view kWriteError = "File write error";

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool OutputFile::Create(const std::string& path) {
  path_ = path;
  buffer_.clear();
  stopped_ = false;
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  plain_ = fd_ >= 0 && ::fstat(fd_, &created_) == 0 && S_ISREG(created_.st_mode);
  return fd_ >= 0;
}

bool OutputFile::Flush() {
  bool ok = fd_ >= 0 && platform::WriteAllWaiting(fd_, buffer_, [this] { return !(stop_ && stop_()); });
  if (!ok && fd_ >= 0 && errno == 0) stopped_ = true;
  buffer_.clear();
  return ok;
}

bool OutputFile::Write(std::string_view bytes) {
  for (char c : bytes) {
    if (buffer_.size() == kFileBufferSize && !Flush()) return false;
    buffer_ += c;
  }
  return true;
}

bool OutputFile::Close() {
  if (fd_ < 0) return false;
  bool ok = Flush();
  if (::close(fd_) != 0) ok = false;
  fd_ = -1;
  return ok;
}

void OutputFile::CloseAndDelete() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  buffer_.clear();
  struct stat named{};
  if (plain_ && ::stat(path_.c_str(), &named) == 0 && named.st_dev == created_.st_dev && named.st_ino == created_.st_ino)
    ::unlink(path_.c_str());
  plain_ = false;
}

// Asks before an existing file is replaced; true when writing may go on.
// A folder is not offered for replacing: creating the file then fails.
bool FileSender::MayWrite() {
  struct stat st{};
  if (::stat(state.LastFileName.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return true;
  viewer_.status().DrawStatusRows();
  std::uint8_t key = prompts_.AskChoice(kOverwritePrompt, "YN\r\x1b");
  return key == 'Y';
}

// A write error: the message, and the file the sending made is removed.
void FileSender::Fail(OutputFile& file) {
  if (file.Stopped()) return Cancel(file);
  file.CloseAndDelete();
  prompts_.ShowUntilEsc(kWriteError);
  viewer_.status().DrawStatusRows();
}

void FileSender::Cancel(OutputFile& file) {
  file.CloseAndDelete();
  viewer_.status().DrawStatusRows();
  viewer_.RedrawWindow();
}

void FileSender::SendToFile() {
  if (!prompts_.AskOutputRange()) return;
  state.LastFileName = prompts_.AskLine("Filename to send to: ", state.LastFileName, kLongestFileName);
  if (prompts_.LastPromptKey() == key::kEsc) {
    viewer_.status().DrawStatusRows();
    return;
  }
  if (!MayWrite()) return;

  toolkit::Toolkit& tk = viewer_.toolkit();
  auto esc_pressed = [this, &tk] {
    if (!viewer_.platform().KeyAvailable()) return false;
    std::uint8_t key = tk.GetKey();
    return key == key::kEsc && !tk.key_reader.ExtendedKey;
  };
  OutputFile file;
  file.SetStopCheck([this] { return prompts_.EscWhileWaiting(); });
  if (!file.Create(state.LastFileName)) {
    prompts_.ShowUntilEsc((errno == ENXIO ? "Nothing reads from " : "Cannot create ") + state.LastFileName);
    viewer_.status().DrawStatusRows();
    return;
  }
  constexpr std::string_view k_sending = " . . . sending text to ";
  const std::string notice =
      std::string(k_sending) +
      toolkit::FitMessage(toolkit::UpperCase(state.LastFileName), platform::kColumns - k_sending.size() - 1) + " ";
  auto show_notice = [this, &notice] { viewer::WriteStatusRow(viewer_, notice, viewer_.window().MessageAttr); };
  show_notice();
  viewer::OverlayWhileShown overlay(viewer_, show_notice);

  if (!state.FileCharset) state.FileCharset = platform::FileCharsetFromEnvironment();
  const platform::TextCharset charset = *state.FileCharset;
  const std::string_view line_end = platform::TextLineEnd(charset);
  state.FileWriteFailed = !file.Write(std::string(line_end) + std::string(line_end));
  if (state.FileWriteFailed) return Fail(file);

  const int margin = viewer_.document().Margin();
  const bool utf8 = viewer_.document().IsUtf8();
  const viewer::OutputRangeState& range = prompts_.range;
  viewer::DamagedLines damaged;
  // Links get footnote numbers; each section's targets follow its last line.
  viewer::LinkNotes notes(viewer_.document());
  const auto write_notes = [&] {
    const std::vector<std::string> list = notes.TakeList();
    if (!list.empty()) state.FileWriteFailed = !file.Write(std::string(line_end)) || state.FileWriteFailed;
    for (const std::string& note : list)
      state.FileWriteFailed =
          !file.Write(platform::EncodeText(note, charset) + std::string(line_end)) || state.FileWriteFailed;
  };
  for (image::LineNumber n = range.OutputFirstLine; n <= range.OutputLastLine; ++n) {
    if (n > range.OutputFirstLine && viewer_.SectionCount() > 0 &&
        viewer_.document().SectionStart(viewer_.document().SectionOf(n)) == n)
      write_notes();
    const auto [read, cell_line] = viewer_.GetLineText(n, true);
    damaged.Check(viewer_.document(), n);
    if (IsScreenOnlyLine(read, cell_line)) continue;
    const std::string text = cell_line ? read : notes.Numbered(n, read);
    // A UTF-8 document's lines are UTF-8 already.
    const std::string line = TranslateForFile(WithMargin(text, margin, utf8));
    state.FileWriteFailed =
        !file.Write(utf8 ? platform::EncodeUtf8Text(line, charset) : platform::EncodeText(line, charset));
    if (!file.Write(line_end)) state.FileWriteFailed = true;
    if (esc_pressed()) return Cancel(file);
    if (state.FileWriteFailed) return Fail(file);
  }

  write_notes();
  if (state.FileWriteFailed) return Fail(file);
  // The last buffered part reaches the disk only now; a failure here is a
  // write error like any other.
  state.FileWriteFailed = !file.Close();
  image::ResetLineDecoder(viewer_.decoder);
  if (state.FileWriteFailed) {
    // Closed already: the partial file is removed by its name.
    if (file.Stopped()) return Cancel(file);
    return Fail(file);
  }
  // The sound lines are in the file; the holes are named once.
  if (damaged.Any()) return prompts_.ShowUntilEsc(damaged.RowMessage());
  viewer_.status().DrawStatusRows();
}

}  // namespace output
