/*
 * Tests the slider's value bubble: how it is set up, how it fades in on a press and out on a
 * release, and how it is removed after a delay. They also check that the bubble sits beside the
 * knob at any holder scale, shows the slider's current text, and survives a quick re-press or the
 * slider's destruction. Rig builds a desktop window with a scaled holder and a knob, and drives
 * the knob by calling its mouse handlers directly. bubbleIsChild reports whether the bubble is
 * currently attached to the window. Fades and removals only advance while the message loop runs,
 * so tests pump it between steps.
 */
#include "common/ImageHelpers.h"
#include "common/TestFont.h"
#include "common/TestHelpers.h"
#include "editor/FadeinPopupSlider.h"

#include <gtest/gtest.h>

using namespace dromlith::test;

namespace
{
// Builds a left-button event whose event and originating component are both c, at a position in
// c's local coordinates, with one click; isDrag fills the event's was-dragged flag.
juce::MouseEvent mouseEventOn (juce::Component& c, juce::Point<float> position, bool isDrag = false)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position,
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, now, position, now, 1, isDrag);
}

/** A window standing in for the plug-in's top-level component, with a holder scaled like the
    editor scales its children, and a small knob in it. */
struct Rig
{
    // The scale goes on the holder only, so the knob's area in window coordinates shrinks with it
    // while the bubble, attached to the window, keeps its own size.
    explicit Rig (float scale = 1.0f, juce::Rectangle<int> knobBounds = { 100, 150, 118, 109 })
    {
        holder.setBounds (0, 0, 800, 600);
        holder.setTransform (juce::AffineTransform::scale (scale));
        window.addAndMakeVisible (holder);

        slider = std::make_unique<FadeinPopupSlider> (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
        slider->setRange (-12.0, 12.0, 0.1);
        slider->setTextValueSuffix (" dB");
        slider->setBounds (knobBounds);
        holder.addAndMakeVisible (*slider);
        // Lets the window and its children come up before any test presses the knob.
        runMessageLoopFor (100);
    }

    // Releases the slider explicitly, while holder and window are still alive.
    ~Rig() { slider.reset(); }

    void press() { slider->mouseDown (mouseEventOn (*slider, { 50.0f, 50.0f })); }
    void release() { slider->mouseUp (mouseEventOn (*slider, { 50.0f, 50.0f })); }

    // The null check keeps this usable after a test has reset the slider; an index of -1 means the
    // bubble is not among the window's children.
    bool bubbleIsChild() { return slider != nullptr && window.getIndexOfChildComponent (&slider->getPopup()) >= 0; }

    DesktopWindow window { { 50, 50, 800, 600 } };
    juce::Component holder;
    std::unique_ptr<FadeinPopupSlider> slider;
};
} // namespace

TEST (FadeinPopupSlider, BubbleIsSetUpDarkWithAWhiteOutlineAndDetached)
{
    FadeinPopupSlider slider;
    auto& bubble = slider.getPopup();
    EXPECT_EQ (bubble.findColour (juce::BubbleComponent::backgroundColourId), juce::Colour (0xff2d2d2d));
    EXPECT_EQ (bubble.findColour (juce::BubbleComponent::outlineColourId), juce::Colours::white);
    // Before any press the bubble belongs to no parent and stays hidden.
    EXPECT_EQ (bubble.getParentComponent(), nullptr);
    EXPECT_FALSE (bubble.isVisible());

    FadeinPopupSlider named ("mixKnob");
    EXPECT_EQ (named.getName(), "mixKnob");
}

TEST (FadeinPopupSlider, AClickFadesTheBubbleInAndOutAndRemovesItLater)
{
    Rig rig;
    auto& bubble = rig.slider->getPopup();

    rig.press();
    EXPECT_TRUE (rig.bubbleIsChild());
    EXPECT_TRUE (bubble.isVisible());
    // The bubble is added as the window's last child, so it paints above the holder.
    EXPECT_EQ (rig.window.getChildComponent (rig.window.getNumChildComponents() - 1), &bubble);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return bubble.getAlpha() == 1.0f; }, 1000)) << "did not finish fading in";

    rig.release();
    // The release hides the bubble at once, yet it stays attached until its delayed removal runs.
    EXPECT_FALSE (bubble.isVisible());
    EXPECT_TRUE (rig.bubbleIsChild()) << "removed before its delay";

    EXPECT_TRUE (runMessageLoopUntil ([&] { return ! rig.bubbleIsChild(); }, 1000));

    // The fading image is gone too: only the holder is left.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return rig.window.getNumChildComponents() == 1; }, 1000));
}

TEST (FadeinPopupSlider, BubbleSitsRightOfTheKnobAtAnyWindowScale)
{
    struct Case { float scale; juce::Rectangle<int> knob; };
    const Case cases[] = {
        { 1.0f, { 100, 150, 118, 109 } },
        { 0.3f, { 100, 150, 118, 109 } },   // the editor at a small size
        { 1.0f, { 660, 150, 118, 109 } },   // no room on the right: still right
        { 1.0f, { 300, 0, 118, 109 } },     // much more room below than beside it
    };

    for (const auto& c : cases)
    {
        Rig rig (c.scale, c.knob);
        rig.press();

        // Maps the knob's bounds through the holder's transform into window coordinates. At scale
        // 1 the right edge is 218 and the centre height is 150 + 54 = 204, so the bubble must sit
        // at x = 213 and y = 204 - 27 = 177.
        const auto knobOnScreen = rig.window.getLocalArea (rig.slider.get(), rig.slider->getLocalBounds());
        const auto bubble = rig.slider->getPopup().getBounds();

        // Content 69 x 25 plus 15 on every side; the arrow tip 10 px left of the content
        // touches the knob's right edge at its centre height.
        EXPECT_EQ (bubble.getWidth(), 69 + 30) << c.scale;
        EXPECT_EQ (bubble.getHeight(), 25 + 30) << c.scale;
        EXPECT_EQ (bubble.getX() + 15 - 10, knobOnScreen.getRight()) << c.scale;
        EXPECT_EQ (bubble.getY() + bubble.getHeight() / 2, knobOnScreen.getCentreY()) << c.scale;

        rig.release();
    }
}

TEST (FadeinPopupSlider, BubbleShowsTheSlidersTextAndFollowsTheValue)
{
    ScopedTestFont font;
    Rig rig;
    rig.press();

    // Expected rendering: the text in colour f5f5f5, centred on one line in the 69 x 25 content
    // area.
    auto contentFor = [&] (const juce::String& text)
    {
        juce::Image image (juce::Image::ARGB, 69, 25, true);
        juce::Graphics g (image);
        g.setColour (juce::Colour (0xfff5f5f5));
        g.drawFittedText (text, 0, 0, 69, 25, juce::Justification::centred, 1);
        return image;
    };

    // The bubble's own content, painted into an image of the same size for a pixel comparison.
    auto bubbleContent = [&]
    {
        juce::Image image (juce::Image::ARGB, 69, 25, true);
        juce::Graphics g (image);
        rig.slider->getPopup().paintContent (g, 69, 25);
        return image;
    };

    rig.slider->setValue (-3.5);
    // The range's 0.1 interval and the " dB" suffix give one decimal place and the unit.
    EXPECT_EQ (rig.slider->getTextFromValue (rig.slider->getValue()), "-3.5 dB");
    EXPECT_TRUE (imagesEqual (bubbleContent(), contentFor ("-3.5 dB")));

    // A change from elsewhere while the button is held.
    rig.slider->setValue (6.0);
    EXPECT_TRUE (imagesEqual (bubbleContent(), contentFor ("6.0 dB")));
    EXPECT_FALSE (imagesEqual (bubbleContent(), contentFor ("-3.5 dB")));

    rig.release();
}

// The removal scheduled by the first release must not detach the bubble of the second press.
TEST (FadeinPopupSlider, ANewPressKeepsItsBubbleDespiteAnEarlierRelease)
{
    Rig rig;
    rig.press();
    rig.release();
    rig.press();

    // 500 ms outlasts that pending removal; the teardown test expects a removal to have run within
    // 400 ms.
    runMessageLoopFor (500);
    EXPECT_TRUE (rig.bubbleIsChild());
    EXPECT_TRUE (rig.slider->getPopup().isVisible());

    rig.release();
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ! rig.bubbleIsChild(); }, 1000));
}

TEST (FadeinPopupSlider, ClosingTheEditorLeavesNothingBehind)
{
    // Covers a held press, with the bubble showing, and a release with the removal still pending.
    for (bool released : { false, true })
    {
        Rig rig;
        rig.press();
        runMessageLoopFor (50);

        if (released)
            rig.release();   // fading out, removal pending

        // The editor goes away: the slider and its bubble die within the removal's delay.
        rig.holder.removeChildComponent (rig.slider.get());
        rig.slider.reset();

        // A count of 1 means the bubble and any fading image went away together with the slider.
        EXPECT_EQ (rig.window.getNumChildComponents(), 1) << released;
        runMessageLoopFor (400);   // the pending removal runs, and must do nothing
        EXPECT_EQ (rig.window.getNumChildComponents(), 1) << released;
    }
}
