// A file named on the command line, read and sorted before the terminal is
// touched: Markdown (by its name or its content), plain text, or a document
// image (raw of either kind, or a reader that carries one). Folders,
// devices, FIFOs and binary files are refused with a line that says why.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace files {

enum class SourceKind { Markdown, Text, Image };

struct FileSource {
  std::string path;  // as given
  std::string name;  // as the title row shows it: the path's last part
  SourceKind kind = SourceKind::Text;
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;  // the whole file, read once
};

struct ReadSource {
  std::optional<FileSource> source;
  std::string error;  // "docview: PATH: why" when source is empty
};

// The most a file named on the command line may hold.
inline constexpr std::size_t kSourceLimit = std::size_t{512} << 20;

// as_text: a binary file is taken as text instead of being refused.
ReadSource ReadFileSource(const std::string& path, bool as_text);

bool IsMarkdownName(std::string_view path);
// Markdown by content: the first line that is not blank is an ATX heading,
// or headings and fences make up several lines of the file's head.
bool LooksLikeMarkdown(std::span<const std::uint8_t> bytes);
// NUL bytes in the file's head, as pagers judge.
bool LooksBinary(std::span<const std::uint8_t> bytes);

// A source as docimage takes it: control characters other than Tab, line
// ends and form feed shown as ^X (as pagers show them), and a file that is
// not UTF-8 read as Latin-1 (its bytes 80h..9Fh, which Latin-1 leaves to
// controls, shown as ?).
struct LayoutInput {
  std::vector<std::uint8_t> changed;  // empty when the file goes as it is
  bool latin1 = false;
};
LayoutInput PrepareForLayout(std::span<const std::uint8_t> bytes);

}  // namespace files
