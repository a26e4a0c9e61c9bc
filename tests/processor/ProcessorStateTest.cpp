// The saved state against damaged and hostile input: values that are not finite numbers, broken
// blobs, and the shape of the state the plug-in saves afterwards.
#include "processor/ChainTestHelpers.h"
#include "processor/ProcessorPresetManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace dromlith::test;

namespace
{
// The parameter ids in ascending byte order. This is the order of the PARAM children in the saved
// state, not the order in which the parameters are created.
const char* const idsInStateOrder[] = { "driveKnob", "drymixKnob", "hpKnob", "intrimKnob", "linkOnOfFButton",
                                        "lpKnob", "outputKnob", "outtrimKnob", "overDriveButton", "powerButton",
                                        "typeP1button", "typeP2button", "typeTbutton", "ultraButton" };

juce::MemoryBlock bytesOf (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream stream (block, false);
    tree.writeToStream (stream);
    return block;
}

float valueOf (GuipluginAudioProcessor& p, const juce::String& id)
{
    return p.getValueTreeState().getRawParameterValue (id)->load();
}

juce::RangedAudioParameter& parameter (GuipluginAudioProcessor& p, const juce::String& id)
{
    return *p.getValueTreeState().getParameter (id);
}

/** Every parameter finite and inside its range. */
void expectAllFiniteAndInRange (GuipluginAudioProcessor& p)
{
    // Checks the real value against its range and the normalised value for finiteness, so a NaN in
    // either form is caught.
    for (const auto* id : idsInStateOrder)
    {
        const auto value = valueOf (p, id);
        const auto& range = parameter (p, id).getNormalisableRange();
        EXPECT_TRUE (std::isfinite (value)) << id;
        EXPECT_GE (value, range.start) << id;
        EXPECT_LE (value, range.end) << id;
        EXPECT_TRUE (std::isfinite (parameter (p, id).getValue())) << id;
    }
}

/** The saved form: type, the two preset properties and the playing slot in order, one child per
    parameter in id order holding the parameter's value in effect as a number, and nothing else. */
void expectCanonicalState (GuipluginAudioProcessor& p, const juce::MemoryBlock& bytes)
{
    const auto tree = treeOf (bytes);
    ASSERT_TRUE (tree.isValid());
    EXPECT_EQ (tree.getType().toString(), "Dromlith3");
    ASSERT_EQ (tree.getNumProperties(), 3);
    EXPECT_EQ (tree.getPropertyName (0).toString(), "Current_Selected_Preset");
    EXPECT_EQ (tree.getPropertyName (1).toString(), "Preset_Has_Been_Modified");
    EXPECT_EQ (tree.getPropertyName (2).toString(), "Playing_Model_Slot");
    EXPECT_TRUE (tree.getProperty ("Current_Selected_Preset").isString());
    EXPECT_TRUE (tree.getProperty ("Preset_Has_Been_Modified").isBool());
    EXPECT_TRUE (tree.getProperty ("Playing_Model_Slot").isInt());
    ASSERT_EQ (tree.getNumChildren(), 14);

    for (int i = 0; i < 14; ++i)
    {
        const auto child = tree.getChild (i);
        SCOPED_TRACE (idsInStateOrder[i]);
        EXPECT_EQ (child.getType().toString(), "PARAM");
        ASSERT_EQ (child.getNumProperties(), 2);
        EXPECT_EQ (child.getPropertyName (0).toString(), "id");
        EXPECT_EQ (child.getPropertyName (1).toString(), "value");
        EXPECT_EQ (child["id"].toString(), idsInStateOrder[i]);
        ASSERT_TRUE (child["value"].isDouble());
        // The stored double, narrowed to float, must equal the parameter's current real value
        // exactly.
        EXPECT_EQ ((float) (double) child["value"], valueOf (p, idsInStateOrder[i]));
    }
}
} // namespace

TEST (ProcessorState, NonFiniteStoredValuesLeaveEveryParameterAsItWas)
{
    const double badValues[] = { std::numeric_limits<double>::quiet_NaN(),
                                 std::numeric_limits<double>::infinity(),
                                 -std::numeric_limits<double>::infinity() };

    for (const auto* id : idsInStateOrder)
    {
        // A fresh processor for each id, so a value damaged in an earlier round cannot carry into
        // this one.
        auto p = makeProcessor (48000.0, 512);
        auto& param = parameter (*p, id);
        // A value away from the default, so that "kept" and "reset" can be told apart.
        param.setValueNotifyingHost (param.isBoolean() ? 1.0f - param.getDefaultValue() : 0.3f);
        const auto kept = valueOf (*p, id);
        // The good tree is taken after the change, so each bad copy differs from the kept state in
        // one value only.
        const auto good = treeOf (stateOf (*p));
        // A running sample position across all bad values, so each block continues the sine
        // without a jump.
        long position = 0;

        for (const auto bad : badValues)
        {
            SCOPED_TRACE (juce::String (id) + " = " + juce::String (bad));
            auto tree = good.createCopy();
            tree.getChildWithProperty ("id", id).setProperty ("value", bad, nullptr);
            const auto bytes = bytesOf (tree);

            // restoreState still accepts the tree as a whole; only the one non-finite value is
            // passed over.
            EXPECT_TRUE (p->restoreState (bytes.getData(), (int) bytes.getSize()));
            EXPECT_EQ (valueOf (*p, id), kept);
            expectAllFiniteAndInRange (*p);
            expectCanonicalState (*p, stateOf (*p));

            // Four blocks of 512 samples at 48 kHz after each restore; each must come out finite.
            for (int b = 0; b < 4; ++b, position += 512)
            {
                auto block = sineBlock (2, 512, 48000.0, 440.0, 0.5f, position);
                process (*p, block);
                ASSERT_TRUE (allFinite (block));
            }
        }
    }
}

TEST (ProcessorState, DamagedBlobsGiveACanonicalNextStateThatLoadsBack)
{
    GuipluginAudioProcessor source;
    setParameter (source, "driveKnob", 0.5f);
    setParameter (source, "lpKnob", 12000.0f);
    setParameter (source, "hpKnob", 80.0f);
    setParameter (source, "typeP2button", 1.0f);
    source.getValueTreeState().state.setProperty ("Current_Selected_Preset", "Lead", nullptr);
    const auto valid = stateOf (source);
    const auto validTree = treeOf (valid);

    // Each case copies the valid tree, applies one edit and serialises it, so cases never affect
    // one another.
    auto edited = [&validTree] (std::function<void (juce::ValueTree&)> edit)
    {
        auto tree = validTree.createCopy();
        edit (tree);
        return bytesOf (tree);
    };
    // A prefix of the valid blob. 5 and 40 bytes cut inside the header, and half or all but one
    // byte cut inside the children.
    auto truncated = [&valid] (size_t length) { return juce::MemoryBlock (valid.getData(), length); };
    auto child = [] (juce::ValueTree& tree, const char* id) { return tree.getChildWithProperty ("id", id); };

    struct Case
    {
        const char* name;
        juce::MemoryBlock blob;
    };
    const Case cases[] = {
        { "truncated in the type", truncated (5) },
        { "truncated in the properties", truncated (40) },
        { "truncated in the children", truncated (valid.getSize() / 2) },
        { "truncated by one byte", truncated (valid.getSize() - 1) },
        { "PARAM without value", edited ([&] (auto& t) { child (t, "lpKnob").removeProperty ("value", nullptr); }) },
        { "string value", edited ([&] (auto& t) { child (t, "driveKnob").setProperty ("value", "loud", nullptr); }) },
        { "numeric string value", edited ([&] (auto& t) { child (t, "hpKnob").setProperty ("value", "150", nullptr); }) },
        { "out-of-range value", edited ([&] (auto& t) { child (t, "lpKnob").setProperty ("value", 50000.0, nullptr); }) },
        { "value far beyond a float", edited ([&] (auto& t) { child (t, "driveKnob").setProperty ("value", 1.0e300, nullptr); }) },
        { "missing child", edited ([&] (auto& t) { t.removeChild (child (t, "hpKnob"), nullptr); }) },
        { "extra unknown child", edited ([] (auto& t)
          {
              juce::ValueTree extra ("PARAM");
              extra.setProperty ("id", "volumeKnob", nullptr).setProperty ("value", 3.0, nullptr);
              t.appendChild (extra, nullptr);
              t.appendChild (juce::ValueTree ("Junk"), nullptr);
          }) },
        { "extra property", edited ([] (auto& t) { t.setProperty ("windowSize", 3, nullptr); }) },
        { "no preset properties", edited ([] (auto& t) { t.removeAllProperties (nullptr); }) },
        { "preset properties of the wrong kind", edited ([] (auto& t)
          {
              t.setProperty ("Current_Selected_Preset", 42, nullptr);
              t.setProperty ("Preset_Has_Been_Modified", "yes", nullptr);
          }) },
        { "children in another order", edited ([] (auto& t) { t.moveChild (0, 13, nullptr); }) },
    };

    GuipluginAudioProcessor p, reloaded;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setParameter (p, "outputKnob", 0.1f); // differs from the source, so a refused blob shows
        // Whether the blob is refused or partly taken, the checks that follow must hold.
        p.setStateInformation (c.blob.getData(), (int) c.blob.getSize());
        expectAllFiniteAndInRange (p);

        const auto next = stateOf (p);
        // Whatever was read, the next save has the canonical shape.
        expectCanonicalState (p, next);

        // Loading that save into a second processor must give the same values and, saved again,
        // the same bytes, so damaged input settles after a single save.
        reloaded.setStateInformation (next.getData(), (int) next.getSize());
        for (const auto* id : idsInStateOrder)
            EXPECT_EQ (valueOf (reloaded, id), valueOf (p, id)) << id;
        EXPECT_EQ (stateOf (reloaded), next);
    }
}

TEST (ProcessorState, UsableDamagedValuesAreTakenAsTheOthersAreLeft)
{
    GuipluginAudioProcessor p;
    setParameter (p, "driveKnob", 0.5f);
    setParameter (p, "hpKnob", 80.0f);
    setParameter (p, "lpKnob", 12000.0f);
    p.getValueTreeState().state.setProperty ("Current_Selected_Preset", "Lead", nullptr);

    auto tree = treeOf (stateOf (p));
    tree.getChildWithProperty ("id", "driveKnob").setProperty ("value", "loud", nullptr);
    tree.getChildWithProperty ("id", "lpKnob").removeProperty ("value", nullptr);
    // 1e9 is far above the 200 top of the high-pass range, so it is clamped to 200.
    tree.getChildWithProperty ("id", "hpKnob").setProperty ("value", 1.0e9, nullptr);
    // The missing preset name keeps the current Lead, while the present modified flag is taken, as
    // the checks below expect.
    tree.removeProperty ("Current_Selected_Preset", nullptr);
    tree.setProperty ("Preset_Has_Been_Modified", true, nullptr);
    const auto bytes = bytesOf (tree);

    p.setStateInformation (bytes.getData(), (int) bytes.getSize());

    EXPECT_FLOAT_EQ (valueOf (p, "driveKnob"), 0.5f);      // not a number: kept
    EXPECT_FLOAT_EQ (valueOf (p, "lpKnob"), 20000.0f);     // no value: the default
    EXPECT_FLOAT_EQ (valueOf (p, "hpKnob"), 200.0f);       // a number: limited to the range
    const auto saved = treeOf (stateOf (p));
    EXPECT_EQ (saved["Current_Selected_Preset"].toString(), "Lead");
    EXPECT_TRUE ((bool) saved["Preset_Has_Been_Modified"]);
}

// A host may switch the last type off; the pair that was playing goes on playing. After a reload
// the same pair must play, whether the host restores before or after preparing, and from a preset.
TEST (ProcessorState, ThePairPlayingWithEveryTypeOffPlaysAgainAfterAReload)
{
    auto run = [] (GuipluginAudioProcessor& p, int blocks)
    {
        for (int k = 0; k < blocks; ++k)
        {
            auto b = sineBlock (2, 512, 48000.0, 440.0, 0.1f, (long) k * 512);
            process (p, b);
        }
    };

    // T is switched off and P1 on before preparing; after preparing P1 is switched off too, so
    // every type is off while the pair already playing goes on.
    auto source = makeProcessor (0.0, 512);
    setParameter (*source, "typeTbutton", 0.0f);
    setParameter (*source, "typeP1button", 1.0f);
    prepare (*source, 48000.0, 512);
    setParameter (*source, "typeP1button", 0.0f);
    run (*source, 40);
    // The pair in slot 1 is playing when the state is saved, and it must play again after each
    // reload.
    ASSERT_EQ (source->getCurrentModel (0), &source->getModel (0, 1));
    const auto saved = stateOf (*source);

    // The same bytes as a preset file, for the third order.
    const juce::TemporaryFile preset (".rcp");
    ASSERT_TRUE (preset.getFile().replaceWithData (saved.getData(), saved.getSize()));

    for (const auto* order : { "restored, then prepared", "prepared, then restored", "prepared, then preset loaded" })
    {
        SCOPED_TRACE (order);
        const juce::String how (order);
        auto target = makeProcessor (0.0, 512);

        // Only the first order restores before prepare.
        if (how.startsWith ("restored"))
            target->setStateInformation (saved.getData(), (int) saved.getSize());

        prepare (*target, 48000.0, 512);
        // Four blocks run first, so in the second and third orders the restore arrives while audio
        // is already running.
        run (*target, 4);

        if (how.contains ("preset"))
            ASSERT_TRUE (target->getPresetManager()->loadPreset (preset.getFile()));
        else if (how.startsWith ("prepared"))
            target->setStateInformation (saved.getData(), (int) saved.getSize());

        EXPECT_EQ (stateOf (*target), saved); // also before the audio thread has taken it up
        // Forty more blocks run before the current models are checked.
        run (*target, 40);

        // Both channels must play slot 1 again.
        EXPECT_EQ (target->getCurrentModel (0), &target->getModel (0, 1));
        EXPECT_EQ (target->getCurrentModel (1), &target->getModel (1, 1));
        EXPECT_EQ (stateOf (*target), saved);
    }
}
