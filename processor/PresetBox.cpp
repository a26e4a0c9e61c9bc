/*
 * Builds the combo box's menu from one bounded folder walk. Each preset file is added to the
 * manager's presetFiles in the same order as the items, so the selected item index picks the file.
 * Two bound values follow the state tree's current-preset name and modified flag. The tree
 * listener sets the modified flag on any other property change, except while onPresetSelected is
 * loading a preset.
 */
#include "PresetBox.h"

#include "ProcessorPresetManager.h"

#include <algorithm>

namespace
{
// Natural order (runs of digits by value) of full paths with case ignored, folders first, so that
// "Preset 2" comes before "Preset 10" and the order does not depend on the file system's case rules.
struct NaturalCaselessFileComparator
{
    // Folders sort ahead of files. Within each group, compareNatural with false ignores case.
    static int compareElements (const juce::File& a, const juce::File& b)
    {
        if (a.isDirectory() != b.isDirectory())
            return a.isDirectory() ? -1 : 1;

        return a.getFullPathName().compareNatural (b.getFullPathName(), false);
    }
};
} // namespace

PresetBox::PresetBox (ProcessorPresetManager& manager)
    : juce::ComboBox (juce::String()),
      presetManager (manager),
      presetDirectory (manager.presetDirectory),
      presetExtension (manager.presetExtension)
{
    setTextWhenNothingSelected ("No Preset Selected");
    setTextWhenNoChoicesAvailable ("No Presets In Directory");
    // This fires for picks by the user and for setSelectedItemIndex calls that send a
    // notification. Next, previous and delete all go through it.
    onChange = [this] { onPresetSelected(); };
    bindToState();
    // Registered after bindToState, so the listener sees the same tree that the bound values refer
    // to.
    presetManager.valueTreeState.state.addListener (this);
    refreshPresetList();
}

PresetBox::~PresetBox()
{
    presetManager.valueTreeState.state.removeListener (this);
}

void PresetBox::bindToState()
{
    auto& state = presetManager.valueTreeState.state;
    currentPresetValue.referTo (state.getPropertyAsValue (presetManager.currentPresetId, nullptr, true));
    modifiedValue.referTo (state.getPropertyAsValue (presetManager.presetModifiedId, nullptr, true));
}

void PresetBox::addPresetsToMenu (juce::PopupMenu& menu, const juce::File& folder)
{
    const PresetFolderWalk walk (folder);
    addFolderToMenu (menu, walk, walk.getRoot());
}

void PresetBox::addFolderToMenu (juce::PopupMenu& menu, const PresetFolderWalk& walk, const PresetFolderWalk::Folder& folder)
{
    juce::Array<juce::File> presets;

    for (const auto& entry : folder.entries)
        if (entry.file.hasFileExtension (presetExtension) && ! entry.isFolder)
            presets.add (entry.file);

    // Only the folders the walk took below this one: a linked folder seen elsewhere, or one that
    // leads back up, gets no sub-menu of its own.
    std::vector<const PresetFolderWalk::Folder*> subFolders;

    for (auto index : folder.subFolders)
        subFolders.push_back (&walk.getFolder (index));

    NaturalCaselessFileComparator comparator;
    presets.sort (comparator);
    // A stable sort keeps the walk's order for folders that compare equal.
    std::stable_sort (subFolders.begin(), subFolders.end(), [] (const auto* a, const auto* b)
                      { return NaturalCaselessFileComparator::compareElements (a->file, b->file) < 0; });

    // In each menu, sub-menus come before that folder's presets. Item ids and presetFiles entries
    // both grow in depth-first order, which keeps the item index and the file index aligned.
    for (const auto* sub : subFolders)
    {
        juce::PopupMenu subMenu;
        addFolderToMenu (subMenu, walk, *sub);
        menu.addSubMenu (sub->file.getFileNameWithoutExtension(), subMenu, true);
    }

    for (const auto& preset : presets)
    {
        // Ids start at 1 because a combo box treats id 0 as no item.
        menu.addItem (nextItemId++, preset.getFileNameWithoutExtension(), true, false);
        presetManager.presetFiles.add (preset);
    }
}

void PresetBox::refreshPresetList()
{
    presetManager.presetFiles.clear();
    clear (juce::sendNotificationAsync);

    addPresetsToMenu (*getRootMenu(), presetDirectory);
    // Reset once the menu is filled, so the next refresh numbers from 1 again.
    nextItemId = 1;

    // Setting the text selects an item whose text matches the stored name. If the state is
    // modified, that item's name gets a "*", so "Clean" becomes "Clean*". With no match the index
    // is -1 and the text becomes just "*".
    setText (currentPresetValue.toString(), juce::dontSendNotification);

    if ((bool) modifiedValue.getValue())
    {
        const auto index = getSelectedItemIndex();
        const auto name = index >= 0 ? getItemText (index) : juce::String();
        setText (name + "*", juce::dontSendNotification);
    }
}

void PresetBox::onPresetSelected()
{
    // Held for the whole load so that the properties the preset writes do not mark it modified.
    // The old value is restored on return.
    const juce::ScopedValueSetter<bool> loading (isLoading, true);
    const auto index = getSelectedItemIndex();

    if (index == -1)
        return;

    // An index past presetFiles passes a default File to readPreset.
    const auto file = index < presetManager.presetFiles.size() ? presetManager.presetFiles.getReference (index)
                                                               : juce::File();
    presetManager.readPreset (file, this);
}

void PresetBox::saveCurrentPreset()
{
    // The list is refreshed afterwards so that a newly written file shows up.
    presetManager.writePreset (this, {});
    refreshPresetList();
}

void PresetBox::deleteSelectedPreset()
{
    const auto index = getSelectedItemIndex();
    const auto file = juce::isPositiveAndBelow (index, presetManager.presetFiles.size())
                          ? presetManager.presetFiles.getReference (index)
                          : juce::File();

    if (! file.existsAsFile())
        return;

    file.deleteFile();
    // The name and flag are cleared before the refresh, so the box shows neither the deleted name
    // nor a "*". Index -1 then makes onPresetSelected return early.
    modifiedValue = false;
    currentPresetValue = juce::String();
    refreshPresetList();
    setSelectedItemIndex (-1, juce::sendNotificationSync);
}

void PresetBox::selectNextPreset()
{
    const auto count = getNumItems();

    if (count == 0)
    {
        setSelectedItemIndex (-1, juce::sendNotificationAsync);
        return;
    }

    // Example: with 3 items and item 2 selected, this selects 0. With none selected (-1), it also
    // selects 0.
    setSelectedItemIndex ((getSelectedItemIndex() + 1) % count, juce::sendNotificationAsync);
}

void PresetBox::selectPreviousPreset()
{
    const auto count = getNumItems();

    if (count == 0)
    {
        setSelectedItemIndex (-1, juce::sendNotificationAsync);
        return;
    }

    auto index = getSelectedItemIndex();

    // Both -1 (none) and 0 wrap to count, so count - 1, the last item, is selected.
    if (index <= 0)
        index = count;

    setSelectedItemIndex (index - 1, juce::sendNotificationAsync);
}

bool PresetBox::deleteFileIfExists (juce::File file)
{
    if (! file.existsAsFile())
        return false;

    file.deleteFile();
    return true;
}

void PresetBox::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    if (isLoading)
        return;

    // The two preset properties are skipped. Otherwise the write below, or the loader setting the
    // name, would mark the preset modified.
    if (property == presetManager.currentPresetId || property == presetManager.presetModifiedId)
        return;

    auto& state = presetManager.valueTreeState.state;

    // Only writes when the flag is still false, so repeated edits do not set it again.
    if (! (bool) state.getProperty (presetManager.presetModifiedId))
        state.setProperty (presetManager.presetModifiedId, true, nullptr);
}
