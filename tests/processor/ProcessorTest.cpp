/*
 * Tests GuipluginAudioProcessor as a host sees it. It checks the fixed answers to host queries,
 * which bus layouts are accepted, the parameter table, and the shape and round trip of the saved
 * state. It checks how setStateInformation copes with empty, foreign, out-of-range, truncated,
 * random and hostile blobs. It checks that processBlock leaves audio untouched before
 * prepareToPlay and that each createEditor call builds a new editor. Blobs are read back with
 * treeOf and stateOf from the chain test helpers, and hand-made trees become blobs through
 * bytesOf.
 */
#include "common/TestHelpers.h"
#include "processor/ChainTestHelpers.h"
#include "processor/GuipluginAudioProcessor.h"
#include "processor/ProcessorPresetManager.h"

#include <gtest/gtest.h>

using dromlith::test::stateOf;
using dromlith::test::treeOf;

namespace
{
// Reads the parameter's real value in its own units, not the normalised 0..1 form.
float valueOf (GuipluginAudioProcessor& p, const char* id)
{
    return p.getValueTreeState().getRawParameterValue (id)->load();
}

// Turns an edited tree into a blob that setStateInformation and restoreState can be given.
juce::MemoryBlock bytesOf (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream stream (block, false);
    tree.writeToStream (stream);
    return block;
}
} // namespace

TEST (Processor, AnswersTheHostLikeTheProductDoes)
{
    GuipluginAudioProcessor p;
    EXPECT_EQ (p.getName(), "Dromlith3");
    // A single program named Default, and the test expects program 0 to be current.
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "Default");
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());

    ASSERT_EQ (p.getBusCount (true), 1);
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    // Both buses default to stereo.
    EXPECT_EQ (p.getBus (true, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (p.getBus (false, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
}

TEST (Processor, AcceptsOnlyMatchingMonoOrStereoLayouts)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in, out;
        bool accepted;
    };
    // Only mono to mono and stereo to stereo are accepted; mismatched, disabled and multichannel
    // sets are refused.
    const Case cases[] = {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::disabled(), Set::stereo(), false },
        { Set::createLCR(), Set::createLCR(), false },
        { Set::quadraphonic(), Set::quadraphonic(), false },
    };

    GuipluginAudioProcessor p;

    for (const auto& c : cases)
    {
        // One input bus and one output bus, as the processor declares.
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST (Processor, CreatesEveryParameterInOrderWithItsDefaultsAndLabels)
{
    struct Expected
    {
        const char* id;
        const char* name;
        float start, end, defaultValue;
        bool isBool;
    };
    // Rows follow the creation order that getParameters returns, whereas the saved state sorts its
    // children by id.
    const Expected expected[] = {
        { "driveKnob", "Drive", 0.0f, 0.7889f, 0.2344f, false },
        { "outputKnob", "Output Knob", 0.0f, 0.7889f, 0.5545f, false },
        { "intrimKnob", "Input Adj", -12.0f, 12.0f, 0.0f, false },
        { "outtrimKnob", "Output Adj", -12.0f, 12.0f, 0.0f, false },
        { "drymixKnob", "Dry Mix", 0.0f, 100.0f, 100.0f, false },
        { "lpKnob", "Low Pass", 8000.0f, 20000.0f, 20000.0f, false },
        { "hpKnob", "High Pass", 20.0f, 200.0f, 20.0f, false },
        { "overDriveButton", "OverDrive", 0.0f, 1.0f, 1.0f, true },
        { "typeTbutton", "TypeT", 0.0f, 1.0f, 1.0f, true },
        { "typeP1button", "TypeP1", 0.0f, 1.0f, 0.0f, true },
        { "typeP2button", "TypeP2", 0.0f, 1.0f, 0.0f, true },
        { "linkOnOfFButton", "Link", 0.0f, 1.0f, 1.0f, true },
        { "ultraButton", "Ultra Mode", 0.0f, 1.0f, 0.0f, true },
        { "powerButton", "Power Switch", 0.0f, 1.0f, 0.0f, true },
    };

    GuipluginAudioProcessor p;
    const auto& params = p.getParameters();
    ASSERT_EQ (params.size(), (int) std::size (expected));

    for (int i = 0; i < params.size(); ++i)
    {
        const auto& e = expected[i];
        // Every parameter must be a RangedAudioParameter for the range and default checks to run.
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (param, nullptr);
        SCOPED_TRACE (e.id);
        EXPECT_EQ (param->getParameterID(), e.id);
        EXPECT_EQ (param->getName (100), e.name);
        EXPECT_EQ (param->getLabel(), e.id);
        EXPECT_EQ (param->isBoolean(), e.isBool);
        EXPECT_FLOAT_EQ (param->getNormalisableRange().start, e.start);
        EXPECT_FLOAT_EQ (param->getNormalisableRange().end, e.end);
        // The default is held normalised, so it is converted back to real units before comparing;
        // for example, lpKnob's default is 20000, the top of 8000..20000.
        EXPECT_FLOAT_EQ (param->convertFrom0to1 (param->getDefaultValue()), e.defaultValue);
        // A new processor's live value must equal that default.
        EXPECT_FLOAT_EQ (valueOf (p, e.id), e.defaultValue);
        EXPECT_EQ (param->getCategory(), juce::AudioProcessorParameter::genericParameter);
    }
}

TEST (ProcessorState, FreshStateHoldsTypePresetPropertiesAndSortedParameters)
{
    GuipluginAudioProcessor p;
    const auto tree = treeOf (stateOf (p));

    EXPECT_EQ (tree.getType().toString(), "Dromlith3");
    ASSERT_EQ (tree.getNumProperties(), 3);
    EXPECT_EQ (tree.getPropertyName (0).toString(), "Current_Selected_Preset");
    EXPECT_EQ (tree.getPropertyName (1).toString(), "Preset_Has_Been_Modified");
    EXPECT_EQ (tree.getPropertyName (2).toString(), "Playing_Model_Slot");
    EXPECT_EQ (tree["Current_Selected_Preset"].toString(), "Default");
    EXPECT_FALSE ((bool) tree["Preset_Has_Been_Modified"]);
    EXPECT_EQ ((int) tree["Playing_Model_Slot"], 0); // the overdriven T pair of the default switches

    const char* order[] = { "driveKnob", "drymixKnob", "hpKnob", "intrimKnob", "linkOnOfFButton",
                            "lpKnob", "outputKnob", "outtrimKnob", "overDriveButton", "powerButton",
                            "typeP1button", "typeP2button", "typeTbutton", "ultraButton" };
    ASSERT_EQ (tree.getNumChildren(), 14);

    for (int i = 0; i < 14; ++i)
    {
        EXPECT_EQ (tree.getChild (i).getType().toString(), "PARAM");
        EXPECT_EQ (tree.getChild (i)["id"].toString(), order[i]);
    }

    // Values are stored in real units, so lpKnob's default reads 20000, not 1.0.
    EXPECT_FLOAT_EQ ((float) tree.getChildWithProperty ("id", "lpKnob")["value"], 20000.0f);
}

TEST (ProcessorState, RoundTripRestoresValuesAndPresetProperties)
{
    GuipluginAudioProcessor source;
    auto& tree = source.getValueTreeState();
    // These are normalised values: 0.25 and 0.5 land partway along their ranges, while 1.0 turns
    // the two buttons on.
    tree.getParameter ("driveKnob")->setValueNotifyingHost (0.25f);
    tree.getParameter ("lpKnob")->setValueNotifyingHost (0.5f);
    tree.getParameter ("typeP2button")->setValueNotifyingHost (1.0f);
    tree.getParameter ("powerButton")->setValueNotifyingHost (1.0f);
    tree.state.setProperty ("Current_Selected_Preset", "Lead", nullptr);
    tree.state.setProperty ("Preset_Has_Been_Modified", true, nullptr);
    const auto saved = stateOf (source);

    GuipluginAudioProcessor target;
    target.setStateInformation (saved.getData(), (int) saved.getSize());

    for (auto* param : source.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        EXPECT_FLOAT_EQ (valueOf (target, ranged->getParameterID().toRawUTF8()),
                         valueOf (source, ranged->getParameterID().toRawUTF8()))
            << ranged->getParameterID();
    }

    EXPECT_EQ (target.getValueTreeState().state["Current_Selected_Preset"].toString(), "Lead");
    EXPECT_TRUE ((bool) target.getValueTreeState().state["Preset_Has_Been_Modified"]);
    // Byte equality shows that the restore loses nothing the save wrote.
    EXPECT_EQ (stateOf (target), saved);
}

TEST (ProcessorState, DataWithoutATreeIsIgnored)
{
    GuipluginAudioProcessor p;
    p.getValueTreeState().getParameter ("hpKnob")->setValueNotifyingHost (1.0f);
    const auto before = stateOf (p);

    const char zeroLed[] = { 0, 'x', 'y', 3 };
    // Null data with size 0, real data with size 0, and four bytes starting with a zero byte: none
    // of them holds a tree.
    p.setStateInformation (nullptr, 0);
    p.setStateInformation (zeroLed, 0);
    p.setStateInformation (zeroLed, (int) sizeof (zeroLed));

    EXPECT_EQ (stateOf (p), before);
    // hpKnob stays at 200, the value set by normalised 1.0.
    EXPECT_FLOAT_EQ (valueOf (p, "hpKnob"), 200.0f);
}

TEST (ProcessorState, TreeOfAnotherTypeIsRefused)
{
    // Another type is not our state (another plug-in's data, or a damaged type name that would
    // otherwise be carried into every later save): nothing changes.
    GuipluginAudioProcessor p;
    p.getValueTreeState().getParameter ("driveKnob")->setValueNotifyingHost (0.75f);
    const auto before = stateOf (p);

    juce::ValueTree renamed ("SomethingElse");
    // The same properties and children under another type name, plus changed values, so any
    // partial take would show in the state.
    renamed.copyPropertiesAndChildrenFrom (treeOf (before), nullptr);
    renamed.setProperty ("Current_Selected_Preset", "Elsewhere", nullptr);
    renamed.getChildWithProperty ("id", "driveKnob").setProperty ("value", 0.1, nullptr);
    const auto bytes = bytesOf (renamed);

    // restoreState reports the refusal with false. setStateInformation returns nothing, but it too
    // must leave the state as it was.
    EXPECT_FALSE (p.restoreState (bytes.getData(), (int) bytes.getSize()));
    p.setStateInformation (bytes.getData(), (int) bytes.getSize());

    EXPECT_EQ (stateOf (p), before);
    EXPECT_EQ (p.getValueTreeState().state.getType().toString(), "Dromlith3");
}

TEST (ProcessorState, LoadedValuesAreLimitedToTheirRangesAndMissingChildrenKeepValues)
{
    struct Case
    {
        float lowPass;
        float expected;
    };
    // 50000 is clamped to the 20000 top, 7000 to the 8000 bottom, and 12345.6 is inside the range
    // and kept within 0.05.
    const Case cases[] = { { 50000.0f, 20000.0f }, { 7000.0f, 8000.0f }, { 12345.6f, 12345.6f } };

    for (const auto& c : cases)
    {
        GuipluginAudioProcessor p;
        // 200, away from the 20 default, so a reset of the removed hpKnob child would show.
        p.getValueTreeState().getParameter ("hpKnob")->setValueNotifyingHost (1.0f); // 200 Hz

        auto tree = treeOf (stateOf (p));
        tree.getChildWithProperty ("id", "lpKnob").setProperty ("value", c.lowPass, nullptr);
        tree.removeChild (tree.getChildWithProperty ("id", "hpKnob"), nullptr);
        const auto bytes = bytesOf (tree);

        p.setStateInformation (bytes.getData(), (int) bytes.getSize());

        EXPECT_NEAR (valueOf (p, "lpKnob"), c.expected, 0.05f) << c.lowPass;
        EXPECT_FLOAT_EQ (valueOf (p, "hpKnob"), 200.0f);
    }
}

TEST (ProcessorState, SurvivesTruncatedAndRandomBlobs)
{
    GuipluginAudioProcessor p;
    const auto valid = stateOf (p);
    // A fixed seed makes the random blobs the same on every run.
    juce::Random random (1234);

    auto checkInRange = [&p]
    {
        for (auto* param : p.getParameters())
        {
            const auto v = param->getValue();
            // Checks the normalised value; a NaN fails too, since both comparisons are false for
            // it. The ASSERT ends only the lambda, but it still marks the test failed.
            ASSERT_TRUE (v >= 0.0f && v <= 1.0f) << param->getName (100);
        }
    };

    // Every prefix of a valid blob, from 0 bytes to the whole blob.
    for (size_t length = 0; length <= valid.getSize(); ++length)
    {
        p.setStateInformation (valid.getData(), (int) length);
        checkInRange();
    }

    for (int i = 0; i < 2000; ++i)
    {
        juce::MemoryBlock blob (valid);
        // Between 1 and 8 bytes of each copy are overwritten with random values; the same position
        // may be hit twice.
        const auto flips = 1 + random.nextInt (8);

        for (int f = 0; f < flips; ++f)
            static_cast<juce::uint8*> (blob.getData())[random.nextInt ((int) blob.getSize())] = (juce::uint8) random.nextInt (256);

        p.setStateInformation (blob.getData(), (int) blob.getSize());
        checkInRange();
    }

    for (int i = 0; i < 500; ++i)
    {
        // 500 blobs of pure noise, 0 to 299 bytes long.
        juce::MemoryBlock blob ((size_t) random.nextInt (300));
        for (size_t b = 0; b < blob.getSize(); ++b)
            blob[b] = (char) random.nextInt (256);

        p.setStateInformation (blob.getData(), (int) blob.getSize());
        checkInRange();
    }
}

TEST (ProcessorState, HugeCountsInCorruptDataNeitherHangNorExhaustMemory)
{
    // A type name followed by counts near 2^31: the framework's own reader would loop for minutes
    // over the properties, or reserve gigabytes for the children.
    auto blobWithCounts = [] (int properties, int children)
    {
        juce::MemoryOutputStream out;
        out.writeString ("Dromlith3");
        // 0x7ffffff0 is 2147483632, sixteen below 2^31.
        out.writeCompressedInt (properties);
        // With a nonzero property count the next data would have to be a property, so that blob
        // simply ends after the count.
        if (properties == 0)
            out.writeCompressedInt (children);
        return out.getMemoryBlock();
    };

    GuipluginAudioProcessor p;

    for (const auto& blob : { blobWithCounts (0x7ffffff0, 0), blobWithCounts (0, 0x7ffffff0) })
    {
        p.setStateInformation (blob.getData(), (int) blob.getSize());
        // The state keeps its own type after each blob, so the bad blob did not replace it.
        EXPECT_EQ (p.getValueTreeState().state.getType().toString(), "Dromlith3");
    }

    // Deep nesting must not exhaust the stack either.
    juce::MemoryOutputStream nested;
    // Each level is a tree with no properties and one child that opens the next level, 100000
    // levels deep; the innermost child is never written, so the blob ends cut off.
    for (int i = 0; i < 100000; ++i)
    {
        nested.writeString (i == 0 ? "Dromlith3" : "T");
        nested.writeCompressedInt (0);
        nested.writeCompressedInt (1);
    }
    p.setStateInformation (nested.getData(), (int) nested.getDataSize());
    EXPECT_EQ (p.getValueTreeState().state.getType().toString(), "Dromlith3");
    // All 14 PARAM children remain, so the nested blob left the saved parameters in place.
    EXPECT_EQ (treeOf (stateOf (p)).getNumChildren(), 14);
}

TEST (Processor, ProcessesNothingBeforePrepareAndConstructsWithoutIt)
{
    GuipluginAudioProcessor p;
    juce::AudioBuffer<float> buffer (2, 64);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
            buffer.setSample (ch, i, std::sin ((float) i * 0.1f + (float) ch));

    juce::AudioBuffer<float> copy (buffer);
    juce::MidiBuffer midi;
    // With no prepareToPlay, processBlock must leave every sample exactly as it was.
    p.processBlock (buffer, midi);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
            EXPECT_EQ (buffer.getSample (ch, i), copy.getSample (ch, i));
}

TEST (Processor, EachCreateEditorCallGivesADistinctEditor)
{
    GuipluginAudioProcessor p;
    // Both editors are owned here and deleted at the end of the test.
    std::unique_ptr<juce::AudioProcessorEditor> a (p.createEditor()), b (p.createEditor());
    EXPECT_NE (a.get(), nullptr);
    EXPECT_NE (a.get(), b.get());
}
