// The network step, written once over a vector type V and included into each per-instruction-set
// translation unit inside an anonymous namespace, after that unit has set its target options. It
// must not include anything: library code compiled here could be picked by the linker for callers
// on machines without these instructions.
//
// V (the gates) and VC (the cell update over 40 units) provide: T, width, load, store, loadu,
// storeu, set1, zero, add, sub, mul, mulAdd (a * b + c), rsqrt (estimate), min, max, and V provides
// blendHalves (first half of a, second half of b; only called when 40 is not a multiple of width).

using namespace ValveKernels;

template <typename V>
inline typename V::T clampArgument (typename V::T z) noexcept
{
    // min returns its second operand when the first is NaN, so a NaN argument becomes the limit
    // instead of poisoning the recurrent state.
    z = V::min (z, V::set1 (activationLimit));
    return V::max (z, V::set1 (-activationLimit));
}

/** The square of the clamped argument, computed beside the clamp rather than after it (the step is
    bound by latency): min (z * z, limit squared) equals it for every z, NaN included. */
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

/** c := T(candidate) * i + f * c and h := T(c) * o for the units j to j + width - 1. The gate
    blocks start 40 floats apart, which is not a multiple of every vector's alignment. */
template <typename C>
inline void updateCell (const NetworkView& net, const float* activations, int j) noexcept
{
    const auto f = C::loadu (activations + forgetGate * numUnits + j);
    const auto i = C::loadu (activations + inputGate * numUnits + j);
    const auto o = C::loadu (activations + outputGate * numUnits + j);
    const auto g = C::loadu (activations + candidateGate * numUnits + j);
    C::storeu (net.gates + forgetGate * numUnits + j, f);
    C::storeu (net.gates + inputGate * numUnits + j, i);
    C::storeu (net.gates + outputGate * numUnits + j, o);

    const auto c = C::mulAdd (f, C::load (net.cell + j), C::mul (g, i));
    C::store (net.cell + j, c);
    C::store (net.hidden + j, C::mul (fastTanh<C> (c), o));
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

    alignas (64) float activations[numColumns];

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

            if (column + width <= firstTanhColumn)
                V::store (activations + column, fastSigmoid<V> (z));
            else if (column >= firstTanhColumn)
                V::store (activations + column, fastTanh<V> (z));
            else
                V::store (activations + column, V::blendHalves (fastSigmoid<V> (z), fastTanh<V> (z)));
        }
    }

    // Cell and hidden state, from this step's gates and the previous cell state; full vectors
    // first, then (AVX-512 only) the last 8 units with half-width vectors.
    constexpr int fullUnits = numUnits - numUnits % width;

#pragma GCC unroll 5
    for (int j = 0; j < fullUnits; j += width)
        updateCell<V> (net, activations, j);

#pragma GCC unroll 1
    for (int j = fullUnits; j < numUnits; j += V::Cell::width)
        updateCell<typename V::Cell> (net, activations, j);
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
