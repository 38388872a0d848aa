#include "platform/bidi.h"

#include <dlfcn.h>
#include <fribidi/fribidi.h>
#include <utf8proc.h>

#include <cstdlib>
#include <string_view>

#include "platform/unicode.h"

namespace platform::bidi {
namespace {

// The functions taken from FriBidi.
struct FriBidi {
  decltype(&fribidi_get_bidi_types) get_bidi_types = nullptr;
  decltype(&fribidi_get_bracket_types) get_bracket_types = nullptr;
  decltype(&fribidi_get_par_embedding_levels_ex) get_par_embedding_levels = nullptr;
  decltype(&fribidi_reorder_line) reorder_line = nullptr;
  decltype(&fribidi_get_mirror_char) get_mirror_char = nullptr;
};

template <typename Function>
bool Take(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  return function != nullptr;
}

// Loaded once, the first time it is asked for; nullptr when it cannot be.
const FriBidi* Library() {
  static const FriBidi* const loaded = []() -> const FriBidi* {
    void* library = dlopen("libfribidi.so.0", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return nullptr;
    static FriBidi f;
    if (Take(library, "fribidi_get_bidi_types", f.get_bidi_types) &&
        Take(library, "fribidi_get_bracket_types", f.get_bracket_types) &&
        Take(library, "fribidi_get_par_embedding_levels_ex", f.get_par_embedding_levels) &&
        Take(library, "fribidi_reorder_line", f.reorder_line) &&
        Take(library, "fribidi_get_mirror_char", f.get_mirror_char))
      return &f;
    dlclose(library);
    return nullptr;
  }();
  return loaded;
}

bool OpensRightToLeft(char32_t c) {
  switch (utf8proc_get_property(static_cast<utf8proc_int32_t>(c))->bidi_class) {
    case UTF8PROC_BIDI_CLASS_R:
    case UTF8PROC_BIDI_CLASS_AL:
    case UTF8PROC_BIDI_CLASS_RLE:
    case UTF8PROC_BIDI_CLASS_RLO:
    case UTF8PROC_BIDI_CLASS_RLI: return true;
    default: return false;
  }
}

}  // namespace

bool HasRightToLeft(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    // Everything below U+0590 is left to right or neutral: bytes below D6h
    // never start a right-to-left character.
    if (static_cast<unsigned char>(text[at]) < 0xD6) {
      ++at;
      continue;
    }
    const unicode::Decoded d = unicode::Decode(text.substr(at));
    if (d.valid && OpensRightToLeft(d.character)) return true;
    at += static_cast<std::size_t>(d.size);
  }
  return false;
}

bool Available() { return Library() != nullptr; }

bool TerminalOrders() {
  const char* mode = std::getenv("DOCVIEW_BIDI");
  return mode != nullptr && std::string_view(mode) == "terminal";
}

std::optional<std::vector<Shown>> VisualOrder(std::string_view text, std::span<const std::size_t> starts) {
  if (starts.empty() || !HasRightToLeft(text)) return std::nullopt;
  const FriBidi* f = Library();
  if (f == nullptr) return std::nullopt;
  // The line's characters, each with the number of its cluster.
  std::vector<FriBidiChar> characters;
  std::vector<std::uint32_t> cluster_of;
  std::size_t cluster = 0;
  for (std::size_t at = 0; at < text.size();) {
    while (cluster + 1 < starts.size() && starts[cluster + 1] <= at) ++cluster;
    const unicode::Decoded d = unicode::Decode(text.substr(at));
    characters.push_back(d.character);
    cluster_of.push_back(static_cast<std::uint32_t>(cluster));
    at += static_cast<std::size_t>(d.size);
  }
  const auto length = static_cast<FriBidiStrIndex>(characters.size());
  std::vector<FriBidiCharType> types(characters.size());
  std::vector<FriBidiBracketType> brackets(characters.size());
  std::vector<FriBidiLevel> levels(characters.size());
  std::vector<FriBidiStrIndex> map(characters.size());
  for (std::size_t i = 0; i < map.size(); ++i) map[i] = static_cast<FriBidiStrIndex>(i);
  f->get_bidi_types(characters.data(), length, types.data());
  f->get_bracket_types(characters.data(), length, types.data(), brackets.data());
  FriBidiParType base = FRIBIDI_PAR_ON;  // the first strong character's, else left to right
  if (f->get_par_embedding_levels(types.data(), brackets.data(), length, &base, levels.data()) == 0)
    return std::nullopt;
  // Levels before reordering: the map says where each character went.
  const std::vector<FriBidiLevel> logical_levels = levels;
  if (f->reorder_line(FRIBIDI_FLAG_REORDER_NSM, types.data(), length, 0, base, levels.data(), nullptr, map.data()) == 0)
    return std::nullopt;
  std::vector<Shown> shown;
  shown.reserve(starts.size());
  std::vector<bool> placed(starts.size(), false);
  for (FriBidiStrIndex logical : map) {
    const std::uint32_t c = cluster_of[static_cast<std::size_t>(logical)];
    if (placed[c]) continue;  // the rest of a cluster: it stays whole where it began
    placed[c] = true;
    Shown s{c, 0};
    FriBidiChar mirror = 0;
    const bool alone = (c + 1 < starts.size() ? starts[c + 1] : text.size()) - starts[c] ==
                       static_cast<std::size_t>(unicode::Decode(text.substr(starts[c])).size);
    if (alone && FRIBIDI_LEVEL_IS_RTL(logical_levels[static_cast<std::size_t>(logical)]) &&
        f->get_mirror_char(characters[static_cast<std::size_t>(logical)], &mirror))
      s.mirror = mirror;
    shown.push_back(s);
  }
  return shown;
}

}  // namespace platform::bidi
