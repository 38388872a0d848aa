// Plain text as a document: every character shown as written.
#pragma once

#include <string>
#include <string_view>

#include "tools/docimage/source_compiler.h"

namespace docimage {

// Each line of the text becomes a line of the document, in code page 437:
// Tabs expanded to stops every 8 columns, form feeds kept as page breaks,
// ~ shown, nothing read as an escape or a directive. A line over 255
// characters goes on in the lines after it (filled at blanks with wrap).
CompileResult CompileText(std::string_view text, const std::string& file_name, const CompileOptions& options = {});

}  // namespace docimage
