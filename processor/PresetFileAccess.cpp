#include "PresetFileAccess.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <memory>
#include <optional>
#include <string>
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

/** A descriptor closed when it goes. */
class FileDescriptor
{
public:
    explicit FileDescriptor (int fdToOwn) noexcept : fd (fdToOwn) {}
    ~FileDescriptor() { if (fd >= 0) ::close (fd); }
    FileDescriptor (const FileDescriptor&) = delete;
    FileDescriptor& operator= (const FileDescriptor&) = delete;

    int get() const noexcept { return fd; }
    bool isValid() const noexcept { return fd >= 0; }

private:
    int fd;
};

/** Whether the file that fd (O_PATH is enough) reached lies on a kernel file system; nullopt when
    the file system cannot be asked, which the caller refuses without remembering. */
std::optional<bool> isOnKernelFileSystem (int fd)
{
    struct statfs info {};

    if (PresetFileAccess::fileSystemProbe (fd, &info) != 0)
        return std::nullopt;

    return PresetFileAccess::isKernelFileSystemType ((juce::uint32) info.f_type);
}

/** The answers of one listing, per device: a listing mostly meets one or two devices, so a folder
    of many files costs one statfs per device, in whatever order its entries come. Only answers
    statfs gave are kept, so one failure refuses that file alone. */
class KernelFileSystemCheck
{
public:
    /** Whether name in the folder dirFd, which fstatat found on device, is to be refused as a
        kernel file (or as one whose file system could not be asked). */
    bool refuses (int dirFd, const char* name, dev_t device)
    {
        for (const auto& k : known)
            if (k.device == device)
                return k.isKernel;

        // Asked through a descriptor, so the device and the answer are about the same file even
        // when the name is swapped meanwhile.
        const FileDescriptor fd (::openat (dirFd, name, O_PATH | O_CLOEXEC));
        struct stat info {};

        if (! fd.isValid() || ::fstat (fd.get(), &info) != 0)
            return true;

        const auto isKernel = isOnKernelFileSystem (fd.get());

        if (! isKernel.has_value())
            return true;

        known.push_back ({ info.st_dev, *isKernel });
        return *isKernel || info.st_dev != device;
    }

private:
    struct Known
    {
        dev_t device;
        bool isKernel;
    };

    std::vector<Known> known;
};

/** Opens for reading the very file that pathFd (O_PATH) reached, through its /proc/self/fd entry,
    so no name is looked up again; -1 when /proc is not the kernel's, since a second lookup of the
    name could reach something else by then. */
int reopenForReading (int pathFd)
{
    const FileDescriptor fds (::open ("/proc/self/fd", O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct statfs info {};

    if (! fds.isValid() || ::fstatfs (fds.get(), &info) != 0 || info.f_type != PROC_SUPER_MAGIC)
        return -1;

    return ::openat (fds.get(), std::to_string (pathFd).c_str(), O_RDONLY | O_CLOEXEC);
}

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
int (*PresetFileAccess::fileSystemProbe) (int, struct statfs*) = ::fstatfs;

bool PresetFileAccess::isKernelFileSystemType (juce::uint32 type) noexcept
{
    // Not in the kernel's public header.
    constexpr juce::uint32 configFsMagic = 0x62656570, mqueueMagic = 0x19800202, fuseControlMagic = 0x65735543,
                           rpcPipeFsMagic = 0x67596969, nfsdMagic = 0x6e667364, pidFsMagic = 0x50494446,
                           gadgetFsMagic = 0xaee71ee7, functionFsMagic = 0x0a647361;

    switch (type)
    {
        // Views of the kernel's own state and controls.
        case PROC_SUPER_MAGIC: case SYSFS_MAGIC: case DEBUGFS_MAGIC: case TRACEFS_MAGIC:
        case SECURITYFS_MAGIC: case CGROUP_SUPER_MAGIC: case CGROUP2_SUPER_MAGIC: case BPF_FS_MAGIC:
        case PSTOREFS_MAGIC: case EFIVARFS_MAGIC: case BINFMTFS_MAGIC: case SELINUX_MAGIC: case SMACK_MAGIC:
        case AAFS_MAGIC: case configFsMagic: case RDTGROUP_SUPER_MAGIC: case fuseControlMagic:
        case rpcPipeFsMagic: case nfsdMagic: case XENFS_SUPER_MAGIC: case OPENPROM_SUPER_MAGIC:
        case USBDEVICE_SUPER_MAGIC:
        // Files that stand for kernel objects, reached through /proc/<pid>/ns or /proc/<pid>/fd links.
        case NSFS_MAGIC: case pidFsMagic: case ANON_INODE_FS_MAGIC: case PIPEFS_MAGIC: case SOCKFS_MAGIC:
        case mqueueMagic: case DMA_BUF_MAGIC: case SECRETMEM_MAGIC: case DEVMEM_MAGIC:
        // Devices, mount triggers and memory rather than storage.
        case DEVPTS_SUPER_MAGIC: case BINDERFS_SUPER_MAGIC: case AUTOFS_SUPER_MAGIC: case HUGETLBFS_MAGIC:
        case gadgetFsMagic: case functionFsMagic:
            return true;
        default:
            return false;
    }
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
    const auto dirFd = ::dirfd (dir.get());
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

        struct stat info {};
        Entry e;

        if (::fstatat (dirFd, entry->d_name, &info, 0) == 0)
        {
            e.isFolder = S_ISDIR (info.st_mode);
            e.isRegularFile = S_ISREG (info.st_mode);
            e.isLoadable = e.isRegularFile && info.st_size <= maxPresetFileSize
                        && ! kernelFiles.refuses (dirFd, entry->d_name, info.st_dev);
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

    if (path.empty())
        return false;

    // Everything is decided on what the name reached, held by an O_PATH descriptor that opens
    // nothing: a device, a FIFO or a kernel file is refused before anything opens it, and a link
    // swapped meanwhile changes nothing, since the file is opened for reading through the
    // descriptor, not by its name.
    const FileDescriptor reached (::open (path.c_str(), O_PATH | O_CLOEXEC));
    struct stat info {};

    if (! reached.isValid() || ::fstat (reached.get(), &info) != 0 || ! S_ISREG (info.st_mode)
        || info.st_size > maxPresetFileSize || isOnKernelFileSystem (reached.get()).value_or (true))
        return false;

    const FileDescriptor fd (reopenForReading (reached.get()));
    struct stat opened {};

    if (! fd.isValid() || ::fstat (fd.get(), &opened) != 0 || opened.st_dev != info.st_dev || opened.st_ino != info.st_ino
        || opened.st_size > maxPresetFileSize)
        return false;

    // One byte more than the size found: a file that grows meanwhile is refused, never read on.
    juce::MemoryBlock data ((size_t) opened.st_size + 1);
    size_t total = 0;

    while (total < data.getSize())
    {
        const auto n = ::read (fd.get(), static_cast<char*> (data.getData()) + total, data.getSize() - total);

        if (n < 0 && errno == EINTR)
            continue;

        if (n < 0)
            return false;

        if (n == 0)
            break;

        total += (size_t) n;
    }

    if (total > (size_t) opened.st_size)
        return false;

    data.setSize (total);
    dest = std::move (data);
    return true;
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
