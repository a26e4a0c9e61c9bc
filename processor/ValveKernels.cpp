/*
 * Holds the 4-wide SSE table and picks among the three instruction-set tables at run time.
 * bestPath detects the processor on its first call and keeps the answer in a function-local
 * static, which C++ initialises once even under concurrent calls. isSupported and table rely on
 * the enum order sse < avx2 < avx512: a path is supported when it is no wider than the best one.
 */
#include "ValveKernels.h"

#include <immintrin.h>

// The 4-wide baseline: plain x86-64 instructions, safe on every machine.
namespace
{
#define DROMLITH_VECTORS_SSE 1
#include "ValveKernelVectors.h"
#include "ValveKernelBody.h"
#undef DROMLITH_VECTORS_SSE

constexpr ValveKernels::Table sse4Table = makeTable<Sse4> (ValveKernels::Path::sse, "SSE 4-wide");

ValveKernels::Path detectBestPath() noexcept
{
    __builtin_cpu_init();

    // The compiler's checks include the operating system's support for the wider registers.
    const bool hasAvx2 = __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");

    // The AVX-512 unit is compiled for avx512f, avx2 and fma together, so that path also needs
    // AVX2 and FMA.
    if (hasAvx2 && __builtin_cpu_supports ("avx512f"))
        return ValveKernels::Path::avx512;

    if (hasAvx2)
        return ValveKernels::Path::avx2;

    return ValveKernels::Path::sse;
}
} // namespace

namespace ValveKernels
{
const Table& sseTable() noexcept { return sse4Table; }

Path bestPath() noexcept
{
    static const Path best = detectBestPath();
    return best;
}

bool isSupported (Path path) noexcept
{
    return (int) path <= (int) bestPath();
}

const Table& table (Path path) noexcept
{
    switch (path)
    {
        case Path::avx512: return avx512Table();
        case Path::avx2:   return avx2Table();
        case Path::sse:    break;
    }

    // Path::sse and any value outside the enum both end here.
    return sseTable();
}

const Table& bestTable() noexcept
{
    static const Table& best = table (bestPath());
    return best;
}
} // namespace ValveKernels
