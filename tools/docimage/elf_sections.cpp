/*
 * Adds up the sizes of a 64-bit ELF program's debug sections by walking the section header table
 * and looking up each section's name in the string table. Each header is copied out through a
 * bounds check: a bad file header or string table gives 0, a bad section is skipped.
 */
#include "tools/docimage/elf_sections.h"

#include <elf.h>

#include <cstring>
#include <string_view>

namespace docimage {
namespace {

// A structure at an offset of the file, when it lies wholly inside it.
template <typename T>
bool ReadAt(std::span<const std::uint8_t> file, std::uint64_t offset, T& out) {
  // The offset is tested first, so the subtraction cannot wrap below zero.
  if (offset > file.size() || file.size() - offset < sizeof(T)) return false;
  std::memcpy(&out, file.data() + offset, sizeof(T));
  return true;
}

}  // namespace

std::size_t DebugInfoBytes(std::span<const std::uint8_t> program) {
  Elf64_Ehdr header;
  if (!ReadAt(program, 0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_shentsize != sizeof(Elf64_Shdr))
    return 0;
  Elf64_Shdr names;
  if (!ReadAt(program, header.e_shoff + std::uint64_t{header.e_shstrndx} * sizeof(Elf64_Shdr), names)) return 0;
  std::size_t total = 0;
  for (std::uint64_t i = 0; i < header.e_shnum; ++i) {
    Elf64_Shdr section;
    if (!ReadAt(program, header.e_shoff + i * sizeof(Elf64_Shdr), section) || section.sh_name >= names.sh_size) continue;
    const std::uint64_t at = names.sh_offset + section.sh_name;
    if (at >= program.size()) continue;
    const char* name = reinterpret_cast<const char*>(program.data() + at);
    // The name may lack its closing NUL, so the search for it stops at the end of the file.
    const std::string_view shown(name, strnlen(name, program.size() - at));
    if (shown.starts_with(".debug_") || shown.starts_with(".zdebug_")) total += section.sh_size;
  }
  return total;
}

}  // namespace docimage
