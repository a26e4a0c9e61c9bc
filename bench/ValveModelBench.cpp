// GCC 12 reports the undefined pass-through operand inside its own AVX-512 intrinsics.
#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC diagnostic ignored "-Wuninitialized"
 #pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// Speed of the valve models: ns per network step on each instruction-set path, "x real-time" for
// a stereo pair at 96 kHz, a plain scalar network with exact std::tanh and 1 / (1 + exp (-x)) as the
// baseline in the same run, and the cost of loading the models when a processor is constructed.
#include "processor/GuipluginAudioProcessor.h"
#include "processor/ValveModel.h"
#include "tests/common/ReferenceLstm.h"
#include "tests/common/SyntheticModel.h"

#include <benchmark/benchmark.h>
#include <immintrin.h>

#if __has_include(<BinaryData.h>)
 #include <BinaryData.h>
#endif

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double stereoSamplesPerSecondAt96k = 2.0 * 96000.0;

/** A shipped model text when the build embeds them, else a synthetic one of the same shape. */
juce::MemoryBlock modelText (int index = 0)
{
   #if __has_include(<BinaryData.h>)
    static const char* names[] = { "A_96_json", "B_96_json", "C_96_json", "D_96_json", "E_96_json", "F_96_json" };
    int size = 0;
    if (const auto* data = BinaryData::getNamedResource (names[index], size))
        return juce::MemoryBlock (data, (size_t) size);
   #endif
    return dromlith::test::toMemoryBlock (dromlith::test::makeSyntheticModel (1, 1000u + (unsigned) index));
}

void setCounters (benchmark::State& state, int64_t steps)
{
    state.SetItemsProcessed (steps);
    state.counters["time_per_step"] = benchmark::Counter ((double) steps, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["x_realtime_stereo_96k"] = benchmark::Counter ((double) steps / stereoSamplesPerSecondAt96k,
                                                                  benchmark::Counter::kIsRate);
}

//==============================================================================
// One model streaming a signal through in blocks of range(1) samples on path range(0).
void valveModelStep (benchmark::State& state)
{
    const auto path = (ValveKernels::Path) state.range (0);
    const auto blockSize = (int) state.range (1);

    if (! ValveKernels::isSupported (path))
    {
        state.SkipWithError ("this machine cannot run the path");
        return;
    }

    state.SetLabel (std::string (ValveKernels::table (path).name) + (dromlith::test::modelTextsAreEmbedded() ? ", model A_96" : ", synthetic model"));

    auto model = std::make_unique<ValveModel>();
    model->loadFromJson (modelText());
    model->setKernelPath (path);

    const auto signal = dromlith::test::makeTestSignal (96000, 1);
    std::vector<float> out ((size_t) blockSize);
    juce::ScopedNoDenormals noDenormals;
    size_t position = 0;
    int64_t steps = 0;

    for (auto _ : state)
    {
        if (position + (size_t) blockSize > signal.size())
            position = 0;

        model->process (signal.data() + position, out.data(), blockSize);
        benchmark::DoNotOptimize (out.data());
        position += (size_t) blockSize;
        steps += blockSize;
    }

    setCounters (state, steps);
}

// The plain scalar network, one step at a time, with exact or approximated activations.
void scalarReferenceStep (benchmark::State& state)
{
    const auto activation = (dromlith::test::ReferenceLstm::Activation) state.range (0);
    state.SetLabel (activation == dromlith::test::ReferenceLstm::Activation::exact
                        ? "scalar, exact std::tanh and 1 / (1 + exp (-x))"
                        : "scalar, same fast sigmoid and tanh");

    const auto text = modelText();
    const auto document = nlohmann::json::parse (static_cast<const char*> (text.getData()),
                                                 static_cast<const char*> (text.getData()) + text.getSize());
    dromlith::test::ReferenceLstm reference (document, activation);

    const auto signal = dromlith::test::makeTestSignal (96000, 1);
    juce::ScopedNoDenormals noDenormals;
    size_t position = 0;
    int64_t steps = 0;

    for (auto _ : state)
    {
        if (position == signal.size())
            position = 0;

        benchmark::DoNotOptimize (reference.step (&signal[position++]));
        ++steps;
    }

    setCounters (state, steps);
}

//==============================================================================
// The core's peak fused multiply-add rate, as the floor for one step's 6600 multiply-adds (825
// 8-wide or 413 16-wide instructions; 1650 4-wide multiplies and as many adds on the baseline
// path, which has no fused form): twelve independent chains, so latency never limits it.
constexpr int fmaChains = 12;
constexpr int fmaRounds = 100;

float runMulAddChains4 (float seed)
{
    __m128 acc[fmaChains];
    for (int c = 0; c < fmaChains; ++c)
        acc[c] = _mm_set1_ps ((float) c * seed);

    const auto a = _mm_set1_ps (1.0f - seed), b = _mm_set1_ps (seed);
    for (int round = 0; round < fmaRounds; ++round)
        for (int c = 0; c < fmaChains; ++c)
            acc[c] = _mm_add_ps (_mm_mul_ps (acc[c], a), b);

    float sum = 0.0f;
    for (int c = 0; c < fmaChains; ++c)
        sum += _mm_cvtss_f32 (acc[c]);
    return sum;
}

__attribute__ ((target ("avx2,fma"))) float runFmaChains8 (float seed)
{
    __m256 acc[fmaChains];
    for (int c = 0; c < fmaChains; ++c)
        acc[c] = _mm256_set1_ps ((float) c * seed);

    const auto a = _mm256_set1_ps (1.0f - seed), b = _mm256_set1_ps (seed);
    for (int round = 0; round < fmaRounds; ++round)
        for (int c = 0; c < fmaChains; ++c)
            acc[c] = _mm256_fmadd_ps (acc[c], a, b);

    float sum = 0.0f, lanes[8];
    for (int c = 0; c < fmaChains; ++c)
    {
        _mm256_storeu_ps (lanes, acc[c]);
        sum += lanes[0];
    }
    return sum;
}

__attribute__ ((target ("avx512f"))) float runFmaChains16 (float seed)
{
    __m512 acc[fmaChains];
    for (int c = 0; c < fmaChains; ++c)
        acc[c] = _mm512_set1_ps ((float) c * seed);

    const auto a = _mm512_set1_ps (1.0f - seed), b = _mm512_set1_ps (seed);
    for (int round = 0; round < fmaRounds; ++round)
        for (int c = 0; c < fmaChains; ++c)
            acc[c] = _mm512_fmadd_ps (acc[c], a, b);

    float sum = 0.0f;
    for (int c = 0; c < fmaChains; ++c)
        sum += _mm512_reduce_add_ps (acc[c]);
    return sum;
}

void fmaFloorOfOneStep (benchmark::State& state)
{
    const int width = (int) state.range (0);
    if (width > 4 && ! ValveKernels::isSupported (width == 16 ? ValveKernels::Path::avx512 : ValveKernels::Path::avx2))
    {
        state.SkipWithError ("this machine lacks the instructions");
        return;
    }

    state.SetLabel (width == 16 ? "16-wide FMA peak, floor of one step (413 instructions)"
                    : width == 8 ? "8-wide FMA peak, floor of one step (825 instructions)"
                                 : "4-wide multiply + add peak, floor of one step (1650 pairs)");
    const double instructionsPerStep = width == 16 ? 413.0 : width == 8 ? 825.0 : 1650.0;

    float seed = 0.0001f;

    for (auto _ : state)
    {
        benchmark::DoNotOptimize (seed);
        benchmark::DoNotOptimize (width == 16 ? runFmaChains16 (seed) : width == 8 ? runFmaChains8 (seed) : runMulAddChains4 (seed));
    }

    state.counters["time_per_step"] = benchmark::Counter ((double) (fmaChains * fmaRounds) / instructionsPerStep,
                                                          benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

//==============================================================================
// The other fixed cost of a step: its 200 activations (three sigmoid gates and the candidate tanh
// of 40 units, then the tanh of the 40 new cell values) on path range(0), from memory to memory.
// Added to the multiply-add floor above, it gives the floor of the whole step on that path.
void activationsOfOneStep (benchmark::State& state)
{
    const auto path = (ValveKernels::Path) state.range (0);

    if (! ValveKernels::isSupported (path))
    {
        state.SkipWithError ("this machine cannot run the path");
        return;
    }

    const auto& kernels = ValveKernels::table (path);
    state.SetLabel (std::string (kernels.name) + ", 120 sigmoid + 80 tanh");

    // Whole vectors, as the step computes them: a vector straddling the sigmoid and tanh gates
    // runs both.
    const int width = path == ValveKernels::Path::avx512 ? 16 : path == ValveKernels::Path::avx2 ? 8 : 4;
    const auto wholeVectors = [width] (int count) { return (count + width - 1) / width * width; };
    const int sigmoids = wholeVectors (120), tanhs = wholeVectors (40);

    alignas (64) float in[256], out[256];
    for (int i = 0; i < 256; ++i)
        in[i] = (float) (i - 128) * 0.05f;

    for (auto _ : state)
    {
        kernels.sigmoid (in, out, sigmoids);
        kernels.tanh (in + 128, out + 128, tanhs);
        kernels.tanh (in + 192, out + 192, tanhs);
        benchmark::DoNotOptimize (out);
        benchmark::ClobberMemory();
    }

    state.counters["time_per_step"] = benchmark::Counter (1.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

//==============================================================================
// What the processor's constructor does with the model texts: parse each of the six once and load
// it into both banks (twelve loads).
void modelLoading (benchmark::State& state)
{
    state.SetLabel (dromlith::test::modelTextsAreEmbedded() ? "six shipped texts, two banks" : "six synthetic texts, two banks");

    std::vector<juce::MemoryBlock> texts;
    for (int i = 0; i < 6; ++i)
        texts.push_back (modelText (i));

    auto left = std::make_unique<std::array<ValveModel, 12>>();
    auto right = std::make_unique<std::array<ValveModel, 12>>();

    for (auto _ : state)
    {
        for (size_t k = 0; k < texts.size(); ++k)
        {
            const auto* begin = static_cast<const char*> (texts[k].getData());
            const auto document = nlohmann::json::parse (begin, begin + texts[k].getSize(), nullptr, true, false);
            (*left)[k].loadFromDocument (document);
            (*right)[k].loadFromDocument (document);
        }

        benchmark::ClobberMemory();
    }
}

// A whole processor construction and destruction (models, parameters, preset store).
void processorConstruction (benchmark::State& state)
{
    for (auto _ : state)
    {
        auto processor = std::make_unique<GuipluginAudioProcessor>();
        benchmark::DoNotOptimize (processor.get());
    }
}
} // namespace

namespace
{
// On a shared machine the fastest of several repetitions is the least disturbed one.
double fastest (const std::vector<double>& values)
{
    return *std::min_element (values.begin(), values.end());
}
} // namespace

BENCHMARK (valveModelStep)
    ->ComputeStatistics ("min", fastest)
    ->ArgNames ({ "path", "block" })
    ->ArgsProduct ({ { (int) ValveKernels::Path::sse, (int) ValveKernels::Path::avx2, (int) ValveKernels::Path::avx512 }, { 1, 512 } })
    ->MinTime (1.0);
BENCHMARK (scalarReferenceStep)
    ->ComputeStatistics ("min", fastest)
    ->ArgName ("exact")
    ->Arg ((int) dromlith::test::ReferenceLstm::Activation::exact)
    ->Arg ((int) dromlith::test::ReferenceLstm::Activation::approximation)
    ->MinTime (1.0);
BENCHMARK (fmaFloorOfOneStep)->ComputeStatistics ("min", fastest)->Arg (4)->Arg (8)->Arg (16);
BENCHMARK (activationsOfOneStep)
    ->ComputeStatistics ("min", fastest)
    ->ArgName ("path")
    ->Arg ((int) ValveKernels::Path::sse)
    ->Arg ((int) ValveKernels::Path::avx2)
    ->Arg ((int) ValveKernels::Path::avx512);
BENCHMARK (modelLoading)->Unit (benchmark::kMillisecond)->MinTime (1.0);
BENCHMARK (processorConstruction)->Unit (benchmark::kMillisecond)->MinTime (1.0);
