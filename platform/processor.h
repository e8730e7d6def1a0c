// What the processor offers beyond what every machine the program is built
// for has: the scanner uses wider vector instructions only when this says
// they are there.
#pragma once

// True when the processor and the system support AVX2 (x86-64 only; false
// elsewhere and with compilers that cannot tell).
bool processor_has_avx2();
