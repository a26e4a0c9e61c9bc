#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/** Codes of DialogOptions::iconType: which glyph the dialog's round icon shows. */
struct DialogIconType
{
    enum Code : int
    {
        none = 0,          // no icon
        save = 1,          // a down arrow into a tray
        deletion = 2,      // a cross
        warning = 3,       // an exclamation mark in a rounded square
        warningBright = 4, // the same, in a brighter grey
        information = 5    // a lower-case i in a ring
    };
};

//==============================================================================
/** What a styled dialog shows. A plain record, copied by value. */
struct DialogOptions
{
    juce::String title { "Dialog" };
    juce::String message;                        // no message line when empty
    juce::String primaryButtonText { "OK" };     // the confirming button, always shown
    juce::String secondaryButtonText { "Cancel" }; // the dismissing button; hidden when empty
    bool hasTextInput = false;
    juce::String placeholderText;
    juce::String initialText;
    juce::String inputLabel;                     // caption above the text field; none when empty
    int iconType = DialogIconType::none;
    bool showIcon = true;                        // adds 30 px to the height even when iconType is none

    /** The "Save Preset" dialog: a name field filled with initialName, no icon, SAVE and CANCEL. */
    static DialogOptions forSavePreset (const juce::String& initialName);

    /** The "Delete Preset" dialog: asks whether presetName should go, with the cross icon. */
    static DialogOptions forDeletePreset (const juce::String& presetName);
};

//==============================================================================
/** A styled dialog's answer. confirmed is true only when the primary button closed it; text is the
    text field's content at that moment (empty without a field, or when not confirmed).
*/
struct DialogResult
{
    bool confirmed = false;
    juce::String text;
};
