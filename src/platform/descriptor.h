// SPDX-License-Identifier: GPL-3.0-or-later
// A file descriptor that is closed on every path out: the file code of this
// layer, and an opened file (files.h) held by its reader.
#pragma once

#include <unistd.h>

#include <utility>

namespace kestrin {

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) close(fd_);
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  int Get() const { return fd_; }
  // Gives the descriptor up to the caller, who closes it.
  int Release() { return std::exchange(fd_, -1); }
  bool Valid() const { return fd_ >= 0; }
  // Closes now, for a caller that must know whether the close failed.
  bool Close() {
    const int fd = std::exchange(fd_, -1);
    return close(fd) == 0;
  }

 private:
  int fd_;
};

}  // namespace kestrin
