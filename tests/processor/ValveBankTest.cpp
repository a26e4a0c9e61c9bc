/*
 * Checks the processor's bank of valve models. The tests cover which slot the three type switches
 * and OverDrive select, the level correction each slot gets, and how selectModel either installs a
 * pair at once or starts a deferred switch with a countdown and a crossfade. They also check that
 * the two channels hold equal weights in separate objects. Slot -1 means no type is on. Slots 0 to
 * 5 are the six switch combinations, and slots 6 to 11 are empty but valid.
 */
#include "common/SyntheticModel.h"
#include "processor/GuipluginAudioProcessor.h"
#include "processor/ParameterIds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include <memory>
#include <vector>

#if __has_include(<BinaryData.h>)
 #include <BinaryData.h>
#endif

namespace
{
// Goes through setValueNotifyingHost, as host automation does, and sends exactly 0 or 1, so
// nothing depends on how in-between values are rounded.
void setSwitch (GuipluginAudioProcessor& p, const char* id, bool on)
{
    auto* parameter = p.getValueTreeState().getParameter (id);
    parameter->setValueNotifyingHost (on ? 1.0f : 0.0f);
}

// Compares only the input size and the first network, byte for byte with memcmp over the fixed
// arrays. A weight stored as -0.0f in one model and 0.0f in the other would count as different.
bool sameWeights (const ValveModel& a, const ValveModel& b)
{
    const auto& x = a.network1;
    const auto& y = b.network1;
    return a.inputSize == b.inputSize
           && std::memcmp (x.lstm.inputWeights, y.lstm.inputWeights, sizeof (x.lstm.inputWeights)) == 0
           && std::memcmp (x.lstm.recurrentWeights, y.lstm.recurrentWeights, sizeof (x.lstm.recurrentWeights)) == 0
           && std::memcmp (x.lstm.bias, y.lstm.bias, sizeof (x.lstm.bias)) == 0
           && std::memcmp (x.dense.weights, y.dense.weights, sizeof (x.dense.weights)) == 0
           && x.dense.bias == y.dense.bias;
}

// Looks only at the dense weights of the first network, so a model whose dense row is all zero
// counts as empty even if its LSTM weights are set.
bool hasWeights (const ValveModel& m)
{
    for (float w : m.network1.dense.weights)
        if (w != 0.0f)
            return true;
    return false;
}
} // namespace

//==============================================================================
TEST (ValveBank, SelectionRuleAndLevelCompensation)
{
    // A slot of -1 is the case where no type switch is on; gain is the expected linear
    // compensation for that slot.
    struct Case
    {
        bool typeT, typeP1, typeP2, overDrive;
        int slot;
        float gain;
    };

    // All sixteen combinations: the first type that is on wins; OverDrive picks the row.
    const Case cases[] = {
        { false, false, false, false, -1, 1.122018f },
        { false, false, false, true, -1, 1.122018f },
        { true, false, false, true, 0, 2.570239f },
        { false, true, false, true, 1, 1.343648f },
        { false, false, true, true, 2, 1.290241f },
        { true, false, false, false, 3, 0.715472f },
        { false, true, false, false, 4, 0.638072f },
        { false, false, true, false, 5, 0.607658f },
        { true, true, false, true, 0, 2.570239f },
        { true, false, true, true, 0, 2.570239f },
        { true, true, true, true, 0, 2.570239f },
        { false, true, true, true, 1, 1.343648f },
        { true, true, false, false, 3, 0.715472f },
        { true, false, true, false, 3, 0.715472f },
        { true, true, true, false, 3, 0.715472f },
        { false, true, true, false, 4, 0.638072f },
    };

    // One processor serves every case. All four switches are set in each case, so the outcome does
    // not depend on the previous case.
    auto p = std::make_unique<GuipluginAudioProcessor>();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "T " << c.typeT << " P1 " << c.typeP1 << " P2 " << c.typeP2 << " OD " << c.overDrive);
        // The static rule is checked first; the same rule is then checked through the live
        // parameters.
        EXPECT_EQ (GuipluginAudioProcessor::slotForSwitches (c.typeT, c.typeP1, c.typeP2, c.overDrive), c.slot);
        // Slot -1 is expected to have a gain too, so the compensation covers the case where no
        // model is selected.
        EXPECT_NEAR (GuipluginAudioProcessor::compensationGainForSlot (c.slot), c.gain, 1.0e-6f);

        setSwitch (*p, ParameterIds::typeTbutton, c.typeT);
        setSwitch (*p, ParameterIds::typeP1button, c.typeP1);
        setSwitch (*p, ParameterIds::typeP2button, c.typeP2);
        setSwitch (*p, ParameterIds::overDriveButton, c.overDrive);
        EXPECT_EQ (p->slotForCurrentParameters(), c.slot);
    }
}

TEST (ValveBank, CompensationOffsetsOfTheSlots)
{
    // EXPECT_EQ on floats: these constants must match the processor's values exactly, not just
    // closely.
    const float offsets[] = { -7.19947f, -1.56571f, -1.21342f, 3.90815f, 4.9026f, 5.32681f };

    for (int slot = 0; slot < 6; ++slot)
        EXPECT_EQ (GuipluginAudioProcessor::compensationOffsetForSlot (slot), offsets[slot]);

    // Slots 6 to 11 are in the bank but have no offset, and -1 and 12 are outside it: all of them
    // give 0.
    for (int slot : { -1, 6, 11, 12 })
        EXPECT_EQ (GuipluginAudioProcessor::compensationOffsetForSlot (slot), 0.0f);
}

TEST (ValveBank, SelectModelIgnoresSlotsOutsideTheBank)
{
    auto p = std::make_unique<GuipluginAudioProcessor>();

    // Each invalid slot, in either form, must leave the selection, both model pointers and the
    // countdown untouched.
    for (int slot : { 12, -1, 1000 })
    {
        for (bool immediate : { true, false })
        {
            p->selectModel (slot, immediate);
            EXPECT_FALSE (p->isModelSelected());
            EXPECT_EQ (p->getPendingModel (0), nullptr);
            EXPECT_EQ (p->getCurrentModel (0), nullptr);
            EXPECT_EQ (p->getSwitchCountdown(), 0);
        }
    }

    // The last slot of the bank is a valid (empty) slot.
    p->selectModel (11, true);
    // Slot 11 holds no weights but is still accepted and installed.
    EXPECT_EQ (p->getCurrentModel (0), &p->getModel (0, 11));
}

TEST (ValveBank, ImmediateSelectionInstallsThePairAtOnce)
{
    auto p = std::make_unique<GuipluginAudioProcessor>();
    p->selectModel (4, true);

    EXPECT_TRUE (p->isModelSelected());
    EXPECT_EQ (p->getPendingModel (0), &p->getModel (0, 4));
    EXPECT_EQ (p->getPendingModel (1), &p->getModel (1, 4));
    EXPECT_EQ (p->getCurrentModel (0), &p->getModel (0, 4));
    EXPECT_EQ (p->getCurrentModel (1), &p->getModel (1, 4));
    // The immediate form neither counts down nor blends: the new pair takes effect with no
    // transition.
    EXPECT_EQ (p->getSwitchCountdown(), 0);
    EXPECT_FALSE (p->isCrossfadeActive());
    EXPECT_FALSE (p->doesModelNeedParameter());
}

TEST (ValveBank, DeferredSelectionStartsTheSwitchSequence)
{
    auto p = std::make_unique<GuipluginAudioProcessor>();

    // Before any selection: no blend, but the countdown starts and the pair is pending.
    p->selectModel (2, false);
    EXPECT_TRUE (p->isModelSelected());
    EXPECT_FALSE (p->isCrossfadeActive());
    EXPECT_EQ (p->getSwitchCountdown(), 8);
    EXPECT_EQ (p->getPendingModel (0), &p->getModel (0, 2));
    EXPECT_EQ (p->getPendingModel (1), &p->getModel (1, 2));
    EXPECT_EQ (p->getCurrentModel (0), nullptr);

    // With a pair running, the deferred form blends away from it.
    p->selectModel (0, true);
    p->selectModel (5, false);
    EXPECT_TRUE (p->isCrossfadeActive());
    EXPECT_EQ (p->getCrossfadePosition(), 0);
    EXPECT_EQ (p->getSwitchCountdown(), 8);
    EXPECT_EQ (p->getCurrentModel (0), &p->getModel (0, 0));
    EXPECT_EQ (p->getPendingModel (0), &p->getModel (0, 5));

    // The immediate form stops the countdown but leaves a running blend alone.
    p->selectModel (3, true);
    EXPECT_EQ (p->getSwitchCountdown(), 0);
    EXPECT_TRUE (p->isCrossfadeActive());
    EXPECT_EQ (p->getCurrentModel (1), &p->getModel (1, 3));
}

TEST (ValveBank, ImmediateSelectionNotesWhetherTheModelTakesAParameter)
{
    auto p = std::make_unique<GuipluginAudioProcessor>();
    // Only channel 0's slot 7 gets an input-size-2 model. doesModelNeedParameter follows that
    // model, and empty slot 8 has input size 1.
    p->getModel (0, 7).loadFromJson (dromlith::test::toMemoryBlock (dromlith::test::makeSyntheticModel (2, 9)));

    p->selectModel (7, true);
    EXPECT_TRUE (p->doesModelNeedParameter());
    p->selectModel (8, true);
    EXPECT_FALSE (p->doesModelNeedParameter());
}

TEST (ValveBank, BothBanksHoldTheSameModelsAndKeepSeparateStates)
{
    auto p = std::make_unique<GuipluginAudioProcessor>();

    // Every slot, empty ones included, must have input size 1 and equal weights on both channels,
    // stored in distinct objects.
    for (int slot = 0; slot < GuipluginAudioProcessor::numModelSlots; ++slot)
    {
        SCOPED_TRACE (slot);
        EXPECT_TRUE (sameWeights (p->getModel (0, slot), p->getModel (1, slot)));
        EXPECT_NE (&p->getModel (0, slot), &p->getModel (1, slot));
        EXPECT_EQ (p->getModel (0, slot).inputSize, 1);
    }

    for (int slot = 6; slot < GuipluginAudioProcessor::numModelSlots; ++slot)
        EXPECT_FALSE (hasWeights (p->getModel (0, slot)));

    // The empty-slot checks above still run without embedded texts; only the checks of the shipped
    // weights are skipped.
    if (! dromlith::test::modelTextsAreEmbedded())
        GTEST_SKIP() << "this build embeds no model texts";

    for (int slot = 0; slot < 6; ++slot)
        EXPECT_TRUE (hasWeights (p->getModel (0, slot))) << slot;

    // Same input from the same state: same output; and one channel's processing leaves the other alone.
    auto& left = p->getModel (0, 0);
    auto& right = p->getModel (1, 0);
    const auto signal = dromlith::test::makeTestSignal (256, 1);
    std::vector<float> a (signal.size()), b (signal.size());
    left.process (signal.data(), a.data(), (int) signal.size());
    // The left model has just run, yet all 40 hidden values of the right model must still be zero,
    // so the two do not share state.
    EXPECT_TRUE (std::all_of (right.network1.lstm.hidden, right.network1.lstm.hidden + 40, [] (float h) { return h == 0.0f; }));
    // Both start from zero state with the same weights, so their outputs must match exactly.
    right.process (signal.data(), b.data(), (int) signal.size());
    EXPECT_EQ (a, b);
}
