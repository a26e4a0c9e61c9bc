#pragma once

#include "presets/ModernPresetSelector.h"
#include "presets/PresetLibrary.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class ProcessorPresetManager;

//==============================================================================
/** The editor's preset bar: the name box (a ModernPresetSelector filling the bar) and the model
    behind it. Reads the preset folder into categories with a global numbering, shows the current
    preset's name (with "*" when modified), follows the plug-in state by polling the two preset
    properties every 500 ms, and runs the preset operations of the editor's buttons.

    File contents are written and read by the processor's preset store; listing, naming and
    deleting go through PresetLibrary. Message thread only.
*/
class ModernPresetSelectorWrapper : public juce::Component,
                                    private juce::Timer
{
public:
    /** manager: the processor's preset store, not owned, outlives the bar. onChange: called after a
        preset picked in the menu has been loaded. */
    ModernPresetSelectorWrapper (ProcessorPresetManager* manager, std::function<void()> onChange);
    ~ModernPresetSelectorWrapper() override;

    /** Lists the folder anew and hands the name, the categories and the current index to the box. */
    void refresh();

    /** Saves the current state as name in category ("Factory" is the preset folder itself) and
        refreshes. A name that would not land directly in the category folder is refused: nothing is
        written and nothing changes. */
    PresetLibrary::SaveResult savePreset (const juce::String& name, const juce::String& category);

    /** Deletes the current preset's file (getCurrentPresetFile), clears the preset properties and
        refreshes. False, with nothing changed, when there is no such file or it cannot be removed. */
    bool deleteCurrentPreset();

    /** The file of the current preset (the one loaded or saved last), or an empty File. */
    juce::File getCurrentPresetFile() const;

    /** Load the next or previous preset of the recursive list (wrapping around, skipping files
        that cannot be loaded) and refresh. */
    void loadNextPreset();
    void loadPreviousPreset();

    /** Loads the preset with that global index; out of range does nothing. Does not refresh. */
    void loadPresetAtIndex (int index);
    /** A pick in the menu: load, tell onPresetChanged, refresh. */
    void handlePresetSelected (int index);

    /** Position in the recursive list that next and previous step from, or -1. */
    int getCurrentPresetIndex() const;

    static PresetLibrary::Scan scanCategories (const juce::File& folder, const juce::String& extension, const juce::String& displayName)
    {
        return PresetLibrary::scanCategories (folder, extension, displayName);
    }

    static void collectPresetFiles (const juce::File& folder, const juce::String& extension, std::vector<juce::File>& out)
    {
        PresetLibrary::collectPresetFiles (folder, extension, out);
    }

    static juce::File findPresetFile (const juce::File& folder, const juce::String& name, const juce::String& extension)
    {
        return PresetLibrary::findPresetFile (folder, name, extension);
    }

    /** The category folder that savePreset writes the editor's presets into. */
    static constexpr const char* userCategory = "User";

    ModernPresetSelector& getSelector() noexcept { return selector; }
    ProcessorPresetManager& getPresetManager() const noexcept { return *presetManager; }

    //==============================================================================
    void resized() override;

private:
    void timerCallback() override;

    ModernPresetSelector selector;
    ProcessorPresetManager* presetManager = nullptr;
    std::function<void()> onPresetChanged;
    juce::String lastPolledName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModernPresetSelectorWrapper)
};
