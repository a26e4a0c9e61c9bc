#pragma once

#include "PresetFileAccess.h"

#include <vector>

//==============================================================================
/** One bounded walk of a preset folder and the folders below it, the only way anything lists
    deeper than a single folder.

    Symbolic links are followed, but each real folder (by its path with every link resolved) is
    taken once, at the first place a breadth-first walk reaches it, sub-folders taken in file order
    (full paths compared with case ignored). So a direct category is always walked as itself, and
    links between categories, back to a parent or to "/" neither loop nor list a folder twice. The
    walk goes at most maxDepth levels below the root, takes at most maxFolders folders and lists
    about maxEntries entries in all, so even a link to "/" ends quickly.

    The entries are shared out so that no folder hides another: a folder lists at most
    maxEntriesPerFolder entries, and at most its share of what is left (the entries left divided
    by the folders waiting to be listed, itself included), but the root and its direct sub-folders
    (the categories) always at least minEntriesPerCategory. The root's folders are all found
    however many files it holds, and "User", where presets are saved, is taken even past
    maxFolders.

    Message thread (or any thread that may touch the file system); not real-time safe.
*/
class PresetFolderWalk
{
public:
    /** Real preset folders are one or two levels deep and hold a few hundred files. */
    static constexpr int maxDepth = 8;
    static constexpr size_t maxFolders = 1000;
    static constexpr size_t maxEntries = 100000;
    static constexpr size_t maxEntriesPerFolder = 20000;
    static constexpr size_t minEntriesPerCategory = 64;
    /** The category that always is walked when it exists. */
    static constexpr const char* userCategory = "User";

    struct Folder
    {
        juce::File file;
        int depth = 0;
        std::vector<PresetFileAccess::Entry> entries; // in the order the file system delivers them
        std::vector<size_t> subFolders;               // indices of the walked folders below, in file order
    };

    /** Lists root and the folders below it, at most depthLimit (clamped to maxDepth) levels deep.
        A root that cannot be listed gives a root with no entries. */
    explicit PresetFolderWalk (const juce::File& root, int depthLimit = maxDepth);

    const Folder& getRoot() const noexcept { return folders.front(); }
    const Folder& getFolder (size_t index) const { return folders[index]; }
    /** The walked folder below parent that the entry file names; null when the walk did not take it
        (reached elsewhere first, or past a limit). */
    const Folder* findSubFolder (const Folder& parent, const juce::File& file) const;

    /** The file order: full path names compared with case ignored. */
    static bool comesBefore (const juce::File& a, const juce::File& b);

private:
    std::vector<Folder> folders;
};
