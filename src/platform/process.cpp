#include "platform/process.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

// Between fork and exec only async-signal-safe calls: everything is prepared before.
[[noreturn]] void ExecGrandchild(char * const * argv, int errorPipe) {
  int const null = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null >= 0) dup2(null, STDIN_FILENO);
  // Descriptors of the navigator (files, sockets, the window) close at exec; the error pipe too.
  close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
  execvp(argv[0], argv);
  int const code = errno;
  [[maybe_unused]] ssize_t const n = write(errorPipe, &code, sizeof code);
  _exit(127);
}

}  // namespace

bool StartDetached(std::vector<std::string> const & arguments, std::string & error) {
  if (arguments.empty() || arguments[0].empty()) {
    error = "no program";
    return false;
  }
  std::vector<char *> argv;
  argv.reserve(arguments.size() + 1);
  for (std::string const & a : arguments) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    error = std::strerror(errno);
    return false;
  }
  // Fork twice: the intermediate child exits at once, so the program is adopted by init and
  // never becomes our zombie.
  pid_t const child = fork();
  if (child < 0) {
    error = std::strerror(errno);
    close(fds[0]);
    close(fds[1]);
    return false;
  }
  if (child == 0) {
    close(fds[0]);
    setsid();
    pid_t const grandchild = fork();
    if (grandchild == 0) ExecGrandchild(argv.data(), fds[1]);
    if (grandchild < 0) {
      int const code = errno;
      [[maybe_unused]] ssize_t const n = write(fds[1], &code, sizeof code);
    }
    _exit(0);
  }
  close(fds[1]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // The pipe reaches end of file when exec succeeded; otherwise it carries the errno.
  int code = 0;
  ssize_t n;
  do n = read(fds[0], &code, sizeof code);
  while (n < 0 && errno == EINTR);
  close(fds[0]);
  if (n == static_cast<ssize_t>(sizeof code)) {
    error = arguments[0] + ": " + std::strerror(code);
    return false;
  }
  return true;
}

}  // namespace platform
