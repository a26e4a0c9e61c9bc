/*
 * Holds the sequence as a countdown step, a position in it and a blend position, which moveTo and
 * currentPoint turn to and from a Point. request jumps to a point chosen from the gain reached;
 * processStep, called by process, ramps one step and counts down at its end.
 */
#include "SwitchSequence.h"

#include <cmath>

namespace
{
// The fade-out (countdown 8, 7) and fade-in (5 to 1) levels: half-cosine steps over six steps.
float fadeOutGain (int q) noexcept
{
    // Step 8 runs from 1 to 0.25, and step 7 from 0.25 to 0.
    return (1.0f + std::cos ((float) (12 - q) / 6.0f * 3.1415927f)) / 2.0f;
}

float fadeInGain (int q) noexcept
{
    // About 0.067, 0.25, 0.5 and 0.75 for q from 5 to 2, which are the ends of steps 5 to 2.
    return (1.0f - std::cos ((float) (6 - q) / 6.0f * 3.1415927f)) / 2.0f;
}
} // namespace

void SwitchSequence::prepare (int newStepLength) noexcept
{
    stepLength = juce::jmax (1, newStepLength);
    reset();
}

void SwitchSequence::reset() noexcept
{
    moveTo ({});
    swapPending = false;
}

void SwitchSequence::startFadeIn() noexcept
{
    // Step 3 starts at 0.25, not at silence.
    moveTo ({ 3, 0, 0 });
    swapPending = false;
}

void SwitchSequence::stopCountdown() noexcept
{
    switchCountdown.store (0);
    stepPosition = 0;
}

std::pair<float, float> SwitchSequence::stepGains (int q) noexcept
{
    switch (q)
    {
        case 8: return { 1.0f, fadeOutGain (8) };
        case 7: return { fadeOutGain (8), 0.0f };
        case 6: return { 0.0f, 0.0f };
        case 5: return { 0.0f, fadeInGain (5) };
        case 1: return { fadeInGain (2), 1.0f };
        default: return { fadeInGain (q + 1), fadeInGain (q) }; // 4, 3, 2
    }
}

float SwitchSequence::gainAt (int q, int position, int length) noexcept
{
    if (q <= 0 || q > 8)
        return 1.0f;

    const auto [from, to] = stepGains (q);
    // Halfway through step 8 this gives 1 + (0.25 - 1) * 0.5 = 0.625.
    return from + (to - from) * (float) position / (float) length;
}

SwitchSequence::Point SwitchSequence::currentPoint() const noexcept
{
    return { switchCountdown.load(), stepPosition, crossfadeActive ? blendLength - crossfadePosition : 0 };
}

SwitchSequence::Point SwitchSequence::pointAfterRequest (bool pairPlaying) const noexcept
{
    const auto now = currentPoint();

    // The sequence is not yet past the swap, so the running fade already leads to it.
    if (swapPending && now.countdown >= 6)
        return now;

    if (now.countdown <= 0)
        return { 8, 0, pairPlaying ? blendLength : 0 };

    // The point of the fade-out whose gain is the gain reached, so that the output never jumps.
    const auto gain = gainAt (now.countdown, now.stepPosition, stepLength);

    for (const auto q : { 8, 7 })
    {
        const auto [from, to] = stepGains (q);

        if (gain < to)
            continue;

        // Inverts step q's ramp. With steps of 512, the start of step 2 (gain 0.5) gives 512 * 0.5
        // / 0.75, rounded to 341, in step 8. The start of step 3 (0.25) gives 512 there, so step 7
        // at 0 is taken.
        const auto position = (int) std::lround ((double) stepLength * (double) (from - gain) / (double) (from - to));

        if (position < stepLength)
            return { q, juce::jmax (0, position), 0 };
    }

    // The gain is 0, or so near it that step 7 rounds to its end, so the silent step starts now.
    return { 6, 0, 0 };
}

void SwitchSequence::request (bool pairPlaying) noexcept
{
    moveTo (pointAfterRequest (pairPlaying));
    swapPending = true;
}

int SwitchSequence::samplesUntilSwap (bool requested, bool pairPlaying) const noexcept
{
    const auto point = requested ? pointAfterRequest (pairPlaying) : currentPoint();

    // At the silent step's start the swap comes first; past it nothing is ahead.
    if (! (requested || swapPending) || point.countdown <= 6)
        return std::numeric_limits<int>::max();

    // From idle with a pair playing and steps of 512, this is 512 + 2 * 512 = 1536 samples.
    return point.blendLeft + (point.countdown - 6) * stepLength - point.stepPosition;
}

void SwitchSequence::moveTo (Point point) noexcept
{
    switchCountdown.store (point.countdown);
    stepPosition = point.stepPosition;
    crossfadeActive = point.blendLeft > 0;
    crossfadePosition = crossfadeActive ? blendLength - point.blendLeft : 0;
}

int SwitchSequence::processStep (juce::AudioBuffer<float>& buffer, int position, int available) noexcept
{
    const auto q = switchCountdown.load();
    const auto n = juce::jmin (stepLength - stepPosition, available);

    if (q == 6)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.clear (ch, position, n);
    }
    else
    {
        // A ramp over the step, ending exactly on its end level.
        const auto [from, to] = stepGains (q);
        // The last sample lands exactly on to, which float rounding of the formula might miss, so
        // the next step starts where this one ended.
        auto at = [&, from = from, to = to] (int j) { return j == stepLength ? to : from + (to - from) * (float) j / (float) stepLength; };

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.applyGainRamp (ch, position, n, at (stepPosition), at (stepPosition + n));
    }

    stepPosition += n;

    if (stepPosition >= stepLength)
    {
        stepPosition = 0;
        --switchCountdown;
    }

    return n;
}
