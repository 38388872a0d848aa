// A UTF-8 document's text as the output commands give it: UTF-8 to files
// and to a print command in a UTF-8 locale, code page 437 (transliterated)
// to a printer and wherever code page 437 is asked for.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/text_charset.h"
#include "tests/output/bytes.h"
#include "tests/output/output_fixture.h"
#include "tests/output/temp_dir.h"

namespace {

namespace key = platform::key;

using output_test::Hex;
using output_test::OutputFixture;
using output_test::ReadAll;
using output_test::TempDir;
using viewer_test::ImageBuilder;

ImageBuilder Words() {
  ImageBuilder image;
  image.Utf8()
      .Margin(1)
      .Line("Greek \x06\xCE\xB1\xCE\xB2\x05")  // αβ, bold
      .Line("caf\xC3\xA9 \xC4\x83 \xE6\x97\xA5 e\xCC\x81")  // é ă 日 e + U+0301
      .Line(viewer_test::ColourCellLine({{0x07, 0xC9, 1}, {0x07, 0xCD, 2}}));  // ╔══ as a drawing
  return image;
}

// The lines as UTF-8 and as code page 437, as each output writes them.
// (β, ă and 日 have no code page 437 code; U+0301 is left out.)
const std::string kUtf8Lines[] = {" Greek <αβ>", " café ă 日 e\xCC\x81", " ╔══"};
const std::string kCp437Lines[] = {" Greek <" + Hex("E0") + "?>", " caf" + Hex("82") + " ? ? e", " " + Hex("C9 CD CD")};

// LC_ALL for the life of a test, as it was after.
class Locale {
 public:
  explicit Locale(const char* value) {
    if (const char* was = std::getenv("LC_ALL")) before_ = was;
    ::setenv("LC_ALL", value, 1);
  }
  ~Locale() { before_ ? ::setenv("LC_ALL", before_->c_str(), 1) : ::unsetenv("LC_ALL"); }

 private:
  std::optional<std::string> before_;
};

TEST(UnicodeOutput, AFileGetsUtf8OrTransliteratedCodePage437) {
  for (const platform::TextCharset charset : {platform::TextCharset::kUtf8, platform::TextCharset::kCp437}) {
    const bool utf8 = charset == platform::TextCharset::kUtf8;
    TempDir dir;
    const std::string path = dir.File("out.txt");
    OutputFixture out(Words());
    out.commands.sender.state.FileCharset = charset;
    out.Start();
    out.fx.Key('T').Key('W').Text(path).Key(key::kEnter);
    out.fx.Run();
    const std::string end = utf8 ? "\n" : "\r\n";
    std::string expected = end + end;
    for (const std::string& line : utf8 ? kUtf8Lines : kCp437Lines) expected += line + end;
    EXPECT_EQ(ReadAll(path), expected) << (utf8 ? "UTF-8" : "code page 437");
  }
}

// The printed lines of the job in `printer` (a file, or a command writing
// one), after its page length command and header.
std::string PrintedLines(const std::string& printer, const std::string& printed) {
  OutputFixture out(Words(), {}, printer);
  out.Start();
  out.fx.Key('P').Key('E').Key('W').Key(key::kEnter).Key(key::kEnter).Key(key::kEnter);
  out.fx.Run();
  const std::string job = ReadAll(printed);
  const std::size_t header = job.find(output_test::Header(1));
  if (header == std::string::npos) return job;
  const std::string lines = job.substr(header + output_test::Header(1).size());
  return lines.substr(0, lines.find("\r\n\r\n") + 2);  // up to the blank lines that fill the page
}

TEST(UnicodeOutput, APrinterGetsCodePage437AndACommandUtf8InAUtf8Locale) {
  std::string cp437, utf8;
  for (const std::string& line : kCp437Lines) cp437 += line + "\r\n";
  for (const std::string& line : kUtf8Lines) utf8 += line + "\r\n";
  // Emphasis is the printer's own codes (ESC/P bold on and off).
  const auto with_bold = [](std::string text) {
    text.replace(text.find('<'), 1, Hex("1B 45"));
    text.replace(text.find('>'), 1, Hex("1B 46"));
    return text;
  };
  {
    const Locale locale("C.UTF-8");
    TempDir dir;
    EXPECT_EQ(PrintedLines(dir.File("printer"), dir.File("printer")), with_bold(cp437));
    const std::string file = dir.File("piped");
    EXPECT_EQ(PrintedLines("|tee \"" + file + "\"", file), with_bold(utf8));
  }
  const Locale locale("C");
  TempDir dir;
  const std::string file = dir.File("piped");
  EXPECT_EQ(PrintedLines("|tee \"" + file + "\"", file), with_bold(cp437));
}

TEST(UnicodeOutput, Utf8AsCp437KeepsWhatItCanAndMarksTheRest) {
  EXPECT_EQ(platform::Utf8AsCp437("ASCII \x06x\x05 ~"), "ASCII \x06x\x05 ~");
  EXPECT_EQ(platform::Utf8AsCp437("é ß ╔ α"), Hex("82 20 E1 20 C9 20 E0"));
  EXPECT_EQ(platform::Utf8AsCp437("ă ½ e\xCC\x81 a\xCC\x8A"), "? " + Hex("AB") + " e a");
  EXPECT_EQ(platform::Utf8AsCp437("日 😀 \xFF x"), "? ? ? x");
}

}  // namespace
