/*
 * Paints a dialog's round icon: a dark disc inset 10 px on every side, then one glyph centred on
 * it and scaled from the disc's width. paint sets each glyph's grey just before calling its
 * helper, and the helpers draw in that colour. Unknown codes leave the disc bare.
 */
#include "DialogIconComponent.h"

#include "DialogOptions.h"

DialogIconComponent::DialogIconComponent (int type)
    : iconType (type)
{
    // Presses on the icon, or on any child, reach the component underneath.
    setInterceptsMouseClicks (false, false);
}

void DialogIconComponent::paint (juce::Graphics& g)
{
    auto bounds = getLocalBounds().toFloat();
    // Clamped at zero, so a component under 20 px wide or high gives an empty disc rather than a
    // negative size; a 60 x 60 component gives a 40 x 40 disc at (10, 10).
    const auto inner = juce::Rectangle<float> (bounds.getX() + 10.0f, bounds.getY() + 10.0f,
                                               juce::jmax (0.0f, bounds.getWidth() - 20.0f),
                                               juce::jmax (0.0f, bounds.getHeight() - 20.0f));

    g.setColour (juce::Colour (0xff1a1a1a));
    g.fillEllipse (inner);

    switch (iconType)
    {
        case DialogIconType::save:
            g.setColour (juce::Colour (0xffcccccc));
            drawSaveGlyph (g, inner);
            break;
        case DialogIconType::deletion:
            g.setColour (juce::Colour (0xfff0f0f0));
            drawDeleteGlyph (g, inner);
            break;
        case DialogIconType::warning:
            g.setColour (juce::Colour (0xffe0e0e0));
            drawWarningGlyph (g, inner);
            break;
        case DialogIconType::warningBright:
            g.setColour (juce::Colour (0xfff0f0f0));
            drawWarningGlyph (g, inner);
            break;
        case DialogIconType::information:
            g.setColour (juce::Colour (0xffd0d0d0));
            drawInformationGlyph (g, inner);
            break;
        default:
            break; // unknown codes show the bare disc
    }
}

void DialogIconComponent::drawSaveGlyph (juce::Graphics& g, juce::Rectangle<float> inner)
{
    // Everything is sized from s, 40 % of the disc width. A 40 px disc gives s = 16: a shaft 2.56
    // px wide running from 8 px above the centre to 1.6 px below it, and a head reaching 4 px
    // below the centre.
    const auto s = 0.4f * inner.getWidth();
    const auto cx = inner.getCentreX();
    const auto cy = inner.getCentreY();

    juce::Path arrow;
    arrow.addRectangle (cx - 0.08f * s, cy - 0.5f * s, 0.16f * s, 0.6f * s);
    arrow.addTriangle (cx - 0.25f * s, cy, cx, cy + 0.25f * s, cx + 0.25f * s, cy);
    g.fillPath (arrow);

    juce::Path tray;
    tray.addRectangle (cx - 0.4f * s, cy + 0.15f * s, 0.8f * s, 0.35f * s);
    // The tray is stroked rather than filled, so the arrow tip, which ends inside it, stays
    // visible.
    g.strokePath (tray, juce::PathStrokeType (2.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void DialogIconComponent::drawDeleteGlyph (juce::Graphics& g, juce::Rectangle<float> inner)
{
    // Each arm reaches d, 15.75 % of the disc width, from the centre; a 40 px disc gives a cross
    // about 12.6 px across.
    const auto d = 0.1575f * inner.getWidth();
    const auto cx = inner.getCentreX();
    const auto cy = inner.getCentreY();

    juce::Path cross;
    cross.startNewSubPath (cx - d, cy - d);
    cross.lineTo (cx + d, cy + d);
    cross.startNewSubPath (cx + d, cy - d);
    cross.lineTo (cx - d, cy + d);
    g.strokePath (cross, juce::PathStrokeType (3.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded));
}

void DialogIconComponent::drawWarningGlyph (juce::Graphics& g, juce::Rectangle<float> inner)
{
    const auto w = inner.getWidth();
    const auto s = 0.7f * w;
    const auto cx = inner.getCentreX();
    const auto cy = inner.getCentreY();

    // The bar and dot keep fixed widths of 5 and 6 px, while their heights and offsets follow s.
    g.drawRoundedRectangle (inner.reduced (0.15f * w), 6.0f, 2.5f);
    g.fillRoundedRectangle (cx - 2.5f, cy - 0.25f * s, 5.0f, 0.35f * s, 2.5f);
    g.fillEllipse (cx - 3.0f, cy + 0.15f * s, 6.0f, 6.0f);
}

void DialogIconComponent::drawInformationGlyph (juce::Graphics& g, juce::Rectangle<float> inner)
{
    const auto w = inner.getWidth();
    const auto cx = inner.getCentreX();
    const auto cy = inner.getCentreY();

    g.drawEllipse (inner.reduced (0.15f * w), 2.5f);
    g.fillEllipse (cx - 3.0f, cy - 0.2f * w, 6.0f, 6.0f);
    g.fillRoundedRectangle (cx - 2.5f, cy - 0.05f * w, 5.0f, 0.25f * w, 2.5f);
}
