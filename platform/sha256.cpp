#include "platform/sha256.h"

#include <nettle/sha2.h>

#ifdef DOCVIEW_NETTLE_SHA256_CHOICE
#include <cpuid.h>
#endif

#ifdef DOCVIEW_NETTLE_SHA256_CHOICE
// nettle's SHA-256 block function, chosen by processor as nettle's own
// choosing object would: the SHA instructions where the processor has them,
// else the plain x86-64 code. Both are nettle's; defining the name they are
// called by keeps that object, and all it chooses for, out of the programs.
extern "C" {
void _nettle_sha256_compress_x86_64(std::uint32_t* state, const std::uint8_t* input, const std::uint32_t* k);
void _nettle_sha256_compress_sha_ni(std::uint32_t* state, const std::uint8_t* input, const std::uint32_t* k);
void _nettle_sha256_compress(std::uint32_t* state, const std::uint8_t* input, const std::uint32_t* k);
}

namespace {

using CompressFunction = void (*)(std::uint32_t*, const std::uint8_t*, const std::uint32_t*);

CompressFunction ChosenCompress() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  const bool sha = __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) != 0 && (ebx & bit_SHA) != 0;
  return sha ? _nettle_sha256_compress_sha_ni : _nettle_sha256_compress_x86_64;
}

}  // namespace

void _nettle_sha256_compress(std::uint32_t* state, const std::uint8_t* input, const std::uint32_t* k) {
  static const CompressFunction compress = ChosenCompress();
  compress(state, input, k);
}
#endif

namespace platform {

Sha256Digest Sha256(std::span<const std::uint8_t> bytes) {
  sha256_ctx context;
  sha256_init(&context);
  sha256_update(&context, bytes.size(), bytes.data());
  Sha256Digest digest{};
  sha256_digest(&context, digest.size(), digest.data());
  return digest;
}

std::string HexDigest(const Sha256Digest& digest) {
  static constexpr char k_hex[] = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : digest) {
    // High nibble first, so 0xA3 becomes a3.
    out += k_hex[b >> 4];
    out += k_hex[b & 0x0F];
  }
  return out;
}

}  // namespace platform
