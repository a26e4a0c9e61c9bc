#pragma once

#include <juce_core/juce_core.h>

#include <limits>
#include <string>
#include <vector>

struct statfs;

//==============================================================================
/** The preset store's own access to the file system, in place of juce::File's where that would
    block, read without limit or lose a file's name:

    - A name that is not valid UTF-8 is kept byte for byte: each byte that does not decode stands
      in the juce::String as the code point U+DC80 + byte (the usual "surrogate escape"), which
      nativePath turns back into that byte. Such a File can only be reached through the functions
      here; displayName shows those bytes as U+FFFD.
    - Preset files are read only when they are regular files (after following links) of at most
      maxPresetFileSize bytes, not on a kernel file system; anything else is refused without
      being opened for reading, however its links change meanwhile.

    Message thread (or any thread that may touch the file system); not real-time safe.
*/
struct PresetFileAccess
{
    /** Real presets are under 2 kB; anything beyond this is not a preset. */
    static constexpr juce::int64 maxPresetFileSize = 1024 * 1024;

    /** How many names a listing reads at most when it looks for folders past its count. */
    static constexpr size_t maxNamesScanned = 1000000;

    struct Entry
    {
        juce::File file;
        bool isFolder = false;      // links followed
        bool isRegularFile = false; // links followed
        /** A regular file that readPresetFile could read: at most maxPresetFileSize bytes, and on
            a file system that answered and is no kernel one, whatever size the file says. */
        bool isLoadable = false;
    };

    /** The entries of folder ("." and ".." left out, hidden ones included), in the order the file
        system delivers them, at most maxCount of them; then up to maxFoldersPastCount of the
        folders that come after those among the first maxNamesScanned names, so that no folder
        hides behind many files. Nothing when folder is empty or cannot be listed. */
    static std::vector<Entry> listFolder (const juce::File& folder, size_t maxCount = std::numeric_limits<size_t>::max(),
                                          size_t maxFoldersPastCount = 0);

    /** Reads file into dest (replacing its content) when it is a regular file, links followed, of
        at most maxPresetFileSize bytes, not on a kernel file system; false, without blocking, for
        anything else, which is never opened for reading. The checks and the read are of one file,
        whatever the links do meanwhile; that needs /proc, without which nothing is read. */
    static bool readPresetFile (const juce::File& file, juce::MemoryBlock& dest);

    /** Whether files of this file-system type (statfs's f_type) are the kernel's own or stand for
        kernel objects (/proc, /sys, cgroup, nsfs, mqueue, ...), never presets whatever size they
        report; storage, local or over a network (ext4, tmpfs, NFS, SMB, FUSE, ...), is not. */
    static bool isKernelFileSystemType (juce::uint32 type) noexcept;

    /** How the file system of an open descriptor is asked about: fstatfs. Tests put a stand-in
        here to make answers fail; nothing else changes it. */
    static int (*fileSystemProbe) (int fd, struct statfs* info);

    /** stat() of the file's real bytes succeeds (links followed). */
    static bool exists (const juce::File& file);
    /** The file's real bytes name a regular file (links followed). */
    static bool isRegularFile (const juce::File& file);
    /** Removes the file (not a folder); true when it was removed. */
    static bool deleteFile (const juce::File& file);
    /** The folder's path with every link resolved; its plain path when that fails. */
    static juce::String realPath (const juce::File& folder);

    //==============================================================================
    /** A file name's bytes as a String: UTF-8 where it decodes, escaped bytes elsewhere. */
    static juce::String nameFromBytes (const char* bytes);
    /** The bytes to hand the operating system for file (escaped bytes restored). */
    static std::string nativePath (const juce::File& file);
    /** A name for people to read: escaped bytes shown as U+FFFD. */
    static juce::String displayName (const juce::String& name);
};
