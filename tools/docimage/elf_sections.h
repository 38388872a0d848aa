// What an ELF program carries besides its code: the bytes of its debug
// information sections (.debug_* and compressed .zdebug_*).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace docimage {

// 0 when the program has no such sections, or is no 64-bit ELF file that
// can be read.
std::size_t DebugInfoBytes(std::span<const std::uint8_t> program);

}  // namespace docimage
