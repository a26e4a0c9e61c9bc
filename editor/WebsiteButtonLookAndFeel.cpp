/*
 * Paints the logo button as nothing but its logo image, with an opacity picked from the hover and
 * press state; the button's text is left unpainted.
 */
#include "editor/WebsiteButtonLookAndFeel.h"

#include "editor/SkinImageDecoder.h"

#include <BinaryData.h>

WebsiteButtonLookAndFeel::WebsiteButtonLookAndFeel()
    : logoImage (SkinImageDecoder::findCached (BinaryData::Website_Logo_png))
{
}

WebsiteButtonLookAndFeel::~WebsiteButtonLookAndFeel() = default;

float WebsiteButtonLookAndFeel::getLogoOpacity (bool isHighlighted, bool isDown) noexcept
{
    // Pressed wins over hovered, so a button that is both draws at 0.6.
    if (isDown)
        return 0.6f;

    return isHighlighted ? 1.0f : 0.7f;
}

void WebsiteButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                     bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    if (! logoImage.isValid())
        return;

    // The saved state puts the opacity back afterwards, so drawing that follows in the same
    // context is not dimmed.
    juce::Graphics::ScopedSaveState state (g);
    g.setOpacity (getLogoOpacity (shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown));
    g.drawImageWithin (logoImage, 0, 0, button.getWidth(), button.getHeight(),
                       juce::RectanglePlacement::xMid | juce::RectanglePlacement::yMid
                           | juce::RectanglePlacement::onlyReduceInSize,
                       false);
}

// Left empty so that a TextButton's label never appears over the logo.
void WebsiteButtonLookAndFeel::drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool)
{
}
