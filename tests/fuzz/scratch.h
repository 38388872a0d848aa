// Where fuzz targets keep the files an input needs: in memory where the
// system has /dev/shm, so that an input costs no disk writes. libFuzzer
// ends a run without the targets' clean-up, so scripts/fuzz.sh names a
// folder of its own in DOCVIEW_FUZZ_SCRATCH and removes it afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzzing {

inline std::string ScratchBase() {
  if (const char* named = std::getenv("DOCVIEW_FUZZ_SCRATCH"); named != nullptr && *named != '\0') return named;
  return std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
}

}  // namespace fuzzing
