#include "ChainTestHelpers.h"
#include "ProcessorInspector.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

using namespace dromlith::test;

namespace
{
int roundedOversamplerLatency (ProcessorInspector& inspect)
{
    return juce::roundToInt (inspect.oversamplerLatency());
}
} // namespace

TEST (ChainPreparation, PreparesForTheRateAndSwitches)
{
    struct Case
    {
        double rate;
        bool ultra;
        int factor;
        bool oversampledPathRuns;
        int smootherSteps, gainSteps, outputGainSteps, delayCapacity, dryDelay;
    };
    const Case cases[] = {
        // The warm-up meters silence, which re-arms the level smoother at 0.3 ms.
        { 44100.0, false, 1, false, 13, 4410, 13230, 4410, 1 },
        { 44100.0, true, 1, true, 13, 4410, 13230, 4410, 0 },
        { 48000.0, false, 1, true, 14, 4800, 14400, 4800, 1 },
        { 96000.0, true, 0, true, 28, 9600, 28800, 9600, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + (c.ultra ? " ultra" : ""));
        auto p = makeProcessor (0.0, 512);
        setParameter (*p, ParameterIds::ultraButton, c.ultra ? 1.0f : 0.0f);
        prepare (*p, c.rate, 512);
        ProcessorInspector inspect { *p };

        EXPECT_TRUE (inspect.isPrepared());
        EXPECT_EQ (inspect.oversamplingFactor(), c.factor);
        EXPECT_EQ (inspect.currentLeft(), inspect.slotLeft (0));
        EXPECT_EQ (inspect.currentRight(), inspect.slotRight (0));
        EXPECT_EQ (inspect.levelSmootherSteps(), c.smootherSteps);
        EXPECT_EQ (inspect.dryDelayCapacity(), c.delayCapacity);
        EXPECT_EQ (inspect.ultraDelayCapacity(), c.delayCapacity);
        EXPECT_EQ (inspect.warmUpCalls(), 10);
        EXPECT_EQ (inspect.switchCountdown(), 3);
        EXPECT_FALSE (inspect.crossfadeActive());

        const auto g = inspect.gains();
        // The wet gain ramps as the dry gain does, so that a mix change moves smoothly.
        for (const auto* gain : { &g.inputTrim, &g.drive, &g.outputTrim, &g.dry, &g.wet, &g.compensation })
            EXPECT_EQ ((int) std::floor (gain->getRampDurationSeconds() * c.rate), c.gainSteps);
        EXPECT_EQ ((int) std::floor (g.output.getRampDurationSeconds() * c.rate), c.outputGainSteps);

        // The latency is the delay of the dry path: the oversampler's (one 2x stage at or below
        // 48 kHz, a pass-through stage above; nothing at the host rate) and the dry delay that
        // keeps it in time with the processed path.
        EXPECT_EQ (inspect.dryDelaySamples(), c.dryDelay);
        const auto expectedLatency = (c.oversampledPathRuns ? roundedOversamplerLatency (inspect) : 0) + c.dryDelay;
        EXPECT_EQ (p->getLatencySamples(), expectedLatency);
        if (c.factor == 1 && c.oversampledPathRuns)
        {
            EXPECT_EQ (roundedOversamplerLatency (inspect), 49);
        }
        if (c.factor == 0)
        {
            EXPECT_EQ (roundedOversamplerLatency (inspect), 0);
        }

        // Re-rated for the rate (their envelopes restarted at 0; the warm-up has metered since).
        for (int i = 0; i < 4; ++i)
        {
            ASSERT_NE (inspect.follower (i), nullptr);
            EXPECT_EQ (inspect.follower (i)->getReleaseCoefficient(), EnvelopeFollower ((float) c.rate).getReleaseCoefficient());
        }
        EXPECT_EQ (inspect.rmsWindowSize (0), (size_t) (300.0f * (float) c.rate / (512.0f * 1000.0f)));
    }
}

TEST (ChainPreparation, LevelSmootherTakesTenthOfAMillisecondWhenNothingWasMetered)
{
    // With the power switch on the warm-up only lets the level fall, so the smoother keeps the
    // step count that prepareToPlay gave it.
    for (const double rate : { 44100.0, 96000.0 })
    {
        auto p = makeProcessor (0.0, 512);
        setParameter (*p, ParameterIds::powerButton, 1.0f);
        prepare (*p, rate, 512);
        ProcessorInspector inspect { *p };
        EXPECT_EQ (inspect.levelSmootherSteps(), (int) std::floor (0.0001 * rate));
        EXPECT_EQ (inspect.lastFollowerLevel(), 1.0f);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (inspect.follower (i)->getEnvelope(), 0.0f);
    }
}

TEST (ChainPreparation, WarmUpCoversAtLeast5000Samples)
{
    struct Case
    {
        int block, calls;
    };
    for (const auto& c : { Case { 6000, 1 }, Case { 5000, 1 }, Case { 4999, 2 }, Case { 4096, 2 }, Case { 512, 10 },
                           Case { 64, 79 } })
    {
        auto p = makeProcessor (48000.0, c.block);
        EXPECT_EQ (ProcessorInspector { *p }.warmUpCalls(), c.calls) << c.block;
    }
}

TEST (ChainPreparation, NoTypeOnSelectsNoPair)
{
    auto p = makeProcessor (0.0, 512);
    setParameter (*p, ParameterIds::typeTbutton, 0.0f);
    prepare (*p, 44100.0, 512);
    ProcessorInspector inspect { *p };
    EXPECT_EQ (inspect.currentLeft(), nullptr);
    EXPECT_EQ (inspect.currentRight(), nullptr);

    // Output is still produced (no model runs), and it is finite.
    auto b = sineBlock (2, 512, 44100.0, 440.0, 0.5f);
    process (*p, b);
    EXPECT_TRUE (allFinite (b));
}

TEST (ChainPreparation, SecondPrepareWithoutReleaseStartsOver)
{
    auto p = makeProcessor (44100.0, 512);
    auto b = sineBlock (2, 512, 44100.0, 440.0, 0.5f);
    process (*p, b);
    prepare (*p, 96000.0, 256);
    ProcessorInspector inspect { *p };
    EXPECT_EQ (inspect.oversamplingFactor(), 0);
    EXPECT_EQ (inspect.switchCountdown(), 3);
    EXPECT_EQ (inspect.warmUpCalls(), 20);
    EXPECT_EQ (inspect.dryDelayCapacity(), 9600);
    EXPECT_EQ (inspect.follower (0)->getReleaseCoefficient(), EnvelopeFollower (96000.0f).getReleaseCoefficient());
}

TEST (ChainPreparation, FirstBlocksAfterPrepareFadeIn)
{
    auto p = makeProcessor (44100.0, 512);
    ProcessorInspector inspect { *p };

    // Three steps of the fade-in, each a ramp between the levels of the schedule: 0.25 to 0.5,
    // 0.5 to 0.75, 0.75 to 1.
    auto ramp = [] (float from, float to, int i) { return from + (to - from) * (float) i / 512.0f; };
    for (int block = 0; block < 4; ++block)
    {
        juce::AudioBuffer<float> ones (2, 512);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (ones.getWritePointer (ch), 1.0f, 512);
        inspect.runSwitchSection (ones);
        EXPECT_FALSE (inspect.crossfadeActive());

        for (const int i : { 0, 1, 255, 511 })
        {
            const auto expected = block == 0 ? ramp (0.25f, 0.5f, i)
                                : block == 1 ? ramp (0.5f, 0.75f, i)
                                : block == 2 ? ramp (0.75f, 1.0f, i)
                                             : 1.0f;
            EXPECT_NEAR (ones.getSample (1, i), expected, 2.0e-6f) << "block " << block << " sample " << i;
        }
    }
    EXPECT_EQ (inspect.switchCountdown(), 0);
}

TEST (ChainPreparation, ReleaseMakesBlocksPassUntilPreparedAgain)
{
    auto p = makeProcessor (48000.0, 512);
    p->releaseResources();
    EXPECT_FALSE (ProcessorInspector { *p }.isPrepared());

    const auto input = sineBlock (2, 512, 48000.0, 1000.0, 0.7f);
    auto b = input;
    process (*p, b);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (std::memcmp (b.getReadPointer (ch), input.getReadPointer (ch), 512 * sizeof (float)), 0);

    prepare (*p, 48000.0, 512);
    process (*p, b);
    EXPECT_NE (std::memcmp (b.getReadPointer (0), input.getReadPointer (0), 512 * sizeof (float)), 0);
}

// A host prepares on activation and before an export: once the short fade-in after preparation is
// over, the output is at its settled level at once, not still rising from silence.
TEST (ChainPreparation, FullLevelOnceTheFadeInIsOver)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const int n : { 1, 64, 512, 8192 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, block " + juce::String (n));
            auto p = makeProcessor (rate, n);
            ProcessorInspector inspect { *p };
            SineRender r (*p, rate, n);
            do
                r.runBlock();
            while (inspect.switchCountdown() > 0);

            const auto fadeInEnd = r.out.size();
            r.run (0.6);
            const auto settled = rmsOf (r.out, r.out.size() - r.periods (0.05), r.periods (0.05));
            const auto [high, low] = envelopeRangeDb (r.out, fadeInEnd, fadeInEnd + r.periods (0.3), r.periods (0.01), settled);
            EXPECT_LE (high, 1.0f);
            EXPECT_GE (low, -1.0f);
        }
}

// A host that sends the rate in kHz ("48"), none at all, a broken or an absurd one: every rate the
// chain is made for (down to 1 mHz, up to four times 768 kHz) prepares and processes (finite
// output); any other leaves the processor unprepared, passing its input through as before any
// preparation, however it was prepared before. 1e-40 Hz gave NaN, 1e9 Hz took gigabytes.
TEST (ChainPreparation, EveryServedRatePreparesAndNoOtherDoes)
{
    const auto inf = std::numeric_limits<double>::infinity();

    for (const double rate : { 60.0, 48.0, 1.0, 0.25, 0.001, 3072000.0, 1234567.0, 0.0, -48000.0,
                               std::numeric_limits<double>::quiet_NaN(), inf, -inf, 1.0e-40, 1.0e-30, 0.000999,
                               3072000.5, 1.0e9, 1.0e12 })
    {
        SCOPED_TRACE (rate);
        auto p = makeProcessor (48000.0, 512);
        prepare (*p, rate, 512);
        ProcessorInspector inspect { *p };
        const auto served = rate >= 0.001 && rate <= 3072000.0;
        EXPECT_EQ (GuipluginAudioProcessor::canServeSampleRate (rate), served);
        EXPECT_EQ (inspect.isPrepared(), served);

        for (int k = 0; k < 4; ++k)
        {
            const auto input = sineBlock (2, 512, 48000.0, 200.0, 0.5f, k * 512);
            auto b = input;
            process (*p, b);
            ASSERT_TRUE (allFinite (b));
            if (! served)
            {
                for (int ch = 0; ch < 2; ++ch)
                    EXPECT_EQ (std::memcmp (b.getReadPointer (ch), input.getReadPointer (ch), 512 * sizeof (float)), 0);
            }
        }
        if (served)
        {
            EXPECT_GE (inspect.switchStepLength(), 1);
        }
    }
}

// The dry path is aligned with the low-passes' phase, which the framework gives only below Nyquist
// (its precondition, asserted in a debug build): at a validator's 1234.5678 Hz, and at other rates
// below 2 kHz, the frequency asked for stays well below half the rate, while from 8 kHz up it is
// the 1 kHz it always was. The chain prepares and plays at such a rate.
TEST (ChainPreparation, DryAlignmentAsksForAPhaseBelowNyquist)
{
    for (const double rate : { 1234.5678, 60.0, 1999.0, 8000.0, 44100.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        const auto frequency = ProcessorInspector::dryAlignmentFrequencyFor (rate);
        EXPECT_GT (frequency, 0.0);
        EXPECT_LE (frequency, 0.25 * rate);
        if (rate >= 8000.0)
        {
            EXPECT_EQ (frequency, 1000.0);
        }
    }

    auto p = makeProcessor (1234.5678, 64);
    EXPECT_TRUE (ProcessorInspector { *p }.isPrepared());
    for (int k = 0; k < 40; ++k)
    {
        auto b = sineBlock (2, 64, 1234.5678, 100.0, 0.5f, k * 64);
        process (*p, b);
        ASSERT_TRUE (allFinite (b));
    }
}
