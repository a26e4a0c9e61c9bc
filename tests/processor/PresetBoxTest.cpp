/*
 * Tests a preset combo box built over a processor's preset manager. Each test starts from an
 * emptied preset folder and writes its presets as saved processor states that differ only in the
 * drive value, so reading the drive back shows which preset loaded. The box is built after the
 * files exist and is expected to list them at once: sub-folders come first at every level, and
 * item ids and the manager's presetFiles follow menu order. Loading a picked preset and the tree
 * state's write-back both run on the message loop, so tests pump it before checking the state
 * tree.
 */
#include "common/TestHelpers.h"
#include "processor/GuipluginAudioProcessor.h"
#include "processor/PresetBox.h"
#include "processor/ProcessorPresetManager.h"

#include <gtest/gtest.h>

namespace
{
class PresetBoxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The whole folder goes before the processor is built, so no preset left by an earlier
        // test reaches the new manager's list.
        dromlith::test::presetFolder().deleteRecursively();
        processor = std::make_unique<GuipluginAudioProcessor>();
        manager = processor->getPresetManager();
        folder = manager->presetDirectory;
        folder.getChildFile ("Default.rcp").deleteFile(); // each test lays out its own folder
    }

    void TearDown() override
    {
        dromlith::test::runMessageLoopFor (20); // let posted change notifications go before the box dies
        processor.reset();
        dromlith::test::presetFolder().deleteRecursively();
    }

    // Saves the processor's state with the given drive value under folder/relativePath.
    void makePreset (const juce::String& relativePath, float driveNormalised = 0.5f)
    {
        // relativePath may hold slashes, as in "Bass/Old/q"; creating the parent first lets such
        // nested presets be saved.
        const auto file = folder.getChildFile (relativePath + ".rcp");
        file.getParentDirectory().createDirectory();
        // The drive value is what tells presets apart when one is loaded back.
        setParameter ("driveKnob", driveNormalised);
        ASSERT_TRUE (manager->savePreset (file));
    }

    void setParameter (const char* id, float normalised)
    {
        // The value is normalised to 0..1; notifying lets the tree state pick it up and write it
        // into the state tree on its timer.
        processor->getValueTreeState().getParameter (id)->setValueNotifyingHost (normalised);
    }

    juce::ValueTree& state() { return processor->getValueTreeState().state; }

    static juce::StringArray namesOf (const juce::Array<juce::File>& files)
    {
        juce::StringArray names;
        for (const auto& f : files)
            names.add (f.getFileNameWithoutExtension());
        return names;
    }

    // "name(id)" for items, "name[...]" for sub-menus, in menu order.
    static juce::String describe (const juce::PopupMenu& menu)
    {
        juce::StringArray parts;
        // The iterator visits one menu level only, so sub-menus are walked by the recursive call
        // and shown nested in brackets.
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            parts.add (item.subMenu != nullptr ? item.text + "[" + describe (*item.subMenu) + "]"
                                               : item.text + "(" + juce::String (item.itemID) + ")");
        }
        return parts.joinIntoString (" ");
    }

    std::unique_ptr<GuipluginAudioProcessor> processor;
    ProcessorPresetManager* manager = nullptr;
    juce::File folder;
};
} // namespace

TEST_F (PresetBoxTest, ListsSubFoldersFirstAndNumbersPresetsInMenuOrder)
{
    for (const auto* path : { "a", "b", "Bass/y", "Bass/Old/q" })
        makePreset (path);

    PresetBox box (*manager);

    // Sub-folders sort before files at each level (Old before y inside Bass, Bass before a and b),
    // and ids 1 to 4 follow that order, as presetFiles does.
    EXPECT_EQ (describe (*box.getRootMenu()), "Bass[Old[q(1)] y(2)] a(3) b(4)");
    EXPECT_EQ (namesOf (manager->presetFiles), (juce::StringArray { "q", "y", "a", "b" }));
    EXPECT_EQ (box.getNumItems(), 4);
}

TEST_F (PresetBoxTest, SortsNaturallyWithCaseIgnored)
{
    for (const auto* path : { "Preset 10", "preset 3", "Preset 2" })
        makePreset (path);

    PresetBox box (*manager);
    // Digits compare as numbers, 2 < 3 < 10, not as text; case is ignored, so "preset 3" falls
    // between the capitalised names.
    EXPECT_EQ (namesOf (manager->presetFiles), (juce::StringArray { "Preset 2", "preset 3", "Preset 10" }));
}

TEST_F (PresetBoxTest, PickingLoadsWithoutMarkingModifiedAndAMoveMarksIt)
{
    makePreset ("Clean", 0.1f);
    makePreset ("Dirty", 0.9f);
    PresetBox box (*manager);
    dromlith::test::runMessageLoopFor (20);

    box.setSelectedItemIndex (0, juce::sendNotificationSync);
    // The load that follows the selection finishes only once the message loop has run.
    dromlith::test::runMessageLoopFor (100);

    EXPECT_NEAR (processor->getValueTreeState().getParameter ("driveKnob")->getValue(), 0.1f, 1e-4f);
    EXPECT_EQ (state()["Current_Selected_Preset"].toString(), "Clean");
    EXPECT_FALSE ((bool) state()["Preset_Has_Been_Modified"]);

    setParameter ("driveKnob", 0.3f);
    // The tree state writes values into the tree on a timer whose interval grows up to 500 ms.
    EXPECT_TRUE (dromlith::test::runMessageLoopUntil ([this] { return (bool) state()["Preset_Has_Been_Modified"]; }));

    box.refreshPresetList();
    // The trailing asterisk shows the modified marker only after a refresh rebuilds the text.
    EXPECT_EQ (box.getText(), "Clean*");

    // Saving (what saveCurrentPreset does once the chooser has given a file) clears the marker.
    manager->writePreset (&box, folder.getChildFile ("Clean.rcp"));
    box.refreshPresetList();
    EXPECT_FALSE ((bool) state()["Preset_Has_Been_Modified"]);
    EXPECT_EQ (box.getText(), "Clean");
}

TEST_F (PresetBoxTest, NextAndPreviousWrapAround)
{
    for (const auto* path : { "One", "Three", "Two" })
        makePreset (path);

    PresetBox box (*manager);
    // Clearing the selection without a notification starts the wrap checks from nothing selected
    // and loads nothing.
    box.setSelectedItemIndex (-1, juce::dontSendNotification);

    box.selectPreviousPreset(); // none selected: the last
    EXPECT_EQ (box.getSelectedItemIndex(), 2);
    box.selectNextPreset(); // past the last: the first
    EXPECT_EQ (box.getSelectedItemIndex(), 0);
    box.selectPreviousPreset(); // before the first: the last
    EXPECT_EQ (box.getSelectedItemIndex(), 2);

    dromlith::test::runMessageLoopFor (50); // the asynchronous change loads the selected preset
    // Menu order is One, Three, Two, so index 2 is "Two".
    EXPECT_EQ (state()["Current_Selected_Preset"].toString(), "Two");
}

TEST_F (PresetBoxTest, DeletingRemovesTheFileAndEmptiesTheName)
{
    makePreset ("Gone");
    makePreset ("Kept");
    PresetBox box (*manager);
    box.setSelectedItemIndex (0, juce::sendNotificationSync);
    dromlith::test::runMessageLoopFor (50);

    // Deleting the selected file also clears the stored name, the modified marker and the
    // selection.
    box.deleteSelectedPreset();

    EXPECT_FALSE (folder.getChildFile ("Gone.rcp").exists());
    EXPECT_TRUE (folder.getChildFile ("Kept.rcp").exists());
    EXPECT_EQ (state()["Current_Selected_Preset"].toString(), "");
    EXPECT_FALSE ((bool) state()["Preset_Has_Been_Modified"]);
    EXPECT_EQ (box.getSelectedItemIndex(), -1);
    EXPECT_TRUE (box.getText().isEmpty());
    EXPECT_EQ (box.getTextWhenNothingSelected(), "No Preset Selected");
    EXPECT_EQ (namesOf (manager->presetFiles), (juce::StringArray { "Kept" }));
}

TEST_F (PresetBoxTest, AnEmptyFolderOffersNothing)
{
    PresetBox box (*manager);
    EXPECT_EQ (box.getNumItems(), 0);
    EXPECT_EQ (box.getTextWhenNoChoicesAvailable(), "No Presets In Directory");

    // With no items, stepping either way leaves the selection at -1.
    box.selectNextPreset();
    box.selectPreviousPreset();
    EXPECT_EQ (box.getSelectedItemIndex(), -1);
}

TEST (PresetBoxStatic, DeleteFileIfExistsOnlyDeletesFiles)
{
    dromlith::test::ScopedTempFolder temp;
    const auto file = temp.get().getChildFile ("x.rcp");
    file.create();

    // It returns true only when an existing file was removed: a missing file gives false, and a
    // directory gives false and is left in place.
    EXPECT_TRUE (PresetBox::deleteFileIfExists (file));
    EXPECT_FALSE (file.exists());
    EXPECT_FALSE (PresetBox::deleteFileIfExists (file));
    EXPECT_FALSE (PresetBox::deleteFileIfExists (temp.get()));
    EXPECT_TRUE (temp.get().isDirectory());
}
