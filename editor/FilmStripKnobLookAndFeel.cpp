#include "editor/FilmStripKnobLookAndFeel.h"
#include "editor/SkinResources.h"

#include <cmath>

FilmStripKnobLookAndFeel::FilmStripKnobLookAndFeel (const char* resourceName)
    : knobImage (SkinResources::loadImage (resourceName))
{
}

FilmStripKnobLookAndFeel::~FilmStripKnobLookAndFeel() = default;

int FilmStripKnobLookAndFeel::getFrameForValue (const juce::Slider& slider)
{
    const auto ratio = (slider.getValue() - slider.getMinimum())
                     / (slider.getMaximum() - slider.getMinimum());
    const auto frame = std::ceil (ratio * (double) (numKnobFrames - 1));

    // An empty range gives no ratio: show the first frame rather than read outside the strip.
    if (! std::isfinite (frame))
        return 0;

    return juce::jlimit (0, numKnobFrames - 1, (int) frame);
}

void FilmStripKnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                                 float sliderPosProportional, float rotaryStartAngle,
                                                 float rotaryEndAngle, juce::Slider& slider)
{
    if (! knobImage.isValid())
    {
        juce::LookAndFeel_V4::drawRotarySlider (g, x, y, width, height, sliderPosProportional,
                                                rotaryStartAngle, rotaryEndAngle, slider);
        return;
    }

    const auto frame = getFrameForValue (slider);
    const auto imageHeight = knobImage.getHeight();
    const auto frameHeight = imageHeight / numKnobFrames;
    const auto sourceTop = (imageHeight * frame) / numKnobFrames;

    g.drawImage (knobImage, x, y, width, height, 0, sourceTop, knobImage.getWidth(), frameHeight, false);
}

//==============================================================================
CustomLookAndFeel2A::CustomLookAndFeel2A() : FilmStripKnobLookAndFeel ("Butter_Chicken_Knob_png") {}
CustomLookAndFeel2B::CustomLookAndFeel2B() : FilmStripKnobLookAndFeel ("Middle_Knob_png") {}
CustomLookAndFeel2C::CustomLookAndFeel2C() : FilmStripKnobLookAndFeel ("Right_Output_Knob_png") {}
CustomLookAndFeel2D::CustomLookAndFeel2D() : FilmStripKnobLookAndFeel ("Input_adj_png") {}
CustomLookAndFeel2E::CustomLookAndFeel2E() : FilmStripKnobLookAndFeel ("Output_adj_png") {}
CustomLookAndFeel2F::CustomLookAndFeel2F() : FilmStripKnobLookAndFeel ("_2k_to_20k_png") {}
CustomLookAndFeel2G::CustomLookAndFeel2G() : FilmStripKnobLookAndFeel ("_20hz_to_2k_png") {}
