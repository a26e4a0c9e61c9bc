#include "ValveKernels.h"

#include <immintrin.h>

// 8-wide kernels with fused multiply-add. Only these functions are built for AVX2; the dispatcher
// calls them only on machines that have it.
#if defined(__clang__)
 #pragma clang attribute push (__attribute__ ((target ("avx2,fma"))), apply_to = function)
#else
 #pragma GCC push_options
 #pragma GCC target ("avx2,fma")
#endif

namespace
{
#define DROMLITH_VECTORS_AVX2 1
#include "ValveKernelVectors.h"
#include "ValveKernelBody.h"
#undef DROMLITH_VECTORS_AVX2
} // namespace

#if defined(__clang__)
 #pragma clang attribute pop
#else
 #pragma GCC pop_options
#endif

namespace
{
constexpr ValveKernels::Table avx2Fma8Table = makeTable<Avx2Fma8> (ValveKernels::Path::avx2, "AVX2/FMA 8-wide");
} // namespace

const ValveKernels::Table& ValveKernels::avx2Table() noexcept { return avx2Fma8Table; }
