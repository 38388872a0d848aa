#include "viewer/files/image_cache.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/files.h"
#include "platform/mapped_file.h"
#include "platform/sha256.h"
#include "viewer/core/own_document.h"
#include "viewer/files/docimage_run.h"

namespace files {
namespace {

constexpr int kWidestProse = 100;
constexpr int kNarrowest = 20, kWidest = 255;

// Makes folder and its missing parents, owner-only; true when it is there.
bool MakeFolders(const std::string& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  const std::string parent = platform::FolderOf(folder);
  if (parent != folder && parent != "." && !MakeFolders(parent)) return false;
  return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

SourceImage Mapped(const std::string& path, bool from_cache) {
  auto file = std::make_shared<platform::MappedFile>();
  std::string error;
  if (!file->Open(path, error)) return {{}, nullptr, false, error};
  return {file->Bytes(), file, from_cache, {}};
}

bool Sound(const SourceImage& image) {
  return !image.bytes.empty() && viewer::DocumentFromBytes(image.bytes, image.keeper).document.has_value();
}

std::vector<std::string> DocimageArguments(const FileSource& source, int width, const std::string& output,
                                           bool latin1) {
  std::vector<std::string> arguments{"build", "-", "-o", output};
  if (latin1) arguments.insert(arguments.end(), {"--encoding", "latin1"});
  if (source.kind == SourceKind::Markdown) {
    arguments.insert(arguments.end(), {"--from", "markdown", "--width", std::to_string(width)});
  } else {
    // Text keeps its lines; only those too long for a line are filled.
    arguments.insert(arguments.end(), {"--from", "text", "--wrap"});
  }
  return arguments;
}

SourceImage Compile(const FileSource& source, int width, const std::string& output, const CacheSetup& cache,
                    int diagnostics_fd) {
  const LayoutInput input = PrepareForLayout(*source.bytes);
  const std::span<const std::uint8_t> bytes =
      input.changed.empty() ? std::span(*source.bytes) : std::span(input.changed);
  const DocimageRun run = RunDocimage(cache.docimage, DocimageArguments(source, width, output, input.latin1), bytes,
                                      source.path, diagnostics_fd);
  if (!run.built) return {{}, nullptr, false, run.error};
  return Mapped(output, false);
}

// Without a cache, the image lives in a folder of its own until it is
// mapped.
SourceImage CompileOnce(const FileSource& source, int width, const CacheSetup& cache, int diagnostics_fd) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = platform::Join(tmp && *tmp ? tmp : "/tmp", "docview.XXXXXX");
  if (!::mkdtemp(pattern.data()))
    return {{}, nullptr, false, "cannot make a folder for the layout: " + std::string(std::strerror(errno))};
  const std::string output = platform::Join(pattern, "image.img");
  SourceImage image = Compile(source, width, output, cache, diagnostics_fd);
  ::unlink(output.c_str());
  ::rmdir(pattern.c_str());
  return image;
}

}  // namespace

std::string CacheFolderFromEnvironment() {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  if (xdg && *xdg == '/') return platform::Join(xdg, "docview");
  const char* home = std::getenv("HOME");
  if (home && *home) return platform::Join(platform::Join(home, ".cache"), "docview");
  return {};
}

int ProseWidth(int columns, int asked) {
  const int width = asked > 0 ? asked : std::min(columns - 2, kWidestProse);
  return std::clamp(width, kNarrowest, kWidest);
}

std::string CacheName(const FileSource& source, int width) {
  const std::string digest = platform::HexDigest(platform::Sha256(*source.bytes));
  const bool markdown = source.kind == SourceKind::Markdown;
  return digest + (markdown ? "-md-w" + std::to_string(width) : std::string("-text")) + "-v" DOCVIEW_VERSION ".img";
}

SourceImage ImageOf(const FileSource& source, int width, const CacheSetup& cache, int diagnostics_fd) {
  if (source.kind == SourceKind::Image) return {*source.bytes, source.bytes, false, {}};
  if (cache.folder.empty() || !MakeFolders(cache.folder)) return CompileOnce(source, width, cache, diagnostics_fd);
  const std::string path = platform::Join(cache.folder, CacheName(source, width));
  if (::access(path.c_str(), F_OK) == 0) {
    SourceImage cached = Mapped(path, true);
    if (Sound(cached)) return cached;
    // A damaged layout of our own goes; docimage makes it again.
    ::unlink(path.c_str());
  }
  return Compile(source, width, path, cache, diagnostics_fd);
}

}  // namespace files
