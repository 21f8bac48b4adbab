#include "animation/sequence.h"
