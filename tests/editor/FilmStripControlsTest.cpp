/*
 * Tests the film-strip knob look-and-feels, the two image toggle buttons and FilmStripComponent, a
 * level meter. Knob sets up a slider the way the editor does and renders it at a value with
 * snapshotOf. The helpers makeFrameStrip with frameOfPixel, and makeRowCodedStrip with rowOfPixel,
 * encode in each pixel which frame or row of a strip it came from. That lets a test read back
 * exactly which part of the strip was drawn. Every strip used here has 64 frames.
 */
#include "common/ImageHelpers.h"
#include "common/TestHelpers.h"
#include "editor/FilmStripComponent.h"
#include "editor/FilmStripKnobLookAndFeel.h"
#include "editor/ImageToggleButtons.h"

#include <gtest/gtest.h>

using namespace dromlith::test;

namespace
{
// A knob laid out like the editor's: rotary, vertical drag, no text box.
struct Knob
{
    Knob (juce::LookAndFeel& lookAndFeel, double minimum, double maximum, int width, int height)
    {
        slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider.setRange (minimum, maximum);
        slider.setSize (width, height);
        slider.setLookAndFeel (&lookAndFeel);
    }

    // Clears the slider's look-and-feel pointer before the slider is destroyed.
    ~Knob() { slider.setLookAndFeel (nullptr); }

    juce::Image render (double value)
    {
        // Sets the value without notifications, then paints the slider offscreen.
        slider.setValue (value, juce::dontSendNotification);
        return snapshotOf (slider);
    }

    juce::Slider slider;
};
} // namespace

//==============================================================================
TEST (KnobLookAndFeel, ShowsTheFrameOfTheValueRoundedUp)
{
    CustomLookAndFeel2A lookAndFeel;
    lookAndFeel.knobImage = makeFrameStrip (10, 10, 64);

    struct Case { double minimum, maximum, value; int frame; };
    // Expected frame is ceil (proportion * 63). For example, 5 on 0..10 gives 31.5, shown as 32.
    // The last case is exactly 10/63 of the range, so it lands on frame 10.
    const Case cases[] = {
        { 0.0, 10.0, 0.0, 0 },       // only the exact minimum shows frame 0
        { 0.0, 10.0, 1.0e-6, 1 },    // anything above it shows at least frame 1
        { 0.0, 10.0, 5.0, 32 },      // ceil (31.5)
        { 0.0, 10.0, 10.0, 63 },
        { -12.0, 12.0, -12.0, 0 },
        { -12.0, 12.0, 0.0, 32 },
        { -12.0, 12.0, 12.0, 63 },
        { 20.0, 200.0, 20.0 + 180.0 / 63.0 * 10.0, 10 },
    };

    for (const auto& c : cases)
    {
        Knob knob (lookAndFeel, c.minimum, c.maximum, 10, 10);
        const auto image = knob.render (c.value);
        // The painted frame and the static getFrameForValue must agree.
        EXPECT_EQ (frameOfPixel (image.getPixelAt (5, 5)), c.frame) << c.minimum << ".." << c.maximum << " at " << c.value;
        EXPECT_EQ (FilmStripKnobLookAndFeel::getFrameForValue (knob.slider), c.frame);
    }
}

// 10010 is the linear midpoint of 20..20000, so its frame is ceil (0.5 * 63) = 32. The skewed
// proportion above 0.75 shows that the skew is not what picks the frame.
TEST (KnobLookAndFeel, FrameIsLinearInTheValueWhateverTheSkew)
{
    // A skewed filter knob: half way in value is frame 32, though the knob's travel is not.
    CustomLookAndFeel2F lookAndFeel;
    lookAndFeel.knobImage = makeFrameStrip (10, 10, 64);

    Knob knob (lookAndFeel, 20.0, 20000.0, 10, 10);
    knob.slider.setSkewFactorFromMidPoint (1000.0);
    const auto image = knob.render (10010.0);
    EXPECT_EQ (frameOfPixel (image.getPixelAt (5, 5)), 32);
    EXPECT_GT (knob.slider.valueToProportionOfLength (10010.0), 0.75);
}

TEST (KnobLookAndFeel, TakesWholeFrameRowsOfTheStrip)
{
    // The drive knob's strip: 399 x 24512, frames of 383 rows. Narrowed to 4 columns here.
    CustomLookAndFeel2A lookAndFeel;
    // 24512 rows / 64 frames = 383 rows per frame. The knob is 4 x 383, so each strip row maps to
    // one pixel row.
    lookAndFeel.knobImage = makeRowCodedStrip (4, 24512);

    struct Case { double value; int firstRow, lastRow; };
    // 0.001 gives ceil (0.063) = 1, which is rows 383..765. 0.5 gives frame 32, from 12256 on. 1.0
    // gives frame 63, from 63 * 383 = 24129 to the strip's last row.
    const Case cases[] = {
        { 0.0, 0, 382 },
        { 0.001, 383, 765 },
        { 0.5, 32 * 383, 33 * 383 - 1 },
        { 1.0, 24129, 24511 },
    };

    for (const auto& c : cases)
    {
        Knob knob (lookAndFeel, 0.0, 1.0, 4, 383);
        const auto image = knob.render (c.value);
        EXPECT_EQ (rowOfPixel (image.getPixelAt (0, 0)), c.firstRow) << c.value;
        EXPECT_EQ (rowOfPixel (image.getPixelAt (3, 382)), c.lastRow) << c.value;
    }
}

TEST (KnobLookAndFeel, StretchesTheFrameOverTheSlider)
{
    CustomLookAndFeel2G lookAndFeel;
    lookAndFeel.knobImage = makeFrameStrip (4, 4, 64);

    // A 4 x 4 frame drawn into a 30 x 12 slider, stretched unevenly on each axis.
    Knob knob (lookAndFeel, 0.0, 1.0, 30, 12);
    const auto image = knob.render (1.0);

    // Resampling may soften the outermost pixels' alpha; the colour is the last frame's throughout.
    for (auto p : { juce::Point<int> (0, 0), { 29, 0 }, { 0, 11 }, { 29, 11 }, { 15, 6 } })
        EXPECT_TRUE (coloursClose (image.getPixelAt (p.x, p.y), frameColour (63), 4)) << p.toString();
}

TEST (KnobLookAndFeel, IgnoresTheAnglesAndProportionPassedIn)
{
    CustomLookAndFeel2B lookAndFeel;
    lookAndFeel.knobImage = makeFrameStrip (8, 8, 64);

    juce::Slider slider;
    slider.setRange (0.0, 1.0);
    slider.setValue (0.25, juce::dontSendNotification);

    auto drawWith = [&] (float proportion, float start, float end)
    {
        juce::Image image (juce::Image::ARGB, 8, 8, true);
        juce::Graphics g (image);
        // Calls drawRotarySlider directly with arbitrary proportions and angles; only the slider's
        // own value, 0.25, should matter: ceil (15.75) = 16.
        lookAndFeel.drawRotarySlider (g, 0, 0, 8, 8, proportion, start, end, slider);
        return image;
    };

    const auto reference = drawWith (0.25f, 0.0f, 1.0f);
    EXPECT_EQ (frameOfPixel (reference.getPixelAt (4, 4)), 16);
    EXPECT_TRUE (imagesEqual (reference, drawWith (0.9f, 2.0f, 5.0f)));
    EXPECT_TRUE (imagesEqual (reference, drawWith (0.0f, -3.0f, 0.0f)));
}

TEST (KnobLookAndFeel, WithoutAStripDrawsTheStandardRotarySlider)
{
    CustomLookAndFeel2C lookAndFeel;
    // An invalid image makes the look fall back to the standard rotary drawing, compared pixel for
    // pixel with LookAndFeel_V4.
    lookAndFeel.knobImage = {};
    juce::LookAndFeel_V4 standard;

    Knob ours (lookAndFeel, 0.0, 1.0, 60, 60);
    Knob theirs (standard, 0.0, 1.0, 60, 60);

    for (auto value : { 0.0, 0.3, 1.0 })
    {
        const auto image = ours.render (value);
        // Guards against both renderings being empty and so trivially equal.
        EXPECT_FALSE (isFullyTransparent (image));
        EXPECT_TRUE (imagesEqual (image, theirs.render (value))) << value;
    }
}

TEST (KnobLookAndFeel, EveryLookDecodesItsOwnStrip)
{
    CustomLookAndFeel2A a; CustomLookAndFeel2B b; CustomLookAndFeel2C c; CustomLookAndFeel2D d;
    CustomLookAndFeel2E e; CustomLookAndFeel2F f; CustomLookAndFeel2G g;

    struct Case { FilmStripKnobLookAndFeel* lookAndFeel; int width, frameHeight; };
    // Width and per-frame height of each look's strip; every strip holds 64 frames stacked
    // vertically.
    const Case cases[] = {
        { &a, 399, 383 }, { &b, 371, 381 }, { &c, 371, 381 }, { &d, 125, 117 },
        { &e, 133, 121 }, { &f, 129, 141 }, { &g, 192, 178 },
    };

    for (const auto& k : cases)
    {
        EXPECT_EQ (k.lookAndFeel->knobImage.getWidth(), k.width);
        EXPECT_EQ (k.lookAndFeel->knobImage.getHeight(), 64 * k.frameHeight);
    }

    // Decoded once: a second look of the same kind shares the cached pixels.
    CustomLookAndFeel2A again;
    // Equal pixel-data pointers mean the second instance reuses the decoded image instead of
    // decoding its own.
    EXPECT_EQ (again.knobImage.getPixelData(), a.knobImage.getPixelData());

    // No data, or data that is no image: an empty strip, so the standard slider is drawn.
    EXPECT_FALSE (FilmStripKnobLookAndFeel (nullptr, 0).knobImage.isValid());
    const char notAnImage[] = "not a png";
    EXPECT_FALSE (FilmStripKnobLookAndFeel (notAnImage, (int) sizeof (notAnImage)).knobImage.isValid());
}

//==============================================================================
namespace
{
const auto topHalfColour = juce::Colour (0xffd02020);
const auto bottomHalfColour = juce::Colour (0xff2040d0);

// 6 x 20 image: rows 0..9 in the top colour and rows 10..19 in the bottom colour.
juce::Image makeTwoHalves()
{
    juce::Image image (juce::Image::ARGB, 6, 20, true);
    juce::Graphics g (image);
    g.setColour (topHalfColour);
    g.fillRect (0, 0, 6, 10);
    g.setColour (bottomHalfColour);
    g.fillRect (0, 10, 6, 10);
    return image;
}

// Renders a 30 x 40 toggle in the given toggle and button state and returns its centre colour. The
// corner checks prove the chosen half is stretched over the whole toggle.
template <typename ToggleType>
juce::Colour colourShown (bool on, juce::Button::ButtonState state)
{
    ToggleType toggle ("someToggle");
    toggle.image = makeTwoHalves();
    toggle.setSize (30, 40);
    toggle.setToggleState (on, juce::dontSendNotification);
    // setState gives the normal, hover or pressed appearance, which must not change the half
    // shown.
    toggle.setState (state);

    const auto image = snapshotOf (toggle);
    const auto centre = image.getPixelAt (15, 20);

    // The chosen half covers the whole toggle (resampling may soften the outermost pixels).
    EXPECT_TRUE (coloursClose (image.getPixelAt (0, 0), centre, 4));
    EXPECT_TRUE (coloursClose (image.getPixelAt (29, 39), centre, 4));
    return centre;
}
} // namespace

// The two kinds map the toggle state to opposite halves: Retrotogglebutton shows the top half when
// on, Machinetogglebutton shows the bottom half.
TEST (ImageToggles, ShowTheirHalfForTheToggleStateOnly)
{
    for (auto state : { juce::Button::buttonNormal, juce::Button::buttonOver, juce::Button::buttonDown })
    {
        EXPECT_EQ (colourShown<Retrotogglebutton> (true, state), topHalfColour);
        EXPECT_EQ (colourShown<Retrotogglebutton> (false, state), bottomHalfColour);
        EXPECT_EQ (colourShown<Machinetogglebutton> (true, state), bottomHalfColour);
        EXPECT_EQ (colourShown<Machinetogglebutton> (false, state), topHalfColour);
    }
}

// With no image, the toggle fills with buttonColourId, and its text is the name it was given.
TEST (ImageToggles, WithoutAnImageFillWithTheButtonColour)
{
    Retrotogglebutton retro ("overDriveButton");
    retro.setSize (10, 10);
    retro.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff123456));
    EXPECT_EQ (snapshotOf (retro).getPixelAt (5, 5), juce::Colour (0xff123456));
    EXPECT_EQ (retro.getButtonText(), "overDriveButton");

    // Not set on the toggle: the look-and-feel's colour.
    juce::LookAndFeel_V4 lookAndFeel;
    // The colour is set only on the look-and-feel, so the toggle must take it from there.
    lookAndFeel.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff654321));
    Machinetogglebutton machine ("typeTbutton");
    machine.setSize (10, 10);
    machine.setLookAndFeel (&lookAndFeel);
    EXPECT_EQ (snapshotOf (machine).getPixelAt (5, 5), juce::Colour (0xff654321));
    machine.setLookAndFeel (nullptr);
}

//==============================================================================
TEST (FilmStripComponent, ShowsTheFrameOfTheLevel)
{
    std::atomic<float> level { 0.0f };
    // Constructed with a pointer to the level it reads when painting and an opacity.
    FilmStripComponent strip (&level, 1.0f);
    strip.setSize (8, 8);
    strip.setImage (makeFrameStrip (8, 8, 64), 64);

    struct Case { float level; int frame; };
    // Expected frame is floor (level * 64), clamped to 0..63, unlike the knob's ceil. For example,
    // 0.015 gives 0.96, so frame 0; 1/64 gives frame 1; 1.0 gives 64, clamped to 63; negative
    // levels give 0.
    const Case cases[] = {
        { 0.0f, 0 }, { -0.3f, 0 }, { 0.015f, 0 }, { 1.0f / 64.0f, 1 }, { 0.5f, 32 },
        { 0.999f, 63 }, { 1.0f, 63 }, { 7.5f, 63 }, { 1.0e30f, 63 },
    };

    for (const auto& c : cases)
    {
        // Each snapshot paints directly, so the new level shows without waiting for the timer.
        level = c.level;
        EXPECT_EQ (frameOfPixel (snapshotOf (strip).getPixelAt (4, 4)), c.frame) << c.level;
    }

    // Not a number: some frame of the strip, never rows outside it.
    level = std::numeric_limits<float>::quiet_NaN();
    const auto frame = frameOfPixel (snapshotOf (strip).getPixelAt (4, 4));
    EXPECT_GE (frame, 0);
    EXPECT_LT (frame, 64);
}

TEST (FilmStripComponent, StretchesFramesAndDrawsAtItsOpacity)
{
    std::atomic<float> level { 0.5f };
    FilmStripComponent strip (&level, 0.5f);
    strip.setSize (40, 10);
    strip.setImage (makeFrameStrip (4, 4, 64), 64);

    const auto image = snapshotOf (strip);
    // Level 0.5 picks frame 32, and opacity 0.5 halves its alpha; the 4 x 4 frame is stretched
    // over 40 x 10.
    const auto expected = frameColour (32).withAlpha (0.5f);

    for (auto p : { juce::Point<int> (0, 0), { 39, 0 }, { 0, 9 }, { 39, 9 } })
        EXPECT_TRUE (coloursClose (image.getPixelAt (p.x, p.y), expected)) << p.toString();
}

TEST (FilmStripComponent, LeavesRowsBelowTheLastWholeFrameUnused)
{
    // 64 frames of 3 rows plus 2 spare rows: the last frame is rows 189 to 191.
    std::atomic<float> level { 1.0f };
    FilmStripComponent strip (&level, 1.0f);
    strip.setSize (2, 3);
    // 194 rows / 64 frames gives 3 rows per frame by integer division. Frame 63 is rows 189..191,
    // and rows 192..193 are never shown.
    strip.setImage (makeRowCodedStrip (2, 64 * 3 + 2), 64);

    const auto image = snapshotOf (strip);
    EXPECT_EQ (rowOfPixel (image.getPixelAt (0, 0)), 189);
    EXPECT_EQ (rowOfPixel (image.getPixelAt (0, 2)), 191);
}

TEST (FilmStripComponent, IsIdleAndEmptyUntilItHasAStrip)
{
    std::atomic<float> level { 0.5f };
    FilmStripComponent strip (&level, 1.0f);
    strip.setSize (10, 10);

    // With no strip it runs no timer, paints nothing and does not claim to be opaque.
    EXPECT_FALSE (strip.isTimerRunning());
    EXPECT_TRUE (isFullyTransparent (snapshotOf (strip)));
    EXPECT_FALSE (strip.isOpaque());

    strip.setImage (makeFrameStrip (2, 2, 64), 64);
    EXPECT_TRUE (strip.isTimerRunning());
    // 33 ms gives about 30 repaints a second.
    EXPECT_EQ (strip.getTimerInterval(), 33);

    // Setting a strip again keeps the same interval.
    strip.setImage (makeFrameStrip (2, 2, 64), 64);
    EXPECT_EQ (strip.getTimerInterval(), 33);
}

namespace
{
// Counts paint calls so a test can measure how often the timer repaints.
struct CountingFilmStrip : FilmStripComponent
{
    using FilmStripComponent::FilmStripComponent;

    void paint (juce::Graphics& g) override
    {
        ++paints;
        FilmStripComponent::paint (g);
    }

    int paints = 0;
};
} // namespace

TEST (FilmStripComponent, RepaintsAtThirtyHertzWhileTheLevelStands)
{
    std::atomic<float> level { 0.25f };
    DesktopWindow window ({ 100, 100, 60, 60 });
    CountingFilmStrip strip (&level, 1.0f);
    strip.setBounds (0, 0, 60, 60);
    window.addAndMakeVisible (strip);

    // Let the window settle, then see that nothing repaints the strip before it has an image.
    runMessageLoopFor (300);
    const auto paintsWithoutImage = strip.paints;
    runMessageLoopFor (300);
    // Allows one stray paint from the window itself.
    EXPECT_LE (strip.paints - paintsWithoutImage, 1);

    strip.setImage (makeFrameStrip (2, 2, 64), 64);
    const auto before = strip.paints;
    // 700 ms at 33 ms per tick is about 21 ticks.
    runMessageLoopFor (700);

    // About 21 ticks in 700 ms; allow for a slow, shared machine.
    EXPECT_GE (strip.paints - before, 8);
}
