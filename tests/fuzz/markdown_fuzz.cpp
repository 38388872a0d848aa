// Fuzzes the Markdown import: any input gives diagnostics or a sound image,
// never a crash, with links inline and at the end of the sections, the
// second time parsed in parts wherever the text may be cut.
#include <cstdint>
#include <string_view>

#include "tests/fuzz/compiled_image.h"
#include "tools/docimage/markdown_import.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view markdown(reinterpret_cast<const char*>(data), size);
  for (bool linksAtEnd : {false, true}) {
    docimage::MarkdownOptions options;
    options.linksAtEnd = linksAtEnd;
    if (linksAtEnd) options.marksPerPart = 1;
    docimage::CompileResult result = docimage::CompileMarkdown(markdown, "fuzz.md", options);
    fuzzing::AbortUnlessSound(result);
  }
  return 0;
}
