// What the processor offers beyond what every machine the program is built
// for has: the scanner uses wider vector instructions only when this says
// they are there.
#pragma once

// Defined where the compiler can build code for AVX2 (x86 with GCC or
// clang): only there do the AVX2 marker and translator exist, each compiled
// for that instruction set alone and chosen through processor_has_avx2.
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define ZPP_CAN_BUILD_AVX2 1
#endif

// True when the processor and the system support AVX2 and the variable
// ZPP_TEST_NARROW_PATHS is unset or empty; false elsewhere and with
// compilers that cannot tell. Asked once; the answer holds for the run.
bool processor_has_avx2();

// Returns how many processors this process may run on (at least 1): the
// threads of its affinity where the host tells them, else every online one.
unsigned processor_count();
