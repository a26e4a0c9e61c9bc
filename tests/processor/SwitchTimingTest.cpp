// The model switch against time rather than blocks: its fades and its gap last about the same at
// every host block size and rate, and it never brings back audio from before the recent input.
#include "ChainTestHelpers.h"
#include "ProcessorInspector.h"

#include <gtest/gtest.h>

using namespace dromlith::test;

namespace
{
struct Envelope
{
    int fadeOutStart = -1, silenceStart = -1, silenceEnd = -1, end = -1;
};

/** Runs a switch over a signal of ones in blocks of n and reads the gain it applies per sample. */
Envelope measureSwitch (GuipluginAudioProcessor& p, int n, int totalSamples)
{
    ProcessorInspector inspect { p };
    std::vector<float> gain;
    gain.reserve ((size_t) totalSamples);

    // Let the fade-in after preparation finish first.
    while (inspect.switchCountdown() > 0)
    {
        juce::AudioBuffer<float> b (2, n);
        inspect.runSwitchSection (b);
    }

    inspect.detectSettingsChange (false, true, false, true, false);
    while ((int) gain.size() < totalSamples)
    {
        juce::AudioBuffer<float> b (2, n);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (b.getWritePointer (ch), 1.0f, n);
        inspect.runSwitchSection (b);
        for (int i = 0; i < n; ++i)
            gain.push_back (b.getSample (1, i));
    }

    Envelope e;
    for (int i = 0; i < (int) gain.size(); ++i)
    {
        // The fade starts with the last sample at full level: its ramp begins there.
        if (e.fadeOutStart < 0 && gain[(size_t) i] < 1.0f)
            e.fadeOutStart = i - 1;
        if (gain[(size_t) i] == 0.0f)
        {
            if (e.silenceStart < 0)
                e.silenceStart = i;
            e.silenceEnd = i + 1;
        }
        if (gain[(size_t) i] != 1.0f)
            e.end = i + 1;
    }
    return e;
}
} // namespace

TEST (SwitchTiming, FadesAndGapLastTheSameTimeAtEveryBlockSize)
{
    for (const double rate : { 44100.0, 96000.0 })
        for (const int n : { 1, 16, 64, 128, 512, 4096, 8192 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, block " + juce::String (n));
            auto p = makeProcessor (rate, n);
            const auto e = measureSwitch (*p, n, (int) (0.3 * rate));
            auto ms = [rate] (int samples) { return 1000.0 * samples / rate; };

            ASSERT_GE (e.fadeOutStart, 0);
            ASSERT_GT (e.silenceStart, e.fadeOutStart);
            EXPECT_GE (ms (e.silenceStart - e.fadeOutStart), 5.0);
            EXPECT_LE (ms (e.silenceEnd - e.silenceStart), 25.0);
            EXPECT_GE (ms (e.end - e.silenceEnd), 10.0);
            EXPECT_LE (ms (e.end), 150.0); // from the block in which the change was seen
            EXPECT_EQ (ProcessorInspector { *p }.switchCountdown(), 0);
        }
}

// 512-sample blocks keep the block timeline (checked sample by sample by the timeline test); 128
// too where a block is long enough for the bounds above (44.1 and 48 kHz).
TEST (SwitchTiming, StepsFollowTheBlockWhereItMeetsTheBounds)
{
    struct Case
    {
        double rate;
        int block, expectedStep;
    };
    for (const auto& c : { Case { 44100.0, 512, 512 }, Case { 48000.0, 512, 512 }, Case { 96000.0, 512, 512 },
                           Case { 44100.0, 128, 128 }, Case { 48000.0, 128, 128 }, Case { 96000.0, 128, 240 },
                           Case { 44100.0, 1, 111 }, Case { 44100.0, 8192, 661 }, Case { 96000.0, 8192, 1440 } })
    {
        auto p = makeProcessor (c.rate, c.block);
        EXPECT_EQ (ProcessorInspector { *p }.switchStepLength(), c.expectedStep) << c.rate << " " << c.block;
    }
}

// A switch long after loud input replays nothing of it: during silence it stays below -90 dBFS.
TEST (SwitchTiming, SwitchDuringSilenceStaysSilent)
{
    const double rate = 44100.0;
    const int n = 512;
    auto p = makeProcessor (rate, n);
    long t = 0;
    auto run = [&] (double seconds, float level)
    {
        float peak = 0.0f;
        for (const auto end = t + (long) (seconds * rate); t < end; t += n)
        {
            auto b = sineBlock (2, n, rate, 1000.0, level, t);
            process (*p, b);
            peak = std::max ({ peak, b.getMagnitude (0, 0, n), b.getMagnitude (1, 0, n) });
        }
        return peak;
    };

    run (0.5, 0.5f);
    setParameter (*p, ParameterIds::typeP1button, 1.0f); // a switch while the tone plays
    setParameter (*p, ParameterIds::typeTbutton, 0.0f);
    EXPECT_GT (run (1.0, 0.5f), 0.05f);
    run (2.0, 0.0f);

    setParameter (*p, ParameterIds::typeP2button, 1.0f);
    setParameter (*p, ParameterIds::typeP1button, 0.0f);
    EXPECT_LT (run (0.5, 0.0f), juce::Decibels::decibelsToGain (-90.0f));
}

// A switch never clicks: through the whole chain, a steady sine's output moves from one sample to
// the next by at most twice as much during a switch as it does on its own, at every block size.
TEST (SwitchTiming, SwitchOfASteadySineMakesNoStep)
{
    for (const double rate : { 44100.0, 96000.0 })
        for (const int n : { 1, 16, 64, 128, 512, 4096, 8192 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, block " + juce::String (n));
            auto p = makeProcessor (rate, n);
            long t = 0;
            float previous = 0.0f;
            long worstAt = 0;

            auto largestStep = [&] (double seconds)
            {
                auto largest = 0.0f;
                for (const auto end = t + (long) (seconds * rate); t < end; t += n)
                {
                    auto b = sineBlock (2, n, rate, 200.0, 0.25f, t);
                    process (*p, b);
                    for (int i = 0; i < n; ++i)
                    {
                        const auto x = b.getSample (0, i);
                        if (t + i > 0 && std::abs (x - previous) > largest)
                        {
                            largest = std::abs (x - previous);
                            worstAt = t + i;
                        }
                        previous = x;
                    }
                }
                return largest;
            };

            largestStep (0.3); // the fade-in after preparation, and the filters settling
            const auto before = largestStep (0.1);
            setParameter (*p, ParameterIds::typeP1button, 1.0f);
            setParameter (*p, ParameterIds::typeTbutton, 0.0f);
            const auto during = largestStep (0.2);
            const auto duringAt = worstAt;
            const auto after = largestStep (0.1);

            ASSERT_GT (before, 0.0f);
            EXPECT_LE (during, 2.0f * std::max (before, after)) << before << " " << after << " at " << duringAt;
        }
}

// Once a switch has faded in, the level is the new pair's settled level at once, also where the
// switch is short: between the pairs whose level corrections differ most (overdriven TypeT and
// clean TypeP2, 12.5 dB apart), both ways, no window of the envelope swells or dips by over 1 dB.
TEST (SwitchTiming, LevelAfterTheFadeInIsTheSettledLevel)
{
    auto setPair = [] (GuipluginAudioProcessor& p, bool overdrivenT)
    {
        setParameter (p, ParameterIds::typeTbutton, overdrivenT ? 1.0f : 0.0f);
        setParameter (p, ParameterIds::typeP2button, overdrivenT ? 0.0f : 1.0f);
        setParameter (p, ParameterIds::overDriveButton, overdrivenT ? 1.0f : 0.0f);
    };

    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const int n : { 1, 64, 512, 8192 })
            for (const bool toClean : { true, false })
            {
                SCOPED_TRACE (juce::String (rate) + " Hz, block " + juce::String (n) + (toClean ? ", T to P2 clean" : ", P2 clean to T"));
                auto p = makeProcessor (0.0, n);
                setPair (*p, toClean);
                prepare (*p, rate, n);
                ProcessorInspector inspect { *p };
                SineRender r (*p, rate, n);
                r.run (0.2);

                setPair (*p, ! toClean);
                do
                    r.runBlock();
                while (inspect.switchCountdown() > 0 || inspect.crossfadeActive());

                const auto fadeInEnd = r.out.size();
                r.run (0.5);
                const auto window = r.periods (0.01);
                const auto settled = rmsOf (r.out, r.out.size() - r.periods (0.05), r.periods (0.05));
                const auto [high, low] = envelopeRangeDb (r.out, fadeInEnd, fadeInEnd + r.periods (0.3), window, settled);
                EXPECT_LE (high, 1.0f);
                EXPECT_GE (low, -1.0f);
            }
}
