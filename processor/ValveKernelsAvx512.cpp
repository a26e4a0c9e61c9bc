// GCC 12 reports the deliberately undefined pass-through operand of its own AVX-512 intrinsics as
// uninitialised; the warning is about the compiler's header, not this code.
#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC diagnostic ignored "-Wuninitialized"
 #pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "ValveKernels.h"

#include <immintrin.h>

// 16-wide kernels (AVX-512F); the cell update over 40 units runs 8-wide. Only these functions are
// built for AVX-512; the dispatcher calls them only on machines that have it.
#if defined(__clang__)
 #pragma clang attribute push (__attribute__ ((target ("avx512f,avx2,fma"))), apply_to = function)
#else
 #pragma GCC push_options
 #pragma GCC target ("avx512f,avx2,fma")
#endif

namespace
{
#define DROMLITH_VECTORS_AVX2 1
#define DROMLITH_VECTORS_AVX512 1
#include "ValveKernelVectors.h"
#include "ValveKernelBody.h"
#undef DROMLITH_VECTORS_AVX2
#undef DROMLITH_VECTORS_AVX512
} // namespace

#if defined(__clang__)
 #pragma clang attribute pop
#else
 #pragma GCC pop_options
#endif

namespace
{
constexpr ValveKernels::Table avx512x16Table = makeTable<Avx512x16> (ValveKernels::Path::avx512, "AVX-512 16-wide");
} // namespace

const ValveKernels::Table& ValveKernels::avx512Table() noexcept { return avx512x16Table; }
