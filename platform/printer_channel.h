// The printer: where printed bytes go and whether it is ready.
//
// The setting DOCVIEW_PRINTER names the channel:
//   - a character device (the default, /dev/lp0): ready when its status
//     byte, masked with B8h, equals 90h (not busy, selected, paper present,
//     no error). The byte is the one a PC BIOS reports; the LPGETSTATUS
//     ioctl gives the raw port register, whose error and acknowledge lines
//     are active low, so it is turned into the BIOS form first (bits 3 and 6
//     flipped, bits 0..2 cleared). A character device that
//     has no such status (a terminal, /dev/null) is ready when it can be
//     opened for writing;
//   - a plain file path: ready when the file can be opened for appending
//     (it is created when missing, except under /dev, where a missing name
//     means a missing printer); printed bytes are appended;
//   - "|command": a pipe into a print command such as "|lp -o raw", ready
//     when the command is found on PATH. The command is split into
//     arguments at blanks (a double-quoted stretch stays one argument) and
//     run directly, never through a shell. Its output goes to /dev/null so
//     that it cannot disturb the screen; its error output is kept, so that
//     a failing job can say why.
//
// A job fails on a write error (a full device, a broken pipe) and, for a
// print command, when the command cannot start, is killed by a signal or
// exits with a status other than 0; Failure() then names the channel and
// the reason. Writes never block: while the printer takes no bytes, and
// while a print command is still running after its input was closed, the
// stop check is polled every few milliseconds, and when it says stop the
// job ends at once (a print command is killed and waited for).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

constexpr std::uint8_t kPrinterStatusMask = 0xB8;
constexpr std::uint8_t kPrinterReadyStatus = 0x90;
constexpr const char* kDefaultPrinter = "/dev/lp0";
// The setting that names the printer channel.
constexpr const char* kPrinterSetting = "DOCVIEW_PRINTER";

// The BIOS form of a raw parallel-port status register (LPGETSTATUS).
constexpr std::uint8_t BiosPrinterStatus(int raw_register) {
  return static_cast<std::uint8_t>((raw_register & 0xF8) ^ 0x48);
}

// The readiness rule of a status byte in the BIOS form.
constexpr bool PrinterStatusReady(std::uint8_t status) {
  return (status & kPrinterStatusMask) == kPrinterReadyStatus;
}

class PrinterChannel {
 public:
  virtual ~PrinterChannel() = default;
  // Is the printer there and ready? Starts nothing.
  virtual bool Ready() = 0;
  // Starts a job (opens the device or file, starts the command). False
  // when that is impossible.
  virtual bool Begin() = 0;
  // Sends bytes of the running job. False once the job has failed or was
  // stopped; nothing more is sent then.
  virtual bool Send(std::string_view bytes) = 0;
  // Ends the job: the bytes are handed over, the channel is closed and a
  // print command is waited for. False when the job failed or was stopped.
  virtual bool End() = 0;
  // Why the last Ready, Begin, Send or End failed, beginning with the
  // device, file or command ("/dev/full: No space left on device").
  virtual std::string Failure() const = 0;
  // True when the channel is a print command.
  virtual bool IsCommand() const = 0;

  // Polled while the printer keeps the job waiting; true stops the job.
  void SetStopCheck(std::function<bool()> stop) { stop_ = std::move(stop); }

 protected:
  bool StopRequested() const { return stop_ && stop_(); }

 private:
  std::function<bool()> stop_;
};

// The channel a DOCVIEW_PRINTER value names (empty: the default device).
std::unique_ptr<PrinterChannel> MakePrinterChannel(std::string_view setting);
// The channel of the environment's DOCVIEW_PRINTER.
std::unique_ptr<PrinterChannel> PrinterChannelFromEnvironment();

// A print command split into its arguments: at blanks, with a double-quoted
// stretch kept as one argument (the quotes are dropped).
std::vector<std::string> SplitPrintCommand(std::string_view command);
// Where PATH finds an executable program; a name with a slash is taken as
// it is. Empty when not found.
std::string FindOnPath(std::string_view program, std::string_view path);

}  // namespace platform
