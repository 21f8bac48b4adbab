// SPDX-License-Identifier: GPL-3.0-or-later
// What the exposure sheet says when an operation is refused or fails, as
// messages (identities and values) a window words in its own language:
// the planner's refusals, the journal's problems, and the system's reason
// for a step that could not be done.
#pragma once

#include <vector>

#include "animation/messages.h"
#include "frames/sheet.h"

namespace kestrin::animation {

// The planner's refusal ("001.bmp is the first drawing").
Message RefusalMessage(const SheetRefusal& refusal);

// A journal's or a step's problem; `taken_back` says whether the steps
// that ran before a failed one were taken back (the folder then as it was)
// or are left for the next start to finish or take back.
Message ProblemMessage(const SheetProblem& problem, bool taken_back);

// The system's reason for a step that failed (its errno), when there is
// one worth a sentence.
std::vector<Message> ReasonMessages(int error_code);

// An exposure the disk would not link: one line, and a copy offered.
Message LinkRefusedMessage(const std::string& name, int error_code);

// Whatever an operation threw, as the sentences a window shows.
std::vector<Message> FailureMessages(const std::exception& failure);

// The sentences in English, one line (the command line's and the tests').
std::string InEnglish(const std::vector<Message>& said);

}  // namespace kestrin::animation
