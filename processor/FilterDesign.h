#pragma once

#include <juce_dsp/juce_dsp.h>

//==============================================================================
/** Writes the framework's standard IIR designs into an existing coefficient object.

    The values are exactly those of juce::dsp::IIR::Coefficients<float>::make... (the same
    ArrayCoefficients designs), but nothing is allocated: the object's storage is reused, so these
    are safe on the audio thread once the object exists. The filters sharing the object see the
    new values at their next sample; their state is kept.

    Every cut-off is kept below Nyquist: a design at or above half the rate is not stable, so the
    frequency is limited to maxCutoffRatio times the rate. At 44.1 kHz and above no design of the
    plug-in comes near the limit, so it only acts at low host rates.
*/
namespace FilterDesign
{
/** The largest cut-off we design, as a share of the sample rate. */
inline constexpr double maxCutoffRatio = 0.49;

/** The frequency (Hz) limited to below Nyquist for sampleRate (Hz). */
inline float limitCutoff (double sampleRate, float frequency) noexcept
{
    return juce::jmin (frequency, (float) (sampleRate * maxCutoffRatio));
}

/** Real-time safe. First-order high-pass (bilinear), as makeFirstOrderHighPass. */
inline void setFirstOrderHighPass (juce::dsp::IIR::Coefficients<float>& c, double sampleRate, float frequency)
{
    c = juce::dsp::IIR::ArrayCoefficients<float>::makeFirstOrderHighPass (sampleRate, limitCutoff (sampleRate, frequency));
}

/** Real-time safe. First-order low-pass (bilinear), as makeFirstOrderLowPass. */
inline void setFirstOrderLowPass (juce::dsp::IIR::Coefficients<float>& c, double sampleRate, float frequency)
{
    c = juce::dsp::IIR::ArrayCoefficients<float>::makeFirstOrderLowPass (sampleRate, limitCutoff (sampleRate, frequency));
}

/** Real-time safe. Second-order Butterworth high-pass (Q = 1/sqrt 2), as makeHighPass. */
inline void setHighPass (juce::dsp::IIR::Coefficients<float>& c, double sampleRate, float frequency)
{
    c = juce::dsp::IIR::ArrayCoefficients<float>::makeHighPass (sampleRate, limitCutoff (sampleRate, frequency));
}

/** Real-time safe. Second-order Butterworth low-pass (Q = 1/sqrt 2), as makeLowPass. */
inline void setLowPass (juce::dsp::IIR::Coefficients<float>& c, double sampleRate, float frequency)
{
    c = juce::dsp::IIR::ArrayCoefficients<float>::makeLowPass (sampleRate, limitCutoff (sampleRate, frequency));
}
} // namespace FilterDesign
