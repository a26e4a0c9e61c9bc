#include "DimmedOverlay.h"

DimmedOverlay::DimmedOverlay()
{
    setInterceptsMouseClicks (true, false);
    setAlwaysOnTop (true);
}

DimmedOverlay::~DimmedOverlay() = default;

void DimmedOverlay::mouseDown (const juce::MouseEvent&)
{
    // The handler may delete this overlay, and with it onClick: call a copy, touch nothing after.
    if (auto callback = onClick)
        callback();
}

void DimmedOverlay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (alpha));
}
