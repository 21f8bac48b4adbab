// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/cpu.h"

#include <cstdlib>

namespace kestrin {

bool HasAvx2() {
#ifdef KESTRIN_HAS_AVX2_PATHS
  // KESTRIN_NO_AVX2 holds the paths back, so the tests run the others too.
  static const bool has =
      __builtin_cpu_supports("avx2") != 0 && std::getenv("KESTRIN_NO_AVX2") == nullptr;
  return has;
#else
  return false;
#endif
}

}  // namespace kestrin
