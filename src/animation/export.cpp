#include "animation/export.h"
