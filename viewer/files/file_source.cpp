#include "viewer/files/file_source.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/files.h"
#include "viewer/core/own_document.h"

namespace files {
namespace {

constexpr std::size_t kHeadBytes = 64 * 1024;

std::string Refusal(const std::string& path, std::string_view why) {
  return "docview: " + path + ": " + std::string(why);
}

std::string LastPart(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const std::size_t slash = trimmed.rfind('/');
  return slash == std::string::npos || trimmed.size() == 1 ? trimmed : trimmed.substr(slash + 1);
}

bool IsHeading(std::string_view line) {
  std::size_t hashes = 0;
  while (hashes < line.size() && line[hashes] == '#') ++hashes;
  return hashes >= 1 && hashes <= 6 && (hashes == line.size() || line[hashes] == ' ');
}

bool IsFence(std::string_view line) { return line.starts_with("```") || line.starts_with("~~~"); }

bool IsShownControl(std::uint8_t b) {
  return (b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != '\f') || b == 0x7F;
}

// Well-formed UTF-8 throughout (overlong forms and surrogates aside, which
// docimage judges itself).
bool IsUtf8(std::span<const std::uint8_t> bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const std::uint8_t b = bytes[i];
    const std::size_t length = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > bytes.size()) return false;
    for (std::size_t k = 1; k < length; ++k)
      if ((bytes[i + k] & 0xC0) != 0x80) return false;
    i += length;
  }
  return true;
}

}  // namespace

LayoutInput PrepareForLayout(std::span<const std::uint8_t> bytes) {
  LayoutInput input;
  input.latin1 = !IsUtf8(bytes);
  const bool controls = std::any_of(bytes.begin(), bytes.end(), IsShownControl);
  const bool c1 =
      input.latin1 && std::any_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b >= 0x80 && b < 0xA0; });
  if (!controls && !c1) return input;
  input.changed.reserve(bytes.size() + bytes.size() / 8);
  for (std::uint8_t b : bytes) {
    if (IsShownControl(b)) {
      input.changed.push_back('^');
      input.changed.push_back(b == 0x7F ? '?' : static_cast<std::uint8_t>(b + 0x40));
    } else {
      input.changed.push_back(input.latin1 && b >= 0x80 && b < 0xA0 ? '?' : b);
    }
  }
  return input;
}

bool IsMarkdownName(std::string_view path) {
  return path.ends_with(".md") || path.ends_with(".markdown") || path.ends_with(".mdown");
}

bool LooksBinary(std::span<const std::uint8_t> bytes) {
  const std::span<const std::uint8_t> head = bytes.first(std::min(bytes.size(), kHeadBytes));
  return std::find(head.begin(), head.end(), 0) != head.end();
}

bool LooksLikeMarkdown(std::span<const std::uint8_t> bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), std::min(bytes.size(), kHeadBytes));
  int marks = 0;
  bool first = true;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
    const bool mark = IsHeading(line) || IsFence(line);
    if (first && IsHeading(line)) return true;
    first = false;
    if (mark && ++marks >= 3) return true;
  }
  return false;
}

ReadSource ReadFileSource(const std::string& path, bool as_text) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {std::nullopt, Refusal(path, std::strerror(errno))};
  if (S_ISDIR(st.st_mode)) return {std::nullopt, Refusal(path, "is a directory")};
  if (!S_ISREG(st.st_mode)) return {std::nullopt, Refusal(path, "is not a regular file (a FIFO or a device)")};
  auto bytes = std::make_shared<std::vector<std::uint8_t>>();
  std::string error;
  if (!platform::ReadWholeFile(path, *bytes, error, kSourceLimit)) return {std::nullopt, "docview: " + error};
  FileSource source{path, LastPart(path), SourceKind::Text, nullptr};
  if (viewer::LooksLikeImage(*bytes)) source.kind = SourceKind::Image;
  else if (LooksBinary(*bytes) && !as_text)
    return {std::nullopt, Refusal(path, "binary file; --text shows it as text")};
  else if (IsMarkdownName(path) || LooksLikeMarkdown(*bytes)) source.kind = SourceKind::Markdown;
  source.bytes = std::move(bytes);
  return {std::move(source), {}};
}

}  // namespace files
