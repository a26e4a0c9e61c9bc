#include "DimmedOverlay2.h"

DimmedOverlay2::DimmedOverlay2()
{
    // Back to a plain component's settings, as this cover has always been created with.
    setInterceptsMouseClicks (true, true);
    setAlwaysOnTop (false);
}

DimmedOverlay2::~DimmedOverlay2() = default;
