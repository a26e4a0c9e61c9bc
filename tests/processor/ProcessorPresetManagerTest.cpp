/*
 * Tests ProcessorPresetManager through a real GuipluginAudioProcessor. It checks that the first
 * construction creates the folder and a Default.rcp. It checks that a save replaces the whole file
 * and writes the preset's name into the state. It checks loading by file and by list index, and
 * that bad files and failed writes change nothing. The PresetStore fixture deletes the folder two
 * levels above the test preset folder before and after each test, so every test starts as a first
 * start.
 */
#include "common/TestHelpers.h"
#include "processor/GuipluginAudioProcessor.h"
#include "processor/ProcessorPresetManager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace
{
class PresetStore : public ::testing::Test
{
protected:
    // Deleting the grandparent of the preset folder clears everything the processor created above
    // the presets; TearDown repeats it.
    void SetUp() override { dromlith::test::presetFolder().getParentDirectory().getParentDirectory().deleteRecursively(); }
    void TearDown() override { SetUp(); }

    static juce::MemoryBlock stateOf (GuipluginAudioProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    }

    static juce::MemoryBlock contentOf (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return block;
    }

    static juce::ValueTree treeIn (const juce::File& file)
    {
        const auto block = contentOf (file);
        // An unreadable file gives an invalid tree, whose lookups in the tests then yield empty
        // values.
        return juce::ValueTree::readFromData (block.getData(), block.getSize());
    }

    static juce::String currentName (GuipluginAudioProcessor& p)
    {
        return p.getValueTreeState().state["Current_Selected_Preset"].toString();
    }

    static bool isModified (GuipluginAudioProcessor& p)
    {
        return p.getValueTreeState().state["Preset_Has_Been_Modified"];
    }

    static void setParameter (GuipluginAudioProcessor& p, const char* id, float normalised)
    {
        // Takes a normalised 0..1 value and notifies the host, the same path a host automation
        // change uses.
        p.getValueTreeState().getParameter (id)->setValueNotifyingHost (normalised);
    }
};
} // namespace

TEST_F (PresetStore, FirstStartCreatesTheFolderAndADefaultPresetEqualToTheState)
{
    const auto folder = dromlith::test::presetFolder();
    ASSERT_FALSE (folder.exists());

    GuipluginAudioProcessor p;
    const auto defaultFile = folder.getChildFile ("Default.rcp");

    ASSERT_TRUE (defaultFile.existsAsFile());
    // Byte equality with the current state shows that the default preset is exactly what
    // getStateInformation writes.
    EXPECT_EQ (contentOf (defaultFile), stateOf (p));
    EXPECT_EQ (treeIn (defaultFile)["Current_Selected_Preset"].toString(), "Default");
    EXPECT_FALSE ((bool) treeIn (defaultFile)["Preset_Has_Been_Modified"]);
    EXPECT_EQ (p.getPresetManager()->presetDirectory, folder);
    EXPECT_EQ (p.getPresetManager()->presetExtension, ".rcp");
}

TEST_F (PresetStore, LaterStartsLeaveAnExistingDefaultPresetUntouched)
{
    const auto defaultFile = dromlith::test::presetFolder().getChildFile ("Default.rcp");
    {
        // Scoped so the first processor is destroyed before the second is built, and the second
        // finds an existing Default.rcp.
        GuipluginAudioProcessor first;
        setParameter (first, "driveKnob", 0.9f);
        // Saving a non-default drive into Default.rcp makes any rewrite by the second processor
        // show up as changed bytes.
        first.getPresetManager()->savePreset (defaultFile);
    }
    const auto before = contentOf (defaultFile);

    GuipluginAudioProcessor second;
    EXPECT_EQ (contentOf (defaultFile), before);
    EXPECT_EQ (currentName (second), "Default");
    EXPECT_FALSE (isModified (second));
}

TEST_F (PresetStore, ConstructionClearsTheReadOnlyFlagOfDocuments)
{
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    documents.createDirectory();
    ASSERT_TRUE (documents.setReadOnly (true, false));

    GuipluginAudioProcessor p;

    struct stat info {};
    ASSERT_EQ (stat (documents.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_NE (info.st_mode & S_IWUSR, 0u);
}

TEST_F (PresetStore, SavingReplacesTheFileAndCarriesItsOwnName)
{
    GuipluginAudioProcessor p;
    auto* manager = p.getPresetManager();
    const auto lead = manager->presetDirectory.getChildFile ("Lead.rcp");

    // A longer old file must not leave a tail behind: the file is replaced, never appended to.
    juce::MemoryBlock junk (4096, true);
    // 4096 zero bytes are more than a saved state takes, so a tail left past the new end would
    // break the byte comparison below.
    ASSERT_TRUE (lead.replaceWithData (junk.getData(), junk.getSize()));

    setParameter (p, "outputKnob", 0.1f);
    // Marking the preset modified first checks that a save clears the flag.
    p.getValueTreeState().state.setProperty ("Preset_Has_Been_Modified", true, nullptr);
    EXPECT_TRUE (manager->savePreset (lead));

    // The name comes from the file name without its extension: Lead.rcp gives Lead.
    EXPECT_EQ (currentName (p), "Lead");
    EXPECT_FALSE (isModified (p));
    EXPECT_EQ (contentOf (lead), stateOf (p));
    EXPECT_EQ (treeIn (lead)["Current_Selected_Preset"].toString(), "Lead");
    EXPECT_FALSE ((bool) treeIn (lead)["Preset_Has_Been_Modified"]);
}

TEST_F (PresetStore, LoadingRestoresValuesAndTheStoredNameEvenAfterARename)
{
    GuipluginAudioProcessor p;
    auto* manager = p.getPresetManager();
    const auto lead = manager->presetDirectory.getChildFile ("Lead.rcp");

    setParameter (p, "hpKnob", 1.0f);
    manager->savePreset (lead);
    const auto bass = manager->presetDirectory.getChildFile ("Bass.rcp");
    // After the move the file is called Bass.rcp, but the name stored inside still reads Lead.
    ASSERT_TRUE (lead.moveFileTo (bass));

    setParameter (p, "hpKnob", 0.0f);
    p.getValueTreeState().state.setProperty ("Current_Selected_Preset", "Other", nullptr);
    manager->loadPreset (bass);

    // Normalised 1.0 on the 20 to 200 high-pass range is 200, the value saved before the knob went
    // to 0.
    EXPECT_FLOAT_EQ (p.getValueTreeState().getRawParameterValue ("hpKnob")->load(), 200.0f);
    // The name is taken from the stored state, not from the renamed file.
    EXPECT_EQ (currentName (p), "Lead");
}

TEST_F (PresetStore, AFailedSaveKeepsTheOldFileAndTheProperties)
{
    GuipluginAudioProcessor p;
    auto* manager = p.getPresetManager();

    // The longest name the file system takes: the file can exist, but the temporary file beside it,
    // whose name is longer, cannot be created, so the write fails.
    const auto target = manager->presetDirectory.getChildFile (juce::String::repeatedString ("n", 251) + ".rcp");
    // sizeof counts the terminating zero, so the file holds 17 bytes and the comparison below
    // includes that zero.
    const char oldBytes[] = "old preset bytes";
    {
        juce::FileOutputStream out (target);
        ASSERT_TRUE (out.openedOk());
        out.write (oldBytes, sizeof (oldBytes));
    }

    p.getValueTreeState().state.setProperty ("Current_Selected_Preset", "Before", nullptr);
    p.getValueTreeState().state.setProperty ("Preset_Has_Been_Modified", true, nullptr);

    // The 255-character name (251 n's plus .rcp) already exists, so the failure can only come from
    // writing it; the save must return false.
    EXPECT_FALSE (manager->savePreset (target));

    EXPECT_EQ (contentOf (target), juce::MemoryBlock (oldBytes, sizeof (oldBytes)));
    // The preset properties stay as they were because the write did not succeed.
    EXPECT_EQ (currentName (p), "Before");
    EXPECT_TRUE (isModified (p));
}

TEST_F (PresetStore, ASaveIntoAMissingFolderWritesNothingAndReportsIt)
{
    GuipluginAudioProcessor p;
    // The Missing folder does not exist, so the save has nowhere to write.
    const auto target = p.getPresetManager()->presetDirectory.getChildFile ("Missing/Lead.rcp");

    EXPECT_FALSE (p.getPresetManager()->savePreset (target));
    EXPECT_FALSE (target.exists());
    EXPECT_EQ (currentName (p), "Default");
}

TEST_F (PresetStore, ReadingSomethingThatIsNotAPresetChangesNothing)
{
    GuipluginAudioProcessor p;
    auto* manager = p.getPresetManager();
    setParameter (p, "driveKnob", 0.5f);
    const auto before = stateOf (p);

    // A directory with the preset extension, an empty file, and four bytes starting with a zero
    // are each loaded in turn and must fail.
    const auto folder = manager->presetDirectory.getChildFile ("AFolder.rcp");
    folder.createDirectory();
    manager->loadPreset (folder);

    const auto empty = manager->presetDirectory.getChildFile ("Empty.rcp");
    empty.create();
    manager->loadPreset (empty);

    const auto zeroLed = manager->presetDirectory.getChildFile ("Zero.rcp");
    const char bytes[] = { 0, 1, 2, 3 };
    zeroLed.replaceWithData (bytes, sizeof (bytes));
    manager->loadPreset (zeroLed);

    // Index -1 is outside presetFiles and the second argument is null; the call must do nothing.
    manager->loadPresetAt (-1, nullptr);

    // Byte equality with the earlier state shows that no load touched a parameter or a property.
    EXPECT_EQ (stateOf (p), before);
}

TEST_F (PresetStore, LoadPresetAtReadsTheListedFile)
{
    GuipluginAudioProcessor p;
    auto* manager = p.getPresetManager();
    const auto lead = manager->presetDirectory.getChildFile ("Lead.rcp");
    setParameter (p, "drymixKnob", 0.25f);
    manager->savePreset (lead);
    setParameter (p, "drymixKnob", 1.0f);

    // presetFiles is filled by hand so index 1 is Lead.rcp, whatever a folder scan would list.
    manager->presetFiles.add (manager->presetDirectory.getChildFile ("Default.rcp"));
    manager->presetFiles.add (lead);
    manager->loadPresetAt (1, nullptr);

    // Normalised 0.25 on the 0 to 100 dry-mix range is 25, the saved value, not the 100 set after
    // saving.
    EXPECT_FLOAT_EQ (p.getValueTreeState().getRawParameterValue ("drymixKnob")->load(), 25.0f);
}
