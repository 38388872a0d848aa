/*
 * Chooses what to write for characters that code page 437 lacks, and keeps count of them for the
 * warnings. StandInFor asks one shared object, which answers from its cache or tries the
 * punctuation table, then the mark test, then ICU, and finally settles for "?". The tally keeps a
 * count and the first place for each kind, and StandInMessage words them, looking the first
 * character up again for its example.
 */
#include "tools/docimage/transliteration.h"

#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <map>
#include <memory>
#include <mutex>

#include "platform/cp437.h"
#include "tools/docimage/source_escapes.h"

namespace docimage {
namespace {

struct Punctuation {
  // Both ends belong to the range, and the first matching entry wins.
  char32_t from, to;  // a range of code points
  StandInKind kind;
  // UTF-8, possibly empty. Every character needs a code page 437 code: table entries are returned
  // without the AllInCodePage test, and ReadChars relies on it.
  const char* text;
};

// Typographic punctuation, where a plain character reads better than what a
// general transliteration gives.
constexpr Punctuation kPunctuation[] = {
    {0x2018, 0x201B, StandInKind::Quote, "'"},     {0x201C, 0x201F, StandInKind::Quote, "\""},
    {0x2032, 0x2032, StandInKind::Quote, "'"},     {0x2033, 0x2033, StandInKind::Quote, "\""},
    {0x2039, 0x2039, StandInKind::Quote, "<"},     {0x203A, 0x203A, StandInKind::Quote, ">"},
    {0x2010, 0x2013, StandInKind::Dash, "-"},      {0x2014, 0x2015, StandInKind::Dash, "--"},
    {0x2212, 0x2212, StandInKind::Dash, "-"},      {0x2026, 0x2026, StandInKind::Ellipsis, "..."},
    {0x00A0, 0x00A0, StandInKind::Blank, " "},     {0x2000, 0x200A, StandInKind::Blank, " "},
    {0x202F, 0x202F, StandInKind::Blank, " "},     {0x205F, 0x205F, StandInKind::Blank, " "},
    {0x3000, 0x3000, StandInKind::Blank, " "},     {0x00AD, 0x00AD, StandInKind::Invisible, ""},
    {0x200B, 0x200F, StandInKind::Invisible, ""},  {0x2060, 0x2060, StandInKind::Invisible, ""},
    {0xFEFF, 0xFEFF, StandInKind::Invisible, ""},  {0x2023, 0x2023, StandInKind::Bullet, "\xE2\x80\xA2"},
    {0x2043, 0x2043, StandInKind::Bullet, "-"},    {0x25E6, 0x25E6, StandInKind::Bullet, "\xC2\xB0"},
    {0x25AA, 0x25AB, StandInKind::Bullet, "\xE2\x96\xA0"},
};

bool AllInCodePage(const std::string& utf8) {
  icu::UnicodeString s = icu::UnicodeString::fromUTF8(utf8);
  for (int32_t i = 0; i < s.length();) {
    UChar32 c = s.char32At(i);
    if (!platform::UnicodeToCp437(static_cast<char32_t>(c))) return false;
    // A code point above FFFFh takes two UTF-16 units, so the step depends on the character.
    i += U16_LENGTH(c);
  }
  return true;
}

class Transliterations {
 public:
  StandIn For(char32_t cp) {
    // Held through Make as well, so the cache and the ICU object are used by one thread at a time.
    // The result is returned as a copy.
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = cache_.find(cp);
    if (found != cache_.end()) return found->second;
    StandIn result = Make(cp);
    cache_.emplace(cp, result);
    return result;
  }

 private:
  StandIn Make(char32_t cp) {
    for (const Punctuation& p : kPunctuation)
      if (cp >= p.from && cp <= p.to) return {p.kind, p.text};
    auto c = static_cast<UChar32>(cp);
    // Combining marks are dropped before ICU is asked, whatever it might make of them on their
    // own.
    if (u_charType(c) == U_NON_SPACING_MARK || u_charType(c) == U_ENCLOSING_MARK) return {StandInKind::Invisible, ""};
    StandInKind kind = u_isalpha(c) ? StandInKind::Letter : StandInKind::Symbol;
    // Created at the first character that gets this far. After a failure latin_ stays null and the
    // next uncached character tries again, but characters already answered with "?" keep that
    // answer in the cache.
    if (!latin_) {
      UErrorCode status = U_ZERO_ERROR;
      latin_.reset(icu::Transliterator::createInstance("Any-Latin; Latin-ASCII", UTRANS_FORWARD, status));
      if (U_FAILURE(status)) latin_.reset();
    }
    if (latin_) {
      icu::UnicodeString s(c);
      latin_->transliterate(s);
      std::string text;
      s.toUTF8String(text);
      // An empty or unchanged result, or one with a character outside the code page, falls through
      // to "?" and loses its kind.
      if (!text.empty() && s != icu::UnicodeString(c) && AllInCodePage(text)) return {kind, text};
    }
    return {StandInKind::Unknown, "?"};
  }

  std::mutex mutex_;
  std::map<char32_t, StandIn> cache_;
  std::unique_ptr<icu::Transliterator> latin_;
};

}  // namespace

StandIn StandInFor(char32_t cp) {
  static Transliterations transliterations;
  return transliterations.For(cp);
}

void StandInTally::Add(StandInKind kind, char32_t cp, std::size_t line, std::size_t column) {
  // The kind is the index, so kStandInKinds must grow with the enum.
  StandInCount& c = kinds[static_cast<std::size_t>(kind)];
  if (c.count++ == 0) {
    c.line = line;
    c.column = column;
    c.first = cp;
  }
}

std::string StandInMessage(StandInKind kind, const StandInCount& count) {
  std::string n = std::to_string(count.count);
  bool one = count.count == 1;
  std::string first = CodePointName(count.first);
  // Built for every kind but used only for letters and symbols, as in: the first, U+0416, as "Z".
  std::string example = "the first, " + first + ", as \"" + StandInFor(count.first).text + "\"";
  switch (kind) {
    case StandInKind::Quote:
      return n + (one ? " curly quote" : " curly quotes") + " written as straight quotes";
    case StandInKind::Dash:
      return n + (one ? " dash" : " dashes") + " written as hyphens";
    case StandInKind::Ellipsis:
      return n + (one ? " ellipsis" : " ellipses") + " written as three dots";
    case StandInKind::Blank:
      return n + (one ? " special blank" : " special blanks") + " (non-breaking and others) written as blanks";
    case StandInKind::Invisible:
      return n + (one ? " invisible character" : " invisible characters") +
             " (zero-width characters, soft hyphens, lone accents) left out; the first is " + first;
    case StandInKind::Bullet:
      return n + (one ? " bullet" : " bullets") + " written with code page 437 characters";
    case StandInKind::Letter:
      return n + (one ? " letter" : " letters") + " without a code page 437 code transliterated; " + example;
    case StandInKind::Symbol:
      return n + (one ? " character" : " characters") + " without a code page 437 code transliterated; " + example;
    case StandInKind::Unknown:
      return n + (one ? " character" : " characters") +
             " without a code page 437 code or a transliteration written as \"?\"; the first is " + first;
  }
  // Reached only by a value outside the enum.
  return {};
}

}  // namespace docimage
