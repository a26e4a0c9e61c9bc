#pragma once

#include <juce_core/juce_core.h>

#include "presets/PresetCategory.h"

#include <vector>

class ProcessorPresetManager;

//==============================================================================
/** The preset folder as the preset bar sees it: categories, the global numbering, the recursive
    list used by next and previous, and the file operations of the bar. Kept apart from the
    drop-down so it can be used and tested on its own.

    Numbering: each direct sub-folder's own presets (sub-folders and files in file order), then the
    preset folder's own presets. Categories: "Factory" (the folder's own presets) first, then the
    sub-folders. File order is the full path compared character by character with case ignored
    (not natural: "Preset 10" comes before "Preset 2"), the same on every platform.

    Symbolic links are followed, but every listing goes through one bounded PresetFolderWalk: each
    real folder is taken once (a category always as itself), and links that loop, or lead to "/",
    neither repeat presets nor make a listing slow.

    Message thread only; every call lists the folder anew (nothing is cached).
*/
class PresetLibrary
{
public:
    /** Result of scanCategories. */
    struct Scan
    {
        std::vector<PresetCategory> categories;
        int currentIndex = -1;
    };

    //==============================================================================
    /** Categories and the current preset's global index for a display name (a trailing "*" is
        ignored). With several presets of that name the last one in the numbering is current. */
    static Scan scanCategories (const juce::File& folder, const juce::String& extension, const juce::String& displayName);
    /** The same, but when currentFile is not empty the current index is that file's (or -1 when it
        is not numbered), whatever the name. */
    static Scan scanCategories (const juce::File& folder, const juce::String& extension, const juce::String& displayName,
                                const juce::File& currentFile);

    /** Appends the recursive list: each sub-folder (walked the same way, as deep as the walk
        goes), then the folder's own preset files, all in file order. */
    static void collectPresetFiles (const juce::File& folder, const juce::String& extension, std::vector<juce::File>& out);

    /** The first preset file of that name found by an unsorted recursive walk; an empty File when none. */
    static juce::File findPresetFile (const juce::File& folder, const juce::String& name, const juce::String& extension);

    /** The preset files in the order of the global numbering (so that index i names preset i). */
    static std::vector<juce::File> listInGlobalOrder (const juce::File& folder, const juce::String& extension);

    /** Direct preset files (links followed, hidden included), in file order. */
    static std::vector<juce::File> listPresetFiles (const juce::File& folder, const juce::String& extension);

    /** The file order: full path names compared with case ignored. */
    static bool comesBefore (const juce::File& a, const juce::File& b);

    //==============================================================================
    /** True when name may be used as a file name inside a category folder: not empty, no path
        separator ('/' or '\\'), not "." or "..", and the file it names is a direct child of folder.
        Spaces are allowed, also a name of spaces only. */
    static bool isSafePresetName (const juce::String& name, const juce::File& folder, const juce::String& extension);

    //==============================================================================
    // Operations on a preset store. All of them run on the message thread.

    /** "Current_Selected_Preset" followed by "*" when "Preset_Has_Been_Modified" is true. */
    static juce::String getDisplayName (const ProcessorPresetManager& manager);
    /** The file of the current preset: the one loaded or saved last while the state is still the
        one it left; after the host replaced the state, the one file carrying the state's preset
        name. An empty File when neither is known, several files carry the name, or it is gone. */
    static juce::File getCurrentPresetFile (const ProcessorPresetManager& manager);
    /** Position in the recursive list that next and previous step from: the file a load tried last
        (even when it was refused), else the first file named like the current preset, else -1. */
    static int getCurrentPresetIndex (const ProcessorPresetManager& manager);
    /** Loads the next file of the recursive list that can be loaded (the first after the last, or
        with none current), trying each file once. False when the list is empty. */
    static bool loadNextPreset (ProcessorPresetManager& manager);
    /** Loads the previous file of the recursive list that can be loaded (the last before the
        first, or with none current), trying each file once. False when the list is empty. */
    static bool loadPreviousPreset (ProcessorPresetManager& manager);
    /** Loads the preset with that global index; false (nothing loaded) when out of range. */
    static bool loadPresetAtIndex (ProcessorPresetManager& manager, int index);

    enum class SaveResult
    {
        saved,
        refusedName,  // the name or category would not name a file directly inside its folder
        writeFailed
    };

    /** Writes the current state as a preset of that name into the category ("Factory" is the
        preset folder itself; any other category folder is created when missing). */
    static SaveResult savePreset (ProcessorPresetManager& manager, const juce::String& name, const juce::String& category);

    /** Deletes the file of the current preset (getCurrentPresetFile) and clears the preset
        properties; false (nothing changed: the preset stays current and listed) when there is no
        such file or it cannot be removed. The parameters keep their values. */
    static bool deleteCurrentPreset (ProcessorPresetManager& manager);

private:
    static int positionToStepFrom (const ProcessorPresetManager& manager, const std::vector<juce::File>& files);
    static bool loadNeighbour (ProcessorPresetManager& manager, bool forward);

    PresetLibrary() = delete;
};
