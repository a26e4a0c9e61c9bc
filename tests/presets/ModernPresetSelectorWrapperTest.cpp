// The preset bar: what it hands to its box, picks from the menu, stepping, and the 500 ms poll.
#include "common/TestHelpers.h"

#include "presets/ModernPresetSelectorWrapper.h"
#include "processor/GuipluginAudioProcessor.h"
#include "processor/ProcessorPresetManager.h"

#include <gtest/gtest.h>

using namespace dromlith::test;

namespace
{
class PresetBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = temp.get().getChildFile ("Presets");
        manager = std::make_unique<ProcessorPresetManager> (processor, processor.getValueTreeState(), root, ".rcp");
        root.getChildFile ("Default.rcp").deleteFile();

        // a and b in the folder, Bass (y, z) with Old (q) below it, User (x); each with its own drive.
        float drive = 0.0f;
        for (auto* path : { "a", "b", "User/x", "Bass/y", "Bass/z", "Bass/Old/q" })
        {
            const auto file = root.getChildFile (juce::String (path) + ".rcp");
            file.getParentDirectory().createDirectory();
            setDrive (drive += 0.05f);
            ASSERT_TRUE (manager->savePreset (file));
        }

        setName ("z");
    }

    void setDrive (float plain)
    {
        auto* p = processor.getValueTreeState().getParameter ("driveKnob");
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }

    void setName (const juce::String& name, bool modified = false)
    {
        auto& state = processor.getValueTreeState().state;
        state.setProperty (manager->currentPresetId, name, nullptr);
        state.setProperty (manager->presetModifiedId, modified, nullptr);
    }

    juce::String stateName()
    {
        return processor.getValueTreeState().state.getProperty (manager->currentPresetId).toString();
    }

    ScopedTempFolder temp;
    GuipluginAudioProcessor processor;
    juce::File root;
    std::unique_ptr<ProcessorPresetManager> manager;
};

std::vector<juce::String> namesIn (const std::vector<PresetCategory>& categories)
{
    std::vector<juce::String> names;
    for (const auto& c : categories)
    {
        names.push_back ("[" + c.name + "]");
        for (int i = 0; i < c.presetNames.size(); ++i)
            names.push_back (c.presetNames[i] + "=" + juce::String (c.presetIndices[(size_t) i]));
    }
    return names;
}
} // namespace

TEST_F (PresetBarTest, HandsTheCategoriesNameAndCurrentIndexToTheBox)
{
    ModernPresetSelectorWrapper bar (manager.get(), {});
    bar.setBounds (0, 0, 864, 100);
    const auto& box = bar.getSelector();

    // Factory first; the deeper Old/q is in no category.
    const std::vector<juce::String> expected { "[Factory]", "a=3", "b=4", "[Bass]", "y=0", "z=1", "[User]", "x=2" };
    EXPECT_EQ (namesIn (box.categories), expected);
    EXPECT_EQ (box.currentPresetName, "z");
    EXPECT_EQ (box.currentPresetIndex, 1);
    EXPECT_EQ (box.getBounds(), bar.getLocalBounds());
    EXPECT_EQ (bar.getCurrentPresetIndex(), 2); // position in the recursive list q, y, z, x, a, b
}

TEST_F (PresetBarTest, PickingInTheMenuLoadsThenTellsThenRefreshes)
{
    juce::StringArray calls;
    std::unique_ptr<ModernPresetSelectorWrapper> bar;
    bar = std::make_unique<ModernPresetSelectorWrapper> (manager.get(), [&]
    {
        // Called after the load and before the bar's own refresh.
        calls.add (stateName() + "/" + bar->getSelector().currentPresetName);
    });

    bar->getSelector().onPresetSelected (0); // y, as the menu numbers it
    EXPECT_EQ (calls, juce::StringArray ("y/z"));
    EXPECT_EQ (bar->getSelector().currentPresetName, "y");
    EXPECT_EQ (bar->getSelector().currentPresetIndex, 0);
    EXPECT_NEAR (processor.getValueTreeState().getRawParameterValue ("driveKnob")->load(), 0.20f, 1.0e-5f);

    // An index outside the numbering loads nothing, but still tells and refreshes.
    bar->getSelector().onPresetSelected (5);
    EXPECT_EQ (stateName(), "y");
    EXPECT_EQ (calls.size(), 2);
}

TEST_F (PresetBarTest, NextAndPreviousReachTheDeeperPresetAndWrap)
{
    ModernPresetSelectorWrapper bar (manager.get(), {});

    struct Case { bool next; const char* expected; };
    const Case steps[] = { { true, "x" }, { true, "a" }, { true, "b" }, { true, "q" }, { true, "y" },
                           { false, "q" }, { false, "b" } };

    for (const auto& s : steps)
    {
        s.next ? bar.loadNextPreset() : bar.loadPreviousPreset();
        EXPECT_EQ (stateName(), s.expected);
        EXPECT_EQ (bar.getSelector().currentPresetName, s.expected);
    }

    // q has no number: the box then marks nothing.
    bar.loadNextPreset();
    EXPECT_EQ (stateName(), "q");
    EXPECT_EQ (bar.getSelector().currentPresetIndex, -1);
}

TEST_F (PresetBarTest, SaveAndDeleteRefreshTheBox)
{
    ModernPresetSelectorWrapper bar (manager.get(), {});

    EXPECT_EQ (bar.savePreset ("Lead", "User"), PresetLibrary::SaveResult::saved);
    EXPECT_EQ (bar.getSelector().currentPresetName, "Lead");
    EXPECT_EQ (bar.getSelector().currentPresetIndex, 2); // Bass y 0, z 1, User Lead 2, x 3

    EXPECT_EQ (bar.savePreset ("../Out", "User"), PresetLibrary::SaveResult::refusedName);
    EXPECT_EQ (bar.getSelector().currentPresetName, "Lead");

    bar.deleteCurrentPreset();
    EXPECT_FALSE (root.getChildFile ("User/Lead.rcp").exists());
    EXPECT_EQ (bar.getSelector().currentPresetName, "");
    EXPECT_EQ (bar.getSelector().currentPresetIndex, -1);

    // A second delete finds nothing.
    bar.deleteCurrentPreset();
    EXPECT_EQ (bar.getSelector().categories.size(), 3u);
}

TEST_F (PresetBarTest, ThePollFollowsTheStateProperties)
{
    ModernPresetSelectorWrapper bar (manager.get(), {});
    ASSERT_EQ (bar.getSelector().currentPresetName, "z");

    setName ("x", true);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return bar.getSelector().currentPresetName == "x*"; }, 1500));
    EXPECT_EQ (bar.getSelector().currentPresetIndex, 2); // still marked while modified

    // Folder changes alone wait for the next refresh.
    root.getChildFile ("Bass/y.rcp").deleteFile();
    runMessageLoopFor (600);
    EXPECT_EQ (bar.getSelector().categories[1].presetNames.size(), 2);
    bar.refresh();
    EXPECT_EQ (bar.getSelector().categories[1].presetNames.size(), 1);
}
