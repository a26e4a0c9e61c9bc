#pragma once

// Acceptance pictures: a plain stand-in for the plug-in window and a grab of the X display. The
// picture tests run only when DROMLITH_SCREENSHOT_DIR names a folder to write into.
#include <juce_gui_basics/juce_gui_basics.h>

namespace dromlith::test
{
/** The folder for pictures, or an invalid file when none was asked for. */
inline juce::File screenshotFolder()
{
    const auto path = juce::SystemStats::getEnvironmentVariable ("DROMLITH_SCREENSHOT_DIR", {});
    return path.isNotEmpty() ? juce::File (path) : juce::File();
}

/** Grabs area of the screen into file with ImageMagick's import; true on success. */
inline bool grabScreen (const juce::File& file, juce::Rectangle<int> area)
{
    file.getParentDirectory().createDirectory();
    juce::ChildProcess process;
    const auto geometry = juce::String (area.getWidth()) + "x" + juce::String (area.getHeight()) + "+"
                          + juce::String (area.getX()) + "+" + juce::String (area.getY());

    if (! process.start (juce::StringArray { "import", "-window", "root", "-crop", geometry, "+repage",
                                             file.getFullPathName() }))
        return false;

    return process.waitForProcessToFinish (10000) && process.getExitCode() == 0;
}

/** A dark panel with knobs and a title, standing in for the skinned editor behind the dialogs. */
struct MockEditorWindow : public juce::Component
{
    MockEditorWindow()
        : juce::Component ("Dromlith3")
    {
        setBounds (60, 60, 1020, 411); // the design grid at 0.4
        addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        setVisible (true);
        toFront (true);
    }

    ~MockEditorWindow() override { removeFromDesktop(); }

    void paint (juce::Graphics& g) override
    {
        const auto bounds = getLocalBounds().toFloat();
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff4a4a48), 0.0f, 0.0f,
                                                 juce::Colour (0xff1e1e1d), 0.0f, bounds.getHeight(), false));
        g.fillAll();

        g.setColour (juce::Colour (0xffd8c9a3));
        g.setFont (juce::Font (34.0f, juce::Font::bold));
        g.drawText ("DROMLITH3", 40, 20, 400, 50, juce::Justification::centredLeft);

        for (int i = 0; i < 7; ++i)
        {
            const auto centre = juce::Point<float> (120.0f + (float) i * 130.0f, 230.0f);
            const auto radius = i < 2 ? 52.0f : 36.0f;
            g.setColour (juce::Colour (0xff101010));
            g.fillEllipse (juce::Rectangle<float> (radius * 2, radius * 2).withCentre (centre));
            g.setColour (juce::Colour (0xff8a8a86));
            g.drawEllipse (juce::Rectangle<float> (radius * 2, radius * 2).withCentre (centre), 3.0f);
            const auto angle = -2.2f + (float) i * 0.6f;
            g.drawLine (juce::Line<float> (centre, centre.getPointOnCircumference (radius * 0.8f, angle)), 4.0f);
        }
    }
};
} // namespace dromlith::test
