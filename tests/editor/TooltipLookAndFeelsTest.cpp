#include "common/ImageHelpers.h"
#include "common/TestFont.h"
#include "editor/TooltipLookAndFeels.h"

#include <gtest/gtest.h>

using namespace dromlith::test;

namespace
{
const juce::Rectangle<int> screen (0, 0, 1920, 1080);

// The rows of the image that hold text, grouped into lines.
int countTextLines (const juce::Image& image)
{
    int lines = 0;
    bool inLine = false;

    for (int y = 0; y < image.getHeight(); ++y)
    {
        bool isText = false;

        for (int x = 0; x < image.getWidth() && ! isText; ++x)
            isText = image.getPixelAt (x, y).getBrightness() > 0.5f;

        if (isText && ! inLine)
            ++lines;

        inLine = isText;
    }

    return lines;
}
} // namespace

TEST (ModernTooltipLookAndFeel, BoxSizeFollowsTheTextWidth)
{
    ScopedTestFont font;
    ModernTooltipLookAndFeel lookAndFeel;
    ASSERT_EQ (juce::Font (50.0f).getStringWidth ("Info"), 50);
    for (auto width : { 152, 300, 552, 553, 1104, 552 * 7 })
        ASSERT_EQ (juce::Font (50.0f).getStringWidth (textOfWidthAt50 (width)), width);

    struct Case { juce::String text; int width, height; };
    const Case cases[] = {
        { "Info", 200, 82 },                       // narrower than 152: the narrowest area
        { textOfWidthAt50 (152), 200, 82 },
        { textOfWidthAt50 (300), 348, 82 },
        { textOfWidthAt50 (552), 600, 82 },        // still one line
        { textOfWidthAt50 (553), 600, 132 },       // wraps: two lines
        { textOfWidthAt50 (1104), 600, 182 },      // three
        { textOfWidthAt50 (552 * 7), 600, 432 },   // eight lines' height, however many are drawn
    };

    for (const auto& c : cases)
    {
        const auto box = lookAndFeel.getTooltipBounds (c.text, { 500, 600 }, screen);
        EXPECT_EQ (box.getWidth(), c.width) << c.text.length();
        EXPECT_EQ (box.getHeight(), c.height) << c.text.length();
    }
}

TEST (ModernTooltipLookAndFeel, BoxSitsAboveRightOfTheMouseAndFlipsAtTheEdges)
{
    ScopedTestFont font;
    ModernTooltipLookAndFeel lookAndFeel;
    const auto wide = textOfWidthAt50 (552);   // a 600 x 82 box

    struct Case { juce::Point<int> mouse; juce::Rectangle<int> area; juce::Rectangle<int> box; };
    const Case cases[] = {
        { { 500, 600 }, screen, { 515, 503, 600, 82 } },                 // right of and above
        { { 1800, 600 }, screen, { 1185, 503, 600, 82 } },               // right edge: left of the mouse
        { { 1305, 600 }, screen, { 1320, 503, 600, 82 } },               // just fits: right edge at 1920
        { { 1306, 600 }, screen, { 691, 503, 600, 82 } },
        { { 300, 600 }, { 0, 0, 700, 1080 }, { 5, 503, 600, 82 } },      // both edges: 5 px inside the left
        { { 2300, 600 }, { 1920, 0, 700, 1080 }, { 1925, 503, 600, 82 } },
        { { 500, 96 }, screen, { 515, 111, 600, 82 } },                  // top edge: below the mouse
        { { 500, 97 }, screen, { 515, 0, 600, 82 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (lookAndFeel.getTooltipBounds (wide, c.mouse, c.area), c.box) << c.mouse.toString();
}

TEST (ModernTooltipLookAndFeel, DrawsTranslucentWhiteTextOnBlackAndAtMostFiveLines)
{
    ScopedTestFont font;
    ModernTooltipLookAndFeel lookAndFeel;

    {
        juce::Image image (juce::Image::ARGB, 200, 82, true);
        juce::Graphics g (image);
        lookAndFeel.drawTooltip (g, "Info", 200, 82);

        EXPECT_EQ (image.getPixelAt (0, 0), juce::Colours::black);
        EXPECT_EQ (image.getPixelAt (23, 41), juce::Colours::black);   // left margin
        // The first glyph ('I', 20 px wide) starts at x 24 + 2; text is vertically centred.
        EXPECT_TRUE (coloursClose (image.getPixelAt (30, 45), juce::Colours::black.overlaidWith (juce::Colours::white.withAlpha (0.95f))));
    }

    // Words of 100 px: 5 per line; 40 of them would need 8 lines, in a box as tall as 8.
    const auto words = juce::String::repeatedString ("MMMMM ", 40).trimEnd();
    const auto box = lookAndFeel.getTooltipBounds (words, { 500, 900 }, screen);
    ASSERT_GE (box.getHeight(), 8 * 50);

    juce::Image image (juce::Image::ARGB, box.getWidth(), box.getHeight(), true);
    juce::Graphics g (image);
    lookAndFeel.drawTooltip (g, words, box.getWidth(), box.getHeight());
    EXPECT_EQ (countTextLines (image), 5);
}

TEST (CustomLookAndFeelTT, BoxBelowLeftOfTheMouse)
{
    ScopedTestFont font;
    CustomLookAndFeelTT lookAndFeel;

    // "Info" is 40 px at 40 px height.
    EXPECT_EQ (lookAndFeel.getTooltipBounds ("Info", { 500, 600 }, screen), juce::Rectangle<int> (450, 650, 60, 60));

    // 780 px or more: 800 wide, laid out at 780 px, at most 180 + 20 high.
    const auto twoLines = juce::String::repeatedString ("MMMMM ", 12).trimEnd();   // 80 px a word at 40 px
    const auto box = lookAndFeel.getTooltipBounds (twoLines, { 500, 600 }, screen);
    EXPECT_EQ (box.getPosition(), juce::Point<int> (450, 650));
    EXPECT_EQ (box.getWidth(), 800);
    EXPECT_EQ (box.getHeight(), 2 * 40 + 20);

    const auto many = juce::String::repeatedString ("MMMMM ", 200).trimEnd();
    EXPECT_EQ (lookAndFeel.getTooltipBounds (many, { 500, 600 }, screen).getHeight(), 200);
}

TEST (CustomLookAndFeelTT, DrawsARoundedOutlineOnTranslucentBlack)
{
    ScopedTestFont font;
    CustomLookAndFeelTT lookAndFeel;
    juce::Image image (juce::Image::ARGB, 60, 60, true);
    juce::Graphics g (image);
    lookAndFeel.drawTooltip (g, "Info", 60, 60);

    EXPECT_TRUE (coloursClose (image.getPixelAt (30, 58), juce::Colours::black.withAlpha (0.9f)));
    EXPECT_GT (image.getPixelAt (30, 0).getBrightness(), 0.05f);   // the outline on the top edge
    EXPECT_GT (image.getPixelAt (8, 34).getBrightness(), 0.9f);    // text from x 5, on one line
}
