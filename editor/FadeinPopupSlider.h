#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/** A slider that shows its value in a small speech bubble to its right while the mouse
    button is held on it. The bubble lives in the slider's top-level component (so it is
    not scaled with the editor), fades in over 200 ms on a press and out over 200 ms on
    the release, and is taken out of the top-level component 200 ms after the release.
    Message thread only.
*/
class FadeinPopupSlider : public juce::Slider
{
public:
    FadeinPopupSlider();
    explicit FadeinPopupSlider (const juce::String& name);
    FadeinPopupSlider (juce::Slider::SliderStyle style, juce::Slider::TextEntryBoxPosition textBoxPosition);
    ~FadeinPopupSlider() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    //==============================================================================
    /** The bubble: the owner's text for its current value, whitesmoke on dark grey,
        repainted on every value change. */
    class NumberPopup : public juce::BubbleComponent,
                        public juce::Slider::Listener
    {
    public:
        static constexpr int contentWidth = 69;
        static constexpr int contentHeight = 25;

        explicit NumberPopup (FadeinPopupSlider* owner);
        ~NumberPopup() override;

        void getContentSize (int& width, int& height) override;
        void paintContent (juce::Graphics& g, int width, int height) override;
        void sliderValueChanged (juce::Slider*) override;

        /** Fades this bubble in and out. */
        juce::ComponentAnimator animator;

    private:
        FadeinPopupSlider* owner;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NumberPopup)
    };

    static constexpr int popupDistance = 15;
    static constexpr int popupArrowLength = 10;
    static constexpr int fadeMilliseconds = 200;
    static constexpr int removalDelayMilliseconds = 200;

    /** The bubble, for inspection. */
    NumberPopup& getPopup() noexcept { return popup; }

private:
    void initialisePopup();
    void removePopupLater();

    NumberPopup popup;

    // Counts presses, so that a removal scheduled by an earlier release leaves the bubble
    // of a newer press alone.
    juce::uint32 pressCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FadeinPopupSlider)
};
