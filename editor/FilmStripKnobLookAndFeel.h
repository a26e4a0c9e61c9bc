#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/ReducedImageCache.h"

//==============================================================================
/** Draws a rotary slider as one frame of a 64-frame film strip (frames of equal height
    stacked from the top, frame 0 = minimum, frame 63 = maximum). With no strip it draws
    the framework's standard rotary slider. Message thread only.
*/
class FilmStripKnobLookAndFeel : public juce::LookAndFeel_V4
{
public:
    static constexpr int numKnobFrames = 64;

    /** Decodes the embedded strip through the image cache; stays empty when the data cannot
        be decoded (or when there is none: nullptr, 0). */
    FilmStripKnobLookAndFeel (const char* pngData, int pngSize);

    /** Tag for the constructors that leave the decoding to the owner. */
    struct DecodeLater {};
    static constexpr DecodeLater decodeLater {};

    /** Remembers the embedded strip without decoding it (the cache's copy is taken if it holds
        one); until setDecodedImage the knob draws nothing. */
    FilmStripKnobLookAndFeel (const char* pngData, int pngSize, DecodeLater);
    ~FilmStripKnobLookAndFeel() override;

    /** Shows the frame for the slider's value; the proportional position and the rotary
        angles passed in are not used. */
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle,
                           float rotaryEndAngle, juce::Slider& slider) override;

    /** The frame (0 to 63) shown for the slider's current value: linear in the value over
        the slider's range, rounded up, so only the exact minimum shows frame 0. */
    static int getFrameForValue (const juce::Slider& slider);

    /** The film strip; the owner may replace it (e.g. with a strip of its own). */
    juce::Image knobImage;

    /** Hands over the strip decoded elsewhere (empty when it could not be decoded); from then
        on the knob draws as if the constructor had decoded it. */
    void setDecodedImage (const juce::Image& image);

    /** True while the strip is still to come from setDecodedImage. */
    bool isAwaitingImage() const noexcept { return awaitingImage; }

    /** The embedded data this look shows (null when built without). */
    const char* getResourceData() const noexcept { return resourceData; }
    int getResourceSize() const noexcept { return resourceSize; }

    /** The frames shrunk to the size they are shown at (tests, measurements). */
    const ReducedImageCache& getReducedFrames() const noexcept { return reducedFrames; }

private:
    const char* resourceData = nullptr;
    int resourceSize = 0;
    bool awaitingImage = false;
    ReducedImageCache reducedFrames { ReducedImageCache::Reduce::whenComponentIsShrunk };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilmStripKnobLookAndFeel)
};

//==============================================================================
/** The seven knob looks of the skin; each decodes its own strip, or with decodeLater leaves
    that to its owner. */
class CustomLookAndFeel2A : public FilmStripKnobLookAndFeel { public: CustomLookAndFeel2A(); explicit CustomLookAndFeel2A (DecodeLater); };
class CustomLookAndFeel2B : public FilmStripKnobLookAndFeel { public: CustomLookAndFeel2B(); explicit CustomLookAndFeel2B (DecodeLater); };
class CustomLookAndFeel2C : public FilmStripKnobLookAndFeel { public: CustomLookAndFeel2C(); explicit CustomLookAndFeel2C (DecodeLater); };
class CustomLookAndFeel2D : public FilmStripKnobLookAndFeel { public: CustomLookAndFeel2D(); explicit CustomLookAndFeel2D (DecodeLater); };
class CustomLookAndFeel2E : public FilmStripKnobLookAndFeel { public: CustomLookAndFeel2E(); explicit CustomLookAndFeel2E (DecodeLater); };
class CustomLookAndFeel2F : public FilmStripKnobLookAndFeel { public: CustomLookAndFeel2F(); explicit CustomLookAndFeel2F (DecodeLater); };
class CustomLookAndFeel2G : public FilmStripKnobLookAndFeel { public: CustomLookAndFeel2G(); explicit CustomLookAndFeel2G (DecodeLater); };
