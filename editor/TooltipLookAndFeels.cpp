/*
 * Two tooltip looks, each of which sizes a tip's box from the text's width at its own font height
 * and then paints it. ModernTooltipLookAndFeel places its box against the area it is given. It
 * turns the box to the left of or below the mouse where an edge would cut it, and when a desktop
 * tooltip window is set it first rescales that area into the window's units. Its painter fits up
 * to maxLines lines inside the margins. CustomLookAndFeelTT ignores the area, measures long text
 * wrapped at 780 px, and paints one fitted line inside a rounded outline.
 */
#include "editor/TooltipLookAndFeels.h"

ModernTooltipLookAndFeel::ModernTooltipLookAndFeel() = default;
ModernTooltipLookAndFeel::~ModernTooltipLookAndFeel() = default;

juce::Rectangle<int> ModernTooltipLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                                 juce::Rectangle<int> parentArea)
{
    const juce::Font font (fontHeight);
    const auto textWidth = font.getStringWidth (tipText);
    const auto lineHeight = font.getHeight();

    int w, h;

    // Wrapping is estimated from the single-line width. For example, 1200 px of text gives 1200 /
    // 552 = 2, plus one, so 3 lines at the full 552 px width.
    if (textWidth > maxTextWidth)
    {
        const auto lines = textWidth / maxTextWidth + 1;
        w = maxTextWidth;
        h = (int) ((float) lines * lineHeight);
    }
    else
    {
        // Short tips are never narrower than minTextWidth, so 80 px of text still gets a 152 px
        // text area.
        w = juce::jmax (textWidth, minTextWidth);
        h = (int) lineHeight;
    }

    const auto boxWidth = w + 2 * marginX;
    const auto boxHeight = h + 2 * marginY;

    if (tooltipWindow != nullptr && tooltipWindow->getParentComponent() == nullptr)
    {
        const auto windowScale = tooltipWindow->getDesktopScaleFactor();
        const auto globalScale = juce::Desktop::getInstance().getGlobalScaleFactor();

        // With a global scale of 1 and a window scale of 2, the area is halved (for example 1920
        // px wide becomes 960), which matches the units of the mouse point.
        if (windowScale > 0.0f && windowScale != globalScale)
            parentArea = (parentArea.toFloat() * (globalScale / windowScale)).toNearestInt();
    }

    auto x = screenPos.x + mouseDistance;

    // The box goes right of the mouse first and flips to its left on overflow; if that in turn
    // crosses the left edge, it is pinned just inside that edge.
    if (x + boxWidth > parentArea.getRight())
        x = screenPos.x - mouseDistance - boxWidth;

    if (x < parentArea.getX())
        x = parentArea.getX() + leftEdgeInset;

    // The box sits above the mouse unless its top would leave the area, in which case it drops
    // below the mouse.
    auto y = screenPos.y - mouseDistance - boxHeight;

    if (y < parentArea.getY())
        y = screenPos.y + mouseDistance;

    return { x, y, boxWidth, boxHeight };
}

void ModernTooltipLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.fillAll (juce::Colours::black);

    g.setColour (juce::Colours::white.withAlpha (0.95f));
    g.setFont (juce::Font (fontHeight));
    g.drawFittedText (text, marginX, marginY,
                      juce::jmax (0, width - 2 * marginX), juce::jmax (0, height - 2 * marginY),
                      juce::Justification::centredLeft, maxLines);
}

//==============================================================================
CustomLookAndFeelTT::CustomLookAndFeelTT() = default;
CustomLookAndFeelTT::~CustomLookAndFeelTT() = default;

juce::Rectangle<int> CustomLookAndFeelTT::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                            juce::Rectangle<int>)
{
    constexpr int maxTextWidth = 780;
    constexpr int maxTextHeight = 180;
    constexpr int padding = 20;

    const juce::Font font (fontHeight);
    const auto textWidth = font.getStringWidth (tipText);

    int w, h;

    // Text narrower than 780 px stays on one line with 20 px of padding in total, so 300 px of
    // text gives a 320 px wide box, one font height plus 20 tall.
    if (textWidth < maxTextWidth)
    {
        w = textWidth + padding;
        h = (int) (font.getHeight() + (float) padding);
    }
    else
    {
        juce::AttributedString s;
        s.setJustification (juce::Justification::centredLeft);
        s.append (tipText, font, juce::Colours::white);

        juce::TextLayout layout;
        layout.createLayout (s, (float) maxTextWidth);

        w = maxTextWidth + padding;
        // Wrapped text takes the layout's height, capped at 180 px, plus the padding.
        h = juce::jmin ((int) layout.getHeight(), maxTextHeight) + padding;
    }

    // The box is always offset by a fixed 50 px left of and below the mouse, with no edge tests.
    return { screenPos.x - 50, screenPos.y + 50, w, h };
}

void CustomLookAndFeelTT::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.fillAll (juce::Colours::black.withAlpha (0.9f));

    g.setColour (juce::Colours::white.withAlpha (0.3f));
    g.drawRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 5.0f, 1.0f);

    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (fontHeight));
    // Text is inset 5 px at the sides and 2 px at top and bottom, and is limited to a single line
    // however tall the box is.
    g.drawFittedText (text, 5, 2, width - 10, height - 4, juce::Justification::centredLeft, 1);
}
