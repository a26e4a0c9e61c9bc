#include "DimmedOverlay2.h"

DimmedOverlay2::~DimmedOverlay2() = default;

void DimmedOverlay2::mouseDown (const juce::MouseEvent&)
{
    // The handler deletes this overlay, and with it onClick: call a copy, touch nothing after.
    if (auto callback = onClick)
        callback();
}

void DimmedOverlay2::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (alpha));
}
