// Preset folders as a careless user or a hostile file leaves them: files that must not be read
// (FIFOs, devices, huge or empty files, unreadable ones), copies that carry another preset's name,
// names that are not UTF-8, and presets of the same name in two categories.
#include "presets/PresetStoreFixture.h"

#include "presets/PresetLibrary.h"
#include "processor/GuipluginAudioProcessor.h"
#include "processor/PresetFileAccess.h"
#include "processor/PresetFolderWalk.h"
#include "processor/ProcessorPresetManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <map>
#include <set>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <utility>

using dromlith::test::ScopedTempFolder;

namespace
{
const juce::String ext (".rcp");

std::string pathOf (const juce::File& f) { return f.getFullPathName().toStdString(); }

/** A sysfs attribute that says 4096 bytes, as most do; empty where no such file is found. */
std::string sysfsAttribute()
{
    for (const auto* path : { "/sys/kernel/mm/transparent_hugepage/enabled", "/sys/kernel/profiling",
                              "/sys/devices/system/cpu/online", "/sys/power/state" })
    {
        struct stat info {};
        if (::stat (path, &info) == 0 && S_ISREG (info.st_mode) && info.st_size > 0)
            return path;
    }

    return {};
}

/** Replaces the link at path with one to target in a single step, as a program changing the
    folder would. */
void swapLink (const std::string& path, const std::string& target)
{
    const auto temporary = path + ".new";
    ::unlink (temporary.c_str());
    ASSERT_EQ (::symlink (target.c_str(), temporary.c_str()), 0);
    ASSERT_EQ (::rename (temporary.c_str(), path.c_str()), 0);
}

/** Stands in for fstatfs while it lives: counts the calls and asks `answers` first, which makes a
    call fail (EIO, as from NFS or FUSE) by returning false, or changes the folder meanwhile. */
struct FileSystemProbeStandIn
{
    FileSystemProbeStandIn() : previous (std::exchange (PresetFileAccess::fileSystemProbe, &probe))
    {
        calls = 0;
        answers = nullptr;
    }

    ~FileSystemProbeStandIn()
    {
        PresetFileAccess::fileSystemProbe = previous;
        answers = nullptr;
    }

    static int probe (int fd, struct statfs* info)
    {
        ++calls;

        if (answers != nullptr && ! answers (fd))
        {
            errno = EIO;
            return -1;
        }

        return ::fstatfs (fd, info);
    }

    static inline int calls = 0;
    static inline std::function<bool (int fd)> answers;
    int (*previous) (int, struct statfs*);
};

/** Tells whether the files it watches were opened: each open ends with a close event, while an
    O_PATH descriptor, which opens nothing, sends none. Kernels that send them for O_PATH too (before
    6.5) make a watch unusable, which watch() says. */
class OpenWatch
{
public:
    OpenWatch() : fd (::inotify_init1 (IN_NONBLOCK | IN_CLOEXEC)) {}
    ~OpenWatch() { ::close (fd); }

    int descriptor() const noexcept { return fd; }

    /** Watches path (links followed); true when an open of it is seen and a mere O_PATH is not. */
    bool watch (const std::string& path)
    {
        if (::inotify_add_watch (fd, path.c_str(), IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) < 0)
            return false;

        ::close (::open (path.c_str(), O_PATH | O_CLOEXEC));
        const auto pathSeen = sawOpen();
        ::close (::open (path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        return sawOpen() && ! pathSeen;
    }

    /** Whether a watched file was opened since the last call. */
    bool sawOpen()
    {
        char events[4096];
        auto seen = false;

        while (::read (fd, events, sizeof (events)) > 0)
            seen = true;

        return seen;
    }

private:
    int fd;
};

/** A preset store on a temporary folder; presets told apart by their drive value. */
class PresetFileSafety : public dromlith::test::PresetStoreFixture
{
protected:
    void setName (const juce::String& name)
    {
        processor.getValueTreeState().state.setProperty (manager->currentPresetId, name, nullptr);
    }

    float drive() { return processor.getValueTreeState().getRawParameterValue ("driveKnob")->load(); }

    /** Saves a preset at a relative path without extension, with a drive value of its own. */
    juce::File save (const juce::String& path, float driveValue)
    {
        setDrive (driveValue);
        const auto file = root.getChildFile (path + ext);
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (manager->savePreset (file)) << path;
        return file;
    }
};

struct Step
{
    const char* file; // relative path without extension
    float drive;
};

/** Clicks next (or previous) once per expected step: each click must land on that file, with its
    values, within a second. */
void expectSteps (ProcessorPresetManager& manager, GuipluginAudioProcessor& processor, const juce::File& root,
                  bool forward, const std::vector<Step>& steps)
{
    for (const auto& s : steps)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        ASSERT_TRUE (forward ? PresetLibrary::loadNextPreset (manager) : PresetLibrary::loadPreviousPreset (manager));
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 1000.0) << s.file;

        EXPECT_EQ (manager.getCurrentPresetFile(), root.getChildFile (juce::String (s.file) + ext))
            << (forward ? "next to " : "previous to ") << s.file;
        EXPECT_NEAR (processor.getValueTreeState().getRawParameterValue ("driveKnob")->load(), s.drive, 1.0e-6f) << s.file;
    }
}
} // namespace

//==============================================================================
TEST (PresetFileAccess, ReadsOnlySmallRegularFiles)
{
    ScopedTempFolder temp;
    const auto dir = temp.get();
    auto file = [&] (const char* name) { return dir.getChildFile (name); };
    OpenWatch opens;
    // A kernel file that no other process opens, so any open of it seen is ours.
    const auto kernelFile = "/proc/self/fdinfo/" + std::to_string (opens.descriptor());

    ASSERT_TRUE (file ("small").replaceWithText ("abc"));
    ASSERT_TRUE (file ("empty").create());
    ASSERT_TRUE (file ("limit").replaceWithData (juce::MemoryBlock ((size_t) PresetFileAccess::maxPresetFileSize, true).getData(),
                                                 (size_t) PresetFileAccess::maxPresetFileSize));
    ASSERT_TRUE (file ("over").replaceWithData (juce::MemoryBlock ((size_t) PresetFileAccess::maxPresetFileSize + 1, true).getData(),
                                                (size_t) PresetFileAccess::maxPresetFileSize + 1));
    const auto fifo = pathOf (file ("fifo"));
    ASSERT_EQ (::mkfifo (fifo.c_str(), 0600), 0);
    ASSERT_EQ (::symlink ("/dev/zero", pathOf (file ("zero")).c_str()), 0);
    ASSERT_EQ (::symlink (pathOf (file ("small")).c_str(), pathOf (file ("link")).c_str()), 0);
    ASSERT_EQ (::symlink (pathOf (file ("nowhere")).c_str(), pathOf (file ("dangling")).c_str()), 0);
    ASSERT_EQ (::symlink (kernelFile.c_str(), pathOf (file ("procfile")).c_str()), 0);
    ASSERT_EQ (::symlink ("/proc/self/ns/net", pathOf (file ("nsfs")).c_str()), 0);
    const auto sysfs = sysfsAttribute();
    if (! sysfs.empty())
    {
        ASSERT_EQ (::symlink (sysfs.c_str(), pathOf (file ("sysattr")).c_str()), 0);
    }
    const auto swapped = pathOf (file ("swapped"));
    ASSERT_EQ (::symlink (pathOf (file ("small")).c_str(), swapped.c_str()), 0);
    ASSERT_TRUE (file ("folder").createDirectory());

    // A 3 GiB file costs nothing when it is sparse.
    const auto huge = file ("huge");
    const auto fd = ::open (pathOf (huge).c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE (fd, 0);
    const auto sparse = ::ftruncate (fd, (off_t) 3 * 1024 * 1024 * 1024) == 0;
    ::close (fd);

    // Where the kernel reports opens through O_PATH too, only the answers are checked.
    const auto opensSeen = opens.watch (fifo) && opens.watch (kernelFile);

    FileSystemProbeStandIn probe;
    enum class Meanwhile { nothing, checkFails, swappedAfterListing, swappedWhileChecked };
    struct Case { const char* name; bool read; size_t size; Meanwhile meanwhile = Meanwhile::nothing; std::string swapTo = {}; };
    const Case cases[] = {
        { "small", true, 3 }, { "empty", true, 0 }, { "limit", true, (size_t) PresetFileAccess::maxPresetFileSize },
        { "link", true, 3 },  // a link to a regular file is that file
        { "over", false, 0 }, { "fifo", false, 0 }, { "zero", false, 0 }, { "dangling", false, 0 },
        { "folder", false, 0 }, { "nowhere", false, 0 }, { "huge", false, 0 },
        { "procfile", false, 0 }, { "sysattr", false, 0 }, { "nsfs", false, 0 }, // kernel files, whatever size they say
        { "small", false, 0, Meanwhile::checkFails }, // a file system that gives no answer (EIO): refused this time
        // A link listed while it led to "small", swapped before the read: refused, never opened.
        { "swapped", false, 0, Meanwhile::swappedAfterListing, fifo },
        { "swapped", false, 0, Meanwhile::swappedAfterListing, kernelFile },
        // Swapped while the file it led to is checked: that file is the one read.
        { "swapped", true, 3, Meanwhile::swappedWhileChecked, fifo },
        { "swapped", true, 3, Meanwhile::swappedWhileChecked, kernelFile },
    };

    for (const auto& c : cases)
    {
        if ((juce::String (c.name) == "huge" && ! sparse) || (juce::String (c.name) == "sysattr" && sysfs.empty()))
            continue;

        const char* const meanwhile[] = { "", " (check fails)", " (swapped after listing to ", " (swapped while checked to " };
        const auto label = c.name + std::string (meanwhile[(int) c.meanwhile]) + c.swapTo + (c.swapTo.empty() ? "" : ")");

        if (c.meanwhile == Meanwhile::swappedAfterListing)
        {
            const auto listed = PresetFileAccess::listFolder (dir);
            EXPECT_TRUE (std::any_of (listed.begin(), listed.end(),
                                      [&] (const auto& e) { return e.file == file (c.name) && e.isLoadable; })) << label;
            swapLink (swapped, c.swapTo);
        }

        if (c.meanwhile == Meanwhile::checkFails)
            FileSystemProbeStandIn::answers = [] (int) { return false; };

        if (c.meanwhile == Meanwhile::swappedWhileChecked)
            FileSystemProbeStandIn::answers = [&] (int) { swapLink (swapped, c.swapTo); return true; };

        juce::MemoryBlock data ("old", 3);
        const auto start = juce::Time::getMillisecondCounterHiRes();
        EXPECT_EQ (PresetFileAccess::readPresetFile (file (c.name), data), c.read) << label;
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 1000.0) << label;
        EXPECT_EQ (data.getSize(), c.read ? c.size : 3u) << label;
        EXPECT_FALSE (opensSeen && opens.sawOpen()) << label << ": the FIFO or the kernel file was opened";

        FileSystemProbeStandIn::answers = nullptr;
        swapLink (swapped, pathOf (file ("small")));
    }

    // The listing offers exactly the files that read, and asks each device once, however its
    // entries alternate between devices.
    std::set<dev_t> devices;
    for (const auto& entry : juce::RangedDirectoryIterator (dir, false, "*", juce::File::findFiles))
    {
        struct stat info {};
        if (::stat (pathOf (entry.getFile()).c_str(), &info) == 0 && S_ISREG (info.st_mode)
            && info.st_size <= PresetFileAccess::maxPresetFileSize)
            devices.insert (info.st_dev);
    }

    auto loadable = [] (const juce::File& folder)
    {
        FileSystemProbeStandIn::calls = 0;
        std::map<juce::String, bool> result;
        for (const auto& e : PresetFileAccess::listFolder (folder))
            result[e.file.getFileName()] = e.isLoadable;
        return result;
    };

    const auto listed = loadable (dir);
    EXPECT_EQ (FileSystemProbeStandIn::calls, (int) devices.size());
    for (const auto& c : cases)
    {
        if (c.meanwhile == Meanwhile::nothing && listed.count (c.name) != 0)
        {
            EXPECT_EQ (listed.at (c.name), c.read) << c.name;
        }
    }

    // One failed check refuses that file alone and is not kept: the next file asks again, and the
    // next listing has them all.
    const auto folder = file ("folder");
    for (const auto* name : { "a", "b", "c", "d" })
    {
        ASSERT_TRUE (folder.getChildFile (name).replaceWithText ("abc"));
    }
    auto countLoadable = [] (const std::map<juce::String, bool>& entries)
    {
        return std::count_if (entries.begin(), entries.end(), [] (const auto& e) { return e.second; });
    };

    FileSystemProbeStandIn::answers = [] (int) { return FileSystemProbeStandIn::calls > 1; };
    EXPECT_EQ (countLoadable (loadable (folder)), 3);
    EXPECT_EQ (FileSystemProbeStandIn::calls, 2);
    FileSystemProbeStandIn::answers = nullptr;
    EXPECT_EQ (countLoadable (loadable (folder)), 4);
    EXPECT_EQ (FileSystemProbeStandIn::calls, 1);
}

TEST (PresetFileAccess, TellsKernelFileSystemsFromStorage)
{
    // f_type values as statfs reports them.
    struct Case { const char* name; juce::uint32 type; bool kernel; };
    const Case cases[] = {
        { "proc", 0x9fa0, true }, { "sysfs", 0x62656572, true }, { "cgroup2", 0x63677270, true },
        { "debugfs", 0x64626720, true }, { "nsfs", 0x6e736673, true }, { "mqueue", 0x19800202, true },
        { "fusectl", 0x65735543, true }, { "hugetlbfs", 0x958458f6, true }, { "devpts", 0x1cd1, true },
        { "autofs", 0x0187, true }, { "anon_inode", 0x09041934, true }, { "pipefs", 0x50495045, true },
        { "sockfs", 0x534f434b, true }, { "rpc_pipefs", 0x67596969, true }, { "nfsd", 0x6e667364, true },
        { "pidfs", 0x50494446, true }, { "configfs", 0x62656570, true },
        { "ext4", 0xef53, false }, { "xfs", 0x58465342, false }, { "btrfs", 0x9123683e, false },
        { "tmpfs", 0x01021994, false }, { "overlayfs", 0x794c7630, false }, { "nfs", 0x6969, false },
        { "cifs", 0xff534d42, false }, { "smb2", 0xfe534d42, false }, { "fuse (sshfs)", 0x65735546, false },
        { "zfs", 0x2fc12fc1, false }, { "9p", 0x01021997, false }, { "ecryptfs", 0xf15f, false },
        { "ramfs", 0x858458f6, false }, { "vfat", 0x4d44, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (PresetFileAccess::isKernelFileSystemType (c.type), c.kernel) << c.name;
}

TEST (PresetFileAccess, NamesThatAreNotUtf8SurviveTheRoundTrip)
{
    struct Case { const char* bytes; const char* shown; };
    const Case cases[] = {
        { "plain", "plain" },
        { "B\xc3.rcp", "B\xef\xbf\xbd.rcp" },               // a lead byte without its continuation
        { "\xff\xfe", "\xef\xbf\xbd\xef\xbf\xbd" },
        { "caf\xc3\xa9", "caf\xc3\xa9" },                   // valid UTF-8 stays as it is
        { "\xed\xa0\x80x", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbdx" }, // an encoded surrogate is not UTF-8
        { "\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd" },         // nor is an overlong form
    };

    for (const auto& c : cases)
    {
        const auto name = PresetFileAccess::nameFromBytes (c.bytes);
        const juce::File file ("/tmp/" + name);
        EXPECT_EQ (PresetFileAccess::nativePath (file), std::string ("/tmp/") + c.bytes) << c.shown;
        EXPECT_EQ (PresetFileAccess::displayName (name), juce::String::fromUTF8 (c.shown)) << c.shown;
    }
}

//==============================================================================
TEST_F (PresetFileSafety, NextAndPreviousVisitTheGoodFilesAndNothingElse)
{
    save ("Sub/m", 0.05f);
    const auto a = save ("a", 0.01f);
    save ("c", 0.02f);
    save ("g", 0.03f);
    save ("k", 0.04f);

    // A 2 MB file that begins with a good state: read whole it would load.
    setDrive (0.6f);
    juce::MemoryBlock big;
    processor.getStateInformation (big);
    big.setSize (2 * 1024 * 1024, true);
    ASSERT_TRUE (root.getChildFile ("e big" + ext).replaceWithData (big.getData(), big.getSize()));

    ASSERT_EQ (::mkfifo (pathOf (root.getChildFile ("b fifo" + ext)).c_str(), 0600), 0);
    ASSERT_EQ (::symlink ("/dev/zero", pathOf (root.getChildFile ("d zero" + ext)).c_str()), 0);
    ASSERT_EQ (::symlink ("/nowhere", pathOf (root.getChildFile ("dd dangling" + ext)).c_str()), 0);
    ASSERT_TRUE (root.getChildFile ("f empty" + ext).create());
    // A renamed copy still carries the name "a" inside.
    ASSERT_TRUE (a.copyFileTo (root.getChildFile ("j copy" + ext)));

    const auto unreadable = root.getChildFile ("i unreadable" + ext);
    if (::geteuid() != 0) // root reads it anyway; the test below covers it as another user
    {
        ASSERT_TRUE (root.getChildFile ("g" + ext).copyFileTo (unreadable));
        ASSERT_EQ (::chmod (pathOf (unreadable).c_str(), 0), 0);
    }

    setDrive (0.5f);
    setName ("");

    // Only regular files within the size limit are listed: Sub/m, a, c, f empty, g, (i unreadable,)
    // j copy, k.
    std::vector<juce::File> files;
    PresetLibrary::collectPresetFiles (root, ext, files);
    EXPECT_EQ (files.size(), ::geteuid() != 0 ? 8u : 7u);

    const std::vector<Step> forward = { { "Sub/m", 0.05f }, { "a", 0.01f }, { "c", 0.02f }, { "g", 0.03f },
                                        { "j copy", 0.01f }, { "k", 0.04f }, { "Sub/m", 0.05f } };
    expectSteps (*manager, processor, root, true, forward);

    // The copy shows the name it carries, and the next click still goes on from the copy.
    expectSteps (*manager, processor, root, true, { { "a", 0.01f }, { "c", 0.02f }, { "g", 0.03f }, { "j copy", 0.01f } });
    EXPECT_EQ (currentName(), "a");

    const std::vector<Step> backward = { { "g", 0.03f }, { "c", 0.02f }, { "a", 0.01f }, { "Sub/m", 0.05f },
                                         { "k", 0.04f }, { "j copy", 0.01f } };
    expectSteps (*manager, processor, root, false, backward);

    if (::geteuid() != 0)
        ::chmod (pathOf (unreadable).c_str(), 0600);
}

// A category of 20,000 files spent the whole walk's budget: the categories after it ("User", where
// Save writes, among them) vanished from the menu and from next and previous. A preset folder of as
// many files of its own hid every category. Each folder now lists on its own budget, and files
// that no load can read are not listed at all.
TEST_F (PresetFileSafety, OneHugeCategoryHidesNoOther)
{
    auto touch = [this] (const juce::File& folder, const juce::String& prefix, int count)
    {
        folder.createDirectory();
        for (int i = 0; i < count; ++i)
        {
            const auto fd = ::open (pathOf (folder.getChildFile (prefix + juce::String (i).paddedLeft ('0', 5) + ext)).c_str(),
                                    O_WRONLY | O_CREAT, 0600);
            ASSERT_GE (fd, 0);
            ::close (fd);
        }
    };

    const auto bass = save ("Bass/b", 0.01f);
    const auto user = save ("User/u", 0.02f);
    save ("Zeta/z", 0.03f);
    const auto bigCount = (int) PresetFolderWalk::maxEntriesPerFolder;
    touch (root.getChildFile ("Big"), "big ", bigCount);
    touch (root, "factory ", bigCount + 10);

    // Files named like presets that no load reads.
    const auto hugeFd = ::open (pathOf (root.getChildFile ("Bass/huge" + ext)).c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE (hugeFd, 0);
    ASSERT_EQ (::ftruncate (hugeFd, (off_t) 2 * 1024 * 1024 * 1024), 0);
    ::close (hugeFd);
    ASSERT_EQ (::symlink ("/proc/self/mem", pathOf (root.getChildFile ("Bass/mem" + ext)).c_str()), 0);
    ASSERT_EQ (::symlink ("/proc/self/status", pathOf (root.getChildFile ("Bass/status" + ext)).c_str()), 0);
    ASSERT_EQ (::symlink ("/proc/self/ns/net", pathOf (root.getChildFile ("Bass/nsfs" + ext)).c_str()), 0);
    if (const auto sysfs = sysfsAttribute(); ! sysfs.empty())
    {
        ASSERT_EQ (::symlink (sysfs.c_str(), pathOf (root.getChildFile ("Bass/sysattr" + ext)).c_str()), 0);
    }
    ASSERT_EQ (::mkfifo (pathOf (root.getChildFile ("Bass/fifo" + ext)).c_str(), 0600), 0);

    for (const auto* order : { "as made", "Big first in file order" })
    {
        SCOPED_TRACE (order);

        const auto scan = PresetLibrary::scanCategories (root, ext, "u");
        std::vector<juce::String> names;
        for (const auto& c : scan.categories)
            names.push_back (c.name);

        const auto bigName = juce::String (order[0] == 'a' ? "Big" : "A Big");
        auto expected = std::vector<juce::String> { "Factory", "Bass", bigName, "User", "Zeta" };
        if (order[0] != 'a')
            std::swap (expected[1], expected[2]);
        EXPECT_EQ (names, expected);

        for (const auto& c : scan.categories)
        {
            const auto expectedCount = c.name == bigName ? bigCount : c.name == "Factory" ? -1 : 1;
            if (expectedCount >= 0)
            {
                EXPECT_EQ (c.presetNames.size(), expectedCount) << c.name;
            }
        }

        // The current preset "u" is numbered, so the menu marks it.
        ASSERT_GE (scan.currentIndex, 0);
        EXPECT_EQ (PresetLibrary::listInGlobalOrder (root, ext)[(size_t) scan.currentIndex], user);

        // Next and previous reach every category.
        std::vector<juce::File> files;
        PresetLibrary::collectPresetFiles (root, ext, files);
        for (const auto& f : { bass, user, root.getChildFile ("Zeta/z" + ext) })
            EXPECT_NE (std::find (files.begin(), files.end(), f), files.end()) << f.getFullPathName();

        if (order[0] == 'a')
        {
            ASSERT_TRUE (root.getChildFile ("Big").moveFileTo (root.getChildFile ("A Big")));
        }
    }
}

TEST_F (PresetFileSafety, StepsGoOnFromAFileThatWasRefused)
{
    save ("a", 0.01f);
    save ("c", 0.02f);
    ASSERT_TRUE (root.getChildFile ("b empty" + ext).create());

    // The menu numbers the empty file 1; picking it changes nothing, and next goes on after it.
    setDrive (0.5f);
    EXPECT_TRUE (PresetLibrary::loadPresetAtIndex (*manager, 1));
    EXPECT_NEAR (drive(), 0.5f, 1.0e-6f);
    expectSteps (*manager, processor, root, true, { { "c", 0.02f } });

    EXPECT_TRUE (PresetLibrary::loadPresetAtIndex (*manager, 1));
    expectSteps (*manager, processor, root, false, { { "a", 0.01f } });
}

TEST_F (PresetFileSafety, AFolderOfNothingButBadFilesEndsTheClick)
{
    ASSERT_TRUE (root.getChildFile ("empty" + ext).create());
    ASSERT_TRUE (root.getChildFile ("zeros" + ext).replaceWithData (juce::MemoryBlock (16, true).getData(), 16));
    setDrive (0.5f);
    setName ("kept");

    for (bool forward : { true, false })
    {
        EXPECT_TRUE (forward ? PresetLibrary::loadNextPreset (*manager) : PresetLibrary::loadPreviousPreset (*manager));
        EXPECT_NEAR (drive(), 0.5f, 1.0e-6f);
        EXPECT_EQ (currentName(), "kept");
        EXPECT_EQ (manager->getCurrentPresetFile(), juce::File());
    }
}

// Runs as another user: root reads any file, so the unreadable case needs someone else.
TEST_F (PresetFileSafety, AnUnreadableFileIsSkipped)
{
    if (::geteuid() == 0)
    {
        if (! juce::File ("/usr/bin/setpriv").existsAsFile())
            GTEST_SKIP() << "running as root without setpriv";

        const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
        const juce::StringArray command { "/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--",
                                          self, "--gtest_filter=PresetFileSafety.AnUnreadableFileIsSkipped" };
        juce::ChildProcess child;
        ASSERT_TRUE (child.start (command));
        const auto output = child.readAllProcessOutput();
        child.waitForProcessToFinish (60000);
        EXPECT_EQ (child.getExitCode(), 0u) << output;
        EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
        return;
    }

    save ("a", 0.01f);
    const auto b = save ("b", 0.02f);
    save ("c", 0.03f);
    ASSERT_EQ (::chmod (pathOf (b).c_str(), 0), 0);
    manager->loadPreset (root.getChildFile ("a" + ext));

    expectSteps (*manager, processor, root, true, { { "c", 0.03f }, { "a", 0.01f }, { "c", 0.03f } });
    expectSteps (*manager, processor, root, false, { { "a", 0.01f }, { "c", 0.03f } });
    ::chmod (pathOf (b).c_str(), 0600);
}

//==============================================================================
TEST_F (PresetFileSafety, NamesThatAreNotUtf8AreListedLoadedAndDeleted)
{
    const auto plain = save ("plain", 0.01f);
    const auto rawFile = save ("raw", 0.02f);
    const auto rawSub = save ("Sub/inside", 0.03f);

    const auto rootBytes = PresetFileAccess::nativePath (root);
    ASSERT_EQ (::rename (pathOf (rawFile).c_str(), (rootBytes + "/B\xc3" ".rcp").c_str()), 0);
    ASSERT_EQ (::rename (pathOf (root.getChildFile ("Sub")).c_str(), (rootBytes + "/Cat\xff").c_str()), 0);

    const auto scan = PresetLibrary::scanCategories (root, ext, {});
    ASSERT_EQ (scan.categories.size(), 2u);
    EXPECT_EQ (scan.categories[0].name, "Factory");
    EXPECT_EQ (scan.categories[0].presetNames, juce::StringArray (juce::String::fromUTF8 ("B\xef\xbf\xbd"), juce::String ("plain")));
    EXPECT_EQ (scan.categories[1].name, juce::String::fromUTF8 ("Cat\xef\xbf\xbd"));
    EXPECT_EQ (scan.categories[1].presetNames, juce::StringArray ({ "inside" }));

    // Numbering: Cat?/inside 0, B? 1, plain 2.
    ASSERT_TRUE (PresetLibrary::loadPresetAtIndex (*manager, 0));
    EXPECT_NEAR (drive(), 0.03f, 1.0e-6f);
    ASSERT_TRUE (PresetLibrary::loadPresetAtIndex (*manager, 1));
    EXPECT_NEAR (drive(), 0.02f, 1.0e-6f);

    // The menu marks the file just loaded, and delete removes that very file.
    EXPECT_EQ (PresetLibrary::scanCategories (root, ext, currentName(), PresetLibrary::getCurrentPresetFile (*manager)).currentIndex, 1);
    ASSERT_TRUE (PresetLibrary::deleteCurrentPreset (*manager));
    EXPECT_NE (::access ((rootBytes + "/B\xc3" ".rcp").c_str(), F_OK), 0);
    EXPECT_TRUE (plain.existsAsFile());
    EXPECT_EQ (::access ((rootBytes + "/Cat\xff/inside.rcp").c_str(), F_OK), 0);
}

//==============================================================================
// Delete removes the file the current preset came from, never another of the same name.
TEST_F (PresetFileSafety, DeleteRemovesTheFileThatWasLoadedOrSaved)
{
    const auto factory = root.getChildFile ("Default" + ext);
    const auto user = root.getChildFile ("User/Default" + ext);

    struct Case { const char* label; bool loadFactoryLast; };

    for (const auto& c : { Case { "saved into User last", false }, Case { "Factory loaded last", true } })
    {
        save ("Default", 0.01f);
        save ("User/Default", 0.02f);

        if (c.loadFactoryLast)
        {
            ASSERT_TRUE (manager->loadPreset (factory));
        }

        const auto expected = c.loadFactoryLast ? factory : user;
        const auto other = c.loadFactoryLast ? user : factory;

        // Numbering: User/Default 0, Default 1. The mark follows the file, not the name.
        EXPECT_EQ (PresetLibrary::scanCategories (root, ext, "Default", PresetLibrary::getCurrentPresetFile (*manager)).currentIndex,
                   c.loadFactoryLast ? 1 : 0) << c.label;

        ASSERT_TRUE (PresetLibrary::deleteCurrentPreset (*manager)) << c.label;
        EXPECT_FALSE (expected.exists()) << c.label;
        EXPECT_TRUE (other.existsAsFile()) << c.label;
        EXPECT_EQ (currentName(), "");

        // Nothing is current any more: a second delete removes nothing.
        EXPECT_FALSE (PresetLibrary::deleteCurrentPreset (*manager)) << c.label;
        EXPECT_TRUE (other.existsAsFile()) << c.label;
        other.deleteFile();
    }
}

TEST_F (PresetFileSafety, DeleteAfterTheHostRestoredAStateNeedsAnUnambiguousName)
{
    save ("Default", 0.01f);
    save ("User/Default", 0.02f);
    save ("User/Lead", 0.03f);

    auto restoreNamed = [&] (const juce::String& name)
    {
        setName (name);
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        ASSERT_TRUE (processor.restoreState (state.getData(), (int) state.getSize()));
    };

    // Two files carry the name: which one the project meant is unknown, so nothing is deleted.
    restoreNamed ("Default");
    EXPECT_EQ (PresetLibrary::getCurrentPresetFile (*manager), juce::File());
    EXPECT_FALSE (PresetLibrary::deleteCurrentPreset (*manager));
    EXPECT_TRUE (root.getChildFile ("Default" + ext).existsAsFile());
    EXPECT_TRUE (root.getChildFile ("User/Default" + ext).existsAsFile());
    EXPECT_EQ (currentName(), "Default");

    // No name identifies nothing, not even a file named only ".rcp".
    ASSERT_TRUE (root.getChildFile (ext).replaceWithText ("x"));
    restoreNamed ("");
    EXPECT_FALSE (PresetLibrary::deleteCurrentPreset (*manager));
    EXPECT_TRUE (root.getChildFile (ext).existsAsFile());

    // One file carries it: that one.
    restoreNamed ("Lead");
    EXPECT_TRUE (PresetLibrary::deleteCurrentPreset (*manager));
    EXPECT_FALSE (root.getChildFile ("User/Lead" + ext).exists());
    EXPECT_TRUE (root.getChildFile ("Default" + ext).existsAsFile());
    EXPECT_TRUE (root.getChildFile ("User/Default" + ext).existsAsFile());
}

TEST_F (PresetFileSafety, DeleteOfARenamedCopyRemovesTheCopy)
{
    const auto a = save ("a", 0.01f);
    const auto copy = root.getChildFile ("copy" + ext);
    ASSERT_TRUE (a.copyFileTo (copy));

    ASSERT_TRUE (manager->loadPreset (copy));
    EXPECT_EQ (currentName(), "a");
    EXPECT_EQ (PresetLibrary::scanCategories (root, ext, "a", PresetLibrary::getCurrentPresetFile (*manager)).currentIndex, 1);

    ASSERT_TRUE (PresetLibrary::deleteCurrentPreset (*manager));
    EXPECT_FALSE (copy.exists());
    EXPECT_TRUE (a.existsAsFile());
}
