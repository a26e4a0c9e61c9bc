#pragma once

// Rendering and pixel helpers for the drawing tests.
#include <juce_gui_basics/juce_gui_basics.h>

namespace dromlith::test
{
/** The component painted (with its children) into a fresh transparent ARGB image at 1:1. */
inline juce::Image snapshotOf (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
}

/** A strip of the given number of frames; frame k is filled with frameColour (k). */
inline juce::Colour frameColour (int frame)
{
    return juce::Colour ((juce::uint8) (frame * 4), (juce::uint8) 0x40, (juce::uint8) (255 - frame));
}

inline juce::Image makeFrameStrip (int width, int frameHeight, int numFrames)
{
    juce::Image strip (juce::Image::ARGB, width, frameHeight * numFrames, true);
    juce::Graphics g (strip);

    for (int k = 0; k < numFrames; ++k)
    {
        g.setColour (frameColour (k));
        g.fillRect (0, k * frameHeight, width, frameHeight);
    }

    return strip;
}

/** The frame whose colour the pixel has (-1 when it is none of them). */
inline int frameOfPixel (juce::Colour c, int numFrames = 64)
{
    for (int k = 0; k < numFrames; ++k)
        if (c == frameColour (k))
            return k;

    return -1;
}

/** A strip whose row r is coloured (r & 255, r >> 8, 0x80), so a pixel names its source row. */
inline juce::Image makeRowCodedStrip (int width, int height)
{
    juce::Image strip (juce::Image::ARGB, width, height, false);

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            strip.setPixelAt (x, y, juce::Colour ((juce::uint8) (y & 0xff), (juce::uint8) ((y >> 8) & 0xff), (juce::uint8) 0x80));

    return strip;
}

inline int rowOfPixel (juce::Colour c)
{
    return (int) c.getRed() + 256 * (int) c.getGreen();
}

inline bool imagesEqual (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

inline bool isFullyTransparent (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;

    return true;
}

/** True when each channel differs by at most the tolerance. */
inline bool coloursClose (juce::Colour a, juce::Colour b, int tolerance = 2)
{
    return std::abs ((int) a.getAlpha() - (int) b.getAlpha()) <= tolerance
        && std::abs ((int) a.getRed() - (int) b.getRed()) <= tolerance
        && std::abs ((int) a.getGreen() - (int) b.getGreen()) <= tolerance
        && std::abs ((int) a.getBlue() - (int) b.getBlue()) <= tolerance;
}

/** Moves the X pointer, as a user's mouse would (xdotool sends real motion events, which a
    warp from inside the process does not); false when it could not. */
inline bool moveRealMouseTo (juce::Point<int> screenPosition)
{
    juce::ChildProcess xdotool;

    if (! xdotool.start (juce::StringArray { "xdotool", "mousemove", juce::String (screenPosition.x), juce::String (screenPosition.y) }))
        return false;

    return xdotool.waitForProcessToFinish (5000) && xdotool.getExitCode() == 0;
}

/** A component put on the desktop (with the window manager's decorations off) for the
    duration of a test, so that it is showing and takes real mouse events. */
class DesktopWindow : public juce::Component
{
public:
    explicit DesktopWindow (juce::Rectangle<int> screenBounds)
    {
        setOpaque (true);
        setBounds (screenBounds);
        addToDesktop (0);
        // Other test programs may open windows on the same display: stay in front of them.
        setAlwaysOnTop (true);
        setVisible (true);
        toFront (false);
    }

    ~DesktopWindow() override { removeFromDesktop(); }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkgrey); }
};
} // namespace dromlith::test
