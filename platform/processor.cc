// The processor's features, asked once through the compiler's own check,
// which reads CPUID and also tells whether the system saves the wide
// registers on a switch (without which AVX2 cannot be used).
#include "platform/processor.h"

bool processor_has_avx2() {
#if defined(ZPP_CAN_BUILD_AVX2)
  static const bool has_avx2 = [] {
    __builtin_cpu_init();  // the check may run before the run-time's own constructors
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has_avx2;
#else
  return false;
#endif
}
