// The FIFO helpers. The writing end is opened without blocking and retried
// until the run has opened its reading end (ENXIO before), so a run that
// never gets there cannot hang the test; whether the run has read what was
// written is told by the bytes still in the FIFO (FIONREAD).
#include "tests/reliability/fifo_feed.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace {

constexpr auto patience = std::chrono::seconds(20);  // reached only when the run is stuck

bool has_ended(pid_t child) { return waitpid(child, nullptr, WNOHANG) != 0; }

}  // namespace

ignored_sigpipe::ignored_sigpipe() : previous(signal(SIGPIPE, SIG_IGN)) {}

ignored_sigpipe::~ignored_sigpipe() { signal(SIGPIPE, previous); }

int open_fifo_for_writing(const std::filesystem::path& fifo, pid_t child) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (std::chrono::steady_clock::now() < deadline) {
    const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      return fd;
    }
    if (errno != ENXIO || has_ended(child)) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return -1;
}

bool write_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const long count = write(fd, bytes.data() + done, bytes.size() - done);
    if (count <= 0) return false;
    done += static_cast<std::size_t>(count);
  }
  return true;
}

bool wait_until_read(int fd, pid_t child) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (std::chrono::steady_clock::now() < deadline) {
    int unread = 0;
    if (ioctl(fd, FIONREAD, &unread) != 0) return false;
    if (unread == 0) return true;
    if (has_ended(child)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}
