// The preset folder as a host's scan of the built bundle leaves it: the user's Documents folder (or
// home folder) never becomes writable by anyone else, and an unusable HOME creates nothing.
#include "binary/HostRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using dromlith::test::runHost;

namespace
{
// Returns the permission and special bits (07777). When stat fails it returns 0xffff, which equals
// no expected mode, so the comparison fails.
mode_t modeOf (const std::string& path)
{
    struct stat info {};
    return ::stat (path.c_str(), &info) == 0 ? (info.st_mode & 07777) : (mode_t) 0xffff;
}

// Uses lstat, so a dangling symlink still counts as existing.
bool exists (const std::string& path)
{
    struct stat info {};
    return ::lstat (path.c_str(), &info) == 0;
}

class PresetFolderBundle : public ::testing::Test
{
protected:
    // The host inherits HOME through popen, so each test points it at a fresh folder. The old
    // value is kept so that TearDown can restore it.
    void SetUp() override
    {
        const char* old = std::getenv ("HOME");
        previousHome = old != nullptr ? old : "";
        home = dromlith::test::makeTempFolder();
        ::setenv ("HOME", home.c_str(), 1);
    }

    // Both folders get owner write back before rm -rf, because a Documents folder left at 0500
    // would block removal of its contents.
    void TearDown() override
    {
        ::setenv ("HOME", previousHome.c_str(), 1);
        ::chmod (home.c_str(), 0700);
        ::chmod ((home + "/Documents").c_str(), 0700);
        std::system (("rm -rf '" + home + "'").c_str());
    }

    std::string home, previousHome;
};
} // namespace

TEST_F (PresetFolderBundle, ScanningGivesTheOwnerWriteAndNobodyElse)
{
    const auto documents = home + "/Documents";

    struct Case { mode_t before, after; };
    // Only the owner write bit is added, and every other existing bit is kept: 0500 becomes 0700
    // and 0555 becomes 0755, while 0750 and 0775 stay as they are.
    for (const auto& c : { Case { 0700, 0700 }, Case { 0500, 0700 }, Case { 0555, 0755 }, Case { 0750, 0750 },
                           Case { 0775, 0775 } })
    {
        ::mkdir (documents.c_str(), 0700);
        // After the first case mkdir fails because the folder already exists, so chmod is what
        // sets each starting mode.
        ASSERT_EQ (::chmod (documents.c_str(), c.before), 0);

        const auto r = runHost ("--info");
        ASSERT_EQ (r.exitCode, 0) << r.output;
        EXPECT_EQ (modeOf (documents), c.after) << std::oct << "from 0" << c.before;
        EXPECT_TRUE (exists (documents + "/Brenvik/Presets/Dromlith3/Default.rcp"));
    }
}

TEST_F (PresetFolderBundle, DocumentsThatIsTheHomeFolderKeepsItsMode)
{
    ::mkdir ((home + "/.config").c_str(), 0700);
    // The XDG user-dirs file makes Documents resolve to the home folder itself.
    std::ofstream (home + "/.config/user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/\"\n";
    ASSERT_EQ (::chmod (home.c_str(), 0700), 0);

    const auto r = runHost ("--info");
    ASSERT_EQ (r.exitCode, 0) << r.output;
    EXPECT_EQ (modeOf (home), 0700u);
    EXPECT_TRUE (exists (home + "/Brenvik/Presets/Dromlith3/Default.rcp"));
}

TEST_F (PresetFolderBundle, EmptyOrRelativeHomeCreatesNothing)
{
    const auto cwd = home + "/cwd";
    ASSERT_EQ (::mkdir (cwd.c_str(), 0700), 0);
    char previousCwd[4096] {};
    ASSERT_NE (::getcwd (previousCwd, sizeof (previousCwd)), nullptr);
    ASSERT_EQ (::chdir (cwd.c_str()), 0);
    // Whether /Documents existed is recorded first, so the test asserts only that the host did not
    // change it.
    const auto rootDocumentsExisted = exists ("/Documents");

    // The working directory is cwd here, so a relative HOME would resolve inside it and could be
    // detected afterwards.
    for (const char* badHome : { "", "relative" })
    {
        ::setenv ("HOME", badHome, 1);
        const auto r = runHost ("--info");
        EXPECT_EQ (r.exitCode, 0) << "HOME=\"" << badHome << "\"\n" << r.output;
        EXPECT_NE (r.output.find ("name: Dromlith3\n"), std::string::npos) << r.output;
    }

    ::setenv ("HOME", home.c_str(), 1);
    ASSERT_EQ (::chdir (previousCwd), 0);
    EXPECT_FALSE (exists (cwd + "/relative")) << "a relative HOME must not anchor a folder";
    EXPECT_FALSE (exists (cwd + "/Documents"));
    EXPECT_EQ (exists ("/Documents"), rootDocumentsExisted);
}
