#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/** Access to the skin's embedded images and font by their resource names
    (e.g. "Butter_Chicken_Knob_png").

    Looking resources up by name keeps every user compiling while the artwork is not
    embedded yet: a resource that is not in the build simply reads as missing, and the
    drawing code falls back as it does for an image that cannot be decoded.
    Message thread only (the image cache is not thread-safe for our purposes).
*/
namespace SkinResources
{
    /** The bytes of the named resource, or nullptr (and size 0) when the build has none. */
    const char* findData (const char* resourceName, int& sizeInBytes) noexcept;

    /** The named PNG decoded through the image cache (shared pixels, keyed by the data's
        address); an invalid image when the resource is missing or cannot be decoded. */
    juce::Image loadImage (const char* resourceName);
}
