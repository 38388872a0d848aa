#include "platform/text_charset.h"

#include <langinfo.h>
#include <locale.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <utf8proc.h>

#include "platform/cp437.h"
#include "platform/unicode.h"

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
  freelocale(locale);
  return utf8;
}

}  // namespace

TextCharset ChooseFileCharset(std::string_view setting, bool locale_is_utf8) {
  if (SameName(setting, "cp437")) return TextCharset::kCp437;
  if (SameName(setting, "utf-8") || SameName(setting, "utf8")) return TextCharset::kUtf8;
  return locale_is_utf8 ? TextCharset::kUtf8 : TextCharset::kCp437;
}

bool LocaleIsUtf8() { return EnvironmentLocaleIsUtf8(); }

TextCharset FileCharsetFromEnvironment() {
  const char* setting = std::getenv(kFileCharsetSetting);
  return ChooseFileCharset(setting ? setting : "", EnvironmentLocaleIsUtf8());
}

std::string_view TextLineEnd(TextCharset charset) { return charset == TextCharset::kUtf8 ? "\n" : "\r\n"; }

std::string EncodeText(std::string_view cp437, TextCharset charset) {
  if (charset == TextCharset::kCp437) return std::string(cp437);
  std::string out;
  out.reserve(cp437.size());
  for (char c : cp437) AppendUtf8(out, Cp437ToUnicode(static_cast<std::uint8_t>(c)));
  return out;
}

std::string Utf8AsCp437(std::string_view text) {
  // Composed first, so that a letter and its accent find their code.
  std::string composed;
  if (unicode::IsValid(text)) {
    utf8proc_uint8_t* nfc = nullptr;
    const utf8proc_ssize_t n =
        utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()), static_cast<utf8proc_ssize_t>(text.size()),
                     &nfc, static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
    if (n >= 0) composed.assign(reinterpret_cast<const char*>(nfc), static_cast<std::size_t>(n));
    std::free(nfc);
  }
  const std::string_view utf8 = composed.empty() ? text : std::string_view(composed);
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t at = 0; at < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[at]);
    if (b < 0x80) {
      out += utf8[at++];
      continue;
    }
    const unicode::Decoded d = unicode::Decode(utf8.substr(at));
    at += static_cast<std::size_t>(d.size);
    if (const std::optional<std::uint8_t> code = d.valid ? UnicodeToCp437(d.character) : std::nullopt;
        code && *code >= 0x20) {
      out += static_cast<char>(*code);
      continue;
    }
    utf8proc_int32_t parts[16];
    const utf8proc_ssize_t n =
        d.valid
            ? utf8proc_decompose_char(
                  static_cast<utf8proc_int32_t>(d.character), parts, 16,
                  static_cast<utf8proc_option_t>(UTF8PROC_COMPAT | UTF8PROC_DECOMPOSE | UTF8PROC_STRIPMARK), nullptr)
            : 0;
    std::string shown;
    for (utf8proc_ssize_t i = 0; i < n && n <= 16; ++i) {
      const std::optional<std::uint8_t> code = UnicodeToCp437(static_cast<char32_t>(parts[i]));
      if (!code || *code < 0x20) {
        shown.clear();
        break;
      }
      shown += static_cast<char>(*code);
    }
    // A mark left alone is dropped; what has no code at all is "?".
    out += shown.empty() && (n != 0 || !d.valid) ? "?" : shown;
  }
  return out;
}

std::string EncodeUtf8Text(std::string_view utf8, TextCharset charset) {
  return charset == TextCharset::kUtf8 ? std::string(utf8) : Utf8AsCp437(utf8);
}

}  // namespace platform
