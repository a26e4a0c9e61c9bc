#pragma once

#include "DialogOptions.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Shows a styled dialog over a dimmed parent and blocks in a modal loop until one of its buttons
    closes it. A null parent shows nothing. If the parent is deleted while the dialog is open, the
    loop ends and the dialog counts as dismissed; the parent is not touched again.
    Message thread only; needs JUCE_MODAL_LOOPS_PERMITTED.
*/
DialogResult showModernDialog (juce::Component* parent, DialogOptions options);

/** Centres component over target's bounds on screen, first giving it width x height when both are
    positive. Without a parent the component's bounds are set in screen coordinates. Does nothing
    for a null target. Message thread only.
*/
void centreOverComponent (juce::Component& component, juce::Component* target, int width, int height);
