/*
 * Two look-and-feel classes nested in ModernStyledDialog draw its buttons, each overriding only
 * the background and text drawing that a TextButton asks for. The close style leaves the
 * background empty and strokes a cross whose colour depends only on the mouse hovering. The other
 * style fills a rounded rectangle only while pressed or highlighted, always strokes its outline,
 * and places the text with a fixed 14-point font using the framework's own indents.
 */
#include "ModernStyledDialog.h"

//==============================================================================
void ModernStyledDialog::CloseButtonLookAndFeel::drawButtonBackground (juce::Graphics&, juce::Button&,
                                                                        const juce::Colour&, bool, bool)
{
    // The close box has no background, outline or hover fill: only its cross.
}

void ModernStyledDialog::CloseButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button,
                                                                  bool, bool)
{
    const auto bounds = button.getLocalBounds().toFloat();
    const auto cx = bounds.getCentreX();
    const auto cy = bounds.getCentreY();
    // d is half the span of each arm, 0.15 of the shorter side: a 20 × 30 button gives d = 3, so
    // the cross covers a 6 × 6 square about the centre.
    const auto d = 0.15f * juce::jmin (bounds.getWidth(), bounds.getHeight());

    // isMouseOver also holds while the button is held down.
    g.setColour (button.isMouseOver() ? juce::Colour (0xff999999) : juce::Colour (0xff666666));

    juce::Path cross;
    cross.startNewSubPath (cx - d, cy - d);
    cross.lineTo (cx + d, cy + d);
    cross.startNewSubPath (cx + d, cy - d);
    cross.lineTo (cx - d, cy + d);
    // Rounded caps stick out half the 2-unit stroke past each arm's end.
    g.strokePath (cross, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded));
}

//==============================================================================
void ModernStyledDialog::ModernButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                                         const juce::Colour&,
                                                                         bool shouldDrawButtonAsHighlighted,
                                                                         bool shouldDrawButtonAsDown)
{
    // The half-unit inset puts the outline on pixel centres; jmax keeps the size from going
    // negative on a button under one unit wide or high.
    const auto r = juce::Rectangle<float> (0.5f, 0.5f,
                                           (float) juce::jmax (0, button.getWidth() - 1),
                                           (float) juce::jmax (0, button.getHeight() - 1));
    constexpr auto cornerSize = 10.0f;

    // Pressed wins over highlighted; with neither, no fill is drawn and only the outline shows.
    if (shouldDrawButtonAsDown)
    {
        g.setColour (juce::Colour (0xffe0e0e0));
        g.fillRoundedRectangle (r, cornerSize);
    }
    else if (shouldDrawButtonAsHighlighted)
    {
        g.setColour (juce::Colour (0xfff0f0f0));
        g.fillRoundedRectangle (r, cornerSize);
    }

    g.setColour (juce::Colour (0xffb0b0b0));
    g.drawRoundedRectangle (r, cornerSize, 2.0f);
}

void ModernStyledDialog::ModernButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button,
                                                                   bool shouldDrawButtonAsHighlighted,
                                                                   bool shouldDrawButtonAsDown)
{
    const juce::Font font (14.0f);
    g.setFont (font);
    // Idle text takes the outline's own colour, and turns dark only while highlighted or pressed.
    g.setColour ((shouldDrawButtonAsHighlighted || shouldDrawButtonAsDown) ? juce::Colour (0xff0a0a0a)
                                                                            : juce::Colour (0xffb0b0b0));

    // The framework's own text placement, with the fixed font.
    const auto yIndent = juce::jmin (4, button.proportionOfHeight (0.3f));
    // For a 100 × 30 button: yIndent = min (4, 9) = 4, cornerSize = 15, fontHeight = round (8.4) =
    // 8, leftIndent = min (8, 2 + 7) = 8, or min (8, 2 + 3) = 5 when connected on the left.
    const auto cornerSize = juce::jmin (button.getHeight(), button.getWidth()) / 2;
    const auto fontHeight = juce::roundToInt (font.getHeight() * 0.6f);
    const auto leftIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const auto rightIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    const auto textWidth = button.getWidth() - leftIndent - rightIndent;

    // Indents can exceed a narrow button's width; then no text is drawn rather than a negative
    // width.
    if (textWidth > 0)
        g.drawFittedText (button.getButtonText(), leftIndent, yIndent, textWidth,
                          button.getHeight() - yIndent * 2, juce::Justification::centred, 2);
}
