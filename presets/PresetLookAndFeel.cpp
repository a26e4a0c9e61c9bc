/*
 * Restyles the stock V4 look for the preset combo box and its popup. The box draws no outline or
 * background and shows its text at 40 px in the font from getPresetFont. Popup items use that font
 * too, capped at 24 px. The popup background is filled with a fixed grey, rounded by cornerSize.
 * The popup opens over a 500 px target area shifted 50 px right of the box, and is at least 800 px
 * wide.
 */
#include "presets/PresetLookAndFeel.h"

#include <BinaryData.h>

PresetLookAndFeel::PresetLookAndFeel()
{
    setColour (juce::ComboBox::outlineColourId, juce::Colour (0x00000000));
    setColour (juce::ComboBox::backgroundColourId, juce::Colour (0x00000000));
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (62, 64, 66));
}

juce::Font PresetLookAndFeel::getPresetFont()
{
    // createSystemTypefaceFor gives a null pointer when the embedded data cannot be read as a
    // font, and then the default Font is returned.
    if (auto typeface = juce::Typeface::createSystemTypefaceFor (BinaryData::VogieSemiBoldExpanded_ttf,
                                                                 (size_t) BinaryData::VogieSemiBoldExpanded_ttfSize))
        return juce::Font (typeface);

    return {};
}

void PresetLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.setColour (juce::Colour (100, 100, 100));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, cornerSize);
}

void PresetLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                           bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                                           bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText,
                                           const juce::Drawable* icon, const juce::Colour*)
{
    if (isSeparator)
    {
        auto r = area.reduced (5, 0);
        // This puts the 1 px line at the vertical middle: for h = 21, roundToInt (10.5 - 0.5) = 10
        // rows are removed above it. jlimit keeps the cut within 0..h.
        const auto h = juce::jmax (0, area.getHeight());
        r.removeFromTop (juce::jlimit (0, h, juce::roundToInt ((float) h * 0.5f - 0.5f)));

        g.setColour (findColour (juce::PopupMenu::textColourId).withAlpha (0.3f));
        g.fillRoundedRectangle (r.removeFromTop (1).toFloat(), cornerSize);
        return;
    }

    auto r = area.reduced (1);

    // Only an active item gets the highlight fill. Inactive items are drawn in the same white as
    // normal items.
    if (isActive && isHighlighted)
    {
        g.setColour (juce::Colour (57, 55, 48));
        g.fillRoundedRectangle (r.toFloat(), cornerSize);
        g.setColour (findColour (juce::PopupMenu::highlightedTextColourId));
    }
    else
    {
        g.setColour (juce::Colours::white);
    }

    // The side margin is 5 px, or less on narrow items: a 60 px wide item gets 3 px.
    r.reduce (juce::jmin (5, area.getWidth() / 20), 0);

    auto font = getPresetFont();
    font.setHeight (juce::jmin (font.getHeight(), 24.0f));
    g.setFont (font);

    // The 12 px column is always reserved, even with no icon or tick, so every item's text starts
    // at the same x.
    const auto iconArea = r.removeFromLeft (juce::jmin (12, r.getWidth())).toFloat();

    if (icon != nullptr)
    {
        icon->drawWithin (g, iconArea,
                          juce::RectanglePlacement::xMid | juce::RectanglePlacement::yMid
                              | juce::RectanglePlacement::onlyReduceInSize,
                          1.0f);
        r.removeFromLeft (juce::jmin (5, r.getWidth()));
    }
    else if (isTicked)
    {
        const auto tick = getTickShape (1.0f);
        // The tick is scaled into the icon column, narrowed by a fifth of its width on each side.
        g.fillPath (tick, tick.getTransformToScaleToFit (iconArea.reduced (iconArea.getWidth() / 5.0f, 0.0f), true));
    }

    if (hasSubMenu)
    {
        // The arrow size comes from the framework's popup font, not the preset font. A column of
        // that width (truncated) is cut from the right and holds a right-pointing chevron.
        const auto arrowSize = 0.6f * getPopupMenuFont().getAscent();
        const auto x = (float) r.removeFromRight ((int) arrowSize).getX();
        const auto y = (float) (r.getY() + r.getHeight() / 2);

        juce::Path arrow;
        arrow.startNewSubPath (x, y - arrowSize * 0.5f);
        arrow.lineTo (x + arrowSize * 0.6f, y);
        arrow.lineTo (x, y + arrowSize * 0.5f);

        g.strokePath (arrow, juce::PathStrokeType (2.0f));
    }

    r.removeFromRight (3);
    g.drawFittedText (text, r, juce::Justification::centredLeft, 1);

    // The shortcut is drawn in the same area as the text, at three quarters of the font height and
    // slightly condensed.
    if (shortcutKeyText.isNotEmpty())
    {
        auto shortcutFont = font.withHeight (font.getHeight() * 0.75f);
        shortcutFont.setHorizontalScale (0.95f);
        g.setFont (shortcutFont);
        g.drawText (shortcutKeyText, r, juce::Justification::centredLeft, true);
    }
}

juce::Font PresetLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return getPresetFont().withHeight (40.0f);
}

juce::PopupMenu::Options PresetLookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label&)
{
    // Only the box's x offset, y and height carry over to the popup placement; the 500 px target
    // width and 800 px minimum width are fixed.
    const auto screen = box.getScreenBounds();
    return juce::PopupMenu::Options()
        .withMinimumWidth (800)
        .withTargetScreenArea ({ screen.getX() + 50, screen.getY(), 500, screen.getHeight() });
}
