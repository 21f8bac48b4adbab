// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/cpu.h"

namespace kestrin {

bool HasAvx2() {
#ifdef KESTRIN_HAS_AVX2_PATHS
  static const bool has = __builtin_cpu_supports("avx2") != 0;
  return has;
#else
  return false;
#endif
}

}  // namespace kestrin
