// Thin vector types for the network step (see ValveKernelBody.h). Included inside an anonymous
// namespace of a per-instruction-set translation unit, after <immintrin.h> and the unit's target
// options; the unit defines which types it wants.

#if defined(DROMLITH_VECTORS_SSE)
struct Sse4
{
    using T = __m128;
    // Number of float lanes in T.
    static constexpr int width = 4;

    // load and store need p aligned to 16 bytes (_mm_load_ps faults otherwise); loadu and storeu
    // accept any address.
    static T load (const float* p) noexcept { return _mm_load_ps (p); }
    static void store (float* p, T v) noexcept { _mm_store_ps (p, v); }
    static T loadu (const float* p) noexcept { return _mm_loadu_ps (p); }
    static void storeu (float* p, T v) noexcept { _mm_storeu_ps (p, v); }
    static T set1 (float x) noexcept { return _mm_set1_ps (x); }
    static T zero() noexcept { return _mm_setzero_ps(); }
    static T add (T a, T b) noexcept { return _mm_add_ps (a, b); }
    static T sub (T a, T b) noexcept { return _mm_sub_ps (a, b); }
    static T mul (T a, T b) noexcept { return _mm_mul_ps (a, b); }
    // SSE has no fused multiply-add, so a * b is rounded before c is added; results can differ in
    // the last bit from the 8- and 16-wide paths.
    static T mulAdd (T a, T b, T c) noexcept { return _mm_add_ps (_mm_mul_ps (a, b), c); }
    // An approximation of 1 / sqrt with roughly 12 bits of precision, not the exact value.
    static T rsqrt (T v) noexcept { return _mm_rsqrt_ps (v); }
    // When either operand is NaN, _mm_min_ps and _mm_max_ps return the second operand, so min (x,
    // limit) yields limit for a NaN x.
    static T min (T a, T b) noexcept { return _mm_min_ps (a, b); }
    static T max (T a, T b) noexcept { return _mm_max_ps (a, b); }
    static T blendHalves (T a, T) noexcept { return a; } // never needed: 40 is a multiple of 4
};
#endif

#if defined(DROMLITH_VECTORS_AVX2)
struct Avx2Fma8
{
    using T = __m256;
    static constexpr int width = 8;

    // The aligned forms here need 32-byte alignment.
    static T load (const float* p) noexcept { return _mm256_load_ps (p); }
    static void store (float* p, T v) noexcept { _mm256_store_ps (p, v); }
    static T loadu (const float* p) noexcept { return _mm256_loadu_ps (p); }
    static void storeu (float* p, T v) noexcept { _mm256_storeu_ps (p, v); }
    static T set1 (float x) noexcept { return _mm256_set1_ps (x); }
    static T zero() noexcept { return _mm256_setzero_ps(); }
    static T add (T a, T b) noexcept { return _mm256_add_ps (a, b); }
    static T sub (T a, T b) noexcept { return _mm256_sub_ps (a, b); }
    static T mul (T a, T b) noexcept { return _mm256_mul_ps (a, b); }
    // Fused: a * b + c with a single rounding.
    static T mulAdd (T a, T b, T c) noexcept { return _mm256_fmadd_ps (a, b, c); }
    static T rsqrt (T v) noexcept { return _mm256_rsqrt_ps (v); }
    static T min (T a, T b) noexcept { return _mm256_min_ps (a, b); }
    static T max (T a, T b) noexcept { return _mm256_max_ps (a, b); }
    static T blendHalves (T a, T) noexcept { return a; } // never needed: 40 is a multiple of 8
};
#endif

#if defined(DROMLITH_VECTORS_AVX512)
struct Avx512x16
{
    using T = __m512;
    static constexpr int width = 16;

    // The aligned forms need 64-byte alignment, which every NetworkView array has.
    static T load (const float* p) noexcept { return _mm512_load_ps (p); }
    static void store (float* p, T v) noexcept { _mm512_store_ps (p, v); }
    static T loadu (const float* p) noexcept { return _mm512_loadu_ps (p); }
    static void storeu (float* p, T v) noexcept { _mm512_storeu_ps (p, v); }
    static T set1 (float x) noexcept { return _mm512_set1_ps (x); }
    static T zero() noexcept { return _mm512_setzero_ps(); }
    static T add (T a, T b) noexcept { return _mm512_add_ps (a, b); }
    static T sub (T a, T b) noexcept { return _mm512_sub_ps (a, b); }
    static T mul (T a, T b) noexcept { return _mm512_mul_ps (a, b); }
    static T mulAdd (T a, T b, T c) noexcept { return _mm512_fmadd_ps (a, b, c); }
    // Relative error below 2^-14, finer than the 4- and 8-wide rsqrt, so the paths differ slightly
    // in their results.
    static T rsqrt (T v) noexcept { return _mm512_rsqrt14_ps (v); }
    static T min (T a, T b) noexcept { return _mm512_min_ps (a, b); }
    static T max (T a, T b) noexcept { return _mm512_max_ps (a, b); }
    // A set mask bit takes b: lanes 0 to 7 come from a and lanes 8 to 15 from b. With a = 0..15
    // and b = 100..115 the result is 0..7 then 108..115.
    static T blendHalves (T a, T b) noexcept { return _mm512_mask_blend_ps ((__mmask16) 0xff00, a, b); }

    // Lanes 8 to 15 of lo followed by lanes 0 to 7 of hi.
    static T join8 (T hi, T lo) noexcept
    {
        // alignr treats hi:lo as 32 lanes and shifts right by 8, keeping the low 16; the casts
        // only reinterpret the bits.
        return _mm512_castsi512_ps (_mm512_alignr_epi32 (_mm512_castps_si512 (hi), _mm512_castps_si512 (lo), 8));
    }

    // Eight values (32-byte aligned) into the low half, zeros above; and back.
    static T loadLow8 (const float* p) noexcept { return _mm512_zextps256_ps512 (_mm256_load_ps (p)); }
    // Writes only lanes 0 to 7, to a 32-byte aligned p; lanes 8 to 15 are dropped.
    static void storeLow8 (float* p, T v) noexcept { _mm256_store_ps (p, _mm512_castps512_ps256 (v)); }
};
#endif
