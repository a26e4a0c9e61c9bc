#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/ReducedImageCache.h"

//==============================================================================
/** A toggle drawn as one half of a two-frame image (frames stacked vertically). The top
    half shows while the toggle is on, the bottom half while it is off. Hovering and
    pressing do not change the picture. The name is the component name (never drawn).
    Message thread only.
*/
class Retrotogglebutton : public juce::ToggleButton
{
public:
    explicit Retrotogglebutton (const juce::String& name);
    ~Retrotogglebutton() override;

    /** The two-frame image; assigned by the owner before the toggle is shown. While it is
        empty the toggle is a plain fill in its button colour. */
    juce::Image image;

    /** The halves shrunk to the size they are shown at (tests, measurements). */
    const ReducedImageCache& getReducedHalves() const noexcept { return reducedHalves; }

protected:
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    ReducedImageCache reducedHalves { ReducedImageCache::Reduce::whenComponentIsShrunk };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Retrotogglebutton)
};

//==============================================================================
/** Like Retrotogglebutton with the halves the other way round: the bottom half shows while
    the toggle is on, the top half while it is off. */
class Machinetogglebutton : public juce::ToggleButton
{
public:
    explicit Machinetogglebutton (const juce::String& name);
    ~Machinetogglebutton() override;

    /** The two-frame image; see Retrotogglebutton::image. */
    juce::Image image;

    /** The halves shrunk to the size they are shown at (tests, measurements). */
    const ReducedImageCache& getReducedHalves() const noexcept { return reducedHalves; }

protected:
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    ReducedImageCache reducedHalves { ReducedImageCache::Reduce::whenComponentIsShrunk };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Machinetogglebutton)
};
