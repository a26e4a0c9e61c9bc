/*
 * Rectifies each sample and moves the envelope toward it: all the way at once when it rises
 * (coefficient 1), and by a share set from the rate and releaseTime when it falls.
 */
#include "EnvelopeFollower.h"

#include <cmath>

EnvelopeFollower::EnvelopeFollower (float newSampleRate)
    : sampleRate (newSampleRate)
{
    updateCoefficients (newSampleRate);
}

EnvelopeFollower::~EnvelopeFollower() = default;

void EnvelopeFollower::setSampleRate (float newSampleRate)
{
    updateCoefficients (newSampleRate);
}

void EnvelopeFollower::updateCoefficients (float newSampleRate)
{
    sampleRate = newSampleRate;
    envelope = 0.0f;
    attackCoefficient = 1.0f;
    // At 48 kHz this gives exp(-1/4800) ≈ 0.99979, so each falling sample closes about 0.021% of
    // the gap to the input.
    releaseDecay = std::exp (-1.0f / (sampleRate * releaseTime));
    releaseCoefficient = 1.0f - releaseDecay;
}

float EnvelopeFollower::process (float sample)
{
    const auto v = std::abs (sample);
    lastInput = v;

    // A sample equal to the envelope counts as falling, which leaves the envelope where it is.
    const auto k = v > envelope ? attackCoefficient : releaseCoefficient;
    lastCoefficient = k;
    envelope = envelope + (v - envelope) * k;
    return envelope;
}
