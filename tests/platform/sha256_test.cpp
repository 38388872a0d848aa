#include "platform/sha256.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

std::string HexOf(const std::string& text) {
  return platform::HexDigest(platform::Sha256({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}));
}

// The published test vectors: no block, one block, a message whose padding
// needs a second block, and many blocks (the loop over whole blocks).
TEST(Sha256, PublishedVectors) {
  const struct {
    std::string text;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) EXPECT_EQ(HexOf(c.text), c.digest) << c.text.size() << " bytes";
}

}  // namespace
