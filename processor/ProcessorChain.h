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
