#include "common/ImageHelpers.h"
#include "common/TestHelpers.h"
#include "editor/ModernVectorButton.h"
#include "editor/WebsiteButtonLookAndFeel.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

using namespace dromlith::test;

namespace
{
const auto tile = juce::Colour (0xff2a2a2a);
const auto tileOver = juce::Colour (0xff454545);
const auto tileDown = juce::Colour (0xff232323);
const auto glyph = juce::Colour (0xe6ffffff);

// A point on the tile away from glyph, outline and corners, and the centre of the glyph.
constexpr int tileX = 12, tileY = 30;
constexpr int centre = 40;

// Beside the lower left corner: outside the rounded tile, inside its shadow.
constexpr int shadowX = 3, shadowY = 80;

/** Puts the button in a window of its own and moves the mouse over it or away. */
struct HoverRig
{
    explicit HoverRig (juce::Button& b) : button (b)
    {
        button.setBounds (0, 0, 81, 81);
        window.addAndMakeVisible (button);
        runMessageLoopFor (200);
    }

    ~HoverRig() { moveMouseTo ({ 5, 5 }); window.removeChildComponent (&button); }

    bool moveMouseTo (juce::Point<int> screenPosition)
    {
        // Other test programs may share the display: try again if the pointer was taken away.
        const auto inside = window.getScreenBounds().contains (screenPosition);

        for (int attempt = 0; attempt < 3; ++attempt)
            if (moveRealMouseTo (screenPosition)
                && runMessageLoopUntil ([&] { return button.isMouseOver() == inside; }, 1000))
                return true;

        return false;
    }

    bool hover() { return moveMouseTo (window.getScreenBounds().getCentre()); }

    juce::Button& button;
    DesktopWindow window { { 1700, 900, 81, 81 } };
};
} // namespace

TEST (ModernVectorButton, AtRestShowsTileShadowOutlineAndWhiteGlyph)
{
    ModernSaveButton button ("Save Preset");
    button.setSize (81, 81);
    const auto image = snapshotOf (button);

    EXPECT_EQ (image.getPixelAt (tileX, tileY), tile);
    EXPECT_TRUE (coloursClose (image.getPixelAt (30, centre), tile.overlaidWith (glyph)));
    EXPECT_TRUE (coloursClose (image.getPixelAt (centre, 30), tile.overlaidWith (glyph)));
    // The two bars are filled one after the other, so their crossing is covered twice.
    EXPECT_TRUE (coloursClose (image.getPixelAt (centre, centre), tile.overlaidWith (glyph).overlaidWith (glyph)));
    EXPECT_TRUE (coloursClose (image.getPixelAt (shadowX, shadowY), juce::Colour (0x33000000), 12));

    // The outline: white at 0.1, half a unit wide along the edge.
    EXPECT_GT (image.getPixelAt (40, 0).getBrightness(), tile.getBrightness());
    EXPECT_EQ (button.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    EXPECT_EQ (button.getButtonText(), "Save Preset");
}

TEST (ModernVectorButton, PressedDarkensDropsTheShadowAndLowersTheGlyph)
{
    ModernDeleteButton button ("Delete Preset");
    button.setSize (81, 81);

    const auto atRest = snapshotOf (button);
    button.setState (juce::Button::buttonDown);
    const auto pressed = snapshotOf (button);

    EXPECT_EQ (pressed.getPixelAt (tileX, tileY), tileDown);
    EXPECT_EQ (pressed.getPixelAt (shadowX, shadowY).getAlpha(), 0);

    // The minus bar spans rows 39.25 to 41.75 at rest and one unit lower when pressed.
    EXPECT_EQ (atRest.getPixelAt (centre, 42), tile);
    EXPECT_NE (pressed.getPixelAt (centre, 42), tileDown);
    EXPECT_EQ (pressed.getPixelAt (centre, 38), tileDown);
}

TEST (ModernVectorButton, UnderTheMouseBrightensAndTakesTheAccentColour)
{
    struct Case { std::unique_ptr<ModernVectorButton> button; juce::Colour accent; };
    Case cases[] = {
        { std::make_unique<ModernSaveButton> ("Save Preset"), juce::Colour (0xff4caf50) },
        { std::make_unique<ModernDeleteButton> ("Delete Preset"), juce::Colour (0xfff44336) },
    };

    for (auto& c : cases)
    {
        HoverRig rig (*c.button);
        ASSERT_TRUE (rig.hover()) << "the mouse did not reach the button";

        const auto over = snapshotOf (*c.button);
        EXPECT_EQ (over.getPixelAt (tileX, tileY), tileOver);
        EXPECT_TRUE (coloursClose (over.getPixelAt (centre, centre), c.accent));
        EXPECT_GT (over.getPixelAt (shadowX, shadowY).getAlpha(), 0);

        // Pressed with the mouse on it: dark tile, glyph still in the accent colour.
        c.button->setState (juce::Button::buttonDown);
        const auto down = snapshotOf (*c.button);
        EXPECT_EQ (down.getPixelAt (tileX, tileY), tileDown);
        EXPECT_TRUE (coloursClose (down.getPixelAt (centre, centre + 1), c.accent));
    }
}

TEST (ModernVectorButton, IconAreaIsInsetByAQuarterOfTheWidth)
{
    EXPECT_EQ (ModernVectorButton::getIconArea ({ 0, 0, 81, 81 }, false), juce::Rectangle<float> (20.25f, 20.25f, 40.5f, 40.5f));
    EXPECT_EQ (ModernVectorButton::getIconArea ({ 0, 0, 81, 81 }, true), juce::Rectangle<float> (20.25f, 21.25f, 40.5f, 40.5f));
    EXPECT_EQ (ModernVectorButton::getIconArea ({ 0, 0, 100, 40 }, false), juce::Rectangle<float> (25.0f, 25.0f, 50.0f, 0.0f));
}

TEST (ModernNavButton, PointsTheWayItsDirectionSays)
{
    auto drawChevron = [] (std::uint8_t direction)
    {
        ModernNavButton button ("Next Preset", direction);
        juce::Image image (juce::Image::ARGB, 81, 81, true);
        juce::Graphics g (image);
        button.drawIcon (g, { 20.25f, 20.25f, 40.5f, 40.5f }, false);
        return image;
    };

    // Tip at cx +- 0.225 * 40.5 = 40.5 +- 9.1 on the middle row; the open side is empty.
    const auto right = drawChevron (1);
    EXPECT_TRUE (coloursClose (right.getPixelAt (48, 40), glyph, 30));
    EXPECT_EQ (right.getPixelAt (32, 40).getAlpha(), 0);

    const auto left = drawChevron (0);
    EXPECT_TRUE (coloursClose (left.getPixelAt (32, 40), glyph, 30));
    EXPECT_EQ (left.getPixelAt (48, 40).getAlpha(), 0);

    EXPECT_TRUE (imagesEqual (drawChevron (1), drawChevron (7)));

    // A flat icon area still draws (its three points on one line) without failing.
    ModernNavButton flat ("Previous Preset", 0);
    flat.setSize (100, 40);
    EXPECT_FALSE (isFullyTransparent (snapshotOf (flat)));
}

TEST (ModernNavButton, UnderTheMouseTurnsBlue)
{
    ModernNavButton button ("Next Preset", 1);
    HoverRig rig (button);
    ASSERT_TRUE (rig.hover());
    EXPECT_TRUE (coloursClose (snapshotOf (button).getPixelAt (48, 40), tileOver.overlaidWith (juce::Colour (0xff2196f3)), 40));
}

//==============================================================================
namespace
{
struct LogoButton
{
    explicit LogoButton (int width, int height)
    {
        lookAndFeel.logoImage = juce::Image (juce::Image::ARGB, 92, 86, true);
        juce::Graphics (lookAndFeel.logoImage).fillAll (juce::Colours::white);

        button.setButtonText ("Some text");
        button.setLookAndFeel (&lookAndFeel);
        button.setSize (width, height);
    }

    ~LogoButton() { button.setLookAndFeel (nullptr); }

    WebsiteButtonLookAndFeel lookAndFeel;
    juce::TextButton button;
};
} // namespace

TEST (WebsiteButtonLookAndFeel, TakesTheSkinLogoOnlyFromTheImageCache)
{
    // Built while the cache does not hold the logo: nothing decoded.
    juce::ImageCache::releaseUnusedImages();
    EXPECT_FALSE (WebsiteButtonLookAndFeel().logoImage.isValid());

    const auto logo = juce::ImageCache::getFromMemory (BinaryData::Website_Logo_png, BinaryData::Website_Logo_pngSize);
    WebsiteButtonLookAndFeel lookAndFeel;
    EXPECT_EQ (lookAndFeel.logoImage.getPixelData(), logo.getPixelData());
    EXPECT_EQ (lookAndFeel.logoImage.getWidth(), 92);
    EXPECT_EQ (lookAndFeel.logoImage.getHeight(), 86);
}

TEST (WebsiteButtonLookAndFeel, LogoOpacityFollowsTheMouse)
{
    struct Case { juce::Button::ButtonState state; float opacity; };
    const Case cases[] = { { juce::Button::buttonNormal, 0.7f }, { juce::Button::buttonOver, 1.0f }, { juce::Button::buttonDown, 0.6f } };

    for (const auto& c : cases)
    {
        LogoButton logo (130, 130);
        logo.button.setState (c.state);
        const auto alpha = snapshotOf (logo.button).getPixelAt (65, 65).getAlpha();
        EXPECT_NEAR (alpha, c.opacity * 255.0f, 2.0f) << c.opacity;
    }
}

TEST (WebsiteButtonLookAndFeel, CentresTheLogoAndOnlyEverShrinksIt)
{
    {
        // 130 x 130: drawn at its own size, top left at (19, 22).
        LogoButton logo (130, 130);
        const auto image = snapshotOf (logo.button);
        EXPECT_GT (image.getPixelAt (19, 22).getAlpha(), 0);
        EXPECT_GT (image.getPixelAt (110, 107).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (18, 60).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (111, 60).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (60, 21).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (60, 108).getAlpha(), 0);
    }
    {
        // 46 x 100: shrunk to 46 x 43 with its aspect ratio, centred vertically (y 28.5 to 71.5).
        LogoButton logo (46, 100);
        const auto image = snapshotOf (logo.button);
        EXPECT_GT (image.getPixelAt (0, 50).getAlpha(), 0);
        EXPECT_GT (image.getPixelAt (45, 50).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (23, 27).getAlpha(), 0);
        EXPECT_GT (image.getPixelAt (23, 29).getAlpha(), 0);
        EXPECT_GT (image.getPixelAt (23, 70).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (23, 72).getAlpha(), 0);
    }
}

TEST (WebsiteButtonLookAndFeel, NeverShowsTheButtonText)
{
    LogoButton logo (130, 40);
    logo.lookAndFeel.logoImage = {};

    for (auto state : { juce::Button::buttonNormal, juce::Button::buttonOver, juce::Button::buttonDown })
    {
        logo.button.setState (state);
        EXPECT_TRUE (isFullyTransparent (snapshotOf (logo.button)));
    }
}
