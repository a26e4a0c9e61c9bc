#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

//==============================================================================
/** A translucent black cover laid over a parent while a modal dialog is open. It swallows presses
    on itself and stays in front of its siblings. Message thread only.
*/
class DimmedOverlay : public juce::Component
{
public:
    DimmedOverlay();
    ~DimmedOverlay() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    /** Called on any press; may delete the overlay (nothing of it is touched after the call). */
    std::function<void()> onClick;
    /** Opacity of the black fill, 0..1. */
    float alpha = 0.6f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DimmedOverlay)
};
