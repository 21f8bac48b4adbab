// SPDX-License-Identifier: GPL-3.0-or-later
// The one error type of the program and the dispatch that shows it: a handler
// that fails stops at the failing step, its message goes to the reporter, and
// the program carries on.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

namespace kestrin {

class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message) : std::runtime_error(message) {}
};

// Replaces the first "%s" in a message pattern with the given text.
std::string FormatMessage(const std::string& pattern, const std::string& value);

// The text shown in the box: a "." is added unless the last character is "."
// or sorts below it.
std::string BoxMessage(const std::string& message);

// The box title: the program file's name without its directory, cut at its
// first ".", every character after the first in lower case.
std::string ProgramTitle(const std::string& program_path);

// What the box says when a handler runs out of memory.
inline constexpr const char* kOutOfMemory = "メモリが不足しています";

using ErrorReporter = std::function<void(const std::string& message)>;

// Runs a handler; an Error (or any std::exception) it raises goes to the
// reporter as the box text, a failed allocation as kOutOfMemory. Returns
// false when the handler failed.
bool Dispatch(const ErrorReporter& reporter, const std::function<void()>& handler);

}  // namespace kestrin
