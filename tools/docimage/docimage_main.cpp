// docimage: builds document images from sources, binds them to docview,
// dumps them back to sources and checks them.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <span>
#include <string>
#include <vector>

#include "image/image_check.h"
#include "image/image_store.h"
#include "platform/files.h"
#include "tools/docimage/source_compiler.h"
#include "tools/docimage/source_dumper.h"

namespace {

using docimage::DocumentImage;

constexpr const char* kUsage =
    "usage: docimage build SOURCE -o IMAGE\n"
    "       docimage bind INPUT -o EXECUTABLE [--viewer PATH]\n"
    "       docimage dump INPUT\n"
    "       docimage check INPUT\n";

struct Arguments {
  std::string command;
  std::string input;
  std::string output;
  std::string viewer;
};

bool ParseArguments(int argc, char** argv, Arguments& args) {
  if (argc < 3) return false;
  args.command = argv[1];
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    if ((a == "-o" || a == "--viewer") && i + 1 < argc) {
      (a == "-o" ? args.output : args.viewer) = argv[++i];
    } else if (args.input.empty() && !a.empty() && a[0] != '-') {
      args.input = a;
    } else {
      return false;
    }
  }
  if (args.input.empty()) return false;
  bool needsOutput = args.command == "build" || args.command == "bind";
  if (needsOutput != !args.output.empty()) return false;
  return args.viewer.empty() || args.command == "bind";
}

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// An input file: a source, a raw image or an executable carrying an image.
// Sources are compiled (which checks them); images are checked here.
std::unique_ptr<DocumentImage> ReadInput(const std::string& path, std::string& error) {
  std::vector<std::uint8_t> bytes;
  if (!platform::ReadWholeFile(path, bytes, error)) return nullptr;
  // A source is text: a file holding a NUL byte is a program (with or without an image).
  bool binary = std::find(bytes.begin(), bytes.end(), 0) != bytes.end();
  bool source = EndsWith(path, ".docsrc") ||
                (!docimage::HasImageTrailer(bytes) && bytes.size() != docimage::kImageSize && !binary);
  if (source) {
    docimage::CompileResult result =
        docimage::CompileSource(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), path);
    error = result.error;
    return std::move(result.image);
  }
  docimage::LoadedImage loaded = docimage::ImageFromBytes(bytes, true);
  if (!loaded.image) {
    error = path + ": " + loaded.error;
    return nullptr;
  }
  std::string fault = docimage::CheckImage(*loaded.image);
  if (!fault.empty()) {
    error = path + ": " + fault;
    return nullptr;
  }
  return std::move(loaded.image);
}

std::string DefaultViewer(const char* argv0) {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) self = std::filesystem::absolute(argv0, ec);
  return (self.parent_path() / "docview").string();
}

int Fail(const std::string& message) {
  std::cerr << "docimage: " << message << "\n";
  return 1;
}

int Write(const std::string& path, std::span<const std::uint8_t> bytes, unsigned mode) {
  if (int error = platform::ReplaceFile(path, bytes, mode); error != 0)
    return Fail("cannot write " + path + ": " + std::strerror(error));
  return 0;
}

int Build(const Arguments& args, const DocumentImage& image) {
  const std::uint8_t* raw = docimage::ImageBytes(image);
  return Write(args.output, std::span<const std::uint8_t>(raw, docimage::kImageSize), 0644);
}

int Bind(const Arguments& args, const DocumentImage& image, const char* argv0) {
  std::string viewer = args.viewer.empty() ? DefaultViewer(argv0) : args.viewer;
  std::vector<std::uint8_t> program;
  std::string error;
  if (!platform::ReadWholeFile(viewer, program, error)) return Fail("viewer program: " + error);
  return Write(args.output, docimage::AppendImage(docimage::StripImage(program), image), 0755);
}

}  // namespace

int main(int argc, char** argv) {
  Arguments args;
  if (!ParseArguments(argc, argv, args) ||
      (args.command != "build" && args.command != "bind" && args.command != "dump" && args.command != "check")) {
    std::cerr << kUsage;
    return 2;
  }
  std::string error;
  std::unique_ptr<DocumentImage> image = ReadInput(args.input, error);
  if (!image) return Fail(error);
  if (args.command == "build") return Build(args, *image);
  if (args.command == "bind") return Bind(args, *image, argv[0]);
  if (args.command == "dump") {
    std::cout << docimage::DumpImage(*image);
    return std::cout.flush() ? 0 : Fail("cannot write the source");
  }
  std::cout << args.input << ": the image is sound (" << image->header.LineCount.Value() << " lines, "
            << int{image->header.SectionCount} << " sections)\n";
  return 0;
}
