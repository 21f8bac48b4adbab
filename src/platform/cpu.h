// SPDX-License-Identifier: GPL-3.0-or-later
// What the processor the program runs on can do beyond what it was built
// for, asked once.
#pragma once

namespace kestrin {

// True on an x86-64 processor with AVX2 (32-byte integer words), whose
// paths are built with GCC's or Clang's target attribute, unless the
// environment holds KESTRIN_NO_AVX2.
bool HasAvx2();

}  // namespace kestrin

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KESTRIN_HAS_AVX2_PATHS 1
#endif
