#include "ChainTestHelpers.h"
#include "ProcessorInspector.h"

#include <gtest/gtest.h>

#include <vector>

using namespace dromlith::test;

TEST (LevelMetering, HeldLevelSettlesAtTheStatedValues)
{
    struct Case
    {
        float held;
        bool overDrive;
        double rate;
    };
    for (const auto& c : { Case { 0.5f, false, 48000.0 }, Case { 0.5f, true, 48000.0 }, Case { 0.5f, false, 44100.0 },
                           Case { 0.35f, false, 48000.0 } })
    {
        auto p = makeProcessor (c.rate, 512);
        ProcessorInspector inspect { *p };
        const auto k = inspect.follower (0)->getReleaseCoefficient();
        const std::vector<float> held (48000, c.held);
        inspect.runMetering (held.data(), (int) held.size(), c.overDrive);

        const auto scale = c.overDrive ? 2.0f : 3.0f;
        // The follower is fed the scaled sample, then the unscaled one: it settles one release
        // step below the scaled level.
        const auto expected = c.held * scale - (c.held * scale - c.held) * k;
        EXPECT_NEAR (p->meterLevel.load(), expected, 2.0e-6f) << c.held << " " << c.overDrive;
        EXPECT_EQ (inspect.lastFollowerLevel(), inspect.follower (0)->getEnvelope());
    }

    // The figures as stated: 1.5 - k with OverDrive off, 1 - k / 2 with it on, just below 1.05.
    auto p = makeProcessor (48000.0, 512);
    ProcessorInspector inspect { *p };
    const auto k = inspect.follower (0)->getReleaseCoefficient();
    const std::vector<float> held (48000, 0.5f);
    inspect.runMetering (held.data(), (int) held.size(), false);
    EXPECT_NEAR (p->meterLevel.load(), 1.5f - k, 2.0e-6f);
    inspect.runMetering (held.data(), (int) held.size(), true);
    EXPECT_NEAR (p->meterLevel.load(), 1.0f - k / 2.0f, 2.0e-6f);
    const std::vector<float> held35 (48000, 0.35f);
    inspect.runMetering (held35.data(), (int) held35.size(), false);
    EXPECT_LT (p->meterLevel.load(), 1.05f);
    EXPECT_GT (p->meterLevel.load(), 1.0f);
}

TEST (LevelMetering, PublishedValueMovesOneStepOfItsRamp)
{
    // With the power switch on through preparation nothing is metered by the warm-up: the
    // published level is 0 and the first metered sample measures its ramp against 1.0.
    auto p = makeProcessor (0.0, 512);
    setParameter (*p, ParameterIds::powerButton, 1.0f);
    prepare (*p, 48000.0, 512);
    ProcessorInspector inspect { *p };
    ASSERT_EQ (p->meterLevel.load(), 0.0f);
    ASSERT_EQ (inspect.follower (0)->getEnvelope(), 0.0f);
    const auto k = inspect.follower (0)->getReleaseCoefficient();

    // A silent sample: z = 0 equals the published 0, which does not move.
    const float zero = 0.0f;
    inspect.runMetering (&zero, 1, false);
    EXPECT_EQ (p->meterLevel.load(), 0.0f);
    EXPECT_EQ (inspect.lastFollowerLevel(), 0.0f);

    // A jump to 0.5: z = 1.5 - k (the scaled sample, then one release step toward 0.5); the ramp
    // is 0.0003 + z * 0.0097 s, and the published value moves one step of it.
    const float half = 0.5f;
    inspect.runMetering (&half, 1, false);
    const auto z = 1.5f - k;
    const auto steps = (int) std::floor ((double) (z * 0.0097f + 0.0003f) * 48000.0);
    EXPECT_EQ (steps, 712);
    EXPECT_NEAR (p->meterLevel.load(), z / (float) steps, 1.0e-7f);
    EXPECT_EQ (inspect.lastFollowerLevel(), z);

    // Held: z no longer moves, so the ramp is 0.3 ms (14 steps at 48 kHz).
    const auto before = p->meterLevel.load();
    inspect.runMetering (&half, 1, false);
    EXPECT_NEAR (p->meterLevel.load(), before + (z - before) / 14.0f, 1.0e-6f);
}

TEST (LevelMetering, OnlyChannelZeroIsMetered)
{
    auto a = makeProcessor (48000.0, 512);
    auto b = makeProcessor (48000.0, 512);
    for (int k = 0; k < 20; ++k)
    {
        auto x = sineBlock (2, 512, 48000.0, 440.0, 0.5f, k * 512);
        auto y = x;
        y.applyGain (1, 0, 512, 0.1f);
        process (*a, x);
        process (*b, y);
        EXPECT_EQ (a->meterLevel.load(), b->meterLevel.load());
    }
    EXPECT_GT (a->meterLevel.load(), 0.01f);
}

TEST (LevelMetering, PowerSwitchFallsToExactlyZeroAndResumes)
{
    auto p = makeProcessor (48000.0, 512);
    ProcessorInspector inspect { *p };
    const std::vector<float> held (48000, 0.5f);
    inspect.runMetering (held.data(), (int) held.size(), false);
    const auto start = p->meterLevel.load();
    const auto envelopeBefore = inspect.follower (0)->getEnvelope();
    ASSERT_GT (start, 1.0f);

    setParameter (*p, ParameterIds::powerButton, 1.0f);
    const auto steps = (int) std::floor (0.0003 * 48000.0); // S of the settled meter: 14
    for (int block = 1; block <= steps + 3; ++block)
    {
        // An empty block advances the fall like any other.
        juce::AudioBuffer<float> b (2, block == 2 ? 0 : 512);
        b.clear();
        process (*p, b);
        const auto level = p->meterLevel.load();
        if (block < steps)
            EXPECT_NEAR (level, start * (1.0f - (float) block / (float) steps), 1.0e-5f) << block;
        else
            EXPECT_EQ (level, 0.0f) << block;
    }
    EXPECT_LT (inspect.follower (0)->getEnvelope(), envelopeBefore);
    EXPECT_EQ (inspect.lastFollowerLevel(), 1.5f - inspect.follower (0)->getReleaseCoefficient());

    setParameter (*p, ParameterIds::powerButton, 0.0f);
    auto b = sineBlock (2, 512, 48000.0, 440.0, 0.5f);
    process (*p, b);
    EXPECT_GT (p->meterLevel.load(), 0.0f);
}
