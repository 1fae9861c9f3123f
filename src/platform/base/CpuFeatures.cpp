/*
 * Finds the processor's x86-64 level and its AVX2 support once per process: each answer is
 * computed by a lambda on the first call and kept in a function-local static; non-x86-64 builds
 * answer 0 or false.
 */
#include "CpuFeatures.h"

int CpuX86Level() {
  static const int level = [] {
#if defined(__x86_64__)
    // __builtin_cpu_supports reads the data that this call fills in.
    __builtin_cpu_init();
#if defined(__clang__)
    // clang names no architecture levels here: ask for their vector features.
    const bool v3 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") &&
                    __builtin_cpu_supports("bmi2");
    const bool v4 = v3 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                    __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl");
#else
    const bool v3 = __builtin_cpu_supports("x86-64-v3");
    const bool v4 = __builtin_cpu_supports("x86-64-v4");
#endif
    // Level 4 is tested first, so a processor with both levels reports 4.
    return v4 ? 4 : v3 ? 3 : 0;
#else
    return 0;
#endif
  }();
  return level;
}

bool CpuHasAvx2() {
#if defined(__x86_64__)
  static const bool avx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return avx2;
#else
  return false;
#endif
}
