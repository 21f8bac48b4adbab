// SPDX-License-Identifier: GPL-3.0-or-later
// The frames of a run shown on one size (the first frame's), and the
// program's messages in English for the command line and the export. The
// folder of frames itself is frames/frame_folder.h.
#pragma once

#include <string>

#include "frames/frame_folder.h"
#include "platform/raster.h"

namespace kestrin::animation {

// A picture on a canvas of the given size: drawn at the top left, the rest
// black, anything beyond cut off. Returns the picture itself when it already
// has that size.
Raster FitToSize(Raster picture, int width, int height);

// A program message in plain English for the command line, with the
// program's own words kept beside it (file and bitmap messages are the
// platform's Japanese texts).
std::string InEnglish(const std::string& message);

}  // namespace kestrin::animation
