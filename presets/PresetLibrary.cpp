#include "PresetLibrary.h"

#include "processor/GuipluginAudioProcessor.h"
#include "processor/PresetFileAccess.h"
#include "processor/PresetFolderWalk.h"
#include "processor/ProcessorPresetManager.h"

#include <algorithm>

namespace
{
// The same rule for every listing (the platform's own wildcard matching is case-blind in a flat
// listing and case-sensitive in a recursive one on Linux). Only a file that a load can read is a
// preset: a FIFO, a device, a dangling link, a file over the size limit or a kernel file named like
// one is not listed.
bool isPresetFile (const PresetFileAccess::Entry& entry, const juce::String& extension)
{
    return entry.isLoadable && entry.file.getFileName().matchesWildcard ("*" + extension, true);
}

std::vector<juce::File> presetFilesIn (const PresetFolderWalk::Folder& folder, const juce::String& extension)
{
    std::vector<juce::File> files;

    for (const auto& entry : folder.entries)
        if (isPresetFile (entry, extension))
            files.push_back (entry.file);

    std::stable_sort (files.begin(), files.end(), PresetLibrary::comesBefore);
    return files;
}

void collectInto (const PresetFolderWalk& walk, const PresetFolderWalk::Folder& folder, const juce::String& extension,
                  std::vector<juce::File>& out)
{
    for (auto index : folder.subFolders)
        collectInto (walk, walk.getFolder (index), extension, out);

    for (const auto& file : presetFilesIn (folder, extension))
        out.push_back (file);
}

juce::File findIn (const PresetFolderWalk& walk, const PresetFolderWalk::Folder& folder, const juce::String& name,
                   const juce::String& extension)
{
    // Delivery order of the file system, depth first, like a recursive directory iterator.
    for (const auto& entry : folder.entries)
    {
        juce::File found;

        if (entry.isFolder)
        {
            if (const auto* sub = walk.findSubFolder (folder, entry.file))
                found = findIn (walk, *sub, name, extension);
        }
        else if (isPresetFile (entry, extension) && entry.file.getFileNameWithoutExtension() == name)
        {
            found = entry.file;
        }

        if (found != juce::File())
            return found;
    }

    return {};
}
} // namespace

//==============================================================================
bool PresetLibrary::comesBefore (const juce::File& a, const juce::File& b)
{
    return PresetFolderWalk::comesBefore (a, b);
}

std::vector<juce::File> PresetLibrary::listPresetFiles (const juce::File& folder, const juce::String& extension)
{
    return presetFilesIn (PresetFolderWalk (folder, 0).getRoot(), extension);
}

PresetLibrary::Scan PresetLibrary::scanCategories (const juce::File& folder,
                                                   const juce::String& extension,
                                                   const juce::String& displayName)
{
    return scanCategories (folder, extension, displayName, {});
}

PresetLibrary::Scan PresetLibrary::scanCategories (const juce::File& folder,
                                                   const juce::String& extension,
                                                   const juce::String& displayName,
                                                   const juce::File& currentFile)
{
    const auto target = displayName.trimCharactersAtEnd ("*");
    Scan scan;
    int counter = 0;

    // Direct sub-folders only; a category reached twice through links is listed once.
    const PresetFolderWalk walk (folder, 1);

    auto fillCategory = [&] (const juce::String& name, const PresetFolderWalk::Folder& categoryFolder)
    {
        PresetCategory category;
        category.name = name;

        for (const auto& file : presetFilesIn (categoryFolder, extension))
        {
            const auto presetName = file.getFileNameWithoutExtension();
            category.presetNames.add (PresetFileAccess::displayName (presetName));
            category.presetIndices.push_back (counter);

            // The file the current preset came from, when known; else (a state the host restored)
            // the name it carries.
            if (currentFile != juce::File() ? file == currentFile : presetName == target)
                scan.currentIndex = counter;

            ++counter;
        }

        return category;
    };

    for (auto index : walk.getRoot().subFolders)
    {
        const auto& sub = walk.getFolder (index);
        auto category = fillCategory (PresetFileAccess::displayName (sub.file.getFileNameWithoutExtension()), sub);

        if (! category.presetNames.isEmpty())
            scan.categories.push_back (std::move (category));
    }

    auto factory = fillCategory ("Factory", walk.getRoot());

    if (! factory.presetNames.isEmpty())
        scan.categories.insert (scan.categories.begin(), std::move (factory));

    return scan;
}

void PresetLibrary::collectPresetFiles (const juce::File& folder, const juce::String& extension, std::vector<juce::File>& out)
{
    const PresetFolderWalk walk (folder);
    collectInto (walk, walk.getRoot(), extension, out);
}

juce::File PresetLibrary::findPresetFile (const juce::File& folder, const juce::String& name, const juce::String& extension)
{
    const PresetFolderWalk walk (folder);
    return findIn (walk, walk.getRoot(), name, extension);
}

std::vector<juce::File> PresetLibrary::listInGlobalOrder (const juce::File& folder, const juce::String& extension)
{
    // The same walk as scanCategories, so that index i is what the menu showed as i.
    const PresetFolderWalk walk (folder, 1);
    std::vector<juce::File> files;

    for (auto index : walk.getRoot().subFolders)
        for (const auto& file : presetFilesIn (walk.getFolder (index), extension))
            files.push_back (file);

    for (const auto& file : presetFilesIn (walk.getRoot(), extension))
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
namespace
{
/** The preset name the state holds, read under the processor's state lock (a host may replace
    the state on its own thread). */
juce::String currentPresetName (const ProcessorPresetManager& manager)
{
    const juce::ScopedLock stateGuard (manager.processor.getStateLock());
    return manager.valueTreeState.state.getProperty (manager.currentPresetId).toString();
}
} // namespace

juce::String PresetLibrary::getDisplayName (const ProcessorPresetManager& manager)
{
    const juce::ScopedLock stateGuard (manager.processor.getStateLock());
    const auto& state = manager.valueTreeState.state;
    const auto name = state.getProperty (manager.currentPresetId).toString();
    const auto modified = (bool) state.getProperty (manager.presetModifiedId, false);
    return modified ? name + "*" : name;
}

juce::File PresetLibrary::getCurrentPresetFile (const ProcessorPresetManager& manager)
{
    const auto known = manager.getCurrentPresetFile();

    if (known != juce::File())
        return PresetFileAccess::isRegularFile (known) ? known : juce::File();

    // A state restored by the host names its preset but not the file: only a name that one file
    // alone carries identifies it.
    const auto name = currentPresetName (manager);

    if (name.isEmpty())
        return {};

    std::vector<juce::File> files;
    collectPresetFiles (manager.presetDirectory, manager.presetExtension, files);

    juce::File found;

    for (const auto& file : files)
    {
        if (file.getFileNameWithoutExtension() == name)
        {
            if (found != juce::File())
                return {};

            found = file;
        }
    }

    return found;
}

int PresetLibrary::getCurrentPresetIndex (const ProcessorPresetManager& manager)
{
    std::vector<juce::File> files;
    collectPresetFiles (manager.presetDirectory, manager.presetExtension, files);
    return positionToStepFrom (manager, files);
}

int PresetLibrary::positionToStepFrom (const ProcessorPresetManager& manager, const std::vector<juce::File>& files)
{
    const auto tried = manager.getLastTriedPresetFile();

    if (tried != juce::File())
    {
        const auto it = std::find (files.begin(), files.end(), tried);
        return it != files.end() ? (int) std::distance (files.begin(), it) : -1;
    }

    const auto name = currentPresetName (manager);

    for (size_t i = 0; i < files.size(); ++i)
        if (files[i].getFileNameWithoutExtension() == name)
            return (int) i;

    return -1;
}

bool PresetLibrary::loadNeighbour (ProcessorPresetManager& manager, bool forward)
{
    std::vector<juce::File> files;
    collectPresetFiles (manager.presetDirectory, manager.presetExtension, files);

    if (files.empty())
        return false;

    const auto count = (int) files.size();
    const auto from = positionToStepFrom (manager, files);
    // With no position, next starts at the first file and previous at the last.
    const auto start = from >= 0 ? from : (forward ? -1 : count);

    // Each file is tried at most once: those that cannot be loaded are skipped, and a folder of
    // nothing but such files ends the click instead of looping.
    for (int step = 1; step <= count; ++step)
    {
        const auto position = ((start + (forward ? step : -step)) % count + count) % count;

        if (manager.loadPreset (files[(size_t) position]))
            break;
    }

    return true;
}

bool PresetLibrary::loadNextPreset (ProcessorPresetManager& manager)
{
    return loadNeighbour (manager, true);
}

bool PresetLibrary::loadPreviousPreset (ProcessorPresetManager& manager)
{
    return loadNeighbour (manager, false);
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
    if (! manager.hasPresetFolder())
        return SaveResult::writeFailed;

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
    // Only the current preset's own file, never another of the same name.
    const auto file = getCurrentPresetFile (manager);

    if (file == juce::File())
        return false;

    // A file that cannot be removed (a folder that cannot be written) stays the current preset;
    // one that went away meanwhile counts as removed.
    if (! PresetFileAccess::deleteFile (file) && PresetFileAccess::exists (file))
        return false;

    manager.forgetPresetFiles();

    const juce::ScopedLock stateGuard (manager.processor.getStateLock());
    auto& state = manager.valueTreeState.state;
    state.setProperty (manager.currentPresetId, juce::String(), nullptr);
    state.setProperty (manager.presetModifiedId, false, nullptr);
    return true;
}
