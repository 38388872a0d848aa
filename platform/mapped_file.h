// A file mapped read-only into memory: its pages are read when first
// touched, so mapping a large file costs nothing until it is looked at.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace platform {

class MappedFile {
 public:
  MappedFile() = default;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  // Maps the regular file at path; false with a one-line message naming it.
  bool Open(const std::string& path, std::string& error);
  std::span<const std::uint8_t> Bytes() const { return {data_, size_}; }

 private:
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

// The pages of a mapped file that lie wholly inside bytes leave the
// process's memory; they are read again (from the system's cache of the
// file) when next touched. A long scan calls it on what it has read.
void ForgetPages(std::span<const std::uint8_t> bytes);

}  // namespace platform
