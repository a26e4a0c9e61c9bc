// Cost of the whole signal chain: processBlock over 10 s of stereo audio in blocks of 512 at
// 44.1, 48 and 96 kHz, default settings and Ultra Mode, also with the Low Pass knob always moving;
// the same beside the running model pair alone on the same number of steps, interleaved (the
// baseline of the same run); and a silent tail after loud input, which must not cost more than
// loud input (no denormal slow-down).
#include "processor/GuipluginAudioProcessor.h"
#include "processor/ParameterIds.h"
#include "tests/common/SyntheticModel.h"
#include "ThreadCpuTime.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr double secondsPerIteration = 10.0;
constexpr int blockSize = 512;

bool hasTrainedModels (GuipluginAudioProcessor& p)
{
    // A slot without a text keeps all-zero weights.
    const auto& m = p.getModel (0, 0);
    return m.network1.dense.bias != 0.0f || m.network1.lstm.bias[0] != 0.0f;
}

std::unique_ptr<GuipluginAudioProcessor> makePreparedProcessor (double rate, bool ultra)
{
    auto p = std::make_unique<GuipluginAudioProcessor>();

    // The trained models when the build embeds them, else seeded ones of the same shape: the
    // cost of a step does not depend on the weights.
    if (! hasTrainedModels (*p))
        for (int slot = 0; slot < 6; ++slot)
            for (int ch = 0; ch < 2; ++ch)
                p->getModel (ch, slot).loadFromDocument (dromlith::test::makeSyntheticModel (1, 100u + (unsigned) slot));

    auto* param = p->getValueTreeState().getParameter (ParameterIds::ultraButton);
    param->setValueNotifyingHost (ultra ? 1.0f : 0.0f);
    p->prepareToPlay (rate, blockSize);
    return p;
}

juce::AudioBuffer<float> makeSignal (double rate, double seconds, float level)
{
    const auto n = (int) (rate * seconds);
    juce::AudioBuffer<float> b (2, n);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < n; ++i)
        {
            const auto t = (double) i / rate;
            b.setSample (ch, i, level * (float) (0.6 * std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * t + ch)
                                                 + 0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 1234.5 * t)));
        }
    return b;
}

/** Seconds of audio in the whole blocks of a signal. */
double wholeBlockSeconds (const juce::AudioBuffer<float>& signal, int block, double rate)
{
    return (double) (signal.getNumSamples() / block * block) / rate;
}

void processAll (GuipluginAudioProcessor& p, juce::AudioBuffer<float>& signal, juce::AudioBuffer<float>& block)
{
    juce::MidiBuffer midi;
    for (int start = 0; start + blockSize <= signal.getNumSamples(); start += blockSize)
    {
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, signal, ch, start, blockSize);
        p.processBlock (block, midi);
    }
}

void setAudioCounter (benchmark::State& state, double audioSecondsPerIteration)
{
    // CPU seconds spent per second of audio (0.1 is 10 % of one core).
    state.counters["cpu_s_per_audio_s"] = benchmark::Counter (audioSecondsPerIteration,
                                                              benchmark::Counter::kIsIterationInvariantRate
                                                                  | benchmark::Counter::kInvert);
}

//==============================================================================
// range(0): sample rate in Hz; range(1): Ultra Mode.
void signalChain (benchmark::State& state)
{
    const auto rate = (double) state.range (0);
    auto p = makePreparedProcessor (rate, state.range (1) != 0);
    auto signal = makeSignal (rate, secondsPerIteration, 0.5f);
    juce::AudioBuffer<float> block (2, blockSize);
    processAll (*p, signal, block); // past the fade-in and the ramps

    for (auto _ : state)
        processAll (*p, signal, block);

    setAudioCounter (state, wholeBlockSeconds (signal, blockSize, rate));
}

// The same with the Low Pass knob always on the move (a new cut-off every 1024 samples, as a
// host's automation or a turning knob gives): the cost of the cut-off glides.
// range(0): sample rate in Hz; range(1): Ultra Mode.
void signalChainWithMovingLowPass (benchmark::State& state)
{
    const auto rate = (double) state.range (0);
    auto p = makePreparedProcessor (rate, state.range (1) != 0);
    auto* lowPass = p->getValueTreeState().getParameter (ParameterIds::lpKnob);
    auto signal = makeSignal (rate, secondsPerIteration, 0.5f);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    processAll (*p, signal, block);
    int moves = 0;

    for (auto _ : state)
        for (int start = 0; start + blockSize <= signal.getNumSamples(); start += blockSize)
        {
            if ((start / blockSize) % 2 == 0)
                lowPass->setValueNotifyingHost ((float) (++moves % 13) / 12.0f);
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, signal, ch, start, blockSize);
            p->processBlock (block, midi);
        }

    setAudioCounter (state, wholeBlockSeconds (signal, blockSize, rate));
}

// The chain and its model pair alone, interleaved in every iteration so that both see the same
// machine load: the ratio of their CPU times is the cost of the chain around the models.
// range(0): sample rate in Hz; range(1): Ultra Mode.
void chainToModelRatio (benchmark::State& state)
{
    const auto rate = (double) state.range (0);
    const auto ultra = state.range (1) != 0;
    const auto oversampled = (int) rate > 44100 ? rate <= 48000.0 : ultra;
    auto p = makePreparedProcessor (rate, ultra);
    auto models = makePreparedProcessor (rate, ultra);
    auto& left = models->getModel (0, 0);
    auto& right = models->getModel (1, 0);

    auto signal = makeSignal (rate, secondsPerIteration, 0.5f);
    auto stepSignal = makeSignal (oversampled ? 2.0 * rate : rate, secondsPerIteration, 0.1f);
    const auto stepsPerBlock = oversampled ? 2 * blockSize : blockSize;
    juce::AudioBuffer<float> block (2, blockSize);
    processAll (*p, signal, block);

    double chainSeconds = 0.0, modelSeconds = 0.0;

    for (auto _ : state)
    {
        auto t0 = threadCpuSeconds();
        processAll (*p, signal, block);
        auto t1 = threadCpuSeconds();

        for (int start = 0; start + stepsPerBlock <= stepSignal.getNumSamples(); start += stepsPerBlock)
        {
            left.process (stepSignal.getWritePointer (0) + start, stepSignal.getWritePointer (0) + start, stepsPerBlock);
            right.process (stepSignal.getWritePointer (1) + start, stepSignal.getWritePointer (1) + start, stepsPerBlock);
        }
        benchmark::DoNotOptimize (stepSignal.getReadPointer (0));
        auto t2 = threadCpuSeconds();

        chainSeconds += t1 - t0;
        modelSeconds += t2 - t1;
    }

    const auto iterations = (double) state.iterations();
    state.counters["chain_cpu_s_per_audio_s"] = chainSeconds / iterations / wholeBlockSeconds (signal, blockSize, rate);
    state.counters["models_cpu_s_per_audio_s"] = modelSeconds / iterations
                                                 / wholeBlockSeconds (stepSignal, stepsPerBlock, oversampled ? 2.0 * rate : rate);
    state.counters["chain_over_models"] = (chainSeconds / wholeBlockSeconds (signal, blockSize, rate))
                                          / (modelSeconds / wholeBlockSeconds (stepSignal, stepsPerBlock, oversampled ? 2.0 * rate : rate));
}

// A silent tail after loud input beside loud input, interleaved in every iteration: the tail must
// not cost more (no denormal slow-down in the decaying filters, models and meter).
void silentTailAfterLoudInput (benchmark::State& state)
{
    const auto rate = 48000.0;
    auto p = makePreparedProcessor (rate, false);
    auto loud = makeSignal (rate, secondsPerIteration, 1.0f);
    auto burst = makeSignal (rate, 1.0, 1.0f);
    juce::AudioBuffer<float> silence (2, (int) (rate * secondsPerIteration));
    juce::AudioBuffer<float> block (2, blockSize);
    double loudSeconds = 0.0, tailSeconds = 0.0;

    for (auto _ : state)
    {
        processAll (*p, burst, block);
        silence.clear();
        const auto t0 = threadCpuSeconds();
        processAll (*p, silence, block);
        const auto t1 = threadCpuSeconds();
        processAll (*p, loud, block);
        const auto t2 = threadCpuSeconds();

        tailSeconds += t1 - t0;
        loudSeconds += t2 - t1;
    }

    const auto audioSeconds = (double) state.iterations() * wholeBlockSeconds (silence, blockSize, rate);
    state.counters["loud_cpu_s_per_audio_s"] = loudSeconds / audioSeconds;
    state.counters["tail_cpu_s_per_audio_s"] = tailSeconds / audioSeconds;
    state.counters["tail_over_loud"] = tailSeconds / loudSeconds;
}
} // namespace

BENCHMARK (signalChain)->ArgNames ({ "rate", "ultra" })
    ->Args ({ 44100, 0 })->Args ({ 44100, 1 })->Args ({ 48000, 0 })->Args ({ 48000, 1 })->Args ({ 96000, 0 })->Args ({ 96000, 1 })
    ->Unit (benchmark::kMillisecond);
BENCHMARK (signalChainWithMovingLowPass)->ArgNames ({ "rate", "ultra" })
    ->Args ({ 44100, 1 })->Args ({ 48000, 0 })->Args ({ 96000, 0 })->Unit (benchmark::kMillisecond);
BENCHMARK (chainToModelRatio)->ArgNames ({ "rate", "ultra" })
    ->Args ({ 44100, 0 })->Args ({ 44100, 1 })->Args ({ 48000, 0 })->Args ({ 48000, 1 })->Args ({ 96000, 0 })->Args ({ 96000, 1 })
    ->Unit (benchmark::kMillisecond)->MinTime (3.0);
BENCHMARK (silentTailAfterLoudInput)->Unit (benchmark::kMillisecond)->MinTime (3.0);
