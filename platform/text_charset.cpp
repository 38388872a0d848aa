/*
 * Decides whether a text file is written in code page 437 or UTF-8 and converts code page 437 text
 * to match. A recognised setting wins; an unset or unknown one falls through to the codeset of the
 * environment's locale. The result picks the line end as well as the encoding, so one file needs
 * the same value for both.
 */
#include "platform/text_charset.h"

#include <langinfo.h>
#include <locale.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/cp437.h"

namespace platform {
namespace {

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

bool EnvironmentLocaleIsUtf8() {
  locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (!locale) return false;
  const char* codeset = nl_langinfo_l(CODESET, locale);
  bool utf8 = codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
  // The codeset string can belong to the locale object, so it is compared before the object is
  // freed.
  freelocale(locale);
  return utf8;
}

}  // namespace

TextCharset ChooseFileCharset(std::string_view setting, bool locale_is_utf8) {
  if (SameName(setting, "cp437")) return TextCharset::kCp437;
  if (SameName(setting, "utf-8") || SameName(setting, "utf8")) return TextCharset::kUtf8;
  return locale_is_utf8 ? TextCharset::kUtf8 : TextCharset::kCp437;
}

TextCharset FileCharsetFromEnvironment() {
  const char* setting = std::getenv(kFileCharsetSetting);
  return ChooseFileCharset(setting ? setting : "", EnvironmentLocaleIsUtf8());
}

std::string_view TextLineEnd(TextCharset charset) { return charset == TextCharset::kUtf8 ? "\n" : "\r\n"; }

std::string EncodeText(std::string_view cp437, TextCharset charset) {
  if (charset == TextCharset::kCp437) return std::string(cp437);
  std::string out;
  out.reserve(cp437.size());
  // Where char is signed, bytes from 80h up are negative; the cast brings them back to 128 to 255.
  for (char c : cp437) AppendUtf8(out, Cp437ToUnicode(static_cast<std::uint8_t>(c)));
  return out;
}

}  // namespace platform
