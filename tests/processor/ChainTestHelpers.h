#pragma once

// Shared helpers of the signal-chain tests: a prepared processor, parameter writes, blocks.
#include "common/SyntheticModel.h"
#include "processor/GuipluginAudioProcessor.h"
#include "processor/ParameterIds.h"

#include <cmath>
#include <memory>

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
