/*
 * Tests the preset look-and-feel by drawing into off-screen images and checking single pixels, or
 * comparing whole images with a reference drawing. The checks cover the colour settings, the
 * painted popup background, the combo box font from the embedded typeface, where the popup menu is
 * placed relative to the box on screen, which items get a highlight, a text inset that grows with
 * item width, and the separator line. drawItem renders one popup item and drawTextAt builds the
 * reference image that the item's text must match.
 */
#include "common/ImageHelpers.h"
#include "common/TestHelpers.h"
#include "presets/PresetLookAndFeel.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

using namespace dromlith::test;

namespace
{
juce::Image drawItem (PresetLookAndFeel& lookAndFeel, int width, int height, const juce::String& text,
                      bool isActive, bool isHighlighted, bool isSeparator = false)
{
    // The image starts cleared to transparent, so any pixel the look-and-feel leaves untouched
    // reads alpha 0, which several checks rely on.
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    // Red is passed as the text colour, yet ItemTextIsInsetByTheItemWidth expects the result to
    // equal white text from drawTextAt, so the item must ignore this colour.
    const auto textColour = juce::Colours::red;
    // The item is neither ticked nor a sub-menu owner and has no shortcut text or icon.
    lookAndFeel.drawPopupMenuItem (g, { 0, 0, width, height }, isSeparator, isActive, isHighlighted,
                                   false, false, text, {}, nullptr, &textColour);
    return image;
}

// The text as the item should draw it: white, the preset font at no more than 24, in the
// given rectangle.
juce::Image drawTextAt (int width, int height, const juce::String& text, juce::Rectangle<int> area)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    auto font = PresetLookAndFeel::getPresetFont();
    // The font height is capped at 24 because a 30 px item leaves a 28 px text rectangle after the
    // 1 px inset.
    font.setHeight (juce::jmin (font.getHeight(), 24.0f));
    g.setFont (font);
    g.setColour (juce::Colours::white);
    g.drawFittedText (text, area, juce::Justification::centredLeft, 1);
    return image;
}
} // namespace

TEST (PresetLookAndFeel, TransparentBoxAndGreyPopup)
{
    PresetLookAndFeel lookAndFeel;
    // The box outline and background are fully transparent, so only the box's text shows over the
    // editor.
    EXPECT_EQ (lookAndFeel.findColour (juce::ComboBox::outlineColourId), juce::Colour (0x00000000));
    EXPECT_EQ (lookAndFeel.findColour (juce::ComboBox::backgroundColourId), juce::Colour (0x00000000));
    EXPECT_EQ (lookAndFeel.findColour (juce::PopupMenu::backgroundColourId), juce::Colour (62, 64, 66));
    EXPECT_EQ (lookAndFeel.cornerSize, 0.0f);

    juce::Image image (juce::Image::ARGB, 20, 20, true);
    juce::Graphics g (image);
    // The painted background is plain grey 100, not the popup backgroundColourId checked above;
    // the far corner is allowed a tolerance of 3.
    lookAndFeel.drawPopupMenuBackground (g, 20, 20);
    EXPECT_EQ (image.getPixelAt (0, 0), juce::Colour (100, 100, 100));
    EXPECT_TRUE (coloursClose (image.getPixelAt (19, 19), juce::Colour (100, 100, 100), 3));

    juce::ComboBox box;
    const auto boxFont = lookAndFeel.getComboBoxFont (box);
    EXPECT_EQ (boxFont.getHeight(), 40.0f);

    // The reference typeface is built from the same embedded font data, so matching names shows
    // the box font comes from it and not from the default sans-serif.
    const auto skinFace = juce::Typeface::createSystemTypefaceFor (BinaryData::VogieSemiBoldExpanded_ttf,
                                                                   (size_t) BinaryData::VogieSemiBoldExpanded_ttfSize);
    ASSERT_NE (skinFace, nullptr);
    EXPECT_EQ (boxFont.getTypefaceName(), skinFace->getName());
    EXPECT_NE (boxFont.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
}

TEST (PresetLookAndFeel, PopupIsWideAndPlacedRightOfTheBoxStart)
{
    PresetLookAndFeel lookAndFeel;
    DesktopWindow window ({ 200, 150, 600, 200 });
    juce::ComboBox box;
    juce::Label label;
    box.setBounds (30, 40, 300, 50);
    window.addAndMakeVisible (box);
    // Running the message loop lets the window appear, so getScreenBounds returns real screen
    // coordinates.
    runMessageLoopFor (100);

    const auto onScreen = box.getScreenBounds();
    const auto options = lookAndFeel.getOptionsForComboBoxPopupMenu (box, label);
    EXPECT_EQ (options.getMinimumWidth(), 800);
    // The target area starts 50 px right of the box, is 500 px wide, and has the box's top and
    // height; the 800 px minimum width is wider than the 300 px box.
    EXPECT_EQ (options.getTargetScreenArea(), juce::Rectangle<int> (onScreen.getX() + 50, onScreen.getY(), 500, onScreen.getHeight()));
    EXPECT_EQ (options.getTargetComponent(), nullptr);
    EXPECT_EQ (options.getStandardItemHeight(), 0);
}

TEST (PresetLookAndFeel, HighlightsOnlyActiveItems)
{
    PresetLookAndFeel lookAndFeel;
    const auto normal = drawItem (lookAndFeel, 200, 30, "Clean", true, false);

    // An inactive item looks the same whether highlighted or not, and matches an active plain
    // item, so nothing is greyed or filled.
    EXPECT_TRUE (imagesEqual (drawItem (lookAndFeel, 200, 30, "Clean", false, true), normal));
    EXPECT_TRUE (imagesEqual (drawItem (lookAndFeel, 200, 30, "Clean", false, false), normal));
    EXPECT_EQ (normal.getPixelAt (2, 2).getAlpha(), 0);

    const auto highlighted = drawItem (lookAndFeel, 200, 30, "Clean", true, true);
    // In a 200 by 30 item, the highlight fills from (1,1) to (198,28), one pixel in from every
    // edge.
    EXPECT_EQ (highlighted.getPixelAt (1, 1), juce::Colour (57, 55, 48));
    EXPECT_EQ (highlighted.getPixelAt (198, 28), juce::Colour (57, 55, 48));
    EXPECT_EQ (highlighted.getPixelAt (0, 0).getAlpha(), 0);   // the 1 px inset
}

TEST (PresetLookAndFeel, ItemTextIsInsetByTheItemWidth)
{
    PresetLookAndFeel lookAndFeel;

    // After the 1 px inset: min (5, width / 20) on each side, 12 px of icon area on the left,
    // 3 px on the right.
    struct Case { int width; juce::Rectangle<int> text; };
    // Width 40: margin min(5, 2) = 2, so x = 15 and width = 40 - 2 - 4 - 12 - 3 = 19. Width 100:
    // margin 5, x = 18, width 73. Width 400: margin capped at 5, width 373.
    const Case cases[] = {
        { 40, { 1 + 2 + 12, 1, 40 - 2 - 4 - 12 - 3, 28 } },
        { 100, { 1 + 5 + 12, 1, 100 - 2 - 10 - 12 - 3, 28 } },
        { 400, { 1 + 5 + 12, 1, 400 - 2 - 10 - 12 - 3, 28 } },
    };

    for (const auto& c : cases)
    {
        const auto item = drawItem (lookAndFeel, c.width, 30, "Warm Lead", true, false);
        // This guards against two empty images comparing equal.
        EXPECT_FALSE (isFullyTransparent (item)) << c.width;
        EXPECT_TRUE (imagesEqual (item, drawTextAt (c.width, 30, "Warm Lead", c.text))) << c.width;
    }
}

TEST (PresetLookAndFeel, SeparatorIsAFaintLineAcrossTheMiddle)
{
    PresetLookAndFeel lookAndFeel;
    const auto image = drawItem (lookAndFeel, 100, 10, {}, true, false, true);
    const auto line = lookAndFeel.findColour (juce::PopupMenu::textColourId).withAlpha (0.3f);

    // Top moved down by round (10 * 0.5 - 0.5) = 4 (half-way rounds to even).
    EXPECT_TRUE (coloursClose (image.getPixelAt (50, 4), line));
    // The line is one pixel high at y 4 and stops short of both ends: x 4 and x 95 stay clear
    // while x 94 is drawn.
    EXPECT_EQ (image.getPixelAt (50, 3).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (50, 5).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (4, 4).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (95, 4).getAlpha(), 0);
    EXPECT_NE (image.getPixelAt (94, 4).getAlpha(), 0);
}
