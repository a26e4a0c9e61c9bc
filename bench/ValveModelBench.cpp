// Speed of the valve models: ns per network step on each instruction-set path, "x real-time" for
// a stereo pair at 96 kHz, a plain scalar network with exact std::tanh and 1 / (1 + exp (-x)) as the
// baseline in the same run, and the cost of loading the models when a processor is constructed.
#include "processor/GuipluginAudioProcessor.h"
#include "processor/ValveModel.h"
#include "tests/common/ReferenceLstm.h"
#include "tests/common/SyntheticModel.h"

#include <benchmark/benchmark.h>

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

bool usesShippedModels()
{
   #if __has_include(<BinaryData.h>)
    int size = 0;
    return BinaryData::getNamedResource ("A_96_json", size) != nullptr;
   #else
    return false;
   #endif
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

    state.SetLabel (std::string (ValveKernels::table (path).name) + (usesShippedModels() ? ", model A_96" : ", synthetic model"));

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
// What the processor's constructor does with the model texts: parse each of the six once and load
// it into both banks (twelve loads).
void modelLoading (benchmark::State& state)
{
    state.SetLabel (usesShippedModels() ? "six shipped texts, two banks" : "six synthetic texts, two banks");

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
BENCHMARK (modelLoading)->Unit (benchmark::kMillisecond)->MinTime (1.0);
BENCHMARK (processorConstruction)->Unit (benchmark::kMillisecond)->MinTime (1.0);
