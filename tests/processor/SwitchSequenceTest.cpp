// The switch sequence's rules on their own: where a request takes it, that the samples it says are
// left before the swap are the samples it then plays, and that its gain never jumps.
#include "processor/SwitchSequence.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace
{
constexpr int stepLength = 100;

/** The gains the sequence applies over n samples (a signal of ones, in blocks of `block`); counts
    the swaps, and the samples played before the first when the blocks are single samples. */
struct Played
{
    std::vector<float> gains;
    int swaps = 0, samplesBeforeSwap = -1;
};

Played play (SwitchSequence& s, int n, int block = 1)
{
    Played played;
    for (int done = 0; done < n; done += block)
    {
        juce::AudioBuffer<float> b (1, juce::jmin (block, n - done));
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (0, i, 1.0f);

        s.process (b, [&]
        {
            if (played.swaps++ == 0)
                played.samplesBeforeSwap = done;
        });

        for (int i = 0; i < b.getNumSamples(); ++i)
            played.gains.push_back (b.getSample (0, i));
    }
    return played;
}

/** Prepares the sequence and plays `samples` of a switch requested from full level. */
void switchAndPlay (SwitchSequence& s, int samples, bool pairPlaying)
{
    s.prepare (stepLength);
    s.request (pairPlaying);
    play (s, samples);
}
} // namespace

// A request at every point of a running switch (in the blend, the fade-out, at the swap, in the
// silent step, the fade-in, after it), with and without a pair playing: the gain goes on from
// where it was (a step of at most one ramp sample), the samples said to be left before the swap
// are those played before it, and exactly one swap follows.
TEST (SwitchSequence, RequestAtEveryPointKeepsTheGainAndItsSwapTime)
{
    const auto blend = SwitchSequence::blendLength;
    const int points[] = { 0, 1, blend - 1, blend, blend + 50, blend + 199, blend + 200, blend + 201,
                           blend + 250, blend + 300, blend + 301, blend + 420, blend + 599, blend + 799, blend + 800, 5000 };

    for (const auto pairPlaying : { true, false })
        for (const auto point : points)
        {
            SCOPED_TRACE ((pairPlaying ? "pair playing, " : "no pair, ") + std::to_string (point) + " samples in");
            SwitchSequence s, before;
            switchAndPlay (s, point, pairPlaying);
            switchAndPlay (before, point, pairPlaying);
            const auto gainBefore = play (before, 1).gains[0];
            const auto swapAhead = s.isSwapPending() && s.switchCountdown.load() >= 6;
            const auto leftBefore = s.samplesUntilSwap (false, pairPlaying);

            const auto said = s.samplesUntilSwap (true, pairPlaying);
            s.request (pairPlaying);
            EXPECT_EQ (said, s.samplesUntilSwap (false, pairPlaying)) << "the request went where the decision said";
            const auto played = play (s, 3000);

            EXPECT_NEAR (played.gains[0], gainBefore, 1.0f / stepLength + 1.0e-6f);
            EXPECT_EQ (played.swaps, 1);
            EXPECT_EQ (played.samplesBeforeSwap, said == std::numeric_limits<int>::max() ? 0 : said);
            EXPECT_FALSE (s.isRunning());
            EXPECT_EQ (played.gains.back(), 1.0f);

            // Before its swap a switch goes on as it is.
            if (swapAhead)
                EXPECT_EQ (said, leftBefore);
        }
}

// The switch sounds the same however the host cuts it into blocks: untouched through the blend,
// faded out to silence, silent, faded back in to exactly 1, with the swap at the same sample.
TEST (SwitchSequence, BlockSizeChangesNothing)
{
    std::vector<float> reference;

    for (const auto block : { 1, 7, 100, 512, 4096 })
    {
        SCOPED_TRACE (block);
        SwitchSequence s;
        s.prepare (stepLength);
        s.request (true);
        const auto played = play (s, 2000, block);
        EXPECT_EQ (played.swaps, 1);

        if (reference.empty())
        {
            reference = played.gains;
            const auto blend = SwitchSequence::blendLength;
            EXPECT_EQ (played.samplesBeforeSwap, blend + 2 * stepLength);

            for (int i = 0; i < blend; ++i)
                ASSERT_EQ (reference[(size_t) i], 1.0f) << i;
            for (int i = blend + 1; i < blend + 2 * stepLength; ++i)
                ASSERT_LT (reference[(size_t) i], reference[(size_t) i - 1]) << i;
            for (int i = blend + 2 * stepLength; i < blend + 3 * stepLength; ++i)
                ASSERT_EQ (reference[(size_t) i], 0.0f) << i;
            for (int i = blend + 3 * stepLength + 1; i < blend + 8 * stepLength; ++i)
                ASSERT_GT (reference[(size_t) i], reference[(size_t) i - 1]) << i;
            for (auto i = (size_t) (blend + 8 * stepLength); i < reference.size(); ++i)
                ASSERT_EQ (reference[i], 1.0f) << i;
        }
        else
        {
            // The ramps are the same up to rounding where a block ends within a step.
            ASSERT_EQ (played.gains.size(), reference.size());
            for (size_t i = 0; i < reference.size(); ++i)
                ASSERT_NEAR (played.gains[i], reference[i], 1.0e-6f) << i;
        }
    }
}

// After preparation: the fade-in's last three steps, with no swap ahead; reset leaves it idle and
// untouched; a step is at least one sample.
TEST (SwitchSequence, FadeInResetAndTheShortestStep)
{
    SwitchSequence s;
    s.prepare (0);
    EXPECT_EQ (s.getStepLength(), 1);

    s.prepare (stepLength);
    s.startFadeIn();
    EXPECT_EQ (s.switchCountdown.load(), 3);
    EXPECT_FALSE (s.isSwapPending());
    EXPECT_EQ (s.samplesUntilSwap (false, true), std::numeric_limits<int>::max());

    auto played = play (s, 3 * stepLength + 10);
    EXPECT_EQ (played.swaps, 0);
    EXPECT_NEAR (played.gains[0], SwitchSequence::gainAt (3, 0, stepLength), 1.0e-6f);
    EXPECT_EQ (played.gains.back(), 1.0f);
    EXPECT_FALSE (s.isRunning());

    s.request (true);
    play (s, 600);
    ASSERT_TRUE (s.isRunning());
    s.reset();
    EXPECT_FALSE (s.isRunning());
    EXPECT_FALSE (s.isSwapPending());
    played = play (s, 50);
    EXPECT_EQ (played.swaps, 0);
    EXPECT_EQ (played.gains, std::vector<float> (50, 1.0f));
}
