// The parameters never take a non-finite value, through text or a normalised set, and otherwise
// look to a host exactly like the framework's own parameters.
#include "processor/FiniteParameter.h"
#include "processor/GuipluginAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// Returns each parameter of the processor as a RangedAudioParameter, so that the tests can read
// its ID and range.
std::vector<juce::RangedAudioParameter*> parametersOf (GuipluginAudioProcessor& p)
{
    std::vector<juce::RangedAudioParameter*> result;
    for (auto* param : p.getParameters())
        result.push_back (dynamic_cast<juce::RangedAudioParameter*> (param));
    return result;
}
} // namespace

TEST (FiniteParameter, NonFiniteTextLeavesEveryFloatParameterAsItWas)
{
    // "1e999" and "-1e999" overflow to infinity, and "1e39" lies beyond the largest float.
    const char* const texts[] = { "nan", "NaN", "-nan", "inf", "-inf", "Infinity", "1e999", "-1e999", "1e39" };

    GuipluginAudioProcessor p;

    for (auto* param : parametersOf (p))
    {
        // Switches are left to the text test below, which gives them words as well as numbers.
        if (param->isBoolean())
            continue;

        param->setValueNotifyingHost (0.3f);
        const auto before = param->getValue();
        // The raw value is the plain value the tree state holds for the audio thread; it is
        // checked as well as the normalised one.
        const auto raw = p.getValueTreeState().getRawParameterValue (param->getParameterID())->load();

        for (const auto* text : texts)
        {
            SCOPED_TRACE (param->getParameterID() + " <- " + text);
            const auto normalised = param->getValueForText (text);
            EXPECT_EQ (normalised, before);
            param->setValueNotifyingHost (normalised);
            EXPECT_EQ (param->getValue(), before);
            EXPECT_EQ (p.getValueTreeState().getRawParameterValue (param->getParameterID())->load(), raw);
        }
    }
}

// A host's text field sends whatever was typed: a text without a number changes nothing (the
// framework reads it as 0, the range's minimum or a switch off), and a decimal comma is a point.
TEST (FiniteParameter, TextWithoutANumberLeavesTheValueAsItIs)
{
    // Ten thousand characters without a digit, so that the parsing of a long text is tested too.
    const juce::String letters = juce::String::repeatedString ("abcdefghij", 1000);
    struct Case
    {
        juce::String text;
        float from, expected;
    };
    // Each case starts intrimKnob at from and expects the plain value after the text is set. A
    // hexadecimal float, a lone sign or point, two points, and a comma followed by a point keep 3.
    // A single comma is read as a point, and a trailing unit is ignored. "-30" is limited to the
    // range's minimum, -12.
    const std::vector<Case> floatCases {
        { "", 3.0f, 3.0f },        { "   ", 3.0f, 3.0f },     { "0x1p3", 3.0f, 3.0f },  { letters, 3.0f, 3.0f },
        { "-", 3.0f, 3.0f },       { ".", 3.0f, 3.0f },       { "1.2.3", 3.0f, 3.0f },  { "1,000.5", 3.0f, 3.0f },
        { "1,5", 3.0f, 1.5f },     { "-2,5 dB", 3.0f, -2.5f }, { " 7 ", 3.0f, 7.0f },   { "4.5dB", 3.0f, 4.5f },
        { "1e1", 3.0f, 10.0f },    { "0", 3.0f, 0.0f },       { "-30", 3.0f, -12.0f },
    };
    // For the switch, on, yes and any non-zero number turn it on, and off, no and 0 turn it off.
    // Texts with no meaning keep whichever state it started in, so that both states are covered.
    const std::vector<Case> boolCases {
        { "", 1.0f, 1.0f },        { "  ", 1.0f, 1.0f },      { "abc", 1.0f, 1.0f },    { letters, 0.0f, 0.0f },
        { "0x1p3", 0.0f, 0.0f },   { " OFF ", 1.0f, 0.0f },   { "no", 1.0f, 0.0f },     { "0", 1.0f, 0.0f },
        { "Yes", 0.0f, 1.0f },     { " on", 0.0f, 1.0f },     { "1", 0.0f, 1.0f },      { "1,5", 0.0f, 1.0f },
    };

    GuipluginAudioProcessor p;
    auto& tree = p.getValueTreeState();

    for (const auto& [id, cases] : { std::pair { "intrimKnob", &floatCases }, std::pair { "typeTbutton", &boolCases } })
    {
        auto& param = *tree.getParameter (id);

        for (const auto& c : *cases)
        {
            SCOPED_TRACE (juce::String (id) + " <- \"" + c.text.substring (0, 20) + "\"");
            // Each case first sets its own starting value, so that no case depends on what the
            // previous one left behind.
            param.setValueNotifyingHost (param.convertTo0to1 (c.from));
            param.setValueNotifyingHost (param.getValueForText (c.text));
            // The tolerance allows for the round trip of a plain value such as 1.5 through the
            // normalised range.
            EXPECT_NEAR (tree.getRawParameterValue (id)->load(), c.expected, 1.0e-4f);
        }
    }
}

TEST (FiniteParameter, NonFiniteNormalisedValuesAreIgnored)
{
    const float badValues[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity() };

    GuipluginAudioProcessor p;

    for (auto* param : parametersOf (p))
    {
        // A switch is set to the opposite of its default, so that a value reset to the default
        // would not pass as unchanged.
        param->setValueNotifyingHost (param->isBoolean() ? 1.0f - param->getDefaultValue() : 0.6f);
        const auto before = param->getValue();
        const auto raw = p.getValueTreeState().getRawParameterValue (param->getParameterID())->load();

        for (const auto bad : badValues)
        {
            SCOPED_TRACE (param->getParameterID() + " <- " + juce::String (bad));
            // setValue is the path a host's automation takes, and setValueNotifyingHost is the
            // editor's path. Both are checked.
            param->setValue (bad);
            EXPECT_EQ (param->getValue(), before);
            param->setValueNotifyingHost (bad);
            EXPECT_EQ (param->getValue(), before);
            EXPECT_EQ (p.getValueTreeState().getRawParameterValue (param->getParameterID())->load(), raw);
        }
    }
}

TEST (FiniteParameter, LooksToTheHostLikeTheFrameworksParameter)
{
    const juce::NormalisableRange<float> range (-12.0f, 12.0f, 0.1f);
    // Both parameters are built from the same ID, name, range, default and label, so that any
    // difference comes from the guarding alone.
    auto guarded = FiniteParameter::makeFloat ("intrimKnob", "Input Adj", range, 0.0f, "intrimKnob");
    juce::AudioParameterFloat plain (juce::ParameterID { "intrimKnob" }, "Input Adj", range, 0.0f,
                                     juce::AudioParameterFloatAttributes().withLabel ("intrimKnob"));
    auto guardedBool = FiniteParameter::makeBool ("typeTbutton", "TypeT", true, "typeTbutton");
    juce::AudioParameterBool plainBool (juce::ParameterID { "typeTbutton" }, "TypeT", true,
                                        juce::AudioParameterBoolAttributes().withLabel ("typeTbutton"));

    const std::pair<juce::AudioProcessorParameter*, juce::AudioProcessorParameter*> pairs[] = {
        { guarded.get(), &plain }, { guardedBool.get(), &plainBool }
    };

    for (const auto& [ours, theirs] : pairs)
    {
        SCOPED_TRACE (theirs->getName (100));
        EXPECT_EQ (ours->getName (100), theirs->getName (100));
        EXPECT_EQ (ours->getLabel(), theirs->getLabel());
        EXPECT_EQ (ours->getNumSteps(), theirs->getNumSteps());
        EXPECT_EQ (ours->isDiscrete(), theirs->isDiscrete());
        EXPECT_EQ (ours->isBoolean(), theirs->isBoolean());
        EXPECT_EQ (ours->isAutomatable(), theirs->isAutomatable());
        EXPECT_EQ (ours->getCategory(), theirs->getCategory());
        EXPECT_EQ (ours->getDefaultValue(), theirs->getDefaultValue());
        EXPECT_EQ (ours->getAllValueStrings(), theirs->getAllValueStrings());

        // These normalised values include both ends and values between the range's 0.1 steps, so
        // that the text of a snapped value is compared too.
        for (const auto v : { 0.0f, 0.123f, 0.5f, 0.77f, 1.0f })
        {
            EXPECT_EQ (ours->getText (v, 0), theirs->getText (v, 0));
            EXPECT_EQ (ours->getText (v, 4), theirs->getText (v, 4));
            ours->setValue (v);
            theirs->setValue (v);
            // A switch keeps what the framework's value means, not the in-between value itself.
            const auto meant = ours->isBoolean() ? (theirs->getValue() >= 0.5f ? 1.0f : 0.0f) : theirs->getValue();
            EXPECT_EQ (ours->getValue(), meant);
            EXPECT_EQ (ours->getCurrentValueAsText(), theirs->getCurrentValueAsText());
        }

        // "12.5" lies above the range, so its limiting is compared as well.
        for (const auto* text : { "0", "-3.3", "7", "12.5" })
            EXPECT_EQ (ours->getValueForText (text), theirs->getValueForText (text)) << text;

        if (ours->isBoolean())
        {
            for (const auto* text : { "on", "Off", "yes" })
                EXPECT_EQ (ours->getValueForText (text), theirs->getValueForText (text)) << text;
        }
    }

    // The same conversions for every finite value. A plain value that is not finite maps to the
    // current value, and so does a NaN normalised one (the framework limits an infinite
    // normalised value to 0 or 1 before the range sees it).
    const std::pair<juce::RangedAudioParameter*, juce::RangedAudioParameter*> ranged[] = {
        { guarded.get(), &plain }, { guardedBool.get(), &plainBool }
    };

    for (const auto& [ours, theirs] : ranged)
    {
        // The sweep reaches beyond -12 and 12 on both sides, and its step of 0.0137 falls between
        // the 0.1 intervals, so that clamping and snapping are both compared.
        for (float v = -20.0f; v <= 20.0f; v += 0.0137f)
        {
            EXPECT_EQ (ours->convertTo0to1 (v), theirs->convertTo0to1 (v)) << v;
            EXPECT_EQ (ours->getNormalisableRange().snapToLegalValue (v), theirs->getNormalisableRange().snapToLegalValue (v)) << v;
        }

        // Normalised values down to -0.1 and up to 1.1 also test what each parameter does outside
        // 0 to 1.
        for (float v = -0.1f; v <= 1.1f; v += 0.0011f)
            EXPECT_EQ (ours->convertFrom0to1 (v), theirs->convertFrom0to1 (v)) << v;

        // With the value at 0.75, a NaN normalised value must convert to the plain value that 0.75
        // stands for.
        ours->setValue (0.75f);
        const auto current = ours->convertFrom0to1 (ours->getValue());
        EXPECT_EQ (ours->convertFrom0to1 (std::numeric_limits<float>::quiet_NaN()), current);

        for (const auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity() })
            EXPECT_EQ (ours->convertTo0to1 (bad), ours->convertTo0to1 (current)) << bad;
    }
}
