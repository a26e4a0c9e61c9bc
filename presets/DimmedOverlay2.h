#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

//==============================================================================
/** The preset drop-down's cover over the editor: dims it with translucent black and closes the
    drop-down on a press (through onClick). Message thread only.
*/
class DimmedOverlay2 : public juce::Component
{
public:
    DimmedOverlay2() = default;
    ~DimmedOverlay2() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    /** Called on any press; may delete the overlay (nothing of it is touched after the call). */
    std::function<void()> onClick;
    /** Opacity of the black fill, 0..1. */
    float alpha = 0.6f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DimmedOverlay2)
};
