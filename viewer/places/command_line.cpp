#include "viewer/places/command_line.h"

#include <array>
#include <charconv>
#include <string_view>

namespace places {

namespace {

struct OptionInfo {
  std::string_view name;
  bool takes_value;
};

constexpr std::array kOptions = {
    OptionInfo{"--help", false},   OptionInfo{"--version", false}, OptionInfo{"--digest", false},
    OptionInfo{"--verify", false}, OptionInfo{"--text", false},    OptionInfo{"--cp437", false},
    OptionInfo{"--line", true},    OptionInfo{"--section", true},  OptionInfo{"--find", true},
    OptionInfo{"--cite", true},    OptionInfo{"--width", true},    OptionInfo{"--raw", false},
    OptionInfo{"--links", false},
};

// A width of 20..255 columns, as docimage takes it; 0 when text is none.
int WidthOf(std::string_view text) {
  int width = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), width);
  return error == std::errc() && end == text.data() + text.size() && width >= 20 && width <= 255 ? width : 0;
}

const OptionInfo* FindOption(std::string_view name) {
  for (const OptionInfo& option : kOptions)
    if (option.name == name) return &option;
  return nullptr;
}

std::string_view ActionName(Action action) {
  switch (action) {
    case Action::Text: return "--text";
    case Action::Links: return "--links";
    case Action::Digest: return "--digest";
    case Action::Verify: return "--verify";
    case Action::Help: return "--help";
    case Action::Version: return "--version";
    case Action::View: break;
  }
  return "";
}

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  ParsedCommandLine parsed;
  CommandLine& command = parsed.command;
  command.no_arguments = arguments.empty();
  auto fail = [&parsed](std::string message) {
    parsed.error = "docview: " + std::move(message);
    return parsed;
  };
  bool help = false, version = false;
  std::vector<std::string_view> places;
  bool options_ended = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (options_ended || !argument.starts_with("--")) {
      command.colour_arguments.push_back(argument);
      continue;
    }
    if (argument == "--") {
      options_ended = true;
      continue;
    }
    const std::size_t equals = argument.find('=');
    const std::string name = argument.substr(0, equals);
    const OptionInfo* option = FindOption(name);
    if (!option) return fail("unknown option " + name);
    std::optional<std::string> value;
    if (equals != std::string::npos) {
      if (!option->takes_value) return fail(name + " takes no value");
      value = argument.substr(equals + 1);
    } else if (option->takes_value) {
      if (i + 1 == arguments.size()) return fail(name + " needs a value");
      value = arguments[++i];
    }
    Action action = Action::View;
    if (name == "--help") help = true;
    else if (name == "--version") version = true;
    else if (name == "--digest") action = Action::Digest;
    else if (name == "--verify") action = Action::Verify;
    else if (name == "--text") action = Action::Text;
    else if (name == "--links") action = Action::Links;
    else if (name == "--cp437") command.cp437 = true;
    else if (name == "--raw") command.raw = true;
    else if (name == "--width") {
      command.width = WidthOf(*value);
      if (command.width == 0) return fail("--width takes a number from 20 to 255, not \"" + *value + "\"");
    } else {
      std::optional<std::string>& slot = name == "--line"      ? command.line
                                         : name == "--section" ? command.section
                                         : name == "--find"    ? command.find
                                                               : command.cite;
      if (slot) return fail(name + " is given twice");
      slot = value;
      places.push_back(option->name);
    }
    if (action != Action::View) {
      if (command.action != Action::View && command.action != action)
        return fail(std::string(ActionName(command.action)) + " and " + name + " cannot be combined");
      command.action = action;
    }
  }
  if (help || version) {
    command.action = help ? Action::Help : Action::Version;
    return parsed;
  }
  if (command.cp437) {
    if (command.action != Action::View && command.action != Action::Text)
      return fail("--cp437 goes with --text only");
    command.action = Action::Text;
  }
  if (command.action == Action::Text) {
    for (std::string_view place : places)
      if (place != "--section") return fail(std::string(place) + " does not go with --text");
  } else if (command.action != Action::View && !places.empty()) {
    return fail(std::string(places.front()) + " does not go with " + std::string(ActionName(command.action)));
  } else if (places.size() > 1) {
    return fail(std::string(places[0]) + " and " + std::string(places[1]) + " both say where to open; give one");
  }
  if (command.section && command.section->empty()) return fail("--section needs a title");
  if (command.find && command.find->empty()) return fail("--find needs a text");
  return parsed;
}

std::string VersionText() { return std::string("docview ") + DOCVIEW_VERSION + "\n"; }

std::string UsageText(const std::string& state_folder) {
  return "Usage: docview [OPTION]... [COLOUR]\n"
         "       docview [OPTION]... [COLOUR] FILE...\n"
         "Shows the document bound into this program; a docview without one shows\n"
         "the files named: Markdown (.md, or by its content), plain text, document\n"
         "images (.img) and readers (programs that carry a document).\n"
         "\n"
         "  COLOUR             a colour scheme number 0..18 to start with\n"
         "  FILE               a file to show; ] or :n goes to the next, [ or :p to\n"
         "                     the previous, and each keeps its place\n"
         "  --width N          fill Markdown to N columns, 20..255 (default: the\n"
         "                     window's width less two, at most 100); code blocks\n"
         "                     are never filled\n"
         "  --line N           open at line N\n"
         "  --section TITLE    open at the first section whose title starts with TITLE\n"
         "                     (case-blind)\n"
         "  --find TEXT        open at the first line that holds TEXT\n"
         "  --cite CITATION    open at the place a citation names (as C shows it:\n"
         "                     'Title / Section / line N / digest')\n"
         "  --text             write the document as plain UTF-8 text and end; with\n"
         "                     --section TITLE only that section\n"
         "  --cp437            the same in code page 437\n"
         "  --raw              text read from standard input shows its escape\n"
         "                     sequences as text instead of colours and emphasis\n"
         "  --links            list every link (its line, a Tab, its target) and end;\n"
         "                     exit 1 when a linked document is missing\n"
         "  --digest           print the document's SHA-256 digest and end\n"
         "  --verify           check the document; exit 0 when sound, 1 when not\n"
         "  --help             print this help and end\n"
         "  --version          print the version and end\n"
         "\n"
         "Without a terminal on standard output and with no arguments, the text is\n"
         "written as with --text; files are written as they are, as cat does.\n"
         "--text also shows a binary file (one with NUL bytes) as text.\n"
         "\n"
         "Markdown and text are laid out by docimage (the one beside docview, or\n"
         "DOCVIEW_DOCIMAGE), its warnings on standard error, into\n"
         "  $XDG_CACHE_HOME/docview (default ~/.cache/docview)\n"
         "one image per file content and width, so the next open starts at once.\n"
         "\n"
         "As a pager: PAGER=docview, MANPAGER=docview and GIT_PAGER=docview work;\n"
         "LESS and the other variables of less are not read.\n"
         "\n"
         "A docview without a document of its own shows standard input when it is\n"
         "not a terminal, or when the argument is - (keys come from the terminal):\n"
         "the text shows as it arrives, > follows its end, Esc stops following.\n"
         "\n"
         "Keys beyond the status row's: ' returns to where you last stopped,\n"
         "B opens the bookmarks, 1..9 go to a bookmark, C shows a citation.\n"
         "\n"
         "Reading state (last place, bookmarks, last search) is kept in\n"
         "  " +
         state_folder +
         "\n"
         "one file per document, named by its digest. Settings:\n"
         "  DOCVIEW_STATE=off      keep no reading state\n"
         "  DOCVIEW_DOCIMAGE       the docimage that lays out files\n"
         "  XDG_CACHE_HOME         folder that holds docview/, the laid-out files\n"
         "  XDG_STATE_HOME         folder that holds docview/ (default ~/.local/state)\n"
         "  DOCVIEW_PRINTER        printer channel (default /dev/lp0)\n"
         "  DOCVIEW_FILE_CHARSET   cp437 to send files in code page 437\n"
         "  NO_COLOR               show the screen as on a monochrome adapter\n"
         "\n"
         "Exit status: 0 normally, 1 when the document or the output fails,\n"
         "2 for a bad command line or a file that cannot be shown.\n";
}

}  // namespace places
