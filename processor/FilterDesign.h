#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cmath>

//==============================================================================
/** Writes the framework's standard IIR designs into an existing coefficient object.

    The values are exactly those of juce::dsp::IIR::Coefficients<float>::make... (the same
    ArrayCoefficients designs), but nothing is allocated: the object's storage is reused, so these
    are safe on the audio thread once the object exists. The filters sharing the object see the
    new values at their next sample; their state is kept.

    A second-order high-pass far below the rate is designed in double precision instead (see
    setHighPass): the framework's single-precision design loses its poles there.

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

/** The lowest cut-off a second-order high-pass is designed at, as a share of the rate: 5 Hz at
    96 kHz. Below it single-precision coefficients cannot place the poles (which crowd towards
    z = 1) inside the unit circle reliably, so lower cut-offs are raised to it. */
inline constexpr double minHighPassRatio = 5.0 / 96000.0;

/** Down to this share of the rate the framework's own single-precision design keeps its poles well
    inside the unit circle (the DC high-pass at 44.1 and 48 kHz, and at 10 Hz up to 96 kHz). */
inline constexpr double frameworkHighPassRatio = 1.0e-4;

/** Real-time safe. Second-order Butterworth high-pass (Q = 1/sqrt 2) designed in double precision
    and rounded to float once, with a1 rounded so that 1 + a1 + a2 (the denominator at DC, about
    (2 pi f / rate)^2) stays as exact as float allows: that keeps both poles inside the unit circle
    for every cut-off at or above minHighPassRatio. */
inline std::array<float, 6> makeHighPassRoundedOnce (double sampleRate, double frequency) noexcept
{
    const auto k = std::tan (juce::MathConstants<double>::pi * frequency / sampleRate);
    const auto k2 = k * k;
    const auto a0 = 1.0 + juce::MathConstants<double>::sqrt2 * k + k2;
    const auto b0 = 1.0 / a0;
    const auto a2 = (float) ((1.0 - juce::MathConstants<double>::sqrt2 * k + k2) / a0);
    const auto denominatorAtDc = 4.0 * k2 / a0;
    const auto a1 = (float) (denominatorAtDc - 1.0 - (double) a2);
    return { (float) b0, (float) (-2.0 * b0), (float) b0, 1.0f, a1, a2 };
}

/** Real-time safe. Second-order Butterworth high-pass (Q = 1/sqrt 2): makeHighPass down to
    frameworkHighPassRatio of the rate, below it makeHighPassRoundedOnce at no less than
    minHighPassRatio of the rate (the DC high-pass at 5 Hz from 88.2 kHz up, at 10 Hz above 96 kHz). */
inline void setHighPass (juce::dsp::IIR::Coefficients<float>& c, double sampleRate, float frequency)
{
    const auto f = (double) limitCutoff (sampleRate, frequency);

    if (f >= sampleRate * frameworkHighPassRatio)
        c = juce::dsp::IIR::ArrayCoefficients<float>::makeHighPass (sampleRate, (float) f);
    else
        c = makeHighPassRoundedOnce (sampleRate, juce::jmax (f, sampleRate * minHighPassRatio));
}

/** Real-time safe. Second-order Butterworth low-pass (Q = 1/sqrt 2), as makeLowPass. */
inline void setLowPass (juce::dsp::IIR::Coefficients<float>& c, double sampleRate, float frequency)
{
    c = juce::dsp::IIR::ArrayCoefficients<float>::makeLowPass (sampleRate, limitCutoff (sampleRate, frequency));
}
} // namespace FilterDesign
