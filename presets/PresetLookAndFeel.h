#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/** A look for a preset combo box and its drop-down: a transparent box with text in the
    skin's font, and a wide grey popup whose items use the same font. Message thread only.
*/
class PresetLookAndFeel : public juce::LookAndFeel_V4
{
public:
    PresetLookAndFeel();

    void drawPopupMenuBackground (juce::Graphics& g, int width, int height) override;

    void drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                            bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                            bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;

    juce::Font getComboBoxFont (juce::ComboBox& box) override;

    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label) override;

    /** The skin's embedded font, made anew on every call, at the framework's default
        height (the framework's default font if the font data cannot be read). */
    static juce::Font getPresetFont();

    /** Corner size of every rounded fill; 0 draws plain rectangles. */
    float cornerSize = 0.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetLookAndFeel)
};
