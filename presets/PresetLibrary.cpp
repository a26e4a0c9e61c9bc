#include "PresetLibrary.h"

#include "processor/ProcessorPresetManager.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace
{
/** The folder's real path with every link resolved; the plain path when it cannot be resolved. */
juce::String realPathOf (const juce::File& folder)
{
    std::unique_ptr<char, decltype (&std::free)> resolved (::realpath (folder.getFullPathName().toRawUTF8(), nullptr),
                                                           &std::free);
    return resolved != nullptr ? juce::String::fromUTF8 (resolved.get()) : folder.getFullPathName();
}

/** The real paths of the folders a walk is inside of; entering one of them again would loop. */
using WalkChain = juce::StringArray;

bool enter (WalkChain& chain, const juce::File& folder)
{
    const auto path = realPathOf (folder);

    if (chain.contains (path))
        return false;

    chain.add (path);
    return true;
}

void leave (WalkChain& chain) { chain.remove (chain.size() - 1); }

// The same rule for every listing (the platform's own wildcard matching is case-blind in a flat
// listing and case-sensitive in a recursive one on Linux).
bool isPresetFileName (const juce::String& fileName, const juce::String& extension)
{
    return fileName.matchesWildcard ("*" + extension, true);
}

void collectInto (const juce::File& folder, const juce::String& extension, std::vector<juce::File>& out, WalkChain& chain)
{
    if (! enter (chain, folder))
        return;

    for (const auto& sub : PresetLibrary::listSubFolders (folder))
        collectInto (sub, extension, out, chain);

    for (const auto& file : PresetLibrary::listPresetFiles (folder, extension))
        out.push_back (file);

    leave (chain);
}

juce::File findIn (const juce::File& folder, const juce::String& name, const juce::String& extension, WalkChain& chain)
{
    if (! enter (chain, folder))
        return {};

    juce::File found;

    // Delivery order of the file system, depth first, like a recursive directory iterator.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
    {
        const auto file = entry.getFile();

        if (entry.isDirectory())
            found = findIn (file, name, extension, chain);
        else if (isPresetFileName (file.getFileName(), extension) && file.getFileNameWithoutExtension() == name)
            found = file;

        if (found != juce::File())
            break;
    }

    leave (chain);
    return found;
}

void sortInFileOrder (std::vector<juce::File>& files)
{
    std::stable_sort (files.begin(), files.end(), PresetLibrary::comesBefore);
}
} // namespace

//==============================================================================
bool PresetLibrary::comesBefore (const juce::File& a, const juce::File& b)
{
    return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0;
}

std::vector<juce::File> PresetLibrary::listSubFolders (const juce::File& folder)
{
    std::vector<juce::File> folders;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findDirectories))
        folders.push_back (entry.getFile());

    sortInFileOrder (folders);
    return folders;
}

std::vector<juce::File> PresetLibrary::listPresetFiles (const juce::File& folder, const juce::String& extension)
{
    std::vector<juce::File> files;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
        if (isPresetFileName (entry.getFile().getFileName(), extension))
            files.push_back (entry.getFile());

    sortInFileOrder (files);
    return files;
}

PresetLibrary::Scan PresetLibrary::scanCategories (const juce::File& folder,
                                                   const juce::String& extension,
                                                   const juce::String& displayName)
{
    const auto target = displayName.trimCharactersAtEnd ("*");
    Scan scan;
    int counter = 0;

    auto fillCategory = [&] (const juce::String& name, const juce::File& categoryFolder)
    {
        PresetCategory category;
        category.name = name;

        for (const auto& file : listPresetFiles (categoryFolder, extension))
        {
            const auto presetName = file.getFileNameWithoutExtension();
            category.presetNames.add (presetName);
            category.presetIndices.push_back (counter);

            if (presetName == target)
                scan.currentIndex = counter;

            ++counter;
        }

        return category;
    };

    for (const auto& sub : listSubFolders (folder))
    {
        auto category = fillCategory (sub.getFileNameWithoutExtension(), sub);

        if (! category.presetNames.isEmpty())
            scan.categories.push_back (std::move (category));
    }

    auto factory = fillCategory ("Factory", folder);

    if (! factory.presetNames.isEmpty())
        scan.categories.insert (scan.categories.begin(), std::move (factory));

    return scan;
}

void PresetLibrary::collectPresetFiles (const juce::File& folder, const juce::String& extension, std::vector<juce::File>& out)
{
    WalkChain chain;
    collectInto (folder, extension, out, chain);
}

juce::File PresetLibrary::findPresetFile (const juce::File& folder, const juce::String& name, const juce::String& extension)
{
    WalkChain chain;
    return findIn (folder, name, extension, chain);
}

std::vector<juce::File> PresetLibrary::listInGlobalOrder (const juce::File& folder, const juce::String& extension)
{
    std::vector<juce::File> files;

    for (const auto& sub : listSubFolders (folder))
        for (const auto& file : listPresetFiles (sub, extension))
            files.push_back (file);

    for (const auto& file : listPresetFiles (folder, extension))
        files.push_back (file);

    return files;
}

bool PresetLibrary::isSafePresetName (const juce::String& name, const juce::File& folder, const juce::String& extension)
{
    if (name.isEmpty() || name.containsAnyOf ("/\\") || name == "." || name == "..")
        return false;

    const auto file = folder.getChildFile (name + extension);
    return file.getParentDirectory() == folder && file.getFileName() == name + extension;
}

//==============================================================================
juce::String PresetLibrary::getDisplayName (const ProcessorPresetManager& manager)
{
    const auto& state = manager.valueTreeState.state;
    const auto name = state.getProperty (manager.currentPresetId).toString();
    const auto modified = (bool) state.getProperty (manager.presetModifiedId, false);
    return modified ? name + "*" : name;
}

int PresetLibrary::getCurrentPresetIndex (const ProcessorPresetManager& manager)
{
    const auto name = manager.valueTreeState.state.getProperty (manager.currentPresetId).toString();

    std::vector<juce::File> files;
    collectPresetFiles (manager.presetDirectory, manager.presetExtension, files);

    for (size_t i = 0; i < files.size(); ++i)
        if (files[i].getFileNameWithoutExtension() == name)
            return (int) i;

    return -1;
}

bool PresetLibrary::loadNextPreset (ProcessorPresetManager& manager)
{
    std::vector<juce::File> files;
    collectPresetFiles (manager.presetDirectory, manager.presetExtension, files);

    if (files.empty())
        return false;

    const auto current = getCurrentPresetIndex (manager);
    manager.loadPreset (files[(size_t) (current + 1) % files.size()]);
    return true;
}

bool PresetLibrary::loadPreviousPreset (ProcessorPresetManager& manager)
{
    std::vector<juce::File> files;
    collectPresetFiles (manager.presetDirectory, manager.presetExtension, files);

    if (files.empty())
        return false;

    const auto current = getCurrentPresetIndex (manager);
    manager.loadPreset (files[current > 0 ? (size_t) current - 1 : files.size() - 1]);
    return true;
}

bool PresetLibrary::loadPresetAtIndex (ProcessorPresetManager& manager, int index)
{
    const auto files = listInGlobalOrder (manager.presetDirectory, manager.presetExtension);

    if (! juce::isPositiveAndBelow (index, (int) files.size()))
        return false;

    manager.loadPreset (files[(size_t) index]);
    return true;
}

PresetLibrary::SaveResult PresetLibrary::savePreset (ProcessorPresetManager& manager,
                                                     const juce::String& name,
                                                     const juce::String& category)
{
    auto target = manager.presetDirectory;

    if (category != "Factory")
    {
        if (! isSafePresetName (category, target, {}))
            return SaveResult::refusedName;

        target = target.getChildFile (category);

        if (! target.exists())
            target.createDirectory();
    }

    if (! isSafePresetName (name, target, manager.presetExtension))
        return SaveResult::refusedName;

    return manager.savePreset (target.getChildFile (name + manager.presetExtension)) ? SaveResult::saved
                                                                                     : SaveResult::writeFailed;
}

bool PresetLibrary::deleteCurrentPreset (ProcessorPresetManager& manager)
{
    auto& state = manager.valueTreeState.state;
    const auto name = state.getProperty (manager.currentPresetId).toString();
    const auto file = findPresetFile (manager.presetDirectory, name, manager.presetExtension);

    if (! file.existsAsFile())
        return false;

    file.deleteFile();
    state.setProperty (manager.currentPresetId, juce::String(), nullptr);
    state.setProperty (manager.presetModifiedId, false, nullptr);
    return true;
}
