// SPDX-License-Identifier: GPL-3.0-or-later
// Unsaved strokes kept outside the frames folder, so that a close or a
// crash never loses the drawing on the surface: one picture a frames
// folder in the user's state folder ($XDG_STATE_HOME/kestrin, else
// ~/.local/state/kestrin), named by the folder's path.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/raster.h"

namespace kestrin {

// Where the surface of the frames folder `directory` is kept; "" when the
// user has no state folder (neither XDG_STATE_HOME nor HOME is set).
std::string RecoveryPathFor(const std::string& directory);

// Writes the picture as the folder's recovery file (a 24-bit BMP, replaced
// whole). Throws Error with the program's file messages.
void KeepRecovery(const std::string& directory, const Raster& picture);

// Whether the folder has a recovery file, and takes it away (nothing when
// there is none).
bool HasRecovery(const std::string& directory);
// A picture's fingerprint, so that it is kept again only when it changed.
std::uint64_t PictureFingerprint(const Raster& picture);
void DropRecovery(const std::string& directory);

// Earlier drawings wait beside the folder's recovery file as
// "surface-KEY.N.bmp", so that a session drawing anew never writes over
// strokes an earlier one left. All of the folder's kept drawings, the
// newest first: the recovery file, then the waiting ones from the highest
// number down.
std::vector<std::string> KeptDrawings(const std::string& directory);
// Moves the recovery file to the first free waiting name and returns that
// name ("" when there was no recovery file). Never replaces a file.
std::string SetRecoveryAside(const std::string& directory);

}  // namespace kestrin
