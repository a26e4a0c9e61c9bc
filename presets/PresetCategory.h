#pragma once

#include <juce_core/juce_core.h>

#include <vector>

//==============================================================================
/** One category of the preset bar: a sub-folder of the preset folder, or the folder's own presets.
    Filled by the preset bar model, shown by the category menu and its sub-menu. Copied by value.
*/
struct PresetCategory
{
    juce::String name;              // shown in the category menu
    juce::StringArray presetNames;  // preset names without extension, in menu order
    std::vector<int> presetIndices; // each preset's global index, same order as presetNames
};
