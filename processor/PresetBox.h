#pragma once

#include "PresetFolderWalk.h"

#include <juce_gui_basics/juce_gui_basics.h>

class ProcessorPresetManager;

//==============================================================================
/** A simple preset chooser on the framework's combo box: sub-menus for folders, load on pick, a "*"
    after the name while the state differs from the preset, save, delete, next and previous. It
    fills the preset store's presetFiles list in item order.

    Message thread only.
*/
class PresetBox : public juce::ComboBox,
                  public juce::ValueTree::Listener
{
public:
    explicit PresetBox (ProcessorPresetManager& manager);
    ~PresetBox() override;

    /** Points the two bound values at the current state tree; needed after every state load. */
    void bindToState();
    /** Lists the preset folder again and shows the current preset's name. */
    void refreshPresetList();
    /** Adds folder's sub-folders (as sub-menus, through one bounded walk) and then its preset files
        to menu, numbering them. */
    void addPresetsToMenu (juce::PopupMenu& menu, const juce::File& folder);
    /** onChange handler: loads the selected item's file. */
    void onPresetSelected();

    /** Asks for a file with the save chooser and writes the current state there. */
    void saveCurrentPreset();
    void deleteSelectedPreset();
    /** Selects the next item, wrapping; the preset loads when the asynchronous change arrives. */
    void selectNextPreset();
    /** Selects the previous item, wrapping; with none selected it selects the last. */
    void selectPreviousPreset();

    /** Deletes file when it is a file; returns whether it existed. */
    static bool deleteFileIfExists (juce::File file);

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

private:
    void addFolderToMenu (juce::PopupMenu& menu, const PresetFolderWalk& walk, const PresetFolderWalk::Folder& folder);

    ProcessorPresetManager& presetManager;
    bool isLoading = false;
    int nextItemId = 1;
    juce::File presetDirectory;
    juce::String presetExtension;
    juce::Value modifiedValue;
    juce::Value currentPresetValue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBox)
};
