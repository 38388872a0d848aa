#include "datafile/secret.h"

#include <sodium.h>
#include <sys/prctl.h>
#include <sys/resource.h>

#include <cstring>
#include <new>
#include <utility>

namespace datafile {

Secret::Secret(std::size_t size) {
  if (size == 0) return;
  if (sodium_init() < 0) throw std::bad_alloc();
  // sodium_malloc locks the pages it hands out (as sodium_mlock does).
  bytes_ = static_cast<std::uint8_t*>(sodium_malloc(size));
  if (bytes_ == nullptr) throw std::bad_alloc();
  size_ = size;
  sodium_memzero(bytes_, size_);
}

Secret::Secret(std::string_view text) : Secret(text.size()) {
  if (!text.empty()) std::memcpy(bytes_, text.data(), text.size());
}

Secret::Secret(Secret&& other) noexcept
    : bytes_(std::exchange(other.bytes_, nullptr)), size_(std::exchange(other.size_, 0)) {}

Secret& Secret::operator=(Secret&& other) noexcept {
  if (this != &other) {
    Wipe();
    bytes_ = std::exchange(other.bytes_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

void Secret::Wipe() {
  if (bytes_ != nullptr) {
    sodium_memzero(bytes_, size_);
    sodium_free(bytes_);  // zeroes again and unlocks
  }
  bytes_ = nullptr;
  size_ = 0;
}

void KeepOutOfCoreDumps() {
  struct rlimit none {
    0, 0
  };
  setrlimit(RLIMIT_CORE, &none);
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

}  // namespace datafile
