/*
 * Tests two measuring pieces: EnvelopeFollower, which rectifies each sample, jumps straight up to
 * a louder one and falls back with a release coefficient of 1 - exp(-1 / (rate * 0.1)), and
 * RmsWindow, a ring holding one value per block across a window in milliseconds whose RMS is the
 * root of the mean of their squares. The follower starts from zero and restarts there when the
 * rate changes. An unprepared or zero-sized window reads 0, and preparing again empties the ring.
 */
#include "processor/EnvelopeFollower.h"
#include "processor/RmsWindow.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (EnvelopeFollower, ReleaseCoefficientFollowsTheRate)
{
    struct Case
    {
        float rate, expected;
    };
    // At 48 kHz the release is 1 - exp(-1/4800), about 1/4800 = 2.083e-4; at 44.1 kHz, 1 -
    // exp(-1/4410) = 2.267e-4.
    for (const auto& c : { Case { 48000.0f, 2.083e-4f }, Case { 44100.0f, 2.267e-4f } })
    {
        EnvelopeFollower f (c.rate);
        EXPECT_NEAR (f.getReleaseCoefficient(), c.expected, 1.0e-6f) << c.rate;
        EXPECT_FLOAT_EQ (f.getReleaseCoefficient(), 1.0f - std::exp (-1.0f / (c.rate * 0.1f)));
        EXPECT_EQ (f.getAttackCoefficient(), 1.0f);
        EXPECT_EQ (f.getEnvelope(), 0.0f);
    }
}

TEST (EnvelopeFollower, RisesAtOnceAndReleasesExponentially)
{
    EnvelopeFollower f (48000.0f);
    // The sign is dropped, and an attack coefficient of 1 takes the envelope to 0.8 in one sample.
    EXPECT_EQ (f.process (-0.8f), 0.8f);
    EXPECT_EQ (f.getLastInput(), 0.8f);
    EXPECT_EQ (f.getLastCoefficient(), 1.0f);

    const auto k = f.getReleaseCoefficient();
    // A release step moves the envelope by k times its distance to the input: 0.8 - (0.8 - 0) * k.
    EXPECT_FLOAT_EQ (f.process (0.0f), 0.8f - 0.8f * k);
    EXPECT_EQ (f.getLastCoefficient(), k);
}

TEST (EnvelopeFollower, SampleEqualToTheEnvelopeTakesTheReleaseAndKeepsIt)
{
    EnvelopeFollower f (44100.0f);
    f.process (0.5f);
    // Only a louder sample takes the attack; an equal one takes the release, whose step toward an
    // equal input is zero.
    EXPECT_EQ (f.process (0.5f), 0.5f);
    EXPECT_EQ (f.getLastCoefficient(), f.getReleaseCoefficient());
}

TEST (EnvelopeFollower, SetSampleRateRestartsFromZero)
{
    EnvelopeFollower f (44100.0f);
    f.process (1.0f);
    f.setSampleRate (96000.0f);
    EXPECT_EQ (f.getEnvelope(), 0.0f);
    EXPECT_FLOAT_EQ (f.getReleaseCoefficient(), 1.0f - std::exp (-1.0f / 9600.0f));
}

TEST (RmsWindow, SizesOneValuePerBlockOfTheWindow)
{
    struct Case
    {
        float rate, block;
        int ms;
        size_t expected;
    };
    // Whole blocks in the window, rounded down: 0.3 * 48000 / 512 = 28.1 gives 28, 13230 / 512 =
    // 25.8 gives 25, and a block longer than the window gives 0.
    for (const auto& c : { Case { 48000.0f, 512.0f, 300, 28 }, Case { 44100.0f, 512.0f, 300, 25 },
                           Case { 96000.0f, 64.0f, 300, 450 }, Case { 44100.0f, 20000.0f, 300, 0 } })
    {
        RmsWindow w;
        w.prepare (c.rate, c.block, c.ms);
        EXPECT_EQ (w.size(), c.expected) << c.rate << " " << c.block;
    }
}

TEST (RmsWindow, EmptyWindowReadsZeroAndIgnoresPushes)
{
    RmsWindow w;
    w.push (1.0f);
    EXPECT_EQ (w.getRms(), 0.0f);
}

TEST (RmsWindow, RingAveragesTheSquares)
{
    RmsWindow w;
    w.prepare (48000.0f, 512.0f, 300);
    for (size_t i = 0; i < w.size(); ++i)
        w.push (0.5f);
    // Every square is 0.25, so the mean is 0.25 and its root 0.5.
    EXPECT_FLOAT_EQ (w.getRms(), 0.5f);

    // The ring wraps: a full second lap replaces every value.
    for (size_t i = 0; i < w.size(); ++i)
        w.push (-1.0f);
    EXPECT_FLOAT_EQ (w.getRms(), 1.0f);

    w.prepare (48000.0f, 512.0f, 300);
    EXPECT_EQ (w.getRms(), 0.0f);
}
