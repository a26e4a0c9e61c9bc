#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/** The editor's tooltip look: large, slightly translucent white text on a black box,
    placed beside and above the mouse and flipped at the edges of the area. Texts wider
    than 552 px wrap. Message thread only.
*/
class ModernTooltipLookAndFeel : public juce::LookAndFeel_V4
{
public:
    static constexpr float fontHeight = 50.0f;
    static constexpr int minTextWidth = 152;
    static constexpr int maxTextWidth = 552;
    static constexpr int marginX = 24;
    static constexpr int marginY = 16;
    static constexpr int mouseDistance = 15;
    static constexpr int leftEdgeInset = 5;
    static constexpr int maxLines = 5;

    ModernTooltipLookAndFeel();
    ~ModernTooltipLookAndFeel() override;

    /** The tip's box in the coordinates of screenPos (screen coordinates for a tooltip window
        without a parent, in that window's own units). */
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;

    void drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height) override;

    /** The tooltip window that this look places, or null. A tooltip window on the desktop takes
        the scale of the control under the mouse: the framework hands over the mouse point in that
        window's scaled units but the screen area unscaled, so the area is brought into the same
        units before the edges are tested. Without a window both are used as they come. Not owned;
        must outlive this look or be reset first. */
    void setTooltipWindow (const juce::TooltipWindow* window) noexcept { tooltipWindow = window; }

private:
    const juce::TooltipWindow* tooltipWindow = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModernTooltipLookAndFeel)
};

//==============================================================================
/** A second tooltip look, with a rounded outline, placed below and left of the mouse.
    Kept as an alternative; the editor does not apply it. Message thread only.
*/
class CustomLookAndFeelTT : public juce::LookAndFeel_V2
{
public:
    static constexpr float fontHeight = 40.0f;

    CustomLookAndFeelTT();
    ~CustomLookAndFeelTT() override;

    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;

    void drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeelTT)
};
