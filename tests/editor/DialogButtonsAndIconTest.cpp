// The dialog's close box, text buttons and round icon, checked by their pixels.
#include "common/GuiTestHelpers.h"
#include "common/TestHelpers.h"

#include "editor/DialogIconComponent.h"
#include "editor/ModernStyledDialog.h"

#include <gtest/gtest.h>

#include <vector>

using namespace dromlith::test;

namespace
{
/** The image's pixels within area that match colour. */
int countPixels (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 1)
{
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (coloursClose (image.getPixelAt (x, y), colour, tolerance))
                ++count;

    return count;
}

juce::Image drawButton (juce::TextButton& button, bool highlighted, bool down)
{
    auto& lf = button.getLookAndFeel();
    juce::Image image (juce::Image::ARGB, button.getWidth(), button.getHeight(), true);
    juce::Graphics g (image);
    lf.drawButtonBackground (g, button, juce::Colours::red, highlighted, down);
    lf.drawButtonText (g, button, highlighted, down);
    return image;
}
} // namespace

TEST (ModernButtonLookAndFeel, StatesAtRestHoverAndPressed)
{
    ModernStyledDialog::ModernButtonLookAndFeel lf;
    juce::TextButton button ("CANCEL");
    button.setLookAndFeel (&lf);
    button.setSize (142, 40);
    button.setColour (juce::TextButton::buttonColourId, juce::Colours::red); // ignored by the look

    struct State { const char* name; bool highlighted, down; juce::Colour fill; bool filled; juce::Colour text; };
    const std::vector<State> states {
        { "rest", false, false, {}, false, juce::Colour (0xffb0b0b0) },
        { "hover", true, false, juce::Colour (0xfff0f0f0), true, juce::Colour (0xff0a0a0a) },
        { "pressed", false, true, juce::Colour (0xffe0e0e0), true, juce::Colour (0xff0a0a0a) },
        { "pressed under the mouse", true, true, juce::Colour (0xffe0e0e0), true, juce::Colour (0xff0a0a0a) },
    };

    for (const auto& s : states)
    {
        SCOPED_TRACE (s.name);
        const auto image = drawButton (button, s.highlighted, s.down);

        // the 2 px outline on the bounds inset by half a pixel, in every state
        EXPECT_TRUE (coloursClose (image.getPixelAt (0, 20), juce::Colour (0xffb0b0b0)));
        EXPECT_TRUE (coloursClose (image.getPixelAt (70, 0), juce::Colour (0xffb0b0b0)));

        const auto inside = image.getPixelAt (6, 20);
        if (s.filled)
            EXPECT_TRUE (coloursClose (inside, s.fill)) << inside.toDisplayString (true);
        else
            EXPECT_EQ (inside.getAlpha(), 0);

        // the text: some pixels in its colour inside the (8, 4, w - 16, 32) area, none red
        const juce::Rectangle<int> textArea (8, 4, 142 - 16, 32);
        EXPECT_GT (countPixels (image, textArea, s.text, 3), 3);
        EXPECT_EQ (countPixels (image, image.getBounds(), juce::Colours::red, 40), 0);
    }

    // Primary and secondary look alike: the same drawing for the same text and size.
    ModernStyledDialog::ModernButtonLookAndFeel other;
    juce::TextButton twin ("CANCEL");
    twin.setLookAndFeel (&other);
    twin.setSize (142, 40);
    const auto a = drawButton (button, true, false);
    const auto b = drawButton (twin, true, false);
    EXPECT_EQ (countPixels (a, a.getBounds(), juce::Colour (0xfff0f0f0), 0), countPixels (b, b.getBounds(), juce::Colour (0xfff0f0f0), 0));

    button.setLookAndFeel (nullptr);
    twin.setLookAndFeel (nullptr);
}

TEST (CloseButtonLookAndFeel, OnlyACrossLighterUnderTheMouse)
{
    auto options = DialogOptions::forDeletePreset ("x");
    ModernStyledDialog dialog (options);
    dialog.setTopLeftPosition (200, 200);
    dialog.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    dialog.setVisible (true);
    runMessageLoopFor (100);

    auto& close = dialog.getCloseButton();
    ASSERT_EQ (close.getBounds(), juce::Rectangle<int> (340, 10, 30, 30));

    auto crossColourAfter = [&] (juce::Point<int> dialogPos, juce::ModifierKeys mods)
    {
        injectMouseAtScreen (dialog, dialog.localPointToGlobal (dialogPos), mods);
        juce::Image image (juce::Image::ARGB, 30, 30, true);
        {
            juce::Graphics g (image);
            close.paintEntireComponent (g, false);
        }
        // the cross's centre; the corners carry no background or outline
        EXPECT_EQ (image.getPixelAt (1, 1).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (28, 15).getAlpha(), 0);
        // nothing drawn outside the cross's 9 x 9 span plus its stroke
        const auto blankOutside = countPixels (image, image.getBounds(), juce::Colours::transparentBlack, 0)
                                  - countPixels (image, { 8, 8, 14, 14 }, juce::Colours::transparentBlack, 0);
        EXPECT_EQ (blankOutside, 30 * 30 - 14 * 14);
        return image.getPixelAt (14, 14);
    };

    const auto away = crossColourAfter ({ 100, 150 }, {});
    EXPECT_TRUE (coloursClose (away, juce::Colour (0xff666666), 3)) << away.toDisplayString (true);

    const auto over = crossColourAfter ({ 355, 25 }, {});
    EXPECT_TRUE (coloursClose (over, juce::Colour (0xff999999), 3)) << over.toDisplayString (true);

    const auto held = crossColourAfter ({ 355, 25 }, leftButton);
    EXPECT_TRUE (coloursClose (held, juce::Colour (0xff999999), 3)) << held.toDisplayString (true);

    // release away from the box, so that it is not clicked
    injectMouseAtScreen (dialog, dialog.localPointToGlobal (juce::Point<int> (100, 150)), leftButton);
    injectMouseAtScreen (dialog, dialog.localPointToGlobal (juce::Point<int> (100, 150)), {});
    dialog.removeFromDesktop();
}

TEST (DialogIconComponent, DiscAndGlyphOfEveryType)
{
    struct IconCase { int type; juce::Point<int> glyphPixel; juce::Colour glyph; };
    const juce::Colour disc (0xff1a1a1a);
    const std::vector<IconCase> cases {
        { DialogIconType::none, { 29, 29 }, disc },
        { DialogIconType::save, { 29, 25 }, juce::Colour (0xffcccccc) },          // the arrow's shaft
        { DialogIconType::deletion, { 29, 29 }, juce::Colour (0xfff0f0f0) },      // the cross's centre
        { DialogIconType::warning, { 29, 26 }, juce::Colour (0xffe0e0e0) },       // the bar
        { DialogIconType::warningBright, { 29, 26 }, juce::Colour (0xfff0f0f0) },
        { DialogIconType::information, { 29, 32 }, juce::Colour (0xffd0d0d0) },   // the stem
        { 7, { 29, 29 }, disc },                                                   // unknown: the bare disc
        { -1, { 29, 29 }, disc },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.type);
        DialogIconComponent icon (c.type);
        icon.setSize (60, 60);
        EXPECT_FALSE (icon.isOpaque());
        const auto image = snapshotOf (icon);

        EXPECT_EQ (image.getPixelAt (3, 3).getAlpha(), 0);                   // outside the 10 px inset
        EXPECT_EQ (image.getPixelAt (8, 30).getAlpha(), 0);
        EXPECT_TRUE (coloursClose (image.getPixelAt (12, 30), disc));        // disc, clear of any glyph
        EXPECT_TRUE (coloursClose (image.getPixelAt (c.glyphPixel.x, c.glyphPixel.y), c.glyph))
            << image.getPixelAt (c.glyphPixel.x, c.glyphPixel.y).toDisplayString (true);

        // only the five known types draw anything but the disc
        const auto glyphPixels = 60 * 60 - countPixels (image, image.getBounds(), disc, 0)
                                 - countPixels (image, image.getBounds(), juce::Colours::transparentBlack, 0);
        const auto hasGlyph = c.type >= 1 && c.type <= 5;
        EXPECT_EQ (glyphPixels > 200, hasGlyph) << glyphPixels;
    }

    // A 0 x 0 icon draws nothing and does not fail.
    DialogIconComponent tiny (DialogIconType::information);
    juce::Image image (juce::Image::ARGB, 4, 4, true);
    juce::Graphics g (image);
    tiny.paint (g);
}
