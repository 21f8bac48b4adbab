// SPDX-License-Identifier: GPL-3.0-or-later
// Other processes for the tests of the safe writes: one that holds a
// temporary file's lock as a live writer does, a process id that no longer
// runs, and a small disk that fills.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>

namespace kestrin::testing {

// The id of a process that has just ended: no process runs under it.
inline pid_t DeadProcessId() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

// A writer in another process holding the lock on `path` (made if need be)
// until Release: what a live export in a container looks like from here,
// where the process id in its temporary file's name means nothing.
class LockHolder {
 public:
  explicit LockHolder(const std::string& path) {
    int ready[2];
    int go[2];
    if (pipe(ready) != 0 || pipe(go) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(go[1]);  // so that the parent's close reaches the read below
      const int fd = open(path.c_str(), O_RDWR | O_CREAT, 0644);
      char c = fd >= 0 && flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
      if (write(ready[1], &c, 1) != 1 || read(go[0], &c, 1) < 0) _exit(1);
      _exit(0);
    }
    close(ready[1]);
    close(go[0]);
    char c = 'n';
    locked_ = read(ready[0], &c, 1) == 1 && c == 'y';
    close(ready[0]);
    go_ = go[1];
  }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;
  ~LockHolder() { Release(); }

  bool Locked() const { return locked_; }
  void Release() {
    if (pid_ <= 0) return;
    close(go_);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int go_ = -1;
  bool locked_ = false;
};

// Runs `body` in a child process that sees a tmpfs of `bytes` mounted at
// the folder `at` (in a mount namespace of its own: the test's own view of
// the folder stays as it was). Returns what body returned (its complaints),
// or nothing when the system lets no test mount a disk (not root, no
// namespaces).
inline std::optional<std::string> OnSmallDisk(const std::string& at, std::size_t bytes,
                                              const std::function<std::string()>& body) {
  int out[2];
  if (pipe(out) != 0) return "no pipe";
  const pid_t child = fork();
  if (child == 0) {
    close(out[0]);
    std::string result = "\x01";  // cannot mount here
    const std::string options = "size=" + std::to_string(bytes);
    if (unshare(CLONE_NEWNS) == 0 &&
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
        mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) == 0) {
      result = body();
    }
    const ssize_t written = write(out[1], result.data(), result.size());
    _exit(written == static_cast<ssize_t>(result.size()) ? 0 : 1);
  }
  close(out[1]);
  std::string result;
  char buffer[512];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) result.append(buffer, n);
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (result == "\x01") return std::nullopt;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) result += " [child failed]";
  return result;
}

}  // namespace kestrin::testing
