/*
 * Walks a folder tree breadth first into one flat vector that serves both as the queue and as the
 * result: each Folder holds its listed entries and the indices of the folders taken below it. A
 * set of resolved paths makes sure each real folder is taken only once. An entry budget is shared
 * out one folder at a time as the loop moves down the vector.
 */
#include "PresetFolderWalk.h"

#include <algorithm>
#include <set>

PresetFolderWalk::PresetFolderWalk (const juce::File& root, int depthLimit)
{
    // A negative limit becomes 0, so only the root is listed and no sub-folder is taken.
    depthLimit = juce::jlimit (0, maxDepth, depthLimit);

    // The root's resolved path is seeded here, so a link back to the root is never walked a second
    // time.
    std::set<juce::String> taken { PresetFileAccess::realPath (root) };
    folders.push_back ({ root, 0, {}, {} });
    auto entriesLeft = maxEntries;

    // Breadth first, so a folder is taken at the shallowest place it can be reached.
    for (size_t i = 0; i < folders.size(); ++i)
    {
        const auto depth = folders[i].depth;
        const auto waiting = folders.size() - i;
        // waiting is at least 1, since i < folders.size(). At the root, min (20000, 100000 / 1)
        // gives 20000. Later, with 500 entries left and 1000 folders waiting, the share is 0,
        // which the category floor below raises to 64 for depth 0 or 1.
        auto allowance = std::min (maxEntriesPerFolder, entriesLeft / waiting);

        if (depth <= 1)
            allowance = std::max (allowance, minEntriesPerCategory);

        // The folder stays in the tree, with no entries and no sub-folders.
        if (allowance == 0)
            continue; // deeper than the categories, with nothing left: not listed

        // Every category is found, however many files the root itself holds.
        auto entries = PresetFileAccess::listFolder (folders[i].file, allowance, depth == 0 ? maxFolders : 0);
        // The min stops the unsigned count from wrapping when the category floor has let a folder
        // list more entries than were left.
        entriesLeft -= std::min (entriesLeft, entries.size());

        std::vector<juce::File> subs;

        if (depth < depthLimit)
            for (const auto& entry : entries)
                if (entry.isFolder)
                    subs.push_back (entry.file);

        // Sorting before the taken checks means that the file order, not the delivery order,
        // decides which of two links to the same real folder wins.
        std::stable_sort (subs.begin(), subs.end(), comesBefore);
        folders[i].entries = std::move (entries);

        for (const auto& sub : subs)
        {
            // Once the folder limit is reached, only the root's User category is still added.
            if (folders.size() >= maxFolders && ! (depth == 0 && sub.getFileName() == userCategory))
                continue;

            if (! taken.insert (PresetFileAccess::realPath (sub)).second)
                continue;

            // The index is taken before the push, so it is the new folder's index.
            folders[i].subFolders.push_back (folders.size());
            folders.push_back ({ sub, depth + 1, {}, {} });
        }
    }
}

// A linear search over parent's children, matched by File equality; folders at other depths are
// not searched.
const PresetFolderWalk::Folder* PresetFolderWalk::findSubFolder (const Folder& parent, const juce::File& file) const
{
    for (auto index : parent.subFolders)
        if (folders[index].file == file)
            return &folders[index];

    return nullptr;
}

bool PresetFolderWalk::comesBefore (const juce::File& a, const juce::File& b)
{
    return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0;
}
