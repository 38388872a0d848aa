// The character set of text files written for the user (send to file): the
// locale's, UTF-8 with LF line ends when that is UTF-8, otherwise code page
// 437 with CR LF; DOCVIEW_FILE_CHARSET=cp437 asks for code page 437 (and
// utf-8 for UTF-8) whatever the locale says.
#pragma once

#include <string>
#include <string_view>

namespace platform {

constexpr const char* kFileCharsetSetting = "DOCVIEW_FILE_CHARSET";

enum class TextCharset { kCp437, kUtf8 };

// True when this process's locale (LC_CTYPE from the environment) is UTF-8.
bool LocaleIsUtf8();

// The charset a setting value and the locale's charset choose.
TextCharset ChooseFileCharset(std::string_view setting, bool locale_is_utf8);
// The same for this process's environment and locale.
TextCharset FileCharsetFromEnvironment();

// The line end of a text file in the charset.
std::string_view TextLineEnd(TextCharset charset);
// Code page 437 text in the charset: unchanged, or each byte as the UTF-8
// of its glyph (00h and FFh as blanks).
std::string EncodeText(std::string_view cp437, TextCharset charset);

// UTF-8 text (a UTF-8 document's) in code page 437, for a file or a
// printer that takes it: each character by its code, a combining mark left
// out (it rides on the letter before), anything else and a bad byte as
// "?". Bytes below 80h stay.
std::string Utf8AsCp437(std::string_view utf8);
// UTF-8 text in the charset: unchanged, or as Utf8AsCp437 gives it.
std::string EncodeUtf8Text(std::string_view utf8, TextCharset charset);

}  // namespace platform
