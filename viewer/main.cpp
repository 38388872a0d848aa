// docview: the document viewer. Its document is the image bound to its own
// executable. The command line and the image are read and checked before
// the terminal is touched: a bad command line ends the program with one
// line on standard error and exit code 2, a missing or broken image with
// exit code 1. Options that only print (--help, --version, --digest,
// --verify, --text) end there. Every ordinary way out of the viewer ends
// with 0.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "image/image_store.h"
#include "platform/files.h"
#include "platform/printer_channel.h"
#include "platform/process.h"
#include "platform/sha256.h"
#include "platform/signal_cleanup.h"
#include "platform/terminal/terminal.h"
#include "viewer/core/digest.h"
#include "viewer/core/own_document.h"
#include "viewer/core/prompts.h"
#include "viewer/core/viewer.h"
#include "viewer/files/docimage_run.h"
#include "viewer/files/file_list.h"
#include "viewer/files/file_source.h"
#include "viewer/files/image_cache.h"
#include "viewer/links/link_commands.h"
#include "viewer/output/output_commands.h"
#include "viewer/places/command_line.h"
#include "viewer/places/edition.h"
#include "viewer/places/opening.h"
#include "viewer/places/pipe_input.h"
#include "viewer/places/places.h"
#include "viewer/places/state_store.h"
#include "viewer/places/text_output.h"
#include "viewer/runner/program_list.h"
#include "viewer/runner/swap_hooks.h"
#include "viewer/runner/viewer_swap_image.h"
#include "viewer/search/find_commands.h"
#include "viewer/search/search.h"

namespace {

constexpr int kCannotStart = 1;
constexpr int kOutputFailed = 1;
constexpr const char* kOwnExecutable = "/proc/self/exe";

std::string OwnProgramPath() {
  char path[4096];
  const ssize_t n = readlink(kOwnExecutable, path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

// One line on standard error.
void Complain(const std::string& line) {
  std::fputs(line.c_str(), stderr);
  std::fputc('\n', stderr);
}

// A reader of the output that went away ends the program quietly, as it
// ends cat: by the signal a pipe's writer gets.
void EndIfReaderWentAway(int error) {
  if (error != EPIPE) return;
  signal(SIGPIPE, SIG_DFL);
  raise(SIGPIPE);
}

// Writes text to standard output; false (with one line on standard error)
// when it cannot be written whole.
bool PrintOut(std::string_view text, const char* what) {
  if (platform::WriteAll(STDOUT_FILENO, text)) return true;
  const int error = errno;
  EndIfReaderWentAway(error);
  Complain(std::string("docview: cannot write ") + what + ": " + std::strerror(error));
  return false;
}

// Tells docimage that this program is a docview it may bind images to.
// Kept by the linker's section garbage collection too (retain), and by strip.
[[gnu::used, gnu::retain]] const char kViewerMark[] = DOCVIEW_VIEWER_MARK;

std::unique_ptr<platform::TerminalPlatform> OpenTerminal() {
  try {
    return std::make_unique<platform::TerminalPlatform>();
  } catch (const platform::TerminalError& e) {
    Complain(std::string("docview: ") + e.what());
    return nullptr;
  }
}

// Installs the commands of the modules that work on any document.
struct ViewerModules {
  explicit ViewerModules(viewer::Viewer& viewer)
      : printer(platform::PrinterChannelFromEnvironment()),
        prompts(viewer),
        output(viewer, prompts, *printer),
        text_search(viewer, prompts),
        find(viewer, prompts) {
    output.Install(viewer.commands);
    text_search.Install(viewer.commands);
    find.Install(viewer.commands, viewer.hooks);
  }
  std::unique_ptr<platform::PrinterChannel> printer;
  viewer::Prompts prompts;
  output::OutputCommands output;
  search::Search text_search;
  search::FindCommands find;
};

#ifndef DOCVIEW_BOUND_READER
// Copies standard input to standard output, as a pager does when its output
// is no terminal; 0 or the error.
int CopyStandardInput() {
  static char buffer[65536];
  for (;;) {
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n == 0) return 0;
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (!platform::WriteAll(STDOUT_FILENO, std::string_view(buffer, static_cast<std::size_t>(n)))) return errno;
  }
}

// Shows standard input as it arrives; keys come from the terminal.
int ViewStandardInput(const places::CommandLine& command, const std::vector<std::string>& colours) {
  if (!isatty(STDOUT_FILENO)) {
    if (const int error = CopyStandardInput(); error != 0) {
      EndIfReaderWentAway(error);
      Complain(std::string("docview: cannot copy standard input: ") + std::strerror(error));
      return kOutputFailed;
    }
    return 0;
  }
  places::PipeOptions options;
  options.raw = command.raw;
  places::PipeInput input(STDIN_FILENO, "standard input", options);
  // --section: the text is read as far as the section before the terminal
  // is touched.
  image::LineNumber open_at = 0;
  if (command.section) {
    std::string error;
    open_at = input.ReadToSection(*command.section, error);
    if (open_at == 0) {
      Complain(error);
      return places::kUsageExit;
    }
  }
  std::unique_ptr<platform::TerminalPlatform> terminal = OpenTerminal();
  if (!terminal) return kCannotStart;
  viewer::Viewer viewer(*terminal, input.TakeDocument(), colours);
  input.SetDocument(&viewer.document());
  ViewerModules modules(viewer);
  if (open_at > 0)
    viewer.hooks.OpenAtPlace = [&viewer, open_at] {
      viewer.OpenAt({open_at, 0});
      return true;
    };
  // Reads between keys, a slice at a time, so that keys and the screen keep
  // up while a fast pipe fills the document. Reading pauses once the text
  // holds more than the read-ahead and the window is not near its end, so
  // an endless pipe fills memory only as far as the reader goes.
  // The first slice is small, so that the first screen shows at once.
  constexpr std::size_t kSlice = 1 << 20;
  std::size_t slice = 1 << 14;
  constexpr std::uint64_t kReadAhead = 128u << 20;
  auto wants_more = [&] {
    if (input.Ended()) return false;
    const image::LineNumber last_shown =
        viewer.window().FirstLine + static_cast<image::LineNumber>(2 * viewer.state.ScreenRows);
    return input.TextSize() < kReadAhead || viewer.growth().FollowingEnd || last_shown >= viewer.LineCount();
  };
  terminal->keyboard.WatchInput(input.Fd());
  terminal->on_input = [&] {
    if (!wants_more()) {
      terminal->keyboard.WatchInput(-1);
      return;
    }
    input.ReadSome(slice, false);
    slice = std::min(slice * 4, kSlice);
    if (!input.Ended()) return viewer.NoteTextGrew();
    terminal->keyboard.WatchInput(-1);
    viewer.NoteTextEnded();
  };
  viewer.hooks.AfterKey = [&] {
    if (wants_more()) terminal->keyboard.WatchInput(input.Fd());
  };
  viewer.ViewerMain();
}

#endif

// Shows one document with every module around the viewer. Without a file
// list, or when the reader quits, the program ends here; it returns when
// the file list asks for another file, with the window's place kept.
void ShowDocument(platform::TerminalPlatform& terminal, image::Document document, places::Edition edition,
                  const places::Opening& opening, const std::vector<std::string>& colours, places::StateStore& store,
                  files::FileList* list) {
  // The modules of this document join the way out; they leave it again
  // when another document follows.
  std::function<void()> before_exit = terminal.before_exit;
  viewer::Viewer viewer(terminal, std::move(document), colours);
  ViewerModules modules(viewer);
  search::FindCommands& find = modules.find;

  // Starting programs: the swap-out executor (its exit handler releases the
  // swap file), the runner entry bound to it through the three hooks, and X.
  platform::FileSystem files;
  platform::PosixChildProcesses children(terminal);
  runner::SwapExecutor swap_executor(terminal, files, children, runner::ViewerSwapImage(viewer));
  runner::SwappingRunner program_runner(files, children);
  runner::BindSwapHooks(program_runner, swap_executor);
  runner::ProgramList program_list(viewer, program_runner);
  viewer.commands.Add({"ChooseProgram", viewer::Guard::None, [&program_list] { program_list.ChooseProgram(); }});

  places::Places places(viewer, store, std::move(edition), OwnProgramPath());
  places.FindFromTop = [&find](std::string_view text) { return find.FindFromWindow(text, false); };
  places.LatestSearchText = [&find] { return find.state.FindText; };
  places.Install(opening);
  // Links: after the places, whose C it takes over right after a URL shows.
  links::LinkCommands link_commands(viewer, modules.prompts);
  link_commands.Install(viewer.commands, viewer.hooks);
  // The latest search of the previous run is there for n and N.
  find.state.FindText = places.state.Reading.search_text;
  files::FileEntry* entry = list ? &list->state.Files[list->state.Current] : nullptr;
#ifndef DOCVIEW_BOUND_READER
  // A bound reader has no file list (nor its code, even unoptimised).
  if (entry) {
    list->Install(viewer);
    viewer.UseWholeWidth();
    // This run's latest search of the file, even without a reading state.
    if (!entry->search.empty()) find.state.FindText = entry->search;
  }
#endif

  const std::uint8_t start_attr = terminal.console.Attr();
  viewer.StartViewer();
  viewer.CommandLoop();
  if (!list || (list->state.Step == 0 && !list->state.Reopen)) viewer.QuitViewer();
  entry->search = find.state.FindText;
  places.SaveLastPlace();
  platform::ForgetEndSignalFile();
  terminal.before_exit = std::move(before_exit);
  terminal.console.SetAttr(start_attr);
}

// A classic image was checked whole when it was read; a long one is read in
// place, so every part of it is checked now.
int VerifyDocument(const image::Document& document, const std::string& name) {
  const std::string fault = document.IsLong() ? document.Long()->CheckFully(platform::Sha256) : "";
  if (fault.empty()) return 0;
  Complain("docview: " + name + fault);
  return kCannotStart;
}

int WriteText(const image::Document& document, const places::Edition& edition, const places::CommandLine& command,
              int section) {
  places::TextOptions options;
  options.cp437 = command.cp437;
  options.section = section;
  viewer::DamagedLines damaged;
  if (int error = places::WriteDocumentText(STDOUT_FILENO, document, edition, options, &damaged); error != 0) {
    EndIfReaderWentAway(error);
    Complain(std::string("docview: cannot write the text: ") + std::strerror(error));
    return kOutputFailed;
  }
  // The sound lines are out; the holes are named once, at the end.
  if (damaged.Any()) {
    Complain("docview: " + damaged.Message());
    return kOutputFailed;
  }
  return 0;
}

#ifndef DOCVIEW_BOUND_READER
// The terminal's width before it is taken, 80 when it cannot be learnt.
int TerminalColumns() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  const int tty = open("/dev/tty", O_RDONLY | O_CLOEXEC | O_NOCTTY);
  const bool known = tty >= 0 && ioctl(tty, TIOCGWINSZ, &size) == 0 && size.ws_col > 0;
  if (tty >= 0) close(tty);
  return known ? std::max<int>(size.ws_col, platform::kColumns) : platform::kColumns;
}

bool IsAllDigits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The files named on the command line, each read, sorted and laid out
// before the terminal is touched; an error ends the program there.
std::optional<files::FileList> ReadFiles(const places::CommandLine& command, const std::vector<std::string>& paths,
                                         int& exit_code) {
  files::FileList list;
  for (const std::string& path : paths) {
    files::ReadSource read = files::ReadFileSource(path, command.action == places::Action::Text);
    if (!read.source) {
      Complain(read.error);
      exit_code = places::kUsageExit;
      return std::nullopt;
    }
    list.state.Files.push_back({std::move(*read.source), {}, 0, std::nullopt, {}});
  }
  list.state.Cache = {files::CacheFolderFromEnvironment(), files::DocimageProgram()};
  list.state.AskedWidth = command.width;
  const int width = files::ProseWidth(TerminalColumns(), list.state.AskedWidth);
  for (files::FileEntry& entry : list.state.Files) {
    entry.image = files::ImageOf(entry.source, width, list.state.Cache, STDERR_FILENO);
    entry.width = width;
    std::string error = entry.image.error;
    if (error.empty()) error = viewer::DocumentFromBytes(entry.image.bytes, entry.image.keeper).error;
    if (!error.empty()) {
      Complain("docview: " + entry.source.path + ": " + error);
      exit_code = kCannotStart;
      return std::nullopt;
    }
  }
  return list;
}

image::Document DocumentOf(const files::FileEntry& entry) {
  return std::move(*viewer::DocumentFromBytes(entry.image.bytes, entry.image.keeper).document);
}

// Files in a pipe: as cat writes them, or as text with --text.
int WriteFiles(const files::FileList& list, const places::CommandLine& command) {
  for (const files::FileEntry& entry : list.state.Files) {
    const bool as_is = command.action != places::Action::Text && entry.source.kind != files::SourceKind::Image;
    if (as_is && !PrintOut({reinterpret_cast<const char*>(entry.source.bytes->data()), entry.source.bytes->size()},
                           entry.source.path.c_str()))
      return kOutputFailed;
    if (as_is) continue;
    const image::Document document = DocumentOf(entry);
    if (int code = WriteText(document, places::ReadEdition(document), command, 0); code != 0) return code;
  }
  return 0;
}

// docview without a document of its own: the files named on the command
// line, a leading number being the colour scheme.
int ShowFiles(const places::CommandLine& command, const std::string& state_folder) {
  std::vector<std::string> paths = command.colour_arguments;
  std::vector<std::string> colours;
  if (!paths.empty() && IsAllDigits(paths.front())) {
    colours.push_back(paths.front());
    paths.erase(paths.begin());
  }
  // Standard input: "-", or no path and standard input not a terminal.
  if ((paths.size() == 1 && paths[0] == "-") || (paths.empty() && !isatty(STDIN_FILENO)))
    return ViewStandardInput(command, colours);
  if (paths.empty()) {
    Complain(std::string(places::kFilesUsage) + "\n" + places::kUsageHint);
    return places::kUsageExit;
  }
  int exit_code = 0;
  std::optional<files::FileList> list = ReadFiles(command, paths, exit_code);
  if (!list) return exit_code;
  for (const files::FileEntry& entry : list->state.Files) {
    const image::Document document = DocumentOf(entry);
    if (command.action == places::Action::Verify) {
      if (int code = VerifyDocument(document, entry.source.path + ": "); code != 0) return code;
    } else if (command.action == places::Action::Digest) {
      if (!PrintOut(places::ReadEdition(document).digest.Hex() + "\n", "the digest")) return kOutputFailed;
    }
  }
  if (command.action == places::Action::Verify || command.action == places::Action::Digest) return 0;

  places::StateStore store(state_folder);
  image::Document first = DocumentOf(list->state.Files.front());
  places::Edition edition = places::ReadEdition(first);
  const places::Opening opening = places::ResolveOpening(command, first, edition, store);
  if (!opening.error.empty()) {
    Complain(opening.error);
    return places::kUsageExit;
  }
  if (command.action == places::Action::Text || !isatty(STDOUT_FILENO)) return WriteFiles(*list, command);

  std::unique_ptr<platform::TerminalPlatform> terminal = OpenTerminal();
  if (!terminal) return kCannotStart;
  ShowDocument(*terminal, std::move(first), std::move(edition), opening, colours, store, &*list);
  for (;;) {
    list->TakeStep();
    files::FileEntry& entry = list->state.Files[list->state.Current];
    list->Refit(entry, terminal->screen.Columns(), std::nullopt);
    image::Document document = DocumentOf(entry);
    places::Edition next = places::ReadEdition(document);
    places::Opening at;
    if (entry.place) at.line = std::min(*entry.place, std::max<image::LineNumber>(next.line_count, 1));
    ShowDocument(*terminal, std::move(document), std::move(next), at, colours, store, &*list);
  }
}

#endif

}  // namespace

int main(int argc, char** argv) {
  // A reader of the output that went away is seen as a write error, so
  // that the terminal and the reading state are looked after first.
  signal(SIGPIPE, SIG_IGN);
  const places::ParsedCommandLine parsed = places::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.error.empty()) {
    Complain(parsed.error + "\n" + places::kUsageHint);
    return places::kUsageExit;
  }
  const places::CommandLine& command = parsed.command;
  const std::string state_folder = places::StateFolderFromEnvironment();
  switch (command.action) {
    case places::Action::Help:
      return PrintOut(places::UsageText(state_folder.empty() ? "(nowhere: DOCVIEW_STATE is off)" : state_folder),
                      "the help")
                 ? 0
                 : kOutputFailed;
    case places::Action::Version: return PrintOut(places::VersionText(), "the version") ? 0 : kOutputFailed;
    default: break;
  }

#ifndef DOCVIEW_BOUND_READER
  if (viewer::CarriesNoImage(kOwnExecutable)) return ShowFiles(command, state_folder);
#endif
  if (command.width != 0) {
    // A reader keeps the layout it was built with.
    Complain("docview: --width is for files named on the command line\n" + std::string(places::kUsageHint));
    return places::kUsageExit;
  }
  viewer::LoadedDocument loaded = viewer::LoadBoundDocument(kOwnExecutable);
  if (!loaded.document) {
    Complain(std::string("docview: ") + loaded.error);
    return kCannotStart;
  }
  image::Document& document = *loaded.document;
  places::Edition edition = places::ReadEdition(document);
  if (command.action == places::Action::Verify) return VerifyDocument(document, "");
  if (command.action == places::Action::Digest) return PrintOut(edition.digest.Hex() + "\n", "the digest") ? 0 : kOutputFailed;
  if (command.action == places::Action::Links) {
    if (!PrintOut(places::LinkList(document), "the links")) return kOutputFailed;
    const std::string program = OwnProgramPath();
    const std::vector<std::string> missing =
        places::MissingTargets(document, program.substr(0, program.find_last_of('/') + 1));
    for (const std::string& path : missing) Complain("docview: " + path + ": the linked document is missing");
    return missing.empty() ? 0 : 1;
  }

  places::StateStore store(state_folder);
  const places::Opening opening = places::ResolveOpening(command, document, edition, store);
  if (!opening.error.empty()) {
    Complain(opening.error);
    return places::kUsageExit;
  }
  // In a pipe, as a pager does, the viewer writes the text.
  if (command.action == places::Action::Text || (command.no_arguments && !isatty(STDOUT_FILENO)))
    return WriteText(document, edition, command, opening.section);

  std::unique_ptr<platform::TerminalPlatform> terminal = OpenTerminal();
  if (!terminal) return kCannotStart;
  ShowDocument(*terminal, std::move(document), std::move(edition), opening, command.colour_arguments, store, nullptr);
  return 0;
}
