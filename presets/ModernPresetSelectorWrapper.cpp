/*
 * Keeps the preset bar's box in step with the processor's preset store. refresh re-lists the
 * preset folder through PresetLibrary and hands the categories, current index and display name to
 * the box, and a 500 ms timer calls it only when the display name changes. The preset operations
 * pass through to PresetLibrary and refresh when they report a change; a pick from the menu loads
 * by global index, calls onPresetChanged, then refreshes.
 */
#include "ModernPresetSelectorWrapper.h"

#include "processor/ProcessorPresetManager.h"

ModernPresetSelectorWrapper::ModernPresetSelectorWrapper (ProcessorPresetManager* manager, std::function<void()> onChange)
    : presetManager (manager),
      onPresetChanged (std::move (onChange))
{
    jassert (presetManager != nullptr);

    addAndMakeVisible (selector);
    selector.onPresetSelected = [this] (int index) { handlePresetSelected (index); };

    // Filled once so that the box shows the store's name before the first tick.
    refresh();
    startTimer (500);
}

ModernPresetSelectorWrapper::~ModernPresetSelectorWrapper()
{
    stopTimer();
}

void ModernPresetSelectorWrapper::resized()
{
    selector.setBounds (getLocalBounds());
}

void ModernPresetSelectorWrapper::timerCallback()
{
    // Only the two properties are read here; the folder is listed when the name changes.
    const auto name = PresetLibrary::getDisplayName (*presetManager);

    // Example: a host-restored state naming "Pad" with the modified flag set reads as "Pad*",
    // differs from the last poll, and triggers one full listing.
    if (name != lastPolledName)
    {
        lastPolledName = name;
        refresh();
    }
}

void ModernPresetSelectorWrapper::refresh()
{
    const auto name = PresetLibrary::getDisplayName (*presetManager);
    // When the current file is known it picks the current index ahead of the name, so two presets
    // of the same name in different categories are told apart.
    auto scan = PresetLibrary::scanCategories (presetManager->presetDirectory, presetManager->presetExtension, name,
                                               PresetLibrary::getCurrentPresetFile (*presetManager));

    selector.categories = std::move (scan.categories);
    selector.currentPresetIndex = scan.currentIndex;
    selector.currentPresetName = name;
    selector.repaint();
}

PresetLibrary::SaveResult ModernPresetSelectorWrapper::savePreset (const juce::String& name, const juce::String& category)
{
    const auto result = PresetLibrary::savePreset (*presetManager, name, category);

    // A refused name wrote nothing, so the list is unchanged; a failed write is still refreshed.
    if (result != PresetLibrary::SaveResult::refusedName)
        refresh();

    return result;
}

bool ModernPresetSelectorWrapper::deleteCurrentPreset()
{
    if (! PresetLibrary::deleteCurrentPreset (*presetManager))
        return false;

    refresh();
    return true;
}

void ModernPresetSelectorWrapper::loadNextPreset()
{
    if (PresetLibrary::loadNextPreset (*presetManager))
        refresh();
}

void ModernPresetSelectorWrapper::loadPreviousPreset()
{
    if (PresetLibrary::loadPreviousPreset (*presetManager))
        refresh();
}

void ModernPresetSelectorWrapper::loadPresetAtIndex (int index)
{
    // An out-of-range index makes the load return false, which is ignored here; callers refresh
    // themselves.
    PresetLibrary::loadPresetAtIndex (*presetManager, index);
}

void ModernPresetSelectorWrapper::handlePresetSelected (int index)
{
    loadPresetAtIndex (index);

    // Runs before refresh, so the box still shows the previous name while onPresetChanged runs.
    if (onPresetChanged)
        onPresetChanged();

    refresh();
}

juce::File ModernPresetSelectorWrapper::getCurrentPresetFile() const
{
    return PresetLibrary::getCurrentPresetFile (*presetManager);
}

int ModernPresetSelectorWrapper::getCurrentPresetIndex() const
{
    return PresetLibrary::getCurrentPresetIndex (*presetManager);
}
