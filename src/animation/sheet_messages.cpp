// SPDX-License-Identifier: GPL-3.0-or-later
#include "animation/sheet_messages.h"

#include <cerrno>
#include <cstring>

namespace kestrin::animation {

namespace {

// Every Message built in this file carries this context, and each KESTRIN_TEXT call below names
// the same string literally.
constexpr const char* kContext = "kestrin::Sheet";

using Why = SheetRefusal::Why;
using What = SheetProblem::What;

// Gives one sentence for each kind of refusal. Its %1 is filled by RefusalMessage with the
// refusal's name, a file name or a frame number.
const char* RefusalText(Why why) {
  switch (why) {
    case Why::kNoDrawing:
      return KESTRIN_TEXT("kestrin::Sheet", "There is no drawing at %1.");
    case Why::kOneFrameOnly:
      return KESTRIN_TEXT("kestrin::Sheet", "%1 is held for one frame only.");
    case Why::kFirstDrawing:
      return KESTRIN_TEXT("kestrin::Sheet", "%1 is the first drawing.");
    case Why::kLastDrawing:
      return KESTRIN_TEXT("kestrin::Sheet", "%1 is the last drawing.");
    case Why::kNumbersRunOut:
      return KESTRIN_TEXT("kestrin::Sheet", "No frame numbers are left above %1.");
    case Why::kTooManyToMove:
      return KESTRIN_TEXT("kestrin::Sheet", "Too many drawings after %1 to move at once.");
    case Why::kOwnDrawing:
      return KESTRIN_TEXT("kestrin::Sheet", "%1 is a drawing of its own.");
    case Why::kNoSuchNumber:
      return KESTRIN_TEXT("kestrin::Sheet", "No frame can be numbered %1.");
  }
  // Reached only for a value outside the enumerators listed above; it gives an empty text rather
  // than a null one.
  return "";
}

// kStepFailed is the only problem whose wording depends on taken_back: one sentence says the
// folder is as it was, the other that the next start must finish or take back the steps.
const char* ProblemText(What what, bool taken_back) {
  switch (what) {
    case What::kBusy:
      return KESTRIN_TEXT("kestrin::Sheet", "Another frame operation is under way in this folder.");
    case What::kStepFailed:
      return taken_back ? KESTRIN_TEXT("kestrin::Sheet",
                                       "The operation could not change %1; nothing was changed.")
                        : KESTRIN_TEXT("kestrin::Sheet",
                                       "The operation could not change %1, nor take back what it "
                                       "did; the next start finishes or takes it back.");
    case What::kFileChanged:
      return KESTRIN_TEXT("kestrin::Sheet",
                          "%1 is not the file it was (changed by another program); nothing was "
                          "changed.");
    case What::kUnreadable:
      return KESTRIN_TEXT("kestrin::Sheet", "The sheet's journal cannot be read.");
    case What::kDamaged:
      return KESTRIN_TEXT("kestrin::Sheet", "A line of the sheet's journal is damaged.");
    case What::kTooLong:
      return KESTRIN_TEXT("kestrin::Sheet",
                          "The sheet's journal is longer than any operation writes.");
    case What::kForeign:
      return KESTRIN_TEXT("kestrin::Sheet",
                          "The sheet's journal names a file it may not touch: %1.");
    case What::kFolderChanged:
      return KESTRIN_TEXT("kestrin::Sheet",
                          "The frames were changed since, by hand or by another program.");
    case What::kNoLastingNames:
      return KESTRIN_TEXT("kestrin::Sheet",
                          "Frames cannot be renumbered safely on this disk (FAT or exFAT): its "
                          "files have no lasting identity to finish an operation by after a "
                          "crash.");
  }
  // As in RefusalText, an unlisted value gives an empty text.
  return "";
}

// Several errno values share one sentence, such as EACCES and EPERM, or EXDEV and EOPNOTSUPP. Any
// other value gives nullptr, which makes ReasonMessages fall back to the system's own words.
const char* ReasonText(int error_code) {
  switch (error_code) {
    case EACCES:
    case EPERM:
      return KESTRIN_TEXT("kestrin::Sheet", "The system does not allow it.");
    case EROFS:
      return KESTRIN_TEXT("kestrin::Sheet", "The disk is read-only.");
    case ENOSPC:
      return KESTRIN_TEXT("kestrin::Sheet", "The disk is full.");
    case ENOENT:
      return KESTRIN_TEXT("kestrin::Sheet", "The file is gone.");
    case EEXIST:
      return KESTRIN_TEXT("kestrin::Sheet", "Another file has that name already.");
    case EMLINK:
      return KESTRIN_TEXT("kestrin::Sheet", "The file has as many names as the disk allows.");
    case EXDEV:
    case EOPNOTSUPP:
      return KESTRIN_TEXT("kestrin::Sheet", "The disk cannot do that.");
    default:
      return nullptr;
  }
}

}  // namespace

Message RefusalMessage(const SheetRefusal& refusal) {
  // The single argument is always the refusal's name, used by the text's %1.
  return {kContext, RefusalText(refusal.why), {refusal.name}};
}

Message ProblemMessage(const SheetProblem& problem, bool taken_back) {
  // problem.name is passed even to texts that have no %1, such as kBusy.
  return {kContext, ProblemText(problem.what, taken_back), {problem.name}};
}

std::vector<Message> ReasonMessages(int error_code) {
  // An error code of 0 means no system reason, so nothing is added. ENOSPC, for example, gives one
  // message, "The disk is full."
  if (error_code == 0) return {};
  if (const char* text = ReasonText(error_code)) return {{kContext, text, {}}};
  // Any other reason: the system's own words, with its number.
  return {{kContext,
           KESTRIN_TEXT("kestrin::Sheet", "The system says: %1 (error %2)."),
           {std::strerror(error_code), std::to_string(error_code)}}};
}

Message LinkRefusedMessage(const std::string& name, int error_code) {
  return {kContext,
          KESTRIN_TEXT("kestrin::Sheet",
                       "This disk cannot give %1 another frame number (error %2): a copy can be "
                       "made instead."),
          {name, std::to_string(error_code)}};
}

std::vector<Message> FailureMessages(const std::exception& failure) {
  // The casts are tried in this order, and the first type that matches decides the sentences.
  if (const auto* refused = dynamic_cast<const SheetRefused*>(&failure)) {
    return {RefusalMessage(refused->Refusal())};
  }
  if (const auto* step = dynamic_cast<const SheetStepError*>(&failure)) {
    // A failed step gives its problem sentence first, then any system reason for its error_code.
    std::vector<Message> said = {ProblemMessage(step->Problem(), step->TakenBack())};
    for (Message& reason : ReasonMessages(step->Problem().error_code)) {
      said.push_back(std::move(reason));
    }
    return said;
  }
  if (const auto* problem = dynamic_cast<const SheetError*>(&failure)) {
    // A plain SheetError is worded as taken back, so kStepFailed here reads "nothing was changed".
    return {ProblemMessage(problem->Problem(), true)};
  }
  // Anything else (a trash that cannot be made, memory) in its own words.
  return {{kContext, "%1", {failure.what()}}};
}

// Joins each message's English with a single space and no leading space. An empty list gives "".
std::string InEnglish(const std::vector<Message>& said) {
  std::string line;
  for (const Message& message : said) {
    if (!line.empty()) line += ' ';
    line += message.InEnglish();
  }
  return line;
}

}  // namespace kestrin::animation
