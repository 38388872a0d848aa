// docimage: builds document images from sources and Markdown files, binds
// them to docview, dumps them back to sources and checks them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "image/document.h"
#include "image/image_check.h"
#include "image/image_store.h"
#include "platform/cp437.h"
#include "platform/deflate.h"
#include "platform/files.h"
#include "platform/sha256.h"
#include "tools/docimage/elf_sections.h"
#include "tools/docimage/markdown_import.h"
#include "tools/docimage/source_compiler.h"
#include "tools/docimage/source_dumper.h"
#include "tools/docimage/text_cells.h"
#include "tools/docimage/text_import.h"

#ifndef DOCVIEW_VERSION
#define DOCVIEW_VERSION "0"
#endif

namespace {

using image::Document;
using image::DocumentImage;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* kUsage =
    "usage: docimage build INPUT [-o IMAGE] [OPTIONS]\n"
    "       docimage bind INPUT [-o EXECUTABLE] [--viewer PATH] [OPTIONS]\n"
    "       docimage dump INPUT\n"
    "       docimage check INPUT\n"
    "       docimage --help | --version\n";

constexpr const char* kHelp =
    "\n"
    "Commands:\n"
    "  build   compile INPUT into a raw document image (IMAGE: INPUT without its\n"
    "          extension, plus .img); an IMAGE named without an extension gets\n"
    "          a reader instead, as bind makes it\n"
    "  bind    compile INPUT if needed and bind the image to a copy of docview,\n"
    "          giving a reader that carries the document (EXECUTABLE: INPUT\n"
    "          without its extension)\n"
    "  dump    write an image back as a document source on standard output\n"
    "  check   check an image; a nonzero exit when it is not sound\n"
    "\n"
    "INPUT is a document source (.docsrc), a Markdown file (.md, .markdown), a\n"
    "raw image, a program that carries an image, or any other text, which is\n"
    "shown as it is written; - reads standard input.\n"
    "\n"
    "Options:\n"
    "  -o PATH            the file to write\n"
    "  --viewer PATH      the docview to bind to (default: the one beside docimage)\n"
    "  --from FORMAT      read INPUT as docsrc, markdown or text, whatever its name\n"
    "  --encoding NAME    INPUT's characters: utf-8 (default), latin1 or cp437\n"
    "  --cp437            write the text in code page 437, transliterating the\n"
    "                     characters it lacks, instead of a UTF-8 long image\n"
    "  --strict           refuse characters without a code page 437 code instead of\n"
    "                     transliterating them\n"
    "  --wrap             fill lines over 255 characters at the width instead of\n"
    "                     refusing them; with --width, every line over the width\n"
    "  --width N          the width text is filled to, 20..255 (default 78)\n"
    "  --links end        Markdown links as numbered references listed at the end\n"
    "                     of each section (default: the address behind the text)\n"
    "  --force            replace an existing output even when it is not a document\n"
    "                     image or a reader docimage made\n"
    "  --large            build a long image, whatever the document's size\n"
    "  --classic          never build a long image: a document that does not fit\n"
    "                     the classic image (16,800 lines, 56 sections, 64,512\n"
    "                     bytes of text) is an error; implies --cp437\n"
    "  --no-compress      store a long image's text plain (by default a text over\n"
    "                     1 MB is stored compressed)\n"
    "\n"
    "A text with characters that code page 437 lacks (Greek, Cyrillic, Japanese,\n"
    "emoji, ...) is built as a UTF-8 long image that keeps them as written, laid\n"
    "out by screen cells, with a note saying so; text that is not valid UTF-8 is\n"
    "an error.\n"
    "\n"
    "Errors and warnings name FILE:LINE:COLUMN; nothing is written when there is\n"
    "an error. See docs/document-source.md for the source format.\n";

// The most an input may hold: a document source, or an image or program.
// A long image holds far more; a larger document is built in parts.
constexpr std::size_t kInputLimit = std::size_t{512} << 20;

enum class Format { Guess, Source, Markdown, Text };

struct Arguments {
  std::string command;
  std::string input;
  std::string output;
  std::string viewer;
  Format format = Format::Guess;
  std::string encoding = "utf-8";
  bool force = false;  // an existing output is replaced whatever it holds
  docimage::MarkdownOptions markdown;
};

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool IsMarkdownName(const std::string& path) {
  return EndsWith(path, ".md") || EndsWith(path, ".markdown") || EndsWith(path, ".mdown");
}

// The output a command writes when -o is not given: the input without its
// extension, plus .img for a raw image.
std::string DefaultOutput(const Arguments& args) {
  std::filesystem::path path(args.input);
  path.replace_extension();
  return path.string() + (args.command == "build" ? ".img" : "");
}

int Usage(const std::string& problem) {
  std::cerr << "docimage: " << problem << "\n" << kUsage;
  return 2;
}

std::optional<int> ParseArguments(int argc, char** argv, Arguments& args) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::cout << kUsage << kHelp;
    return std::cout.flush() ? 0 : 1;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::cout << "docimage " DOCVIEW_VERSION "\n";
    return std::cout.flush() ? 0 : 1;
  }
  if (argc < 3) return Usage("a command and an input are needed");
  args.command = argv[1];
  if (args.command != "build" && args.command != "bind" && args.command != "dump" && args.command != "check")
    return Usage("unknown command " + args.command);
  bool width_given = false;
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    bool has_value = i + 1 < argc;
    if (a == "-o" && has_value) {
      args.output = argv[++i];
    } else if (a == "--viewer" && has_value) {
      args.viewer = argv[++i];
    } else if (a == "--from" && has_value) {
      std::string f = argv[++i];
      if (f != "docsrc" && f != "markdown" && f != "text") return Usage("--from takes docsrc, markdown or text");
      args.format = f == "docsrc" ? Format::Source : f == "markdown" ? Format::Markdown : Format::Text;
    } else if (a == "--encoding" && has_value) {
      args.encoding = argv[++i];
      if (args.encoding != "utf-8" && args.encoding != "latin1" && args.encoding != "cp437")
        return Usage("--encoding takes utf-8, latin1 or cp437");
    } else if (a == "--width" && has_value) {
      std::string w = argv[++i];
      bool digits = !w.empty() && w.size() <= 3 && std::all_of(w.begin(), w.end(), ::isdigit);
      std::size_t width = digits ? std::stoul(w) : 0;
      if (width < 20 || width > 255) return Usage("--width takes a number from 20 to 255");
      args.markdown.compile.width = width;
      width_given = true;
    } else if (a == "--links" && has_value) {
      std::string l = argv[++i];
      if (l != "end" && l != "inline") return Usage("--links takes end or inline");
      args.markdown.linksAtEnd = l == "end";
    } else if (a == "--cp437") {
      args.markdown.compile.cp437 = true;
    } else if (a == "--strict") {
      args.markdown.compile.strict = true;
    } else if (a == "--wrap") {
      args.markdown.compile.wrap = true;
    } else if (a == "--force") {
      args.force = true;
    } else if (a == "--large") {
      args.markdown.compile.large = true;
    } else if (a == "--classic") {
      args.markdown.compile.classicOnly = true;
    } else if (a == "--no-compress") {
      args.markdown.compile.noCompress = true;
    } else if (args.input.empty() && !a.empty() && (a[0] != '-' || a == "-")) {
      args.input = a;
    } else {
      return Usage("unexpected argument " + a);
    }
  }
  args.markdown.compile.wrapAll = args.markdown.compile.wrap && width_given;
  if (args.markdown.compile.large && args.markdown.compile.classicOnly) return Usage("--large and --classic exclude each other");
  if (args.input.empty()) return Usage("no input is given");
  bool writes = args.command == "build" || args.command == "bind";
  if (!writes && !args.output.empty()) return Usage(args.command + " writes to standard output: -o is not taken");
  if (!args.viewer.empty() && args.command != "bind") return Usage("--viewer is for bind only");
  if (writes && args.output.empty()) {
    if (args.input == "-") return Usage("-o is needed when the input is standard input");
    args.output = DefaultOutput(args);
  }
  return std::nullopt;
}

int Fail(const std::string& message) {
  std::cerr << "docimage: " << message << "\n";
  return 1;
}

// The whole input: a regular file (or standard input for "-"); devices,
// FIFOs and folders are refused rather than read without end.
bool ReadInputBytes(const std::string& path, Bytes& bytes, std::string& error) {
  if (path == "-") {
    if (platform::ReadAll(STDIN_FILENO, bytes, kInputLimit)) return true;
    error = "standard input: " + std::string(errno == EFBIG ? "over " + platform::LimitText(kInputLimit)
                                                             : std::strerror(errno));
    return false;
  }
  return platform::ReadWholeFile(path, bytes, error, kInputLimit);
}

// Input bytes in another character set, as UTF-8.
std::string AsUtf8(const Bytes& bytes, const std::string& encoding) {
  if (encoding == "utf-8") return std::string(bytes.begin(), bytes.end());
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    bool control = b < 0x20 || b == 0x7F;
    platform::AppendUtf8(out, control ? b : encoding == "latin1" ? char32_t{b} : platform::Cp437ToUnicode(b));
  }
  return out;
}

// How a source is read: as its name says, unless --from says otherwise.
Format SourceFormat(const Arguments& args) {
  if (args.format != Format::Guess) return args.format;
  if (EndsWith(args.input, ".docsrc")) return Format::Source;
  return IsMarkdownName(args.input) ? Format::Markdown : Format::Text;
}

bool IsSource(const Arguments& args, const Bytes& bytes) {
  if (args.format != Format::Guess) return true;
  if (EndsWith(args.input, ".docsrc") || IsMarkdownName(args.input)) return true;
  bool binary = std::find(bytes.begin(), bytes.end(), 0) != bytes.end();
  return !image::HasImageTrailer(bytes) && !image::longimage::HasLongTrailer(bytes) &&
         !image::longimage::IsLongImage(bytes) && bytes.size() != image::kImageSize && !binary;
}

// A long image owning its bytes, opened; one that was read rather than just
// built passes the full check as well.
std::optional<Document> LongDocument(Bytes bytes, const std::string& name, bool just_built) {
  auto keeper = std::make_shared<const Bytes>(std::move(bytes));
  std::span<const std::uint8_t> image(*keeper);
  if (image::longimage::HasLongTrailer(image)) {
    image::longimage::Located located = image::longimage::LocateLongImage(image);
    if (!located.error.empty()) return Fail(name + ": " + located.error), std::nullopt;
    image = located.image;
  }
  image::longimage::LongImage view;
  view.SetTextTables(docimage::Utf8Tables());
  view.SetBlockExpander(platform::Inflate);
  std::string fault = view.Open(image);
  if (fault.empty() && !just_built) fault = view.CheckFully(platform::Sha256);
  if (!fault.empty()) return Fail(name + ": " + fault), std::nullopt;
  return Document(std::move(view), keeper);
}

// A bar on standard error, when it is a terminal, for inputs that take a
// while (over a megabyte).
void ShowProgress(int percent) {
  constexpr int k_width = 40;
  std::string bar(static_cast<std::size_t>(k_width * percent / 100), '#');
  bar.resize(k_width, '.');
  std::cerr << "\rdocimage: [" << bar << "] " << percent << "%" << (percent == 100 ? "\n" : "") << std::flush;
}

std::optional<Document> Compile(Arguments args, Bytes bytes) {
  const std::string& name = args.input == "-" ? std::string("<stdin>") : args.input;
  if (bytes.size() > (std::size_t{1} << 20) && ::isatty(STDERR_FILENO)) args.markdown.compile.progress = ShowProgress;
  std::string text = AsUtf8(bytes, args.encoding);
  Bytes().swap(bytes);  // the text is read from its copy alone
  const Format format = SourceFormat(args);
  docimage::CompileResult result = format == Format::Markdown ? docimage::CompileMarkdown(text, name, args.markdown)
                                   : format == Format::Source
                                       ? docimage::CompileSource(text, name, args.markdown.compile)
                                       : docimage::CompileText(text, name, args.markdown.compile);
  std::cerr << docimage::FormatDiagnostics(name, result.diagnostics);
  if (!result.note.empty() && result.Built()) std::cerr << name << ": note: " << result.note << "\n";
  if (result.image) return Document(std::move(result.image));
  if (result.longImage.empty()) return std::nullopt;
  return LongDocument(std::move(result.longImage), name, true);
}

// An input file: a source, a raw image or an executable carrying an image.
// Sources are compiled (which checks them); images are checked here.
std::optional<Document> ReadInput(const Arguments& args) {
  Bytes bytes;
  std::string error;
  if (!ReadInputBytes(args.input, bytes, error)) return Fail(error), std::nullopt;
  if (IsSource(args, bytes)) return Compile(args, std::move(bytes));
  if (image::longimage::HasLongTrailer(bytes) || image::longimage::IsLongImage(bytes))
    return LongDocument(std::move(bytes), args.input, false);
  image::LoadedImage loaded = image::ImageFromBytes(bytes, true);
  if (!loaded.image) {
    bool binary = std::find(bytes.begin(), bytes.end(), 0) != bytes.end();
    std::string why = binary && !image::HasImageTrailer(bytes)
                          ? "holds NUL bytes, so it is no document source, and it carries no document image"
                          : loaded.error;
    return Fail(args.input + ": " + why), std::nullopt;
  }
  std::string fault = image::CheckImage(*loaded.image);
  if (!fault.empty()) return Fail(args.input + ": " + fault), std::nullopt;
  return Document(std::move(loaded.image));
}

std::string DefaultViewer(const char* argv0) {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) self = std::filesystem::absolute(argv0, ec);
  return (self.parent_path() / "docview").string();
}

bool SameFile(const struct stat& a, const std::string& path) {
  struct stat b {};
  return ::stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Writes into an existing file that is not a regular one (a FIFO, a
// device), as it is: such an entry is never replaced.
bool WriteInPlace(const std::string& path, const Bytes& bytes, std::string& error) {
  int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    error = path + ": " + (errno == ENXIO ? std::string("no program reads from it") : std::strerror(errno));
    return false;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  bool written = platform::WriteAll(fd, bytes.data(), bytes.size());
  int saved = errno;
  bool closed = ::close(fd) == 0;
  if (!written || !closed) {
    error = path + ": " + std::strerror(written ? errno : saved);
    return false;
  }
  return true;
}

// The most of an existing output read to tell whether it is a docview
// program without an image: a docview is far smaller.
constexpr std::size_t kProgramLimit = std::size_t{64} << 20;

// True when the file is one docimage may replace: a raw image of either
// kind, a program carrying one, a docview, or an empty file.
bool IsOwnKind(const std::string& path) {
  Bytes bytes;
  std::string error;
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) return false;
  if (size == 0) return true;  // nothing to lose, as a shell's > leaves it
  if (size > kProgramLimit) {
    // Too large for a docview alone: only an image's head or a trailer can make it one of ours.
    std::ifstream in(path, std::ios::binary);
    Bytes head(8), tail(std::max(image::kTrailerSize, image::longimage::kTrailerSize));
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    in.seekg(-static_cast<std::streamoff>(tail.size()), std::ios::end);
    in.read(reinterpret_cast<char*>(tail.data()), static_cast<std::streamsize>(tail.size()));
    if (!in) return false;
    return image::longimage::IsLongImage(head) || image::HasImageTrailer(tail) ||
           image::longimage::HasLongTrailer(tail);
  }
  if (!platform::ReadWholeFile(path, bytes, error, kProgramLimit)) return false;
  if (image::longimage::IsLongImage(bytes) || image::HasImageTrailer(bytes) ||
      image::longimage::HasLongTrailer(bytes) || image::IsViewerProgram(bytes))
    return true;
  image::LoadedImage raw = image::ImageFromBytes(bytes, true);
  return raw.image && image::CheckImage(*raw.image).empty();
}

// Writes the output: a new or regular file is replaced in one step, never
// when it is one of the files the command reads (kept), one the user may
// not write, or (without force) one docimage did not make; an existing FIFO
// or device is written in place.
bool WriteOutput(const std::string& path, const Bytes& bytes, unsigned mode, const std::vector<std::string>& kept,
                 bool force, std::string& error) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) return error = path + ": " + std::strerror(errno), false;
  } else {
    for (const std::string& k : kept)
      if (SameFile(st, k)) return error = path + ": the output would overwrite " + k + ", which this command reads", false;
    if (S_ISDIR(st.st_mode)) return error = path + ": is a folder", false;
    if (!S_ISREG(st.st_mode)) return WriteInPlace(path, bytes, error);
    // As cp does, an existing file is written only when the user may write
    // it; a file nobody may write is kept even from root.
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 || (st.st_mode & 0222) == 0)
      return error = path + ": the file is read-only", false;
    if (!force && !IsOwnKind(path))
      return error =
                 path + " exists and is not " + (mode & 0111 ? "a reader" : "a document image") + "; use -o or --force",
             false;
  }
  // A link is followed, as cp follows it: the file it names is replaced.
  std::error_code ec;
  std::string target = std::filesystem::is_symlink(path, ec) ? std::filesystem::canonical(path, ec).string() : path;
  if (ec) target = path;
  // Not kept cached as written: a reader made now maps its image from the
  // disk in small pages, as it will after any restart.
  int fault = platform::ReplaceFile(target, bytes, mode, platform::CachedPages::Drop);
  if (fault != 0) return error = "cannot write " + target + ": " + std::strerror(fault), false;
  return true;
}

// build writes a reader, as bind does, to a new or regular file whose name
// has no extension ("docimage build guide.md -o guide"); a raw image to
// anything else (guide.img, a FIFO, a link such as /dev/stdout).
bool MakesReader(const std::string& output) {
  struct stat st {};
  if (::lstat(output.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return false;
  return !std::filesystem::path(output).has_extension();
}

int Build(const Arguments& args, const Document& document) {
  std::span<const std::uint8_t> raw = document.ImageBytes();
  std::string error;
  if (!WriteOutput(args.output, Bytes(raw.begin(), raw.end()), 0644, {args.input}, args.force, error))
    return Fail(error);
  return 0;
}

int Bind(const Arguments& args, const Document& document, const char* argv0) {
  std::string viewer = args.viewer.empty() ? DefaultViewer(argv0) : args.viewer;
  Bytes program;
  std::string error;
  if (!platform::ReadWholeFile(viewer, program, error)) return Fail("viewer program: " + error);
  if (!image::IsViewerProgram(program))
    return Fail(viewer + " is not a docview program: images are bound to docview only");
  const std::size_t debug = docimage::DebugInfoBytes(program);
  Bytes bare = image::StripImage(std::move(program));
  Bytes bound = document.IsLong() ? image::longimage::AppendLongImage(std::move(bare), document.ImageBytes())
                                  : image::AppendImage(std::move(bare), *document.Classic());
  if (!WriteOutput(args.output, bound, 0755, {args.input, viewer}, args.force, error)) return Fail(error);
  if (debug > 0) {
    std::cerr << "docimage: warning: " << viewer << " carries " << (debug + 1023) / 1024
              << " KB of debug information, and so does the reader; bind a stripped copy (strip -o COPY " << viewer
              << "), since stripping the reader would cut off its document\n";
  }
  return 0;
}

// What dump and check print; a result that cannot be written is a failure.
int Print(const std::string& text) {
  std::cout << text;
  if (std::cout.flush()) return 0;
  return Fail("cannot write to standard output");
}

}  // namespace

int main(int argc, char** argv) {
  Arguments args;
  if (std::optional<int> done = ParseArguments(argc, argv, args)) return *done;
  std::optional<Document> document = ReadInput(args);
  if (!document) return 1;
  if (args.command == "build" && !MakesReader(args.output)) return Build(args, *document);
  if (args.command == "build") return Bind(args, *document, argv[0]);
  if (args.command == "bind") return Bind(args, *document, argv[0]);
  if (args.command == "dump")
    return Print(document->IsLong() ? docimage::DumpLongImage(*document->Long()) : docimage::DumpImage(*document->Classic()));
  const image::longimage::LongImage* linked = document->Long();
  const std::string links =
      linked && (linked->LinkCount() > 0 || linked->AnchorCount() > 0)
          ? ", " + std::to_string(linked->LinkCount()) + " links, " + std::to_string(linked->AnchorCount()) + " anchors"
          : "";
  return Print(args.input + ": the " + (document->IsLong() ? "long " : "") + "image is sound (" +
               std::to_string(document->LineCount()) + " lines, " + std::to_string(document->SectionCount()) +
               " sections" + links + ")\n");
}
