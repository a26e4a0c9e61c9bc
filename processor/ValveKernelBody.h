// The network step, written once over a vector type V and included into each per-instruction-set
// translation unit inside an anonymous namespace, after that unit has set its target options. It
// must not include anything: library code compiled here could be picked by the linker for callers
// on machines without these instructions.
//
// A vector type V provides: T, width, load, store (aligned), loadu, storeu, set1, zero, add, sub,
// mul, mulAdd (a * b + c), rsqrt (the processor's estimate), min, max and blendHalves (first half
// of a, second half of b; only used when 40 is not a multiple of width); 16-wide types also
// join8, loadLow8 and storeLow8 for the cell update.

using namespace ValveKernels;

template <typename V>
inline typename V::T clampArgument (typename V::T z) noexcept
{
    // min returns its second operand when the first is NaN, so a NaN argument becomes the limit
    // instead of poisoning the recurrent state.
    z = V::min (z, V::set1 (activationLimit));
    return V::max (z, V::set1 (-activationLimit));
}

/** The square of the clamped argument, computed beside the clamp rather than after it, so the
    polynomial need not wait for the clamp: min (z * z, limit squared) equals it for every z, NaN
    included. */
template <typename V>
inline typename V::T clampedSquare (typename V::T z) noexcept
{
    return V::min (V::mul (z, z), V::set1 (activationLimit * activationLimit));
}

/** 1 / (1 + exp (-z)) from a sinh (z / 2) polynomial and one Newton step on 1 / sqrt (1 + s * s). */
template <typename V>
inline typename V::T fastSigmoid (typename V::T z) noexcept
{
    const auto q = clampedSquare<V> (z);
    z = clampArgument<V> (z);
    auto p = V::mulAdd (q, V::set1 (1.90805372e-06f), V::set1 (2.55174498e-04f));
    p = V::mulAdd (p, q, V::set1 (0.0208503678f));
    p = V::mulAdd (p, q, V::set1 (0.5f));
    const auto s = V::mul (z, p);
    const auto v = V::mulAdd (s, s, V::set1 (1.0f));
    const auto r = V::rsqrt (v);

    // 0.5 - (s * 0.5) * ((r * 0.5) * ((v * r) * r - 3)); the two halvings are exact, so they are
    // folded into one quarter, which is exact as well.
    const auto t = V::mulAdd (V::mul (v, r), r, V::set1 (-3.0f));
    const auto w = V::mul (s, V::mul (r, t));
    return V::mulAdd (w, V::set1 (-0.25f), V::set1 (0.5f));
}

/** tanh (z) from a sinh (z) polynomial and one Newton step on 1 / sqrt (1 + s * s). */
template <typename V>
inline typename V::T fastTanh (typename V::T z) noexcept
{
    const auto q = clampedSquare<V> (z);
    z = clampArgument<V> (z);
    auto p = V::mulAdd (q, V::set1 (2.43153292e-04f), V::set1 (0.00818199944f));
    p = V::mulAdd (p, q, V::set1 (0.166769937f));
    p = V::mulAdd (p, q, V::set1 (1.0f));
    const auto s = V::mul (z, p);
    const auto v = V::mulAdd (s, s, V::set1 (1.0f));
    const auto r = V::rsqrt (v);
    const auto newton = V::mul (V::mul (r, V::set1 (-0.5f)), V::sub (V::mul (V::mul (v, r), r), V::set1 (3.0f)));
    return V::mul (newton, s);
}

/** c := T(candidate) * i + f * c and h := T(c) * o for one vector of units, from this step's gate
    values and the previous cell state. */
template <typename C>
inline void updateCellVector (typename C::T f, typename C::T i, typename C::T o, typename C::T g,
                              typename C::T& c, typename C::T& h) noexcept
{
    c = C::mulAdd (f, c, C::mul (g, i));
    h = C::mul (fastTanh<C> (c), o);
}

/** The cell update when 40 units are a whole number of vectors: every gate's units line up with
    the vectors of activations. */
template <typename V>
inline void updateCells (const NetworkView& net, const typename V::T* activated) noexcept
{
    constexpr int width = V::width;

#pragma GCC unroll 10
    for (int j = 0; j < numUnits; j += width)
    {
        const auto f = activated[(forgetGate * numUnits + j) / width];
        const auto i = activated[(inputGate * numUnits + j) / width];
        const auto o = activated[(outputGate * numUnits + j) / width];
        const auto g = activated[(candidateGate * numUnits + j) / width];
        V::store (net.gates + forgetGate * numUnits + j, f);
        V::store (net.gates + inputGate * numUnits + j, i);
        V::store (net.gates + outputGate * numUnits + j, o);

        auto c = V::load (net.cell + j);
        typename V::T h;
        updateCellVector<V> (f, i, o, g, c, h);
        V::store (net.cell + j, c);
        V::store (net.hidden + j, h);
    }
}

/** The cell update for 16-wide vectors. Gates start 40 columns apart, so the input and candidate
    gates straddle two vectors and are put together in registers; going through memory instead
    would make those loads span two earlier stores, which the processor cannot forward. Units 32 to
    39 use the low halves. */
template <typename V>
inline void updateCells16 (const NetworkView& net, const typename V::T* a) noexcept
{
    // Columns: forget 0-39, input 40-79, output 80-119, candidate 120-159; a[v] holds 16v to 16v + 15.
    for (int v = 0; v < 8; ++v)
        V::store (net.gates + 16 * v, a[v]); // forget, input and output (and the start of the candidate)

    auto c0 = V::load (net.cell);
    auto c1 = V::load (net.cell + 16);
    auto c2 = V::loadLow8 (net.cell + 32);
    typename V::T h0, h1, h2;

    updateCellVector<V> (a[0], V::join8 (a[3], a[2]), a[5], V::join8 (a[8], a[7]), c0, h0);
    updateCellVector<V> (a[1], V::join8 (a[4], a[3]), a[6], V::join8 (a[9], a[8]), c1, h1);
    updateCellVector<V> (a[2], V::join8 (a[4], a[4]), a[7], V::join8 (a[9], a[9]), c2, h2);

    V::store (net.cell, c0);
    V::store (net.cell + 16, c1);
    V::storeLow8 (net.cell + 32, c2);
    V::store (net.hidden, h0);
    V::store (net.hidden + 16, h1);
    V::storeLow8 (net.hidden + 32, h2);
}

template <typename V, int N>
inline void lstmStep (const NetworkView& net, const float* x) noexcept
{
    // Each accumulator sums one group of columns over the 40 source units in order, so every unit
    // sees exactly the sequential sum however wide V is. Ten accumulators per pass fit the
    // registers of every path: 4 passes of 40 columns (SSE), 2 of 80 (AVX2), 1 of 160 (AVX-512).
    constexpr int width = V::width;
    constexpr int perPass = 10;
    constexpr int columnsPerPass = perPass * width;
    constexpr int numPasses = numColumns / columnsPerPass;
    constexpr int firstTanhColumn = candidateGate * numUnits;
    static_assert (numColumns % columnsPerPass == 0, "passes must cover all columns");

    // Activated gate values: registers on the 16-wide path, spilled to the stack on the others.
    typename V::T activated[(size_t) (numColumns / width)];

    typename V::T xs[(size_t) N];
    for (int n = 0; n < N; ++n)
        xs[n] = V::set1 (x[n]);

    const float* h = net.hidden;

    for (int pass = 0; pass < numPasses; ++pass)
    {
        const int base = pass * columnsPerPass;
        typename V::T acc[perPass];

#pragma GCC unroll 10
        for (int a = 0; a < perPass; ++a)
            acc[a] = V::zero();

        const float* row = net.recurrentWeights + base;

        for (int k = 0; k < numUnits; ++k, row += numColumns)
        {
            const auto hk = V::set1 (h[k]);

#pragma GCC unroll 10
            for (int a = 0; a < perPass; ++a)
                acc[a] = V::mulAdd (V::load (row + a * width), hk, acc[a]);
        }

#pragma GCC unroll 10
        for (int a = 0; a < perPass; ++a)
        {
            const int column = base + a * width;
            auto z = V::add (acc[a], V::load (net.bias + column));

            if constexpr (N == 1)
            {
                z = V::mulAdd (V::load (net.inputWeights + column), xs[0], z);
            }
            else
            {
                auto wx = V::mul (V::load (net.inputWeights + column), xs[0]);
                for (int n = 1; n < N; ++n)
                    wx = V::mulAdd (V::load (net.inputWeights + n * numColumns + column), xs[n], wx);
                z = V::add (z, wx);
            }

            auto& result = activated[column / width];

            if (column + width <= firstTanhColumn)
                result = fastSigmoid<V> (z);
            else if (column >= firstTanhColumn)
                result = fastTanh<V> (z);
            else
                result = V::blendHalves (fastSigmoid<V> (z), fastTanh<V> (z));
        }
    }

    if constexpr (width == 16)
        updateCells16<V> (net, activated);
    else
        updateCells<V> (net, activated);
}

/** Dense output in four lanes of units l, l + 4, l + 8, ..., summed as ((1 + 3) + (0 + 2)). */
inline float denseOutput (const NetworkView& net) noexcept
{
    auto acc = _mm_setzero_ps();

    for (int m = 0; m < numUnits; m += 4)
        acc = _mm_add_ps (acc, _mm_mul_ps (_mm_load_ps (net.denseWeights + m), _mm_load_ps (net.hidden + m)));

    const auto pairs = _mm_add_ps (acc, _mm_movehl_ps (acc, acc)); // lanes: 0 + 2, 1 + 3
    const auto sum = _mm_add_ss (_mm_shuffle_ps (pairs, pairs, 1), pairs);
    return _mm_cvtss_f32 (sum) + net.denseBias;
}

template <typename V, int N>
void runBlock (const NetworkView& net, const Block& block) noexcept
{
    float x[3] = {};

    for (int i = 0; i < block.numSamples; ++i)
    {
        x[0] = block.in[i];

        if constexpr (N >= 2)
            x[1] = block.ramp ? (float) (i + 1) * block.rampStep + block.rampStart : block.conditioning[0];

        if constexpr (N >= 3)
            x[2] = block.conditioning[1];

        for (int n = 0; n < N; ++n)
            net.input[n] = x[n];

        lstmStep<V, N> (net, x);
        const float y = denseOutput (net);
        *net.denseOutput = y;
        block.out[i] = y + x[0];
    }
}

template <typename V, int N>
void stepOnly (const NetworkView& net, const float* x) noexcept
{
    lstmStep<V, N> (net, x);
}

template <typename V, bool isTanh>
inline typename V::T applyActivation (typename V::T z) noexcept
{
    if constexpr (isTanh)
        return fastTanh<V> (z);
    else
        return fastSigmoid<V> (z);
}

template <typename V, bool isTanh>
void activationArray (const float* in, float* out, int count) noexcept
{
    int i = 0;

    for (; i + V::width <= count; i += V::width)
        V::storeu (out + i, applyActivation<V, isTanh> (V::loadu (in + i)));

    if (i < count)
    {
        alignas (64) float tail[V::width] = {};
        for (int t = 0; t < count - i; ++t)
            tail[t] = in[i + t];

        V::store (tail, applyActivation<V, isTanh> (V::load (tail)));

        for (int t = 0; t < count - i; ++t)
            out[i + t] = tail[t];
    }
}

template <typename V>
constexpr Table makeTable (Path path, const char* name) noexcept
{
    return { path,
             name,
             { &runBlock<V, 1>, &runBlock<V, 2>, &runBlock<V, 3> },
             { &stepOnly<V, 1>, &stepOnly<V, 2>, &stepOnly<V, 3> },
             &activationArray<V, false>,
             &activationArray<V, true> };
}
