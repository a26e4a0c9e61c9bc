#include "PresetFileAccess.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <memory>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace
{
constexpr juce::juce_wchar firstEscape = 0xdc80;
constexpr juce::juce_wchar lastEscape = 0xdcff;

bool isEscape (juce::juce_wchar c) noexcept { return c >= firstEscape && c <= lastEscape; }

/** Length of the valid UTF-8 sequence at p (1 to 4) and its code point; 0 when it is not valid. */
int decodeOne (const unsigned char* p, juce::juce_wchar& codePoint) noexcept
{
    const auto lead = p[0];

    if (lead < 0x80)
    {
        codePoint = lead;
        return 1;
    }

    int length = 0;
    juce::uint32 value = 0, minimum = 0;

    if ((lead & 0xe0) == 0xc0)      { length = 2; value = lead & 0x1fu; minimum = 0x80; }
    else if ((lead & 0xf0) == 0xe0) { length = 3; value = lead & 0x0fu; minimum = 0x800; }
    else if ((lead & 0xf8) == 0xf0) { length = 4; value = lead & 0x07u; minimum = 0x10000; }
    else                            return 0;

    for (int i = 1; i < length; ++i)
    {
        if ((p[i] & 0xc0) != 0x80) // also stops at the terminating zero
            return 0;

        value = (value << 6) | (p[i] & 0x3fu);
    }

    if (value < minimum || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
        return 0;

    codePoint = (juce::juce_wchar) value;
    return length;
}

void appendUtf8 (std::string& out, juce::juce_wchar c)
{
    char buffer[8] {};
    juce::CharPointer_UTF8 writer (buffer);
    writer.write (c);
    writer.writeNull();
    out += buffer;
}

/** Whether a file system type is one of the kernel's, whose files are no presets whatever size
    they report: /proc says 0 bytes (or fails to read, like /proc/self/mem), /sys says 4096, and
    opening some of them already does something. */
bool isKernelFileSystemType (unsigned long type) noexcept
{
    constexpr unsigned long configFsMagic = 0x62656570; // not in the kernel's public header

    switch (type)
    {
        case PROC_SUPER_MAGIC: case SYSFS_MAGIC: case DEBUGFS_MAGIC: case TRACEFS_MAGIC:
        case SECURITYFS_MAGIC: case CGROUP_SUPER_MAGIC: case CGROUP2_SUPER_MAGIC:
        case BPF_FS_MAGIC: case PSTOREFS_MAGIC: case EFIVARFS_MAGIC: case BINFMTFS_MAGIC:
        case SELINUX_MAGIC: case SMACK_MAGIC: case configFsMagic:
            return true;
        default:
            return false;
    }
}

/** Whether path (links followed) lies on a kernel file system; a path that cannot be asked
    about counts as one, so that it is neither listed nor opened. */
bool isOnKernelFileSystem (const char* path)
{
    struct statfs info {};
    return ::statfs (path, &info) != 0 || isKernelFileSystemType ((unsigned long) info.f_type);
}

/** Remembers the answer for the last device asked about: a listing mostly meets one device, so
    a folder of many files costs one statfs, not one per file. */
class KernelFileSystemCheck
{
public:
    bool isKernelFile (const char* path, dev_t device)
    {
        if (! known || device != lastDevice)
        {
            lastAnswer = isOnKernelFileSystem (path);
            lastDevice = device;
            known = true;
        }

        return lastAnswer;
    }

private:
    dev_t lastDevice {};
    bool known = false, lastAnswer = false;
};

bool statOf (const juce::File& file, struct stat& info)
{
    const auto path = PresetFileAccess::nativePath (file);
    return ! path.empty() && ::stat (path.c_str(), &info) == 0;
}
} // namespace

//==============================================================================
juce::String PresetFileAccess::nameFromBytes (const char* bytes)
{
    std::vector<juce::juce_wchar> codePoints;
    auto* p = reinterpret_cast<const unsigned char*> (bytes);

    while (*p != 0)
    {
        juce::juce_wchar c = 0;
        const auto length = decodeOne (p, c);

        codePoints.push_back (length > 0 ? c : firstEscape + (*p - 0x80));
        p += juce::jmax (1, length);
    }

    codePoints.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (codePoints.data()));
}

std::string PresetFileAccess::nativePath (const juce::File& file)
{
    std::string out;
    auto text = file.getFullPathName().getCharPointer();

    while (! text.isEmpty())
    {
        const auto c = text.getAndAdvance();

        if (isEscape (c))
            out += (char) (c - firstEscape + 0x80);
        else
            appendUtf8 (out, c);
    }

    return out;
}

juce::String PresetFileAccess::displayName (const juce::String& name)
{
    juce::String shown;
    shown.preallocateBytes (name.getNumBytesAsUTF8() + 8);

    for (auto text = name.getCharPointer(); ! text.isEmpty();)
    {
        const auto c = text.getAndAdvance();
        shown += juce::String::charToString (isEscape (c) ? (juce::juce_wchar) 0xfffd : c);
    }

    return shown;
}

//==============================================================================
std::vector<PresetFileAccess::Entry> PresetFileAccess::listFolder (const juce::File& folder, size_t maxCount,
                                                                 size_t maxFoldersPastCount)
{
    std::vector<Entry> entries;

    if (folder == juce::File())
        return entries;

    const auto path = nativePath (folder);
    // A deleter of our own: the C library's closedir carries attributes a template argument drops.
    struct CloseDirectory
    {
        void operator() (DIR* d) const noexcept { ::closedir (d); }
    };
    std::unique_ptr<DIR, CloseDirectory> dir (::opendir (path.c_str()));

    if (dir == nullptr)
        return entries;

    const auto parent = folder.getFullPathName();
    KernelFileSystemCheck kernelFiles;
    size_t counted = 0, foldersPastCount = 0;

    for (size_t scanned = 0; counted < maxCount || (foldersPastCount < maxFoldersPastCount && scanned < maxNamesScanned);
         ++scanned)
    {
        auto* entry = ::readdir (dir.get());

        if (entry == nullptr)
            break;

        const auto pastCount = counted >= maxCount;

        // Past the count only folders are wanted: a plain file is known from its type alone.
        if (pastCount && (entry->d_type == DT_REG || entry->d_type == DT_FIFO || entry->d_type == DT_CHR
                          || entry->d_type == DT_BLK || entry->d_type == DT_SOCK))
            continue;

        if (std::strcmp (entry->d_name, ".") == 0 || std::strcmp (entry->d_name, "..") == 0)
            continue;

        const auto fullPath = path + "/" + entry->d_name;
        struct stat info {};
        Entry e;

        if (::stat (fullPath.c_str(), &info) == 0)
        {
            e.isFolder = S_ISDIR (info.st_mode);
            e.isRegularFile = S_ISREG (info.st_mode);
            e.isLoadable = e.isRegularFile && info.st_size <= maxPresetFileSize
                        && ! kernelFiles.isKernelFile (fullPath.c_str(), info.st_dev);
        }

        if (pastCount && ! e.isFolder)
            continue;

        e.file = juce::File (parent + "/" + nameFromBytes (entry->d_name));
        entries.push_back (std::move (e));

        ++(pastCount ? foldersPastCount : counted);
    }

    return entries;
}

bool PresetFileAccess::readPresetFile (const juce::File& file, juce::MemoryBlock& dest)
{
    const auto path = nativePath (file);

    // A kernel file is refused before it is opened: opening some of them already acts.
    if (path.empty() || isOnKernelFileSystem (path.c_str()))
        return false;

    // Non-blocking, so opening a FIFO does not wait for a writer; the type is checked on the
    // open descriptor, so a swap after a check cannot slip a device or a FIFO in.
    const auto fd = ::open (path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);

    if (fd < 0)
        return false;

    // Checked again on the descriptor, so a link swapped after the check above is refused too.
    struct stat info {};
    struct statfs fsInfo {};
    auto ok = ::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && info.st_size <= maxPresetFileSize
           && ::fstatfs (fd, &fsInfo) == 0 && ! isKernelFileSystemType ((unsigned long) fsInfo.f_type);

    if (ok)
    {
        // One byte more than the size found: a file that grows meanwhile is refused, never read on.
        juce::MemoryBlock data ((size_t) info.st_size + 1);
        size_t total = 0;

        while (total < data.getSize())
        {
            const auto n = ::read (fd, static_cast<char*> (data.getData()) + total, data.getSize() - total);

            if (n < 0 && errno == EINTR)
                continue;

            if (n <= 0)
            {
                ok = n == 0;
                break;
            }

            total += (size_t) n;
        }

        if (ok && total <= (size_t) info.st_size)
        {
            data.setSize (total);
            dest = std::move (data);
        }
        else
        {
            ok = false;
        }
    }

    ::close (fd);
    return ok;
}

bool PresetFileAccess::exists (const juce::File& file)
{
    struct stat info {};
    return statOf (file, info);
}

bool PresetFileAccess::isRegularFile (const juce::File& file)
{
    struct stat info {};
    return statOf (file, info) && S_ISREG (info.st_mode);
}

bool PresetFileAccess::deleteFile (const juce::File& file)
{
    const auto path = nativePath (file);
    struct stat info {};
    return ! path.empty() && ::lstat (path.c_str(), &info) == 0 && ! S_ISDIR (info.st_mode) && ::unlink (path.c_str()) == 0;
}

juce::String PresetFileAccess::realPath (const juce::File& folder)
{
    std::unique_ptr<char, decltype (&std::free)> resolved (::realpath (nativePath (folder).c_str(), nullptr), &std::free);
    return resolved != nullptr ? nameFromBytes (resolved.get()) : folder.getFullPathName();
}
