#pragma once

// Shared helpers of the signal-chain tests: a prepared processor, parameter writes, blocks.
#include "common/SyntheticModel.h"
#include "processor/GuipluginAudioProcessor.h"
#include "processor/ParameterIds.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace dromlith::test
{
/** Sets a parameter to a plain (unnormalised) value, as the editor or a host would. */
inline void setParameter (GuipluginAudioProcessor& p, const char* id, float value)
{
    auto* param = p.getValueTreeState().getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

/** A processor with the given channel count (1 or 2); prepared unless rate is 0. */
inline std::unique_ptr<GuipluginAudioProcessor> makeProcessor (double rate, int block, int channels = 2)
{
    auto p = std::make_unique<GuipluginAudioProcessor>();
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    p->setBusesLayout (layout);
    if (rate > 0.0)
    {
        p->setRateAndBufferSizeDetails (rate, block);
        p->prepareToPlay (rate, block);
    }
    return p;
}

/** Loads seeded random models into slots 0 to 5 of both banks, so that the chain's tests do not
    depend on the product's trained models. A larger scale drives the activations harder. */
inline void loadSyntheticModels (GuipluginAudioProcessor& p, float scale = 0.158f)
{
    for (int slot = 0; slot < 6; ++slot)
    {
        const auto document = makeSyntheticModel (1, 100u + (unsigned) slot, scale);
        p.getModel (0, slot).loadFromDocument (document);
        p.getModel (1, slot).loadFromDocument (document);
    }
}

/** Prepares again (the processor reads the switches at prepareToPlay). */
inline void prepare (GuipluginAudioProcessor& p, double rate, int block)
{
    p.setRateAndBufferSizeDetails (rate, block);
    p.prepareToPlay (rate, block);
}

inline void process (GuipluginAudioProcessor& p, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
}

/** A block of a sine of the given frequency and level, phase continuing from startSample. */
inline juce::AudioBuffer<float> sineBlock (int channels, int n, double rate, double frequency, float level,
                                           long startSample = 0)
{
    juce::AudioBuffer<float> b (channels, n);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < n; ++i)
            b.setSample (ch, i, level * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency
                                                          * (double) (startSample + i) / rate + 0.3 * ch));
    return b;
}

inline bool allFinite (const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (ch, i)))
                return false;
    return true;
}

/** A steady sine rendered through a processor block by block, keeping channel 0 of the output, to
    hear what a change made between two blocks does to it. */
struct SineRender
{
    SineRender (GuipluginAudioProcessor& processor, double sampleRate, int blockSize)
        : p (processor), rate (sampleRate), block (blockSize)
    {
    }

    GuipluginAudioProcessor& p;
    double rate;
    int block;
    double frequency = 200.0;
    float level = 0.2512f; // -12 dBFS
    bool hostBypassed = false;
    std::vector<float> out;
    long t = 0;

    /** Renders whole blocks until at least the given seconds more are done; returns where they start in out. */
    size_t run (double seconds)
    {
        const auto start = out.size();
        juce::MidiBuffer midi;
        for (const auto end = t + (long) std::ceil (seconds * rate); t < end; t += block)
        {
            auto b = sineBlock (2, block, rate, frequency, level, t);
            if (hostBypassed)
                p.processBlockBypassed (b, midi);
            else
                p.processBlock (b, midi);
            out.insert (out.end(), b.getReadPointer (0), b.getReadPointer (0) + block);
        }
        return start;
    }

    /** Renders one block. */
    void runBlock() { run (0.5 / rate); }

    /** Samples in window seconds, rounded to whole periods of the sine. */
    size_t periods (double seconds) const
    {
        const auto period = rate / frequency;
        return (size_t) std::lround (std::max (1.0, std::round (seconds * rate / period)) * period);
    }
};

/** The largest step from one sample to the next within x[from, to). */
inline float largestStep (const std::vector<float>& x, size_t from, size_t to)
{
    auto step = 0.0f;
    for (auto i = from + 1; i < std::min (to, x.size()); ++i)
        step = std::max (step, std::abs (x[i] - x[i - 1]));
    return step;
}

/** RMS of x[from, from + length). */
inline float rmsOf (const std::vector<float>& x, size_t from, size_t length)
{
    double sum = 0.0;
    for (auto i = from; i < from + length; ++i)
        sum += (double) x[i] * (double) x[i];
    return (float) std::sqrt (sum / (double) length);
}

/** The highest and lowest RMS, in dB against reference, of the windows of the given length that
    start every half window within x[from, to). */
inline std::pair<float, float> envelopeRangeDb (const std::vector<float>& x, size_t from, size_t to, size_t window,
                                                float reference)
{
    auto high = -1000.0f, low = 1000.0f;
    for (auto i = from; i + window <= std::min (to, x.size()); i += std::max ((size_t) 1, window / 2))
    {
        const auto db = juce::Decibels::gainToDecibels (rmsOf (x, i, window) / reference, -200.0f);
        high = std::max (high, db);
        low = std::min (low, db);
    }
    return { high, low };
}

/** The state the processor saves, as a host gets it. */
inline juce::MemoryBlock stateOf (GuipluginAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

/** A saved state read back with the framework's own reader. */
inline juce::ValueTree treeOf (const juce::MemoryBlock& block)
{
    return juce::ValueTree::readFromData (block.getData(), block.getSize());
}
} // namespace dromlith::test
