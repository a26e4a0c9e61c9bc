/*
 * Builds the two preset dialogs from the defaults of DialogOptions, changing only the fields that
 * each one needs.
 */
#include "DialogOptions.h"

DialogOptions DialogOptions::forSavePreset (const juce::String& initialName)
{
    DialogOptions options;
    options.iconType = DialogIconType::save;
    options.title = "Save Preset";
    options.hasTextInput = true;
    options.inputLabel = "NAME: (Location : User Folder / Category)";
    options.placeholderText = "Enter preset name...";
    options.initialText = initialName;
    options.primaryButtonText = "SAVE";
    options.secondaryButtonText = "CANCEL";
    // The save icon code is set but stays hidden, because showIcon is false.
    options.showIcon = false;
    return options;
}

DialogOptions DialogOptions::forDeletePreset (const juce::String& presetName)
{
    DialogOptions options;
    options.iconType = DialogIconType::deletion;
    options.title = "Delete Preset";
    // The name is quoted exactly as given; an empty name still yields the pair of quotes.
    options.message = "Are you sure you want to delete \"" + presetName + "\"?";
    options.primaryButtonText = "DELETE";
    options.secondaryButtonText = "CANCEL";
    options.showIcon = true;
    return options;
}
