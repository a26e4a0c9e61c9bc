#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/** The round icon of a styled dialog: a dark disc inset 10 px with the glyph of a DialogIconType
    code (none for codes outside 1..5). Draws only; takes no input. Message thread only.
*/
class DialogIconComponent : public juce::Component
{
public:
    explicit DialogIconComponent (int iconType);

    int getIconType() const noexcept { return iconType; }

    void paint (juce::Graphics& g) override;

private:
    void drawSaveGlyph (juce::Graphics& g, juce::Rectangle<float> inner);
    void drawDeleteGlyph (juce::Graphics& g, juce::Rectangle<float> inner);
    void drawWarningGlyph (juce::Graphics& g, juce::Rectangle<float> inner);
    void drawInformationGlyph (juce::Graphics& g, juce::Rectangle<float> inner);

    const int iconType;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DialogIconComponent)
};
