#include "ChainTestHelpers.h"
#include "ProcessorInspector.h"

#include <gtest/gtest.h>

#include <functional>

using namespace dromlith::test;

namespace
{
constexpr float pi = 3.1415927f;
float g (int q) { return (1.0f + std::cos ((float) (12 - q) / 6.0f * pi)) / 2.0f; }
float f (int q) { return (1.0f - std::cos ((float) (6 - q) / 6.0f * pi)) / 2.0f; }

juce::AudioBuffer<float> filled (int n, std::function<float (int ch, int i)> value)
{
    juce::AudioBuffer<float> b (2, n);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < n; ++i)
            b.setSample (ch, i, value (ch, i));
    return b;
}

/** Expected output of block k (from 1) of a sequence started by a change on a running pair, for
    blocks of n samples (one step each) and an input of ones; the blend keeps the live signal and
    each step ramps linearly between the schedule's levels. */
float expectedFactor (int block, int i, int n)
{
    const auto blendBlocks = 512 / n;
    if (block <= blendBlocks)
        return 1.0f;

    auto ramp = [i, n] (float from, float to) { return from + (to - from) * (float) i / (float) n; };

    switch (block - blendBlocks)
    {
        case 1: return ramp (1.0f, g (8));
        case 2: return ramp (g (8), 0.0f);
        case 3: return 0.0f;
        case 4: return ramp (0.0f, f (5));
        case 5: return ramp (f (5), f (4));
        case 6: return ramp (f (4), f (3));
        case 7: return ramp (f (3), f (2));
        case 8: return ramp (f (2), 1.0f);
        default: return 1.0f;
    }
}
/** Lets the fade-in after preparation finish: three silent 512-sample blocks through the switch
    section. */
void finishPreparationFadeIn (ProcessorInspector& inspect)
{
    for (int k = 0; k < 3; ++k)
    {
        juce::AudioBuffer<float> b (2, 512);
        inspect.runSwitchSection (b);
    }
}
} // namespace

TEST (ModelSwitching, TimelineIsSampleAccurate)
{
    for (const int n : { 512, 128 })
    {
        SCOPED_TRACE (n);
        auto p = makeProcessor (44100.0, n);
        ProcessorInspector inspect { *p };

        // Let the fade-in after preparation finish.
        for (int k = 0; k < 3; ++k)
        {
            auto b = filled (n, [] (int, int) { return 1.0f; });
            inspect.runSwitchSection (b);
        }
        ASSERT_EQ (inspect.switchCountdown(), 0);

        inspect.detectSettingsChange (false, true, false, true, false); // TypeP1, OverDrive: slot 1
        EXPECT_TRUE (inspect.crossfadeActive());
        EXPECT_EQ (inspect.switchCountdown(), 8);
        EXPECT_EQ (inspect.pendingLeft(), inspect.slotLeft (1));
        EXPECT_EQ (inspect.currentLeft(), inspect.slotLeft (0));

        const auto blendBlocks = 512 / n;
        for (int block = 1; block <= blendBlocks + 10; ++block)
        {
            auto b = filled (n, [] (int, int) { return 1.0f; });
            inspect.runSwitchSection (b);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    ASSERT_NEAR (b.getSample (ch, i), expectedFactor (block, i, n), 2.0e-6f)
                        << "block " << block << " channel " << ch << " sample " << i;

            const auto step = block - blendBlocks;
            if (step == 3) // the swap block
            {
                EXPECT_EQ (inspect.currentLeft(), inspect.slotLeft (1));
                EXPECT_EQ (inspect.currentRight(), inspect.slotRight (1));
            }
            // The DC high-pass keeps its design through the switch: retuning it with the models'
            // offset in its state would itself be heard in the fade-in.
            const auto tenHz = juce::dsp::IIR::Coefficients<float>::makeHighPass (44100.0, 10.0f);
            EXPECT_EQ (inspect.dcHighPass().coefficients, tenHz->coefficients);
            if (block < blendBlocks)
            {
                EXPECT_EQ (inspect.switchCountdown(), 8);
            }
        }
        EXPECT_EQ (inspect.switchCountdown(), 0);
        EXPECT_FALSE (inspect.crossfadeActive());
    }
}

// A later switch replays nothing of an earlier one: the block silenced at a swap is gone, and the
// next switch's blend keeps the live signal.
TEST (ModelSwitching, LaterSwitchReplaysNothingOfTheEarlierSwap)
{
    const int n = 128;
    auto p = makeProcessor (44100.0, n);
    ProcessorInspector inspect { *p };
    for (int k = 0; k < 3; ++k)
    {
        auto b = filled (n, [] (int, int) { return 1.0f; });
        inspect.runSwitchSection (b);
    }

    // First change: run up to and including the swap block, which holds a known ramp.
    inspect.detectSettingsChange (false, true, false, true, false);
    const auto swapContent = [] (int ch, int i) { return 0.001f * (float) i + (float) ch; };
    for (int block = 1; block <= 4 + 3; ++block)
    {
        auto b = block == 7 ? filled (n, swapContent) : filled (n, [] (int, int) { return 1.0f; });
        inspect.runSwitchSection (b);
        if (block == 7)
        {
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (b.getSample (0, i), 0.0f);
        }
    }

    // Once that switch has ended, a new change starts a sequence whose blend passes the live signal.
    for (int block = 0; block < 5; ++block) // the fade-in
    {
        auto b = filled (n, [] (int, int) { return 1.0f; });
        inspect.runSwitchSection (b);
    }
    ASSERT_EQ (inspect.switchCountdown(), 0);
    inspect.detectSettingsChange (false, false, true, true, false); // slot 2
    EXPECT_EQ (inspect.switchCountdown(), 8);
    EXPECT_TRUE (inspect.crossfadeActive());

    for (int block = 0; block < 4; ++block)
    {
        auto b = filled (n, [] (int, int) { return 0.5f; });
        inspect.runSwitchSection (b);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (b.getSample (ch, i), 0.5f);
    }
    EXPECT_FALSE (inspect.crossfadeActive());
    EXPECT_EQ (inspect.switchCountdown(), 8);
}

TEST (ModelSwitching, ChangeBeforeTheSwapSwapsOnlyTheNewestPair)
{
    auto p = makeProcessor (44100.0, 512);
    ProcessorInspector inspect { *p };
    finishPreparationFadeIn (inspect);

    inspect.detectSettingsChange (false, true, false, true, false);
    for (int k = 0; k < 2; ++k) // blend, ramp to 0.25
    {
        juce::AudioBuffer<float> b (2, 512);
        inspect.runSwitchSection (b);
    }
    ASSERT_EQ (inspect.switchCountdown(), 7);

    // The fade-out goes on where it is (a restart would jump back to full level).
    inspect.detectSettingsChange (false, true, true, false, false); // TypeP1 first: slot 4
    EXPECT_EQ (inspect.switchCountdown(), 7);
    EXPECT_FALSE (inspect.crossfadeActive());

    for (int k = 0; k < 2; ++k) // the second fade-out step, swap
    {
        juce::AudioBuffer<float> b (2, 512);
        inspect.runSwitchSection (b);
    }
    EXPECT_EQ (inspect.currentLeft(), inspect.slotLeft (4));
    EXPECT_EQ (inspect.currentRight(), inspect.slotRight (4));
}

// The sequence counts samples: an empty block takes no time and advances nothing.
TEST (ModelSwitching, EmptyBlocksAdvanceNothing)
{
    auto p = makeProcessor (44100.0, 512);
    ProcessorInspector inspect { *p };
    juce::AudioBuffer<float> empty (2, 0);

    process (*p, empty); // through processBlock too
    EXPECT_EQ (inspect.switchCountdown(), 3);
    finishPreparationFadeIn (inspect);
    EXPECT_EQ (inspect.switchCountdown(), 0);

    inspect.detectSettingsChange (false, false, true, false, false); // slot 5
    inspect.runSwitchSection (empty);
    EXPECT_TRUE (inspect.crossfadeActive());
    EXPECT_EQ (inspect.crossfadePosition(), 0);
    EXPECT_EQ (inspect.switchCountdown(), 8);

    juce::AudioBuffer<float> full (2, 512);
    full.clear();
    inspect.runSwitchSection (full); // the blend
    for (int k = 0; k < 3; ++k)
        inspect.runSwitchSection (empty);
    EXPECT_EQ (inspect.switchCountdown(), 8);
    for (int k = 0; k < 3; ++k)
        inspect.runSwitchSection (full); // 8, 7, then the swap
    EXPECT_EQ (inspect.currentLeft(), inspect.slotLeft (5));
    EXPECT_EQ (inspect.switchCountdown(), 5);
}

TEST (ModelSwitching, NoTypeOnStartsNothingAndKeepsThePair)
{
    auto p = makeProcessor (44100.0, 512);
    ProcessorInspector inspect { *p };
    finishPreparationFadeIn (inspect);

    setParameter (*p, ParameterIds::typeTbutton, 0.0f);
    auto b = sineBlock (2, 512, 44100.0, 440.0, 0.5f);
    process (*p, b);
    EXPECT_EQ (inspect.switchCountdown(), 0);
    EXPECT_FALSE (inspect.crossfadeActive());
    EXPECT_EQ (inspect.currentLeft(), inspect.slotLeft (0));
}

TEST (ModelSwitching, UltraToggleRunsTheWholeSequenceThroughProcessBlock)
{
    auto p = makeProcessor (44100.0, 512);
    ProcessorInspector inspect { *p };
    const auto latencyBefore = p->getLatencySamples();

    for (int k = 0; k < 3; ++k)
    {
        auto b = sineBlock (2, 512, 44100.0, 440.0, 0.5f, k * 512);
        process (*p, b);
    }
    ASSERT_EQ (inspect.switchCountdown(), 0);

    setParameter (*p, ParameterIds::ultraButton, 1.0f);
    const int expectedAfter[] = { 8, 7, 6, 5, 4, 3, 2, 1, 0, 0 };
    for (int k = 0; k < 10; ++k)
    {
        auto b = sineBlock (2, 512, 44100.0, 440.0, 0.5f, (k + 3) * 512);
        process (*p, b);
        EXPECT_EQ (inspect.switchCountdown(), expectedAfter[k]) << "block " << k;
        if (k == 0)
        {
            EXPECT_FALSE (inspect.crossfadeActive()); // one full blend block
        }

        // The path, and so the latency the host is told, changes in the silent block (the fourth).
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        EXPECT_EQ (p->getLatencySamples() != latencyBefore, k >= 3) << "block " << k;
        EXPECT_TRUE (allFinite (b));
    }
    EXPECT_EQ (inspect.currentLeft(), inspect.slotLeft (0));
}

TEST (ModelSwitching, WarmUpPrimesThePairWithoutTouchingTheBlock)
{
    auto p = makeProcessor (0.0, 512);
    loadSyntheticModels (*p);
    prepare (*p, 48000.0, 512);
    ProcessorInspector inspect { *p };

    // The model's running state, not its raw bytes: padding between members holds whatever the heap
    // held before and differs between two models with equal state.
    auto bytes = [] (const ValveModel* m)
    {
        std::vector<float> state { (float) m->inputSize, m->lastParameter, m->parameterStep, m->smoothing ? 1.0f : 0.0f };
        auto append = [&state] (const auto& network)
        {
            state.insert (state.end(), std::begin (network.lstm.hidden), std::end (network.lstm.hidden));
            state.insert (state.end(), std::begin (network.lstm.cell), std::end (network.lstm.cell));
            state.push_back (network.dense.output);
        };
        append (m->network1);
        append (m->network2);
        append (m->network3);
        return state;
    };

    const auto before = bytes (inspect.slotLeft (2));
    inspect.warmUpModels (nullptr, inspect.mutableSlotRight (2), 0.3f);
    EXPECT_EQ (bytes (inspect.slotRight (2)), before);

    inspect.warmUpModels (inspect.mutableSlotLeft (2), inspect.mutableSlotRight (2), 0.3f);
    EXPECT_NE (bytes (inspect.slotLeft (2)), before);
    // Both channels' models saw the same sine from the same state.
    EXPECT_EQ (bytes (inspect.slotLeft (2)), bytes (inspect.slotRight (2)));
    EXPECT_NE (inspect.slotLeft (2)->network1.lstm.hidden[0], 0.0f);
}
