#pragma once

// What the processor's source files share: the chain's timing constants and small helpers. Used
// only by GuipluginAudioProcessor's own source files.

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <limits>
#include <utility>

namespace ProcessorChain
{
constexpr double gainRampSeconds = 0.1;
constexpr double outputGainRampSeconds = 0.3;
constexpr double levelSmootherSeconds = 0.0001;
constexpr int blendLength = 512;
constexpr int warmUpSamples = 128;
constexpr int warmUpPasses = 5;
constexpr int minimumWarmUpSamples = 5000;
constexpr int dryHistoryLength = 256; // well beyond the memory of the oversampler's filters
constexpr int restSamples = 8192; // a model from a cleared state comes to rest within it
constexpr int numTrainedSlots = 6; // slots 0 to 5 hold the embedded models
constexpr double bypassFadeSeconds = 0.01;
constexpr double settleSeconds = 0.5; // the DC high-pass and the models come to rest well within it
constexpr double minimumSwitchStepSeconds = 0.0025; // a fade-out of two steps lasts at least 5 ms
constexpr double maximumSwitchStepSeconds = 0.015;  // the blend and eight steps within 150 ms
constexpr double cutoffGlideSeconds = 0.05;
constexpr int cutoffGlideStep = 8; // samples per redesign while a cut-off glides
constexpr double dryAlignmentFrequency = 1000.0;
constexpr float dryAlignmentLowPass = 14000.0f; // the middle of the Low Pass range

// +120 dBFS: no real signal comes near it, and through all the chain's gains together such a
// sample stays far below the float range.
constexpr float largestUsableSample = 1.0e6f;

// Non-finite input (a NaN or an infinity from a faulty source) would poison every filter state,
// and so would a finite sample so large that the trims and filters take it past the float range;
// such samples enter the chain as silence. Written so that it vectorises: a NaN fails the compare.
inline void replaceNonFiniteSamples (juce::AudioBuffer<float>& buffer) noexcept
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        auto* samples = buffer.getWritePointer (ch);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
            samples[i] = std::abs (samples[i]) <= largestUsableSample ? samples[i] : 0.0f;
    }
}

inline bool isOn (float value) noexcept { return value != 0.0f; }

inline bool isOn (juce::AudioProcessorValueTreeState& tree, const char* id)
{
    const auto* value = tree.getRawParameterValue (id);
    return value != nullptr && isOn (value->load());
}

// The fade-out (countdown 8, 7) and fade-in (5 to 1) gains: half-cosine steps over six blocks.
inline float fadeOutGain (int q) noexcept
{
    return (1.0f + std::cos ((float) (12 - q) / 6.0f * 3.1415927f)) / 2.0f;
}

inline float fadeInGain (int q) noexcept
{
    return (1.0f - std::cos ((float) (6 - q) / 6.0f * 3.1415927f)) / 2.0f;
}

// The switch section's gain at the start and at the end of countdown step q (8 to 1); each step
// moves linearly between them. 8 and 7 fade out, 6 is the silent step, 5 to 1 fade in.
inline std::pair<float, float> switchStepGains (int q) noexcept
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

// The switch section's gain position samples into countdown step q of length samples; 1 when idle.
inline float switchGainAt (int q, int position, int length) noexcept
{
    if (q <= 0 || q > 8)
        return 1.0f;

    const auto [from, to] = switchStepGains (q);
    return from + (to - from) * (float) position / (float) length;
}

// The point of the fade-out (countdown 8 or 7, and samples into that step) at which its gain is
// `gain`, so that a fade-out started there carries on from that gain; the silent step's start
// (6, 0) for silence.
inline std::pair<int, int> fadeOutPointFor (float gain, int length) noexcept
{
    for (const auto q : { 8, 7 })
    {
        const auto [from, to] = switchStepGains (q);

        if (gain < to)
            continue;

        const auto position = (int) std::lround ((double) length * (double) (from - gain) / (double) (from - to));

        if (position < length)
            return { q, juce::jmax (0, position) };
    }

    return { 6, 0 };
}

// The weight at position (0 to length) of a raised-cosine fade: it starts and ends without a kink.
inline float raisedCosine (int position, int length) noexcept
{
    return 0.5f - 0.5f * std::cos (juce::MathConstants<float>::pi * (float) position / (float) length);
}

// n samples of a raised-cosine crossfade from `from` to `to` into out (which may be `to`), taking
// the fade's samples position + 1 onwards and holding it once it reaches length.
inline void crossfadeInto (float* out, const float* from, const float* to, int n, int position, int length) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const auto w = raisedCosine (juce::jmin (length, position + i + 1), length);
        out[i] = from[i] + w * (to[i] - from[i]);
    }
}

// Float equality as the level smoother's callers mean it: equal to within rounding.
inline bool nearlyEqual (float a, float b) noexcept
{
    const auto difference = std::abs (a - b);
    return difference < std::numeric_limits<float>::min()
        || difference <= std::numeric_limits<float>::epsilon() * juce::jmax (std::abs (a), std::abs (b));
}
} // namespace ProcessorChain
