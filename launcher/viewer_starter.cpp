/*
 * Builds the argument vector from COMSPEC and the readers folder, spawns it and waits, and turns a
 * failed spawn's errno into a DOS status.
 */
#include "launcher/viewer_starter.h"

#include <cstdlib>

#include "platform/files.h"
#include "platform/process.h"

namespace launcher {

std::vector<std::string> StartArguments(const char* comspec, const std::string& readers, const std::string& name) {
  // An empty COMSPEC counts as unset.
  if (comspec != nullptr && *comspec != '\0') return {comspec, "/C", name};
  return {platform::Join(readers, name)};
}

int ProcessViewerStarter::Start(const std::string& name) {
  int error = platform::SpawnAndWait(StartArguments(std::getenv("COMSPEC"), readers_, name));
  return error == 0 ? platform::kDosOk : platform::DosStatusFromErrno(error);
}

}  // namespace launcher
