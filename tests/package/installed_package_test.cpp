// The package as cmake --install lays it out under a fresh prefix: stripped
// readers that still carry their documents, and the installed launcher,
// started from another folder, opening both readers from its menu.
#include <elf.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image/image_store.h"
#include "launcher/launcher.h"
#include "tests/runner/temp_folder.h"
#include "tests/support/pty_session.h"

namespace {

using runner_test::TempFolder;
// Each wait gets this limit for itself, so a test that waits several times may run longer than a
// minute before it fails.
constexpr auto kPatience = std::chrono::seconds(60);

// The names of an ELF file's sections; empty when it cannot be read.
std::vector<std::string> SectionNames(const std::string& path) {
  std::string bytes = runner_test::ReadAll(path);
  Elf64_Ehdr header{};
  // Only the length is checked here, so a missing or very short file gives an empty list; the ELF
  // signature is not looked at.
  if (bytes.size() < sizeof header) return {};
  std::memcpy(&header, bytes.data(), sizeof header);
  // Copies the header out with memcpy, since the bytes in a string need not be aligned for the
  // struct. With 64-byte headers and e_shoff 1000, section 2 is read from 1128. One that would end
  // past the file comes back all zeros.
  auto section = [&](std::size_t i) {
    Elf64_Shdr s{};
    std::size_t at = header.e_shoff + i * sizeof s;
    if (at + sizeof s <= bytes.size()) std::memcpy(&s, bytes.data() + at, sizeof s);
    return s;
  };
  const Elf64_Shdr names = section(header.e_shstrndx);
  std::vector<std::string> out;
  for (std::size_t i = 0; i < header.e_shnum; ++i) {
    // sh_name is an offset into the section name table, not a pointer. The name ends at its NUL,
    // and the string's own terminator stops the last one at the end of the file.
    std::size_t at = names.sh_offset + section(i).sh_name;
    if (at < bytes.size()) out.emplace_back(bytes.c_str() + at);
  }
  return out;
}

// The install runs again for each test, so no test sees what another left under the prefix. An
// ASSERT that fails in SetUp keeps the test body from running.
class InstalledPackage : public ::testing::Test {
 protected:
  void SetUp() override {
    // Quotes keep a path with spaces as one shell word. Only standard output is dropped, so
    // messages on standard error still reach the test log.
    std::string command = std::string("'") + CMAKE_COMMAND + "' --install '" + DOCVIEW_BUILD_DIR + "' --prefix '" +
                          prefix.path() + "' >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }

  std::string Reader(const std::string& name) const { return prefix / ("libexec/docview/" + name); }

  TempFolder prefix;
};

TEST_F(InstalledPackage, ReadersAreStrippedAndKeepTheirDocuments) {
  for (const std::string& name : {launcher::kFoundlawViewer, launcher::kAmendiaViewer, std::string("NOTICE.EXE")}) {
    SCOPED_TRACE(name);
    std::vector<std::string> sections = SectionNames(Reader(name));
    ASSERT_FALSE(sections.empty()) << "not an ELF file";
#ifndef DOCVIEW_SANITIZED  // whose readers keep their symbols for the reports
    for (const std::string& section : sections) EXPECT_NE(section.rfind(".debug", 0), 0u) << section;
    EXPECT_EQ(std::count(sections.begin(), sections.end(), ".symtab"), 0) << "the reader keeps its symbols";
#endif
    image::LoadedImage loaded = image::LoadImageFromExecutable(Reader(name));
    EXPECT_NE(loaded.image, nullptr) << loaded.error;
  }
}

// The output of a shell command.
std::string Output(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

// The readers keep the names the launcher needs (with a DEL byte), and get
// plain names among the programs as well.
TEST_F(InstalledPackage, ReadersHavePlainNamedLinks) {
  namespace fs = std::filesystem;
  const struct {
    const char* link;
    std::string reader;
  } links[] = {
      {"foundlaw", launcher::kFoundlawViewer}, {"amendia", launcher::kAmendiaViewer}, {"docview-notice", "NOTICE.EXE"}};
  for (const auto& l : links) {
    SCOPED_TRACE(l.link);
    const fs::path link = prefix / ("bin/" + std::string(l.link));
    ASSERT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::read_symlink(link).is_relative()) << "the installed tree may move";
    EXPECT_EQ(fs::canonical(link), fs::canonical(Reader(l.reader)));
    const std::string digest = Output("'" + link.string() + "' --digest");
    EXPECT_EQ(digest.size(), 65u) << digest;
    EXPECT_EQ(digest, Output("'" + Reader(l.reader) + "' --digest"));
  }
}

// As Debian keeps a package's documentation: its copyright as it is, its
// changelog and its texts compressed.
TEST_F(InstalledPackage, DocumentationHasCopyrightAndChangelogAndIsCompressed) {
  namespace fs = std::filesystem;
  const std::string doc = prefix / "share/doc/docview/";
  EXPECT_EQ(runner_test::ReadAll(doc + "copyright").rfind("Format: https://www.debian.org/doc/packaging-manuals/", 0),
            0u);
  EXPECT_EQ(Output("gzip -dc '" + doc + "changelog.gz'").rfind("docview (" DOCVIEW_VERSION ") ", 0), 0u);
  for (const char* text : {"README.md", "docs/document-source.md"}) {
    const std::string name = fs::path(text).filename().string();
    EXPECT_FALSE(fs::exists(doc + name)) << name << " is compressed";
    EXPECT_EQ(Output("gzip -dc '" + doc + name + ".gz'"),
              runner_test::ReadAll(std::string(DOCVIEW_SOURCE_DIR "/") + text))
        << name;
  }
}

TEST_F(InstalledPackage, LauncherFromAnotherFolderOpensBothReaders) {
  TempFolder elsewhere, data_home;
  // The data folder is kept apart from the current folder, so files written under it cannot upset
  // the emptiness check at the end.
  testsupport::PtyTerminal pty({.argv = {prefix / "bin/launcher"},
                                .env = {"COMSPEC", "LAUNCHER_SETTINGS", "XDG_DATA_HOME=" + data_home.path()},
                                .folder = elsewhere.path()});
  ASSERT_TRUE(pty.session.Started()) << pty.session.failure();
  // Looks at one row at a time, so a text that wraps onto the next row is not found.
  auto screen_has = [&](const std::string& text) {
    for (int row = 1; row <= 25; ++row)
      if (pty.vt.RowText(row).find(text) != std::string::npos) return true;
    return false;
  };
  auto dump = [&] {
    std::string out;
    for (int row = 1; row <= 25; ++row) out += pty.vt.RowText(row) + "\n";
    return out;
  };
  auto wait_for = [&](const std::string& text) { return pty.PumpUntil([&] { return screen_has(text); }, kPatience); };
  // The second entry sends the cursor-down sequence before Enter, which relies on the menu
  // standing on its first item again after the first reader.
  const struct {
    const char* keys;  // from the menu on its first item, where Q brings the first reader back
    const char* shows;
  } readers[] = {{"\r", "The handbook of docview"}, {"\x1b[B\r", "Appendices to the handbook of docview"}};
  for (const auto& reader : readers) {
    SCOPED_TRACE(reader.shows);
    ASSERT_TRUE(wait_for("F1 - Info")) << dump();
    ASSERT_TRUE(pty.Send(reader.keys));
    ASSERT_TRUE(wait_for(reader.shows)) << dump();
    ASSERT_TRUE(pty.Send("q"));
    // Waits for the reader's text to go before the next pass looks for the menu, so keys are not
    // sent while the old screen still stands.
    ASSERT_TRUE(pty.PumpUntil([&] { return !screen_has(reader.shows); }, kPatience)) << dump();
  }
  ASSERT_TRUE(wait_for("F1 - Info")) << dump();
  ASSERT_TRUE(pty.Send("\x1b"));
  // This is a wait status, not an exit code: WEXITSTATUS has a meaning only once WIFEXITED holds,
  // hence the order of the check below.
  std::optional<int> status = pty.WaitEnd(kPatience, 50, 0);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path())) << "nothing is written to the current folder";
}

}  // namespace

namespace {

namespace fs = std::filesystem;

// The options a program's --help names ("--width", "-o"), in order.
std::vector<std::string> HelpOptions(const std::string& help) {
  std::vector<std::string> options;
  for (std::size_t at = help.find("\n  -"); at != std::string::npos; at = help.find("\n  -", at + 1)) {
    const std::size_t start = at + 3, end = help.find_first_of(" \n", start);
    options.push_back(help.substr(start, end - start));
  }
  return options;
}

TEST_F(InstalledPackage, ManPagesNameEveryOptionOfTheHelpAndRenderCleanly) {
  for (const std::string program : {"docview", "docimage"}) {
    const std::string page = prefix / ("share/man/man1/" + program + ".1.gz");
    ASSERT_TRUE(fs::exists(page)) << page;
    EXPECT_EQ(Output("man --warnings -l '" + page + "' 2>&1 >/dev/null"), "") << page;
    const std::string shown = Output("MANWIDTH=100 man -l '" + page + "' 2>/dev/null | col -b");
    const std::vector<std::string> options =
        HelpOptions(Output("'" + std::string(prefix / ("bin/" + program)) + "' --help"));
    ASSERT_GE(options.size(), 8u) << program;
    for (const std::string& option : options)
      EXPECT_NE(shown.find("       " + option), std::string::npos) << program << " " << option << " is not in its page";
  }
}

TEST_F(InstalledPackage, BashCompletesOptionsAndCommandsZshHasItsFunctions) {
  struct Completion {
    std::string program, words;  // the words typed, the last being completed
    std::string offered;
  };
  const Completion cases[] = {
      {"docview", "docview --wi", "--width"},
      {"docview", "docview --c", "--cite --cp437"},
      {"docimage", "docimage b", "build bind"},
      {"docimage", "docimage build x.md --from m", "markdown"},
  };
  for (const Completion& c : cases) {
    const std::string script = prefix / ("share/bash-completion/completions/" + c.program);
    const std::string command =
        "bash -c 'source \"$0\"; COMP_WORDS=($1); COMP_CWORD=$((${#COMP_WORDS[@]} - 1));"
        " [[ $1 == *\" \" ]] && COMP_CWORD=${#COMP_WORDS[@]}; _" +
        c.program + "; echo ${COMPREPLY[@]}' '" + script + "' '" + c.words + "'";
    EXPECT_EQ(Output(command), c.offered + "\n") << c.words;
  }
  for (const std::string program : {"docview", "docimage"}) {
    std::ifstream in(prefix / ("share/zsh/vendor-completions/_" + program));
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first, "#compdef " + program);
  }
}

}  // namespace
