#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

//==============================================================================
/** A small square button drawn with vector graphics: a dark rounded tile with a faint
    shadow and outline, and a glyph drawn by the subclass. The tile brightens while the
    mouse is over the button and darkens (and drops its shadow) while it is pressed; the
    glyph then moves one unit down. The name is the component name (never drawn).
    Message thread only.
*/
class ModernVectorButton : public juce::Button
{
public:
    static constexpr juce::uint32 tileColour = 0xff2a2a2a;
    static constexpr juce::uint32 glyphColour = 0xe6ffffff;

    explicit ModernVectorButton (const juce::String& name);
    ~ModernVectorButton() override;

    /** Draws the glyph into iconArea (button units); isDown tells whether it is pressed. */
    virtual void drawIcon (juce::Graphics& g, const juce::Rectangle<float>& iconArea, bool isDown) = 0;

    /** The glyph area for a button of the given bounds: inset by a quarter of the width on
        every side, one unit lower while pressed. */
    static juce::Rectangle<float> getIconArea (juce::Rectangle<float> bounds, bool isDown);

protected:
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** White at 0.9 alpha, or the accent colour while the mouse is over the button. */
    juce::Colour getGlyphColour (juce::Colour accent) const;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModernVectorButton)
};

//==============================================================================
/** A plus glyph, green under the mouse. */
class ModernSaveButton : public ModernVectorButton
{
public:
    static constexpr juce::uint32 accentColour = 0xff4caf50;

    explicit ModernSaveButton (const juce::String& name);
    void drawIcon (juce::Graphics& g, const juce::Rectangle<float>& iconArea, bool isDown) override;
};

//==============================================================================
/** A minus glyph, red under the mouse. */
class ModernDeleteButton : public ModernVectorButton
{
public:
    static constexpr juce::uint32 accentColour = 0xfff44336;

    explicit ModernDeleteButton (const juce::String& name);
    void drawIcon (juce::Graphics& g, const juce::Rectangle<float>& iconArea, bool isDown) override;
};

//==============================================================================
/** A chevron glyph, blue under the mouse; direction 0 points left, anything else right. */
class ModernNavButton : public ModernVectorButton
{
public:
    static constexpr juce::uint32 accentColour = 0xff2196f3;

    ModernNavButton (const juce::String& name, std::uint8_t direction);
    void drawIcon (juce::Graphics& g, const juce::Rectangle<float>& iconArea, bool isDown) override;

private:
    std::uint8_t direction;
};
