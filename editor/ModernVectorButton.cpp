/*
 * Square icon buttons: the base class paints a rounded tile and then hands each subclass an icon
 * area, derived from the bounds alone, to draw its glyph in. paintButton chooses the tile fill
 * from the pressed and hover state, adds a shadow only when not pressed, fills the tile, draws a
 * faint outline, and calls drawIcon last so the glyph lies on top. The plus, minus and chevron
 * subclasses share fillBar and getGlyphColour, which swaps to the subclass accent under the mouse.
 */
#include "editor/ModernVectorButton.h"

namespace
{
// Tile corner radius and glyph bar thickness, shared by the tile and every bar.
constexpr float cornerSize = 8.0f;
constexpr float barThickness = 2.5f;

// A bar of the plus and minus glyphs, centred on (cx, cy).
void fillBar (juce::Graphics& g, float cx, float cy, float width, float height)
{
    // A corner radius of half the thickness rounds each bar's short ends fully.
    g.fillRoundedRectangle (cx - width / 2.0f, cy - height / 2.0f, width, height, barThickness / 2.0f);
}
} // namespace

//==============================================================================
ModernVectorButton::ModernVectorButton (const juce::String& name) : juce::Button (name)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

ModernVectorButton::~ModernVectorButton() = default;

juce::Rectangle<float> ModernVectorButton::getIconArea (juce::Rectangle<float> b, bool isDown)
{
    // The height loses the width's quarter too, so wide buttons get a flat glyph area.
    const auto inset = b.getWidth() / 4.0f;
    // A 40 × 40 button gets inset 10 and a 20 × 20 area; a 40 × 24 button a 20 × 4 area; a 40 × 16
    // button clamps the height to 0.
    juce::Rectangle<float> area (b.getX() + inset, b.getY() + inset,
                                 juce::jmax (0.0f, b.getWidth() - 2.0f * inset),
                                 juce::jmax (0.0f, b.getHeight() - 2.0f * inset));
    // Pressed, the glyph drops one unit while the tile loses its shadow, so the button looks
    // pushed in.
    return isDown ? area.translated (0.0f, 1.0f) : area;
}

juce::Colour ModernVectorButton::getGlyphColour (juce::Colour accent) const
{
    return isMouseOver() ? accent : juce::Colour (glyphColour);
}

void ModernVectorButton::paintButton (juce::Graphics& g, bool, bool shouldDrawButtonAsDown)
{
    const auto b = getLocalBounds().toFloat();
    auto fill = juce::Colour (tileColour);

    if (shouldDrawButtonAsDown)
    {
        fill = fill.darker (0.2f);
    }
    else
    {
        if (isMouseOver())
            fill = fill.brighter (0.15f);

        // The shadow lies 2 units below the tile and is filled first, so only its lower edge
        // shows.
        g.setColour (juce::Colours::black.withAlpha (0.2f));
        g.fillRoundedRectangle (b.translated (0.0f, 2.0f), cornerSize);
    }

    g.setColour (fill);
    g.fillRoundedRectangle (b, cornerSize);

    g.setColour (juce::Colours::white.withAlpha (0.1f));
    // A 0.5-wide hairline on half-unit insets, clamped like the icon area for tiny buttons.
    g.drawRoundedRectangle (b.getX() + 0.5f, b.getY() + 0.5f,
                            juce::jmax (0.0f, b.getWidth() - 1.0f), juce::jmax (0.0f, b.getHeight() - 1.0f),
                            cornerSize, 0.5f);

    drawIcon (g, getIconArea (b, shouldDrawButtonAsDown), shouldDrawButtonAsDown);
}

//==============================================================================
ModernSaveButton::ModernSaveButton (const juce::String& name) : ModernVectorButton (name) {}

void ModernSaveButton::drawIcon (juce::Graphics& g, const juce::Rectangle<float>& area, bool)
{
    // Both bars are 0.8 of the area's width, so a 20-wide area gives a 16 × 2.5 plus; the height
    // is not used, so on a flat area the upright bar runs past it.
    const auto length = 0.8f * area.getWidth();
    g.setColour (getGlyphColour (juce::Colour (accentColour)));
    fillBar (g, area.getCentreX(), area.getCentreY(), barThickness, length);
    fillBar (g, area.getCentreX(), area.getCentreY(), length, barThickness);
}

//==============================================================================
ModernDeleteButton::ModernDeleteButton (const juce::String& name) : ModernVectorButton (name) {}

void ModernDeleteButton::drawIcon (juce::Graphics& g, const juce::Rectangle<float>& area, bool)
{
    g.setColour (getGlyphColour (juce::Colour (accentColour)));
    // The same horizontal bar as the plus, without the upright one.
    fillBar (g, area.getCentreX(), area.getCentreY(), 0.8f * area.getWidth(), barThickness);
}

//==============================================================================
ModernNavButton::ModernNavButton (const juce::String& name, std::uint8_t directionToPoint)
    : ModernVectorButton (name), direction (directionToPoint)
{
}

void ModernNavButton::drawIcon (juce::Graphics& g, const juce::Rectangle<float>& area, bool)
{
    const auto cx = area.getCentreX();
    const auto cy = area.getCentreY();
    // The chevron spans 0.45 of the area's width and 0.8 of its height: a 20 × 20 area gives
    // halfWidth 4.5 and halfHeight 8.
    const auto halfWidth = 0.225f * area.getWidth();
    const auto halfHeight = 0.4f * area.getHeight();
    // Any nonzero direction puts the tip right of centre and the open ends left; zero mirrors it.
    const auto tipX = direction != 0 ? cx + halfWidth : cx - halfWidth;
    const auto backX = direction != 0 ? cx - halfWidth : cx + halfWidth;

    juce::Path chevron;
    chevron.startNewSubPath (backX, cy - halfHeight);
    chevron.lineTo (tipX, cy);
    chevron.lineTo (backX, cy + halfHeight);

    g.setColour (getGlyphColour (juce::Colour (accentColour)));
    // Curved joins round the tip, rounded caps the two open ends.
    g.strokePath (chevron, juce::PathStrokeType (2.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
