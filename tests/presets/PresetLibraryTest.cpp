// The preset bar's folder model: categories, global numbering, file order, the recursive list,
// next and previous with wrap-around, load by index, save, delete, and walks through links.
#include "common/TestHelpers.h"
#include "presets/PresetStoreFixture.h"

#include "presets/PresetLibrary.h"
#include "processor/GuipluginAudioProcessor.h"
#include "processor/PresetBox.h"
#include "processor/ProcessorPresetManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include <unistd.h>

using dromlith::test::ScopedTempFolder;

namespace
{
const juce::String ext (".rcp");

/** Creates the preset files named by relative paths without extension ("Bass/y"). */
void makePresets (const juce::File& root, std::initializer_list<const char*> paths)
{
    for (auto* path : paths)
    {
        const auto file = root.getChildFile (juce::String (path) + ext);
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithText (path));
    }
}

std::vector<juce::String> namesOf (const std::vector<juce::File>& files)
{
    std::vector<juce::String> names;
    for (const auto& f : files)
        names.push_back (f.getFileNameWithoutExtension());
    return names;
}

std::vector<juce::String> names (std::initializer_list<const char*> list)
{
    return { list.begin(), list.end() };
}

struct CategoryView
{
    juce::String name;
    std::vector<juce::String> presets;
    std::vector<int> indices;

    bool operator== (const CategoryView& o) const
    {
        return name == o.name && presets == o.presets && indices == o.indices;
    }
};

std::ostream& operator<< (std::ostream& os, const CategoryView& c)
{
    os << c.name << " {";
    for (size_t i = 0; i < c.presets.size(); ++i)
        os << " " << c.presets[i] << "=" << (i < c.indices.size() ? c.indices[i] : -99);
    return os << " }";
}

std::vector<CategoryView> viewOf (const std::vector<PresetCategory>& categories)
{
    std::vector<CategoryView> views;
    for (const auto& c : categories)
    {
        CategoryView v { c.name, {}, c.presetIndices };
        for (const auto& n : c.presetNames)
            v.presets.push_back (n);
        views.push_back (v);
    }
    return views;
}


/** The layout of the examples: a and b in the folder, Bass (y, z), User (x), Bass/Old (q). */
void makeExampleFolder (const juce::File& root, bool withDeeperFolder)
{
    makePresets (root, { "a", "b", "User/x", "Bass/y", "Bass/z" });
    if (withDeeperFolder)
        makePresets (root, { "Bass/Old/q" });
}
} // namespace

//==============================================================================
TEST (PresetLibrary, CategoriesAndGlobalNumberingOfTheExampleFolder)
{
    ScopedTempFolder temp;
    makeExampleFolder (temp.get(), true);

    const auto scan = PresetLibrary::scanCategories (temp.get(), ext, "z");

    const std::vector<CategoryView> expected {
        { "Factory", names ({ "a", "b" }), { 3, 4 } },
        { "Bass", names ({ "y", "z" }), { 0, 1 } },
        { "User", names ({ "x" }), { 2 } },
    };
    EXPECT_EQ (viewOf (scan.categories), expected);
    EXPECT_EQ (scan.currentIndex, 1);

    // The deeper folder gets no number and no category, but the recursive list holds it first.
    std::vector<juce::File> recursive;
    PresetLibrary::collectPresetFiles (temp.get(), ext, recursive);
    EXPECT_EQ (namesOf (recursive), names ({ "q", "y", "z", "x", "a", "b" }));

    EXPECT_EQ (namesOf (PresetLibrary::listInGlobalOrder (temp.get(), ext)), names ({ "y", "z", "x", "a", "b" }));
}

TEST (PresetLibrary, CurrentIndexFollowsTheDisplayName)
{
    ScopedTempFolder temp;
    makeExampleFolder (temp.get(), false);
    makePresets (temp.get(), { "User/Lead", "Bass/Lead", "User/a" });

    // Numbering: Bass {Lead 0, y 1, z 2}, User {a 3, Lead 4, x 5}, Factory {a 6, b 7}.
    struct Case { const char* displayName; int expected; };
    const Case cases[] = {
        { "x", 5 },
        { "b", 7 },
        { "b*", 7 },       // the modified marker is ignored
        { "b**", 7 },
        { "", -1 },
        { "nothing", -1 },
        { "B", -1 },       // names compare exactly
        { "Lead", 4 },     // duplicates: the last in the numbering
        { "a", 6 },        // a "Factory" preset wins over a sub-folder's preset of the same name
    };

    for (const auto& c : cases)
        EXPECT_EQ (PresetLibrary::scanCategories (temp.get(), ext, c.displayName).currentIndex, c.expected)
            << "display name \"" << c.displayName << "\"";
}

TEST (PresetLibrary, FileOrderIsPlainAndIgnoresCase)
{
    struct Case { std::vector<const char*> files; std::vector<juce::String> sorted; };
    const Case cases[] = {
        { { "Preset 2", "Preset 10", "Preset 1" }, names ({ "Preset 1", "Preset 10", "Preset 2" }) },
        { { "beta", "Alpha", "alpha2", "Gamma" }, names ({ "Alpha", "alpha2", "beta", "Gamma" }) },
        { { "b", "A", "c", "_x", "1" }, names ({ "1", "A", "b", "c", "_x" }) },
        { { "zz", ".hidden" }, names ({ ".hidden", "zz" }) }, // hidden files are listed too
    };

    for (const auto& c : cases)
    {
        ScopedTempFolder temp;
        for (auto* f : c.files)
            makePresets (temp.get(), { f });

        EXPECT_EQ (namesOf (PresetLibrary::listPresetFiles (temp.get(), ext)), c.sorted);
    }
}

TEST (PresetLibrary, ListingsTakeOnlyPresetFilesAndFolders)
{
    ScopedTempFolder temp;
    makePresets (temp.get(), { "keep", "Loud/one" });
    temp.get().getChildFile ("notes.txt").replaceWithText ("x");
    temp.get().getChildFile ("UPPER.RCP").replaceWithText ("x");
    temp.get().getChildFile ("Empty").createDirectory();
    temp.get().getChildFile ("Folder.rcp").createDirectory(); // a folder is never a preset
    temp.get().getChildFile ("Synth.Bass").createDirectory();
    makePresets (temp.get(), { "Synth.Bass/s" });

    EXPECT_EQ (namesOf (PresetLibrary::listPresetFiles (temp.get(), ext)), names ({ "keep", "UPPER" }));

    const auto scan = PresetLibrary::scanCategories (temp.get(), ext, {});
    const std::vector<CategoryView> expected {
        { "Factory", names ({ "keep", "UPPER" }), { 2, 3 } },
        { "Loud", names ({ "one" }), { 0 } },
        { "Synth", names ({ "s" }), { 1 } }, // a folder's name is taken without its extension
    };
    EXPECT_EQ (viewOf (scan.categories), expected);
}

TEST (PresetLibrary, EmptyOrMissingFolderGivesNothing)
{
    ScopedTempFolder temp;
    temp.get().getChildFile ("Empty/Deeper").createDirectory();

    for (const auto& folder : { temp.get(), temp.get().getChildFile ("missing") })
    {
        const auto scan = PresetLibrary::scanCategories (folder, ext, "a");
        EXPECT_TRUE (scan.categories.empty());
        EXPECT_EQ (scan.currentIndex, -1);

        std::vector<juce::File> files;
        PresetLibrary::collectPresetFiles (folder, ext, files);
        EXPECT_TRUE (files.empty());
        EXPECT_EQ (PresetLibrary::findPresetFile (folder, "a", ext), juce::File());
    }
}

TEST (PresetLibrary, FindPresetFileSearchesAllDepths)
{
    ScopedTempFolder temp;
    makeExampleFolder (temp.get(), true);

    EXPECT_EQ (PresetLibrary::findPresetFile (temp.get(), "q", ext), temp.get().getChildFile ("Bass/Old/q.rcp"));
    EXPECT_EQ (PresetLibrary::findPresetFile (temp.get(), "x", ext), temp.get().getChildFile ("User/x.rcp"));
    EXPECT_EQ (PresetLibrary::findPresetFile (temp.get(), "X", ext), juce::File());
}

//==============================================================================
// Links: followed, but a link back into a folder being walked must not make a walk endless.
TEST (PresetLibrary, LinksAreFollowedButLoopsEnd)
{
    ScopedTempFolder temp;
    const auto root = temp.get().getChildFile ("Presets");
    makeExampleFolder (root, true);

    const auto elsewhere = temp.get().getChildFile ("Elsewhere");
    makePresets (elsewhere, { "linked" });

    // A link into another folder is walked; links back to the root and to a parent are loops.
    ASSERT_EQ (symlink (elsewhere.getFullPathName().toRawUTF8(), root.getChildFile ("Bass/Old/Outside").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (symlink ("../..", root.getChildFile ("Bass/Old/Up").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (symlink (root.getFullPathName().toRawUTF8(), root.getChildFile ("User/Root").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (symlink (".", root.getChildFile ("User/Self").getFullPathName().toRawUTF8()), 0);

    std::vector<juce::File> files;
    PresetLibrary::collectPresetFiles (root, ext, files);
    EXPECT_EQ (namesOf (files), names ({ "linked", "q", "y", "z", "x", "a", "b" }));

    EXPECT_EQ (PresetLibrary::findPresetFile (root, "linked", ext).getFileName(), "linked.rcp");
    EXPECT_EQ (PresetLibrary::findPresetFile (root, "missing", ext), juce::File());

    // A direct sub-folder that links to the root is listed once as a category, not walked deeper.
    const auto scan = PresetLibrary::scanCategories (root, ext, {});
    ASSERT_FALSE (scan.categories.empty());
    EXPECT_EQ (scan.categories.front().name, "Factory");
}

TEST (PresetLibrary, TheRootReachedThroughALinkStillEnds)
{
    ScopedTempFolder temp;
    const auto real = temp.get().getChildFile ("Real");
    makePresets (real, { "p", "Sub/s" });
    ASSERT_EQ (symlink ("..", real.getChildFile ("Sub/Back").getFullPathName().toRawUTF8()), 0);

    const auto viaLink = temp.get().getChildFile ("ViaLink");
    ASSERT_EQ (symlink (real.getFullPathName().toRawUTF8(), viaLink.getFullPathName().toRawUTF8()), 0);

    std::vector<juce::File> files;
    PresetLibrary::collectPresetFiles (viaLink, ext, files);
    EXPECT_EQ (namesOf (files), names ({ "s", "p" }));
    EXPECT_EQ (PresetLibrary::findPresetFile (viaLink, "nope", ext), juce::File());
}

//==============================================================================
TEST (PresetLibrary, SafeNames)
{
    ScopedTempFolder temp;
    const auto user = temp.get().getChildFile ("User");

    struct Case { const char* name; bool safe; };
    const Case cases[] = {
        { "Lead", true },
        { "My Preset 2", true },
        { "   ", true },        // spaces only stay as typed
        { " padded ", true },
        { "a.b", true },
        { "...", true },
        { "~", false },         // a leading "~" names the home folder
        { "~user", false },
        { "a~", true },
        { "", false },
        { ".", false },
        { "..", false },
        { "../Escape", false },
        { "Sub/Name", false },
        { "/etc/passwd", false },
        { "back\\slash", false },
        { "/", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (PresetLibrary::isSafePresetName (c.name, user, ext), c.safe) << "name \"" << c.name << "\"";
}

//==============================================================================
// Operations on a preset store whose folder is a temporary folder of the test.
class PresetLibraryStore : public dromlith::test::PresetStoreFixture
{
protected:
    void SetUp() override
    {
        PresetStoreFixture::SetUp();
        setName ("");
    }

    void setName (const juce::String& name, bool modified = false)
    {
        processor.getValueTreeState().state.setProperty (manager->currentPresetId, name, nullptr);
        processor.getValueTreeState().state.setProperty (manager->presetModifiedId, modified, nullptr);
    }

    /** Saves presets whose drive value tells them apart. */
    void savePresets (std::initializer_list<const char*> paths)
    {
        for (auto* path : paths)
        {
            setDrive (0.01f * (float) (++counter));
            const auto file = root.getChildFile (juce::String (path) + ext);
            file.getParentDirectory().createDirectory();
            ASSERT_TRUE (manager->savePreset (file));
            drives[path] = counter;
        }
    }

    std::map<juce::String, int> drives;
    int counter = 0;
};

TEST_F (PresetLibraryStore, NextAndPreviousStepThroughTheRecursiveListWithWrapAround)
{
    savePresets ({ "a", "b", "User/x", "Bass/y", "Bass/z", "Bass/Old/q" });
    // Recursive list: q, y, z, x, a, b.

    struct Case { const char* from; bool next; const char* expected; };
    const Case cases[] = {
        { "z", true, "x" },
        { "b", true, "q" },   // after the last the first
        { "q", false, "b" },  // before the first the last
        { "x", false, "z" },
        { "", true, "q" },    // no current preset: next loads the first
        { "", false, "b" },   // and previous the last
        { "gone", true, "q" },
        { "y", true, "z" },
    };

    for (const auto& c : cases)
    {
        setName (c.from, true);
        ASSERT_TRUE (c.next ? PresetLibrary::loadNextPreset (*manager) : PresetLibrary::loadPreviousPreset (*manager));
        EXPECT_EQ (currentName(), c.expected) << (c.next ? "next from " : "previous from ") << c.from;
    }
}

TEST_F (PresetLibraryStore, NextAndPreviousDoNothingWithoutPresets)
{
    root.getChildFile ("Empty").createDirectory();
    setName ("kept", true);

    EXPECT_FALSE (PresetLibrary::loadNextPreset (*manager));
    EXPECT_FALSE (PresetLibrary::loadPreviousPreset (*manager));
    EXPECT_EQ (currentName(), "kept");
}

TEST_F (PresetLibraryStore, DuplicateNamesStepFromTheFileLoaded)
{
    savePresets ({ "Bass/Lead", "User/Lead", "Zed" });
    // Recursive list: Bass/Lead, User/Lead, Zed. Numbering: Bass/Lead 0, User/Lead 1, Zed 2.

    // A name alone (a state the host restored) starts at the first file of that name, and the menu
    // marks the last one numbered.
    setName ("Lead");
    EXPECT_EQ (PresetLibrary::getCurrentPresetIndex (*manager), 0);
    EXPECT_EQ (PresetLibrary::scanCategories (root, ext, "Lead").currentIndex, 1);

    // From then on each step goes on from the file it loaded, past the second Lead.
    for (const char* expected : { "User/Lead", "Zed", "Bass/Lead", "User/Lead" })
    {
        ASSERT_TRUE (PresetLibrary::loadNextPreset (*manager));
        EXPECT_EQ (manager->getCurrentPresetFile(), root.getChildFile (juce::String (expected) + ext));
        EXPECT_NEAR (processor.getValueTreeState().getRawParameterValue ("driveKnob")->load(),
                     0.01f * (float) drives[expected], 1.0e-6f);
    }
}

TEST_F (PresetLibraryStore, LoadByGlobalIndex)
{
    savePresets ({ "a", "b", "User/x", "Bass/y", "Bass/z", "Bass/Old/q" });
    const char* byIndex[] = { "Bass/y", "Bass/z", "User/x", "a", "b" };

    for (int i = 0; i < 5; ++i)
    {
        setName ("");
        ASSERT_TRUE (PresetLibrary::loadPresetAtIndex (*manager, i));
        EXPECT_EQ (currentName(), juce::String (byIndex[i]).fromLastOccurrenceOf ("/", false, false));
        EXPECT_NEAR (processor.getValueTreeState().getRawParameterValue ("driveKnob")->load(),
                     0.01f * (float) drives[byIndex[i]], 1.0e-6f);
    }

    for (int outside : { -1, 5, 100 })
    {
        setName ("before");
        EXPECT_FALSE (PresetLibrary::loadPresetAtIndex (*manager, outside));
        EXPECT_EQ (currentName(), "before");
    }
}

TEST_F (PresetLibraryStore, SaveIntoCategories)
{
    setDrive (0.3f);

    struct Case { const char* name; const char* category; const char* expectedPath; };
    const Case cases[] = {
        { "Mine", "User", "User/Mine.rcp" },      // the category folder is created
        { "Top", "Factory", "Top.rcp" },          // "Factory" is the preset folder itself
        { "   ", "User", "User/   .rcp" },        // spaces only are kept
        { "Deep", "New", "New/Deep.rcp" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (PresetLibrary::savePreset (*manager, c.name, c.category), PresetLibrary::SaveResult::saved);
        EXPECT_TRUE (root.getChildFile (c.expectedPath).existsAsFile()) << c.expectedPath;
        EXPECT_EQ (currentName(), c.name);
    }

    // An existing name is replaced.
    setDrive (0.5f);
    EXPECT_EQ (PresetLibrary::savePreset (*manager, "Mine", "User"), PresetLibrary::SaveResult::saved);
    setDrive (0.1f);
    manager->loadPreset (root.getChildFile ("User/Mine.rcp"));
    EXPECT_NEAR (processor.getValueTreeState().getRawParameterValue ("driveKnob")->load(), 0.5f, 1.0e-6f);
}

TEST_F (PresetLibraryStore, SaveRefusesNamesThatLeaveTheCategoryFolder)
{
    setName ("Before", true);

    for (auto* name : { "../Escape", "..", ".", "a/b", "/tmp/abs", "x\\y", "" })
    {
        EXPECT_EQ (PresetLibrary::savePreset (*manager, name, "User"), PresetLibrary::SaveResult::refusedName) << name;
        EXPECT_EQ (currentName(), "Before");
    }

    EXPECT_EQ (PresetLibrary::savePreset (*manager, "ok", "../Out"), PresetLibrary::SaveResult::refusedName);

    std::vector<juce::File> files;
    PresetLibrary::collectPresetFiles (temp.get(), ext, files);
    EXPECT_TRUE (files.empty());
    EXPECT_FALSE (temp.get().getChildFile ("Escape.rcp").exists());
}

TEST_F (PresetLibraryStore, SaveReportsAFailedWrite)
{
    // A folder that is not empty where the file should go.
    ASSERT_TRUE (root.getChildFile ("User/Blocked.rcp").createDirectory());
    ASSERT_TRUE (root.getChildFile ("User/Blocked.rcp/inside").replaceWithText ("x"));
    EXPECT_EQ (PresetLibrary::savePreset (*manager, "Blocked", "User"), PresetLibrary::SaveResult::writeFailed);
}

TEST_F (PresetLibraryStore, DeleteRemovesTheCurrentPresetOnly)
{
    savePresets ({ "a", "User/x" });
    setDrive (0.4f);
    setName ("x", true);

    ASSERT_TRUE (PresetLibrary::deleteCurrentPreset (*manager));
    EXPECT_FALSE (root.getChildFile ("User/x.rcp").exists());
    EXPECT_TRUE (root.getChildFile ("a.rcp").exists());
    EXPECT_EQ (currentName(), "");
    EXPECT_EQ (PresetLibrary::getDisplayName (*manager), "");
    EXPECT_NEAR (processor.getValueTreeState().getRawParameterValue ("driveKnob")->load(), 0.4f, 1.0e-6f);

    // A second delete finds nothing and changes nothing.
    setName ("", true);
    EXPECT_FALSE (PresetLibrary::deleteCurrentPreset (*manager));
    EXPECT_EQ (PresetLibrary::getDisplayName (*manager), "*");
    EXPECT_TRUE (root.getChildFile ("a.rcp").exists());
}

TEST_F (PresetLibraryStore, DisplayName)
{
    setName ("Warm", false);
    EXPECT_EQ (PresetLibrary::getDisplayName (*manager), "Warm");
    setName ("Warm", true);
    EXPECT_EQ (PresetLibrary::getDisplayName (*manager), "Warm*");

    processor.getValueTreeState().state.removeProperty (manager->currentPresetId, nullptr);
    processor.getValueTreeState().state.removeProperty (manager->presetModifiedId, nullptr);
    EXPECT_EQ (PresetLibrary::getDisplayName (*manager), "");
}

//==============================================================================
// Categories that link to each other, and a link to the file-system root: every walk takes each
// real folder once and every action stays quick, while a linked category that is no loop stays.
// How quick each action stays on such folders is measured by bench/PresetWalkBench.cpp.
TEST_F (PresetLibraryStore, LinkedFoldersAreWalkedOnceByEveryAction)
{
    savePresets ({ "r", "C1/p1", "C2/p2", "C3/p3", "C4/p4", "C5/p5", "C6/p6", "C7/p7" });

    for (int i = 1; i <= 7; ++i)
        for (int j = 1; j <= 7; ++j)
        {
            if (i != j)
            {
                ASSERT_EQ (symlink (("../C" + juce::String (j)).toRawUTF8(),
                                   root.getChildFile ("C" + juce::String (i) + "/L" + juce::String (j)).getFullPathName().toRawUTF8()), 0);
            }
        }

    const auto elsewhere = temp.get().getChildFile ("Elsewhere");
    makePresets (elsewhere, { "outside" });
    ASSERT_EQ (symlink (elsewhere.getFullPathName().toRawUTF8(), root.getChildFile ("Linked").getFullPathName().toRawUTF8()), 0);

    const auto expected = names ({ "p1", "p2", "p3", "p4", "p5", "p6", "p7", "outside", "r" });
    const auto everything = root.getChildFile ("Everything");

    for (bool throughRoot : { false, true })
    {
        SCOPED_TRACE (throughRoot ? "with Everything -> /" : "categories linked to each other");

        if (throughRoot)
        {
            ASSERT_EQ (symlink ("/", everything.getFullPathName().toRawUTF8()), 0);
        }

        {
            SCOPED_TRACE ("recursive list");
            std::vector<juce::File> files;
            PresetLibrary::collectPresetFiles (root, ext, files);

            // Through "/" the walk also meets whatever presets the machine holds outside this test's
            // folder (other test runs' among them); ours are still listed once each.
            const auto elsewhereOnTheMachine = [&] (const juce::File& f)
            {
                return f.isAChildOf (everything) && ! juce::File ("/" + f.getRelativePathFrom (everything)).isAChildOf (temp.get());
            };
            files.erase (std::remove_if (files.begin(), files.end(), elsewhereOnTheMachine), files.end());
            EXPECT_EQ (namesOf (files), expected);
        }

        {
            SCOPED_TRACE ("categories");
            const auto scan = PresetLibrary::scanCategories (root, ext, "p3");
            std::vector<juce::String> categoryNames;
            for (const auto& c : scan.categories)
                categoryNames.push_back (c.name);

            // "/" holds no presets of its own, so "Everything" makes no category.
            EXPECT_EQ (categoryNames, names ({ "Factory", "C1", "C2", "C3", "C4", "C5", "C6", "C7", "Linked" }));
            EXPECT_EQ (scan.currentIndex, 2);
        }

        // Next steps from the last preset saved (p7) over "outside", which holds no state, to r;
        // in the second round, with no position left, from the first. Through "/" the last file
        // may be anyone's.
        EXPECT_TRUE (PresetLibrary::loadNextPreset (*manager));
        EXPECT_EQ (currentName(), juce::String (throughRoot ? "p1" : "r"));
        EXPECT_TRUE (PresetLibrary::loadPreviousPreset (*manager));
        EXPECT_TRUE (throughRoot || currentName() == "p7") << currentName();
        EXPECT_EQ (PresetLibrary::findPresetFile (root, "missing", ext), juce::File());

        // A state the host restored names its preset but not its file.
        manager->forgetPresetFiles();
        setName ("p3");
        EXPECT_EQ (PresetLibrary::getCurrentPresetFile (*manager), root.getChildFile ("C3/p3.rcp"));
        setName ("missing");
        EXPECT_EQ (PresetLibrary::getCurrentPresetIndex (*manager), -1);

        PresetBox box (*manager);
        EXPECT_GE (manager->presetFiles.size(), 9);
    }

    ::unlink (everything.getFullPathName().toRawUTF8());
}
