// GuipluginAudioProcessor: the published level the editor's valve follows.

#include "GuipluginAudioProcessor.h"

#include "ProcessorChain.h"

#include <cmath>

using namespace ProcessorChain;

//==============================================================================
void GuipluginAudioProcessor::runMetering (const float* channel0, int numSamples, bool overDrive)
{
    if (numSamples <= 0)
        return;

    auto& follower = *envelopeFollowers[0];
    const auto scale = overDrive ? 2.0f : 3.0f;
    const auto sampleRate = getSampleRate();

    // The level smoother is re-armed at the published value for every sample and moves one step:
    // that step is computed directly here (the same arithmetic as juce::LinearSmoothedValue), and
    // the smoother itself is left in the state of the last sample for the power switch's fall.
    // Only this thread writes the two atomics, so their values are kept in locals between stores.
    auto published = meterLevel.load();
    auto lastLevel = lastFollowerLevel.load();
    auto previousPublished = published;
    auto rampSeconds = 0.0f;
    auto z = 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto s = channel0[i];
        follower.process (s * scale);
        z = follower.process (s);

        rampSeconds = std::abs (z - lastLevel) * 0.0097f + 0.0003f;
        const auto steps = (int) std::floor ((double) rampSeconds * sampleRate);

        previousPublished = published;

        // A level equal to the published one within rounding leaves it where it is.
        if (! nearlyEqual (z, published))
            published = steps <= 1 ? z : published + (z - published) / (float) steps;

        lastLevel = z;
        meterLevel = published;
        lastFollowerLevel = lastLevel;
    }

    levelSmoother.setCurrentAndTargetValue (previousPublished);
    levelSmoother.reset (sampleRate, (double) rampSeconds);
    levelSmoother.setTargetValue (nearlyEqual (z, previousPublished) ? previousPublished : z);
    levelSmoother.getNextValue();
}

void GuipluginAudioProcessor::runPowerSwitchMetering (int numSamples)
{
    levelSmoother.setTargetValue (0.0f);
    meterLevel = levelSmoother.getNextValue();

    auto& follower = *envelopeFollowers[0];
    for (int i = 0; i < numSamples; ++i)
        follower.process (0.0f);
}
