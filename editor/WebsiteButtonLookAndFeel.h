#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/** The logo button's look: the maker's logo, centred and never enlarged, at 0.7 opacity,
    1.0 under the mouse and 0.6 while pressed; the button's text is never drawn. Without a
    logo image the button draws nothing. Message thread only.

    Building it decodes nothing: it takes the logo only if the framework's image cache holds it
    (under BinaryData::Website_Logo_png); otherwise the owner brings it when it is shown.
*/
class WebsiteButtonLookAndFeel : public juce::LookAndFeel_V4
{
public:
    WebsiteButtonLookAndFeel();
    ~WebsiteButtonLookAndFeel() override;

    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void drawButtonText (juce::Graphics& g, juce::TextButton& button,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** The opacity of the logo for the given button state. */
    static float getLogoOpacity (bool isHighlighted, bool isDown) noexcept;

    /** The logo (92 x 86 in the skin, BinaryData::Website_Logo_png); the owner may replace it. */
    juce::Image logoImage;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WebsiteButtonLookAndFeel)
};
