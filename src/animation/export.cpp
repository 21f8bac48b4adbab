// SPDX-License-Identifier: GPL-3.0-or-later
#include "animation/export.h"
