// Links and anchors from document sources and Markdown into the long image.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "image/document.h"
#include "image/image_store.h"
#include "image/long_image.h"
#include "tools/docimage/markdown_import.h"
#include "tools/docimage/source_compiler.h"
#include "tools/docimage/source_dumper.h"

namespace docimage {
namespace {

using image::longimage::LongImage;

// Each link as "link LINE FIRST-END TARGET" ("+" after a line that
// continues the record before), then each anchor as "anchor NAME LINE CELL".
std::vector<std::string> LinksOf(const CompileResult& result) {
  LongImage image;
  EXPECT_EQ(image.Open(result.longImage), "") << result.error;
  std::vector<std::string> out;
  for (std::uint32_t i = 0; i < image.LinkCount(); ++i) {
    const image::longimage::Link l = image.LinkAt(i);
    out.push_back("link " + std::to_string(l.line) + (l.continues ? "+ " : " ") + std::to_string(l.first) + "-" +
                  std::to_string(l.end) + " " + LinkTargetText(image.TargetAt(l.target)));
  }
  for (std::uint32_t i = 0; i < image.AnchorCount(); ++i) {
    const image::longimage::Anchor a = image.AnchorAt(i);
    out.push_back("anchor " + a.name + " " + std::to_string(a.line) + " " + std::to_string(a.cell));
  }
  return out;
}

// A dump writes the links in its lines, and builds the same links again.
std::vector<std::string> LinksAfterADump(const CompileResult& result) {
  LongImage image;
  EXPECT_EQ(image.Open(result.longImage), "");
  return LinksOf(CompileSource(DumpLongImage(image), "dump"));
}

std::vector<std::string> Messages(const CompileResult& result, const char* file) {
  std::vector<std::string> out;
  for (const Diagnostic& d : result.diagnostics) out.push_back(FormatDiagnostic(file, d));
  return out;
}

TEST(SourceLinks, LinksAndAnchorsBecomeTheImagesTables) {
  const CompileResult result = CompileSource(
      "@section One\n"
      "\\a[top]Read \\l[#install]below\\L, \\l[https://example.org/a?b=\\]]the \\bdocs\\B\\L.\n"
      "\t\\l[other.md#part]Tab\\L then \\l[mailto:x@example.org]mail\\L\n"
      "@section Install\n"
      "\\a[install]Install it; \\l[#top]top\\L.\n",
      "doc.docsrc");
  ASSERT_TRUE(result.Built()) << result.error;
  EXPECT_EQ(result.note, "the document does not fit a classic image (it has links): it is built as a long image");
  EXPECT_EQ(LinksOf(result), (std::vector<std::string>{
                                 "link 1 5-10 line 3 cell 0",
                                 "link 1 12-20 https://example.org/a?b=]",
                                 "link 2 8-11 other.md#part",
                                 "link 2 17-21 mailto:x@example.org",
                                 "link 3 12-15 line 1 cell 0",
                                 "anchor install 3 0",
                                 "anchor top 1 0",
                             }));
  EXPECT_EQ(LinksAfterADump(result), LinksOf(result));
}

TEST(SourceLinks, BadTargetsAreNamedWhereTheyStand) {
  const CompileResult result = CompileSource(
      "\\a[install]\\a[intro]Start \\l[#instal]here\\L and \\l[../up.md]up\\L.\n"
      "\\a[install]again\n",
      "doc.docsrc");
  ASSERT_TRUE(result.Built()) << result.error;
  EXPECT_EQ(Messages(result, "doc.docsrc"),
            (std::vector<std::string>{
                "doc.docsrc:1:27: warning: the link's target #instal is no anchor of this document (the nearest: "
                "#install, #intro)",
                "doc.docsrc:1:49: warning: the link's path ../up.md leaves the document's folder: the link is left out",
                "doc.docsrc:2:1: warning: the anchor install is named before: this one is left out",
            }));
  EXPECT_EQ(LinksOf(result), (std::vector<std::string>{"anchor install 1 0", "anchor intro 1 0"}));
}

TEST(SourceLinks, MalformedFormsAreErrors) {
  const struct {
    const char* source;
    const char* error;
  } cases[] = {
      {"\\l[#a\n", "doc.docsrc:1:1: error: \\l[ has no closing ]"},
      {"\\l#a\n", "doc.docsrc:1:1: error: write \\l[TARGET]"},
      {"\\l[]x\n", "doc.docsrc:1:1: error: a link needs a target"},
      {"@title \\a[x]\n", "doc.docsrc:1:8: error: \\a (a link or an anchor) stands only in a text line"},
  };
  for (const auto& c : cases) EXPECT_EQ(CompileSource(c.source, "doc.docsrc").error, c.error) << c.source;
}

// A classic image holds no links: their text stays, and a note says so.
TEST(SourceLinks, AClassicImageKeepsTheTextWithoutTheLinks) {
  CompileOptions options;
  options.classicOnly = true;
  const CompileResult result = CompileSource("\\a[top]See \\l[#top]the top\\L.\n", "doc.docsrc", options);
  ASSERT_NE(result.image, nullptr) << result.error;
  EXPECT_EQ(result.note, "a classic image has no links: the links' text is kept without them");
  EXPECT_EQ(CompileSource("See the top.\n", "doc.docsrc").image->text.bytes[0], result.image->text.bytes[0]);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(result.image->text.bytes), 13), "See the top.\r");
}

TEST(MarkdownLinks, LinksAnchorsAndFootnotes) {
  const CompileResult result = CompileMarkdown(
      "# Guide\n\nRead [below](#install), [ref][r] and <https://auto.example/x>,\n"
      "a note[^1] and [other](other.md#part).\n\n"
      "## Install {#install}\n\nHere <a id=\"here\"></a>it is. [Up](#guide)\n\n## Install\n\n"
      "[^1]: The note.\n\n[r]: https://ref.example/\n",
      "doc.md", {});
  ASSERT_TRUE(result.Built()) << result.error;
  EXPECT_EQ(Messages(result, "doc.md"), std::vector<std::string>{});
  EXPECT_EQ(LinksOf(result), (std::vector<std::string>{
                                 "link 3 5-10 line 5 cell 0",
                                 "link 3 12-15 https://ref.example/",
                                 "link 3 20-42 https://auto.example/x",
                                 "link 3 50-53 line 11 cell 0",
                                 "link 3 58-63 other.md#part",
                                 "link 7 12-14 line 1 cell 0",
                                 "link 11 0-3 line 3 cell 50",
                                 "anchor fn-1 11 0",
                                 "anchor fnref-1 3 50",
                                 "anchor guide 1 0",
                                 "anchor here 7 5",
                                 "anchor install 5 0",
                                 "anchor install-1 9 0",
                             }));
  // A link to a place without an anchor of its own gets one in the dump.
  const std::vector<std::string> dumped = LinksAfterADump(result), made = LinksOf(result);
  ASSERT_GE(dumped.size(), 7u);
  EXPECT_EQ(std::vector<std::string>(dumped.begin(), dumped.begin() + 7),
            std::vector<std::string>(made.begin(), made.begin() + 7));
}

TEST(MarkdownLinks, AMissingAnchorIsNamedWithTheNearestOnes) {
  const CompileResult result =
      CompileMarkdown("# Setup\n\n## Install\n\nSee [there](#instal) or [here](#setup).\n", "doc.md", {});
  EXPECT_EQ(Messages(result, "doc.md"),
            (std::vector<std::string>{"doc.md:5:5: warning: the link's target #instal is no anchor of this document "
                                      "(the nearest: #install, #setup)"}));
  EXPECT_EQ(LinksOf(result),
            (std::vector<std::string>{"link 5 13-17 line 1 cell 0", "anchor install 3 0", "anchor setup 1 0"}));
}

// A link whose text the layout breaks goes on in a record that continues it.
TEST(MarkdownLinks, ALinkCarriedOntoTheNextLineContinues) {
  MarkdownOptions options;
  options.compile.width = 20;
  const CompileResult result =
      CompileMarkdown("Some words [a link text over the line](https://x.example/) end.\n", "doc.md", options);
  EXPECT_EQ(LinksOf(result),
            (std::vector<std::string>{"link 1 11-17 https://x.example/", "link 2+ 0-18 https://x.example/"}));
}

std::string Handbook() {
  std::ifstream in(std::string(DOCVIEW_SOURCE_DIR) + "/documents/foundlaw.docsrc", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The shipped handbook's "chapter N" references are links to chapter N's
// first line in a long image; the package's classic image (--classic) is
// the one the text without the link forms makes, byte for byte.
TEST(HandbookLinks, ChapterReferencesLeadToTheirChapters) {
  const std::string source = Handbook();
  const CompileResult linked = CompileSource(source, "foundlaw.docsrc");
  ASSERT_FALSE(linked.longImage.empty()) << linked.error;
  LongImage view;
  ASSERT_EQ(view.Open(linked.longImage), "");
  const image::Document doc(std::move(view), nullptr);
  const image::longimage::LongImage& image = *doc.Long();
  ASSERT_GE(image.LinkCount(), 20u);
  image::LineDecoderState state;
  for (std::uint32_t i = 0; i < image.LinkCount(); ++i) {
    const image::longimage::Link link = image.LinkAt(i);
    const std::string text = doc.GetLineText(link.line, state, false).substr(link.first, link.end - link.first);
    ASSERT_EQ(text.substr(1, 7), "hapter ") << text;
    const image::longimage::Target target = image.TargetAt(link.target);
    const std::size_t section = doc.SectionOf(target.line);
    EXPECT_EQ(doc.SectionTitle(section).substr(0, doc.SectionTitle(section).find('.')), text.substr(8)) << text;
  }
  CompileOptions classic;
  classic.classicOnly = true;
  const CompileResult shipped = CompileSource(source, "foundlaw.docsrc", classic);
  ASSERT_NE(shipped.image, nullptr) << shipped.error;
  const std::string plain = std::regex_replace(source, std::regex(R"(\\l\[[^\]]*\]|\\L|\\a\[[^\]]*\])"), "");
  const CompileResult unlinked = CompileSource(plain, "foundlaw.docsrc");
  ASSERT_NE(unlinked.image, nullptr) << unlinked.error;
  EXPECT_EQ(std::memcmp(image::ImageBytes(*shipped.image), image::ImageBytes(*unlinked.image), image::kImageSize), 0);
  EXPECT_EQ(plain.find("\\l["), std::string::npos);
}

}  // namespace
}  // namespace docimage
