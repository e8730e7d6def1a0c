// The processor's features, asked once through the compiler's own check,
// which reads CPUID and also tells whether the system saves the wide
// registers on a switch (without which AVX2 cannot be used).
//
// ZPP_TEST_NARROW_PATHS, set to anything, makes the answer no, so that the
// tests can run the whole program on the sixteen-byte paths of a processor
// without AVX2. Those paths give the same bytes, so the variable changes
// only which code runs, never what a run does.
#include "platform/processor.h"

#include "platform/system.h"

// Only a build with the wide paths asks; elsewhere the answer is always no.
#if defined(ZPP_CAN_BUILD_AVX2)
namespace {

bool narrow_paths_forced() {
  const char* forced = dos_getenv("ZPP_TEST_NARROW_PATHS");
  return forced != nullptr && forced[0] != '\0';
}

}  // namespace
#endif

bool processor_has_avx2() {
#if defined(ZPP_CAN_BUILD_AVX2)
  static const bool has_avx2 = [] {
    if (narrow_paths_forced()) return false;
    __builtin_cpu_init();  // the check may run before the run-time's own constructors
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has_avx2;
#else
  return false;
#endif
}
