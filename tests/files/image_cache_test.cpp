// Laying out by docimage into the cache: the second open maps what the first
// made, a damaged layout is made again, and without docimage nothing is kept.
#include "viewer/files/image_cache.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "tests/support/temp_folder.h"
#include "viewer/core/own_document.h"

namespace files {
namespace {

namespace fs = std::filesystem;

FileSource Markdown(const std::string& text) {
  FileSource source{"guide.md", "guide.md", SourceKind::Markdown, nullptr};
  source.bytes = std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
  return source;
}

std::size_t Lines(const SourceImage& image) {
  const viewer::LoadedDocument loaded = viewer::DocumentFromBytes(image.bytes, image.keeper);
  return loaded.document ? loaded.document->LineCount() : 0;
}

TEST(ImageCache, SecondOpenUsesTheLayoutAndADamagedOneIsMadeAgain) {
  testsupport::TempFolder temp;
  const CacheSetup cache{(temp.path / "a" / "docview").string(), DOCIMAGE_PROGRAM};
  const FileSource source = Markdown("# Guide\n\nSome words to fill.\n");
  const SourceImage first = ImageOf(source, 60, cache, -1);
  ASSERT_EQ(first.error, "");
  EXPECT_FALSE(first.from_cache);
  EXPECT_GT(Lines(first), 0u);
  const fs::path kept = fs::path(cache.folder) / CacheName(source, 60);
  ASSERT_TRUE(fs::exists(kept));
  EXPECT_EQ(fs::status(cache.folder).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(fs::status(temp.path / "a").permissions() & fs::perms::all, fs::perms::owner_all);

  const SourceImage again = ImageOf(source, 60, cache, -1);
  EXPECT_TRUE(again.from_cache);
  EXPECT_EQ(Lines(again), Lines(first));
  // Another width is another layout.
  EXPECT_NE(CacheName(source, 61), CacheName(source, 60));

  // A damaged file in its place (a new file: the layouts open now map the
  // old one, which is never written over).
  std::ofstream(kept.string() + ".new") << "damaged";
  fs::rename(kept.string() + ".new", kept);
  const SourceImage mended = ImageOf(source, 60, cache, -1);
  EXPECT_EQ(mended.error, "");
  EXPECT_FALSE(mended.from_cache);
  EXPECT_EQ(Lines(mended), Lines(first));
}

TEST(ImageCache, WithoutAFolderTheLayoutLeavesNothingBehind) {
  testsupport::TempFolder temp;
  fs::create_directory(temp.path / "tmp");
  setenv("TMPDIR", (temp.path / "tmp").c_str(), 1);
  const SourceImage image = ImageOf(Markdown("# A\n\nb\n"), 40, CacheSetup{"", DOCIMAGE_PROGRAM}, -1);
  unsetenv("TMPDIR");
  EXPECT_EQ(image.error, "");
  EXPECT_GT(Lines(image), 0u);
  EXPECT_TRUE(fs::is_empty(temp.path / "tmp"));
}

TEST(ImageCache, WithoutDocimageItSaysSoAndKeepsNothing) {
  testsupport::TempFolder temp;
  const CacheSetup cache{(temp.path / "docview").string(), (temp.path / "none").string()};
  const SourceImage image = ImageOf(Markdown("# A\n"), 40, cache, -1);
  EXPECT_EQ(image.error,
            "cannot run " + cache.docimage + ": No such file or directory (DOCVIEW_DOCIMAGE names another docimage)");
  EXPECT_TRUE(fs::is_empty(cache.folder));
}

TEST(ProseWidth, TheWindowLessTwoAtMostAHundredOrWhatIsAsked) {
  EXPECT_EQ(ProseWidth(80, 0), 78);
  EXPECT_EQ(ProseWidth(150, 0), 100);
  EXPECT_EQ(ProseWidth(90, 0), 88);
  EXPECT_EQ(ProseWidth(150, 120), 120);
}

}  // namespace
}  // namespace files
