// tessrin-record: records serial ports into files from the command line.
#include <csignal>
#include <string>
#include <vector>

#include "recorder/program.h"

int main(int argc, char** argv) {
  // A reader that has gone (standard error into "| head", a FIFO or a pipe
  // as FILE) makes a write fail with EPIPE instead of ending the process:
  // a notice that cannot be written is dropped, a capture that cannot be
  // written ends its recording with a message.
  std::signal(SIGPIPE, SIG_IGN);
  return recorder::RecorderMain(std::vector<std::string>(argv + 1, argv + argc));
}
