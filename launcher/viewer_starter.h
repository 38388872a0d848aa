// Starting a viewer and waiting for it to end. With COMSPEC set, the
// program it names is started with "/C" and the viewer's name, as the
// command interpreter was; otherwise the viewer itself is started from the
// folder that holds the package's readers, with no shell in between, so
// that a name is only ever a file name.
#pragma once

#include <string>
#include <vector>

namespace launcher {

class ViewerStarter {
 public:
  virtual ~ViewerStarter() = default;
  // Starts the viewer of that name and waits for it to end. 0 when it ran
  // (its exit code is not looked at); otherwise the DOS status of the
  // failure to start it.
  virtual int Start(const std::string& name) = 0;
};

// The argument vector that starts the viewer name (comspec may be null).
std::vector<std::string> StartArguments(const char* comspec, const std::string& readers, const std::string& name);

class ProcessViewerStarter : public ViewerStarter {
 public:
  // readers: the folder the viewers are in.
  explicit ProcessViewerStarter(std::string readers) : readers_(std::move(readers)) {}
  int Start(const std::string& name) override;

 private:
  std::string readers_;
};

}  // namespace launcher
