/*
 * Checks how the preset folder is set up on POSIX systems. It covers the PresetFolder helper that
 * adds owner write permission, its check for a usable HOME, and what constructing
 * GuipluginAudioProcessor does to the Documents and home folders. Modes are read with lstat and
 * set with chmod through two small helpers, so a symlink's own mode is seen rather than its
 * target's. The fixture tests share the run's HOME and Documents folders, so TearDown sets both
 * back to 0700 and removes the folders and user-dirs file the tests may have created.
 */
#include "common/TestHelpers.h"
#include "processor/GuipluginAudioProcessor.h"
#include "processor/PresetFolder.h"
#include "processor/ProcessorPresetManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

using dromlith::test::ScopedTempFolder;

namespace
{
// Returns the path's own permission bits, masked with 07777 so the file type is dropped; lstat
// does not follow a final symlink. On failure it returns 0xffff, which is above 07777 and so never
// equals a masked mode, so a failed read never matches an expected value.
mode_t modeOf (const juce::File& f)
{
    struct stat info {};
    return ::lstat (f.getFullPathName().toRawUTF8(), &info) == 0 ? (info.st_mode & 07777) : (mode_t) 0xffff;
}

// True when chmod succeeded. chmod follows symlinks, so here it is only given plain paths.
bool setMode (const juce::File& f, mode_t mode) { return ::chmod (f.getFullPathName().toRawUTF8(), mode) == 0; }

/** Sets an environment variable for one scope. */
struct ScopedEnv
{
    // Saves any current value before setenv overwrites it, so the destructor can put back exactly
    // what was there, including the unset case.
    ScopedEnv (const char* n, const char* value) : name (n)
    {
        if (auto* old = std::getenv (name))
            previous = juce::String (old);
        hadValue = std::getenv (name) != nullptr;
        ::setenv (name, value, 1);
    }

    ~ScopedEnv()
    {
        // hadValue, not an empty previous, chooses between restoring and unsetenv, so a variable
        // that was set to an empty string is set back to empty rather than removed.
        if (hadValue)
            ::setenv (name, previous.toRawUTF8(), 1);
        else
            ::unsetenv (name);
    }

    // The caller's pointer is stored, not copied, so it must outlive the object; the string
    // literals passed here do.
    const char* name;
    juce::String previous;
    bool hadValue = false;
};

juce::File documents() { return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory); }
juce::File home() { return juce::File::getSpecialLocation (juce::File::userHomeDirectory); }
} // namespace

// Clearing the "read-only attribute" gives the owner write permission and nobody else anything.
TEST (PresetFolder, OwnerGainsWriteGroupAndOthersNever)
{
    ScopedTempFolder temp;
    const auto folder = temp.get().getChildFile ("Documents");
    ASSERT_TRUE (folder.createDirectory());

    struct Case { mode_t before, after; };
    // Each pair is the mode before and the expected mode after. Only the owner write bit 0200 is
    // added, e.g. 0555 becomes 0755 and 0511 becomes 0711, while 0700, 0750 and 0775 already have
    // it and stay.
    const Case cases[] = { { 0700, 0700 }, { 0500, 0700 }, { 0555, 0755 }, { 0750, 0750 }, { 0775, 0775 },
                           { 0511, 0711 } };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (setMode (folder, c.before));
        EXPECT_TRUE (PresetFolder::giveOwnerWriteAccess (folder));
        EXPECT_EQ (modeOf (folder), c.after) << std::oct << "from 0" << c.before;
        // The group and others write bits after the call must equal those before, so 0775 keeps
        // its group write bit and no case gains one.
        EXPECT_EQ (modeOf (folder) & (S_IWGRP | S_IWOTH), c.before & (S_IWGRP | S_IWOTH));
    }

    // Leaves the folder owner-writable so ScopedTempFolder can remove it.
    setMode (folder, 0700);
}

TEST (PresetFolder, MissingFoldersFilesAndLinksAreLeftAlone)
{
    ScopedTempFolder temp;

    const auto missing = temp.get().getChildFile ("Missing");
    // A missing path gives false and is not created.
    EXPECT_FALSE (PresetFolder::giveOwnerWriteAccess (missing));
    EXPECT_FALSE (missing.exists());

    const auto file = temp.get().getChildFile ("file");
    ASSERT_TRUE (file.replaceWithText ("x"));
    ASSERT_TRUE (setMode (file, 0444));
    // A regular file is refused even though it is read-only, and its 0444 mode stays.
    EXPECT_FALSE (PresetFolder::giveOwnerWriteAccess (file));
    EXPECT_EQ (modeOf (file), 0444u);

    // The link's target keeps its mode: the change never goes through a link.
    const auto target = temp.get().getChildFile ("Target");
    ASSERT_TRUE (target.createDirectory());
    ASSERT_TRUE (setMode (target, 0555));
    const auto link = temp.get().getChildFile ("Link");
    ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    // modeOf is read on the target, not the link, so any change made through the link would show
    // as a mode other than 0555.
    EXPECT_FALSE (PresetFolder::giveOwnerWriteAccess (link));
    EXPECT_EQ (modeOf (target), 0555u);

    // Makes the target writable again so the temporary folder can be deleted.
    setMode (target, 0700);
}

TEST (PresetFolder, HomeMustBeAbsolute)
{
    struct Case { const char* home; bool usable; };
    // An unset HOME (nullptr) counts as usable, as do absolute paths including the root. Empty,
    // relative, dot-relative and tilde values do not.
    const Case cases[] = { { nullptr, true }, { "/home/someone", true }, { "/", true },
                           { "", false }, { "relative", false }, { "./here", false }, { "~", false } };

    for (const auto& c : cases)
        EXPECT_EQ (PresetFolder::isUsableHome (c.home), c.usable) << (c.home != nullptr ? c.home : "(unset)");
}

// Through the processor, with the test run's private HOME.
class PresetFolderThroughTheProcessor : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Restoring 0700 first lets the deletions below succeed after a test left a folder
        // read-only.
        setMode (home(), 0700);
        // Removes the user-dirs file so the next test sees Documents resolved without the
        // override.
        home().getChildFile (".config/user-dirs.dirs").deleteFile();
        home().getChildFile ("Brenvik").deleteRecursively();
        setMode (documents(), 0700);
        documents().getChildFile ("Brenvik").deleteRecursively();
    }
};

TEST_F (PresetFolderThroughTheProcessor, DocumentsGetsOwnerWriteOnly)
{
    // The expected mode is the old mode with owner write added: 0500 becomes 0700, 0555 becomes
    // 0755, and 0700 and 0750 are unchanged.
    for (const mode_t before : { mode_t (0500), mode_t (0555), mode_t (0700), mode_t (0750) })
    {
        ASSERT_TRUE (documents().createDirectory());
        ASSERT_TRUE (setMode (documents(), before));

        // Construction alone applies the mode change and writes the default preset.
        GuipluginAudioProcessor p;

        EXPECT_EQ (modeOf (documents()), before | S_IWUSR) << std::oct << "from 0" << before;
        EXPECT_TRUE (p.getPresetManager()->presetDirectory.getChildFile ("Default.rcp").existsAsFile());
    }
}

// xdg-user-dirs points Documents at the home folder when there is none: the home folder must not
// become writable by anyone else.
TEST_F (PresetFolderThroughTheProcessor, DocumentsThatIsTheHomeFolderKeepsItsMode)
{
    ASSERT_TRUE (home().getChildFile (".config").createDirectory());
    // Points Documents at the home folder; the assertion that follows confirms the two now resolve
    // to the same place.
    ASSERT_TRUE (home().getChildFile (".config/user-dirs.dirs").replaceWithText ("XDG_DOCUMENTS_DIR=\"$HOME/\"\n"));
    ASSERT_EQ (documents(), home());
    ASSERT_TRUE (setMode (home(), 0700));

    GuipluginAudioProcessor p;

    // Home keeps 0700, and the presets go into a folder under home instead.
    EXPECT_EQ (modeOf (home()), 0700u);
    EXPECT_EQ (p.getPresetManager()->presetDirectory, home().getChildFile ("Brenvik/Presets/Dromlith3"));
}

// An empty or relative HOME would put the folder at the root or under the working directory.
TEST_F (PresetFolderThroughTheProcessor, UnusableHomeDisablesPresetsAndCreatesNothing)
{
    ScopedTempFolder cwd;
    const auto previousCwd = juce::File::getCurrentWorkingDirectory();
    // With the working directory moved to an empty temporary folder, anything a relative HOME
    // would create lands there and is counted at the end.
    ASSERT_TRUE (cwd.get().setAsCurrentWorkingDirectory());
    // Recorded first so the last check can tell whether the processor created /Documents, without
    // failing on systems where it already exists.
    const auto rootDocumentsExisted = juce::File ("/Documents").exists();

    for (const char* badHome : { "", "relative", "." })
    {
        // env restores HOME when it goes out of scope at the end of each iteration, before the
        // next bad value is set.
        ScopedEnv env ("HOME", badHome);
        GuipluginAudioProcessor p;
        auto* manager = p.getPresetManager();

        EXPECT_FALSE (manager->hasPresetFolder()) << badHome;
        EXPECT_EQ (manager->presetDirectory, juce::File());
        // The preset name still reads Default and a state can still be saved, so only the preset
        // folder is turned off.
        EXPECT_EQ (p.getValueTreeState().state["Current_Selected_Preset"].toString(), "Default");

        juce::MemoryBlock state;
        p.getStateInformation (state);
        EXPECT_GT (state.getSize(), 0u);
    }

    // Restored before the count so the temporary folder is not the working directory while it is
    // examined and removed.
    previousCwd.setAsCurrentWorkingDirectory();
    EXPECT_EQ (cwd.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_EQ (juce::File ("/Documents").exists(), rootDocumentsExisted);
}
