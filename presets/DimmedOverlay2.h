#pragma once

#include "editor/DimmedOverlay.h"

//==============================================================================
/** The preset drop-down's cover over the editor: dims it with translucent black and closes the
    drop-down on a press (through onClick). It draws and clicks as DimmedOverlay does, but starts
    with a plain component's mouse and z-order settings: the preset selector sets those itself.
    Message thread only.
*/
class DimmedOverlay2 : public DimmedOverlay
{
public:
    DimmedOverlay2();
    ~DimmedOverlay2() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DimmedOverlay2)
};
