/*
 * Wraps one optional content component, taking its size and filling it on every resize, and lets a
 * left-button drag move the whole window; it paints nothing of its own.
 */
#include "CustomDialogWindow.h"

CustomDialogWindow::CustomDialogWindow (juce::Component* contentToOwn)
{
    setOpaque (false);

    if (contentToOwn != nullptr)
    {
        content.reset (contentToOwn);
        addAndMakeVisible (*content);
        setSize (content->getWidth(), content->getHeight());
    }
}

CustomDialogWindow::~CustomDialogWindow()
{
    content.reset();
}

void CustomDialogWindow::mouseDown (const juce::MouseEvent& e)
{
    // A press with any other button clears the flag, so the drags that follow leave the window in
    // place.
    isDragging = e.mods.isLeftButtonDown();

    if (isDragging)
        dragger.startDraggingComponent (this, e);
}

void CustomDialogWindow::mouseDrag (const juce::MouseEvent& e)
{
    if (isDragging)
        dragger.dragComponent (this, e, nullptr);
}

void CustomDialogWindow::mouseUp (const juce::MouseEvent&) {}

void CustomDialogWindow::paint (juce::Graphics&) {}

void CustomDialogWindow::paintOverChildren (juce::Graphics&) {}

void CustomDialogWindow::resized()
{
    if (content != nullptr)
        content->setBounds (getLocalBounds());
}
