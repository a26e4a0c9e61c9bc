// A switch holds only what it means (off or on), whatever normalised value a host sends: what the
// host reads back is what a saved state restores, and the host is told the value taken.
#include "ChainTestHelpers.h"
#include "common/TestHelpers.h"
#include "processor/FiniteParameter.h"

#include <gtest/gtest.h>

#include <vector>

using namespace dromlith::test;

namespace
{
const char* const switchIds[] = { ParameterIds::overDriveButton, ParameterIds::typeTbutton, ParameterIds::typeP1button,
                                  ParameterIds::typeP2button, ParameterIds::linkOnOfFButton, ParameterIds::ultraButton,
                                  ParameterIds::powerButton };

/** Records what a parameter tells its listeners: values and gesture edges. */
struct ParameterLog : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float value) override { values.push_back (value); }
    void parameterGestureChanged (int, bool starting) override { ++(starting ? gestureStarts : gestureEnds); }
    std::vector<float> values;
    int gestureStarts = 0, gestureEnds = 0;
};

/** Every parameter's normalised value, in the processor's order. */
std::vector<float> normalisedValues (GuipluginAudioProcessor& p)
{
    std::vector<float> values;
    for (auto* param : p.getParameters())
        values.push_back (param->getValue());
    return values;
}

void setRandomNormalisedValues (GuipluginAudioProcessor& p, juce::Random& random)
{
    for (auto* param : p.getParameters())
        param->setValueNotifyingHost (random.nextFloat());
}
} // namespace

// Sent as a host sends automation (the wrapper's setValueNotifyingHost, or setValue on the audio
// thread): the switch takes 1 from 0.5 up, else 0, and a reload gives the same.
TEST (SwitchValue, InBetweenValuesTakeWhatTheyMeanAndSurviveAReload)
{
    const float sent[] = { 0.0f, 0.1f, 0.433556f, 0.4999f, 0.5f, 0.57f, 0.99f, 1.0f };

    for (const auto* id : switchIds)
    {
        for (const auto v : sent)
        {
            SCOPED_TRACE (juce::String (id) + " set to " + juce::String (v));
            const auto meant = v >= 0.5f ? 1.0f : 0.0f;

            for (const bool throughHost : { true, false })
            {
                auto p = makeProcessor (0.0, 0);
                auto* param = p->getValueTreeState().getParameter (id);

                if (throughHost)
                    param->setValueNotifyingHost (v);
                else
                    param->setValue (v);

                EXPECT_EQ (param->getValue(), meant);

                if (throughHost) // setValue alone tells no listener, the tree state included
                {
                    EXPECT_EQ (p->getValueTreeState().getRawParameterValue (id)->load(), meant);
                }

                const auto saved = stateOf (*p);
                auto reloaded = makeProcessor (0.0, 0);
                reloaded->getValueTreeState().getParameter (id)->setValueNotifyingHost (1.0f - meant);
                reloaded->setStateInformation (saved.getData(), (int) saved.getSize());
                EXPECT_EQ (reloaded->getValueTreeState().getParameter (id)->getValue(), param->getValue());
            }
        }
    }
}

// The wrapper passes a value on to the host only from the message thread and outside its own
// set: the switch tells its listeners the value it took from there, once, as a gesture.
TEST (SwitchValue, TheHostIsToldTheValueTheSwitchTook)
{
    auto p = makeProcessor (48000.0, 256);
    auto* param = p->getValueTreeState().getParameter (ParameterIds::overDriveButton);
    ParameterLog log;
    param->addListener (&log);

    param->setValueNotifyingHost (0.43f);
    ASSERT_EQ (log.values, std::vector<float> { 0.43f }); // the framework passes the request on as sent

    EXPECT_TRUE (runMessageLoopUntil ([&] { return log.values.size() >= 2; }));
    runMessageLoopFor (150);
    EXPECT_EQ (log.values, (std::vector<float> { 0.43f, 0.0f }));
    EXPECT_EQ (log.gestureStarts, 1);
    EXPECT_EQ (log.gestureEnds, 1);

    // A value that is already on or off needs no word back.
    log.values.clear();
    param->setValueNotifyingHost (1.0f);
    runMessageLoopFor (150);
    EXPECT_EQ (log.values, std::vector<float> { 1.0f });
    EXPECT_EQ (log.gestureStarts, 1);

    param->removeListener (&log);
}

// A validating host's state restoration check: random normalised values on every parameter, save,
// other random values, restore: every value within 0.1 of what was read back before saving, and
// the state saved again is the one restored, byte for byte.
TEST (SwitchValue, RandomNormalisedValuesComeBackAfterARestore)
{
    for (int seed = 1; seed <= 5; ++seed)
    {
        SCOPED_TRACE ("seed " + juce::String (seed));
        juce::Random random (seed);
        auto p = makeProcessor (48000.0, 256);

        setRandomNormalisedValues (*p, random);
        const auto before = normalisedValues (*p);
        const auto saved = stateOf (*p);

        setRandomNormalisedValues (*p, random);
        p->setStateInformation (saved.getData(), (int) saved.getSize());
        const auto after = normalisedValues (*p);

        for (size_t i = 0; i < before.size(); ++i)
            EXPECT_NEAR (after[i], before[i], 0.1f) << p->getParameters()[(int) i]->getName (100);

        EXPECT_EQ (stateOf (*p), saved);
    }
}
