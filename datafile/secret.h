// Secret bytes (the owner password, the key derived from it) in memory that
// libsodium guards: locked so that it is never swapped out, fenced by guard
// pages, and wiped when it is let go.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace datafile {

class Secret {
 public:
  Secret() = default;
  explicit Secret(std::size_t size);  // zeroed bytes
  Secret(std::string_view text);  // NOLINT: a copy of the text
  ~Secret() { Wipe(); }
  Secret(Secret&& other) noexcept;
  Secret& operator=(Secret&& other) noexcept;
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;

  std::uint8_t* data() { return bytes_; }
  const std::uint8_t* data() const { return bytes_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::string_view text() const { return {reinterpret_cast<const char*>(bytes_), size_}; }

  // Zeroes the bytes and gives the memory back; the secret is then empty.
  void Wipe();

 private:
  std::uint8_t* bytes_ = nullptr;
  std::size_t size_ = 0;
};

// Keeps this process out of core dumps and from being traced by other
// processes of its user, for a program that holds secrets.
void KeepOutOfCoreDumps();

}  // namespace datafile
