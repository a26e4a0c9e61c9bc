/*
 * Both toggles paint through one shared helper, which picks a half of the two-frame image from a
 * flag and draws it through the toggle's own ReducedImageCache, stretched over the button.
 * Retrotogglebutton passes its toggle state as that flag, so the top half shows while it is on;
 * Machinetogglebutton passes the negated state, so the bottom half shows while it is on.
 */
#include "editor/ImageToggleButtons.h"

namespace
{
// Draws the top or bottom half of the two-frame image stretched over the whole button.
void paintImageHalf (juce::Graphics& g, juce::ToggleButton& button, const juce::Image& image,
                     ReducedImageCache& reducedHalves, bool showTopHalf)
{
    // Until an image is assigned, the button is a flat fill in its buttonColourId, looked up
    // without inheriting from parents.
    if (! image.isValid())
    {
        g.fillAll (button.findColour (juce::TextButton::buttonColourId, false));
        return;
    }

    // The height is halved with integer division: for a height of 101, each half is 50 rows and
    // the last row is not drawn.
    const auto half = image.getHeight() / 2;
    reducedHalves.drawImage (g, button, image, { 0, showTopHalf ? 0 : half, image.getWidth(), half },
                             button.getLocalBounds());
}
} // namespace

//==============================================================================
Retrotogglebutton::Retrotogglebutton (const juce::String& name) : juce::ToggleButton (name) {}
Retrotogglebutton::~Retrotogglebutton() = default;

void Retrotogglebutton::paintButton (juce::Graphics& g, bool, bool)
{
    paintImageHalf (g, *this, image, reducedHalves, getToggleState());
}

//==============================================================================
Machinetogglebutton::Machinetogglebutton (const juce::String& name) : juce::ToggleButton (name) {}
Machinetogglebutton::~Machinetogglebutton() = default;

void Machinetogglebutton::paintButton (juce::Graphics& g, bool, bool)
{
    paintImageHalf (g, *this, image, reducedHalves, ! getToggleState());
}
