/*
 * Looks up embedded skin resources by name when the build has a generated resource table, and
 * decodes images through the framework's image cache; without that table, every lookup reports the
 * resource as missing.
 */
#include "editor/SkinResources.h"

#if __has_include (<BinaryData.h>)
 #include <BinaryData.h>
 #define DROMLITH_HAS_BINARY_DATA 1
#else
 #define DROMLITH_HAS_BINARY_DATA 0
#endif

namespace SkinResources
{
const char* findData (const char* resourceName, int& sizeInBytes) noexcept
{
    sizeInBytes = 0;

   #if DROMLITH_HAS_BINARY_DATA
    if (auto* data = BinaryData::getNamedResource (resourceName, sizeInBytes))
        return data;
   #else
    juce::ignoreUnused (resourceName);
   #endif

    // Every miss ends here, so a null result always comes with a size of 0.
    sizeInBytes = 0;
    return nullptr;
}

juce::Image loadImage (const char* resourceName)
{
    int size = 0;

    if (auto* data = findData (resourceName, size); data != nullptr && size > 0)
        return juce::ImageCache::getFromMemory (data, size);

    return {};
}
} // namespace SkinResources
