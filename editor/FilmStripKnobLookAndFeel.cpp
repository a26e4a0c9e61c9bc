/*
 * Draws rotary sliders as frames of an embedded PNG film strip, choosing the frame from the
 * slider's value within its range. The image is either decoded at construction or, with
 * DecodeLater, taken only from the decoder's cache and otherwise awaited through setDecodedImage.
 * Until it arrives, knobs draw nothing. Without data, the standard rotary look is used. The
 * lettered subclasses only bind each look to one embedded image.
 */
#include "editor/FilmStripKnobLookAndFeel.h"

#include "editor/SkinImageDecoder.h"

#include <BinaryData.h>

#include <cmath>

FilmStripKnobLookAndFeel::FilmStripKnobLookAndFeel (const char* pngData, int pngSize)
    : resourceData (pngData), resourceSize (pngSize)
{
    // Null data or a non-positive size leaves knobImage invalid, and drawRotarySlider then falls
    // back to the standard look.
    if (pngData != nullptr && pngSize > 0)
        knobImage = juce::ImageCache::getFromMemory (pngData, pngSize);
}

FilmStripKnobLookAndFeel::FilmStripKnobLookAndFeel (const char* pngData, int pngSize, DecodeLater)
    : resourceData (pngData), resourceSize (pngSize)
{
    if (pngData != nullptr && pngSize > 0)
        knobImage = SkinImageDecoder::findCached (pngData);

    // The knob waits only when data exists but is not yet cached; with no data at all, the
    // standard look is drawn instead.
    awaitingImage = pngData != nullptr && pngSize > 0 && ! knobImage.isValid();
}

void FilmStripKnobLookAndFeel::setDecodedImage (const juce::Image& image)
{
    knobImage = image;
    awaitingImage = false;
    // Frames cached at the old image's size no longer apply.
    reducedFrames.clear();
}

FilmStripKnobLookAndFeel::~FilmStripKnobLookAndFeel() = default;

int FilmStripKnobLookAndFeel::getFrameForValue (const juce::Slider& slider)
{
    const auto ratio = (slider.getValue() - slider.getMinimum())
                     / (slider.getMaximum() - slider.getMinimum());
    // ceil rounds up, so any value above the minimum leaves frame 0. For example, with 11 frames,
    // a ratio of 0.05 gives ceil(0.5), which is frame 1.
    const auto frame = std::ceil (ratio * (double) (numKnobFrames - 1));

    // An empty range gives no ratio: show the first frame rather than read outside the strip.
    if (! std::isfinite (frame))
        return 0;

    // Clamped, because a value outside the slider's range gives a ratio below 0 or above 1.
    return juce::jlimit (0, numKnobFrames - 1, (int) frame);
}

void FilmStripKnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                                 float sliderPosProportional, float rotaryStartAngle,
                                                 float rotaryEndAngle, juce::Slider& slider)
{
    // The strip is on its way: an empty knob for a moment rather than another look.
    if (awaitingImage)
        return;

    // Reached when there was no data, or when decoding gave no image.
    if (! knobImage.isValid())
    {
        juce::LookAndFeel_V4::drawRotarySlider (g, x, y, width, height, sliderPosProportional,
                                                rotaryStartAngle, rotaryEndAngle, slider);
        return;
    }

    const auto frame = getFrameForValue (slider);
    const auto imageHeight = knobImage.getHeight();
    // sourceTop multiplies before it divides, so rounding does not build up down the strip. With a
    // 1010 px strip of 100 frames, frame 99 starts at row 999, not at 99 x 10 = 990.
    const auto frameHeight = imageHeight / numKnobFrames;
    const auto sourceTop = (imageHeight * frame) / numKnobFrames;

    reducedFrames.drawImage (g, slider, knobImage, { 0, sourceTop, knobImage.getWidth(), frameHeight }, { x, y, width, height });
}

//==============================================================================
CustomLookAndFeel2A::CustomLookAndFeel2A()
    : FilmStripKnobLookAndFeel (BinaryData::Butter_Chicken_Knob_png, BinaryData::Butter_Chicken_Knob_pngSize) {}
// Each lettered look passes DecodeLater to the deferred base constructor, using the same image as
// its plain constructor.
CustomLookAndFeel2A::CustomLookAndFeel2A (DecodeLater later)
    : FilmStripKnobLookAndFeel (BinaryData::Butter_Chicken_Knob_png, BinaryData::Butter_Chicken_Knob_pngSize, later) {}
CustomLookAndFeel2B::CustomLookAndFeel2B()
    : FilmStripKnobLookAndFeel (BinaryData::Middle_Knob_png, BinaryData::Middle_Knob_pngSize) {}
CustomLookAndFeel2B::CustomLookAndFeel2B (DecodeLater later)
    : FilmStripKnobLookAndFeel (BinaryData::Middle_Knob_png, BinaryData::Middle_Knob_pngSize, later) {}
CustomLookAndFeel2C::CustomLookAndFeel2C()
    : FilmStripKnobLookAndFeel (BinaryData::Right_Output_Knob_png, BinaryData::Right_Output_Knob_pngSize) {}
CustomLookAndFeel2C::CustomLookAndFeel2C (DecodeLater later)
    : FilmStripKnobLookAndFeel (BinaryData::Right_Output_Knob_png, BinaryData::Right_Output_Knob_pngSize, later) {}
CustomLookAndFeel2D::CustomLookAndFeel2D()
    : FilmStripKnobLookAndFeel (BinaryData::Input_adj_png, BinaryData::Input_adj_pngSize) {}
CustomLookAndFeel2D::CustomLookAndFeel2D (DecodeLater later)
    : FilmStripKnobLookAndFeel (BinaryData::Input_adj_png, BinaryData::Input_adj_pngSize, later) {}
CustomLookAndFeel2E::CustomLookAndFeel2E()
    : FilmStripKnobLookAndFeel (BinaryData::Output_adj_png, BinaryData::Output_adj_pngSize) {}
CustomLookAndFeel2E::CustomLookAndFeel2E (DecodeLater later)
    : FilmStripKnobLookAndFeel (BinaryData::Output_adj_png, BinaryData::Output_adj_pngSize, later) {}
CustomLookAndFeel2F::CustomLookAndFeel2F()
    : FilmStripKnobLookAndFeel (BinaryData::_2k_to_20k_png, BinaryData::_2k_to_20k_pngSize) {}
CustomLookAndFeel2F::CustomLookAndFeel2F (DecodeLater later)
    : FilmStripKnobLookAndFeel (BinaryData::_2k_to_20k_png, BinaryData::_2k_to_20k_pngSize, later) {}
CustomLookAndFeel2G::CustomLookAndFeel2G()
    : FilmStripKnobLookAndFeel (BinaryData::_20hz_to_2k_png, BinaryData::_20hz_to_2k_pngSize) {}
CustomLookAndFeel2G::CustomLookAndFeel2G (DecodeLater later)
    : FilmStripKnobLookAndFeel (BinaryData::_20hz_to_2k_png, BinaryData::_20hz_to_2k_pngSize, later) {}
