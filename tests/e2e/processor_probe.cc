// Says what the processor check answers in the process it runs in: "AVX2"
// or "no AVX2" on standard output. With the argument "execute", it then
// executes one AVX2 instruction whatever the check said, which must end the
// process with SIGILL on a processor (or an emulated one) without AVX2:
// that is what a wrong check would do to zpp there.
#include <cstdio>
#include <cstring>

#include "platform/processor.h"

#if defined(ZPP_CAN_BUILD_AVX2)
namespace {

// One AVX2 instruction (an add of eight 32-bit words), written out so that
// no compiler can fold it into plain code.
void execute_an_avx2_instruction() { asm volatile("vpaddd %%ymm0, %%ymm0, %%ymm0" ::: "xmm0"); }

}  // namespace
#endif

int main(int argc, char** argv) {
  std::printf("%s\n", processor_has_avx2() ? "AVX2" : "no AVX2");
  std::fflush(stdout);
  if (argc > 1 && std::strcmp(argv[1], "execute") == 0) {
#if defined(ZPP_CAN_BUILD_AVX2)
    execute_an_avx2_instruction();
#endif
  }
  return 0;
}
