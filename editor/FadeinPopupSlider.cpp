/*
 * Shows the slider's value in a bubble that is added to the top-level component on each press,
 * faded out on release and removed after a delay. The bubble listens to the slider and repaints on
 * each value change. A press counter ties each scheduled removal to the press it follows, so a
 * quick new press keeps its bubble.
 */
#include "editor/FadeinPopupSlider.h"

FadeinPopupSlider::FadeinPopupSlider() : popup (this)
{
    initialisePopup();
}

FadeinPopupSlider::FadeinPopupSlider (const juce::String& name)
    : juce::Slider (name), popup (this)
{
    initialisePopup();
}

FadeinPopupSlider::FadeinPopupSlider (juce::Slider::SliderStyle style, juce::Slider::TextEntryBoxPosition textBoxPosition)
    : juce::Slider (style, textBoxPosition), popup (this)
{
    initialisePopup();
}

FadeinPopupSlider::~FadeinPopupSlider() = default;

void FadeinPopupSlider::initialisePopup()
{
    popup.setColour (juce::BubbleComponent::backgroundColourId, juce::Colour (45, 45, 45));
    popup.setColour (juce::BubbleComponent::outlineColourId, juce::Colours::white);
    popup.setAllowedPlacement (juce::BubbleComponent::right);
    // Removed again in the bubble's destructor. That runs while the slider base is still alive,
    // because the bubble is a member and is destroyed first.
    addListener (&popup);
}

void FadeinPopupSlider::mouseDown (const juce::MouseEvent& e)
{
    juce::Slider::mouseDown (e);
    ++pressCount;

    // Index -1 puts the bubble in front of the top-level component's other children.
    if (auto* top = getTopLevelComponent())
        top->addChildComponent (popup, -1);

    // Placed after it is added, so the position is worked out against its new parent.
    popup.setPosition (this, popupDistance, popupArrowLength);
    popup.animator.fadeIn (&popup, fadeMilliseconds);
}

void FadeinPopupSlider::mouseDrag (const juce::MouseEvent& e)
{
    juce::Slider::mouseDrag (e);
}

void FadeinPopupSlider::mouseUp (const juce::MouseEvent& e)
{
    juce::Slider::mouseUp (e);
    popup.animator.fadeOut (&popup, fadeMilliseconds);

    // The editor may close within the delay: the removal must then find no slider and do
    // nothing. A press in the meantime keeps its bubble.
    juce::Component::SafePointer<FadeinPopupSlider> safeThis (this);
    const auto pressAtRelease = pressCount;

    juce::Timer::callAfterDelay (removalDelayMilliseconds, [safeThis, pressAtRelease]
    {
        if (safeThis != nullptr && safeThis->pressCount == pressAtRelease)
            safeThis->removePopupLater();
    });
}

void FadeinPopupSlider::removePopupLater()
{
    if (auto* top = getTopLevelComponent())
        top->removeChildComponent (&popup);
}

//==============================================================================
FadeinPopupSlider::NumberPopup::NumberPopup (FadeinPopupSlider* ownerSlider) : owner (ownerSlider)
{
}

FadeinPopupSlider::NumberPopup::~NumberPopup()
{
    owner->removeListener (this);
}

void FadeinPopupSlider::NumberPopup::getContentSize (int& width, int& height)
{
    width = contentWidth;
    height = contentHeight;
}

void FadeinPopupSlider::NumberPopup::paintContent (juce::Graphics& g, int width, int height)
{
    g.setColour (juce::Colour (0xfff5f5f5));
    // Uses the slider's own value-to-text conversion, so the bubble's text matches the slider's
    // text box; it is a single line, centred and shrunk to fit.
    g.drawFittedText (owner->getTextFromValue (owner->getValue()), 0, 0, width, height,
                      juce::Justification::centred, 1);
}

void FadeinPopupSlider::NumberPopup::sliderValueChanged (juce::Slider*)
{
    repaint();
}
