#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <vector>

//==============================================================================
/** Draws parts of large skin images shrunk to the size they are shown at, from copies reduced by
    area averaging (each screen pixel the coverage-weighted mean of the source pixels under it),
    made on first use and kept while the scale and the shown size stay the same. The framework's own
    resampling takes one to four source pixels per screen pixel and aliases at the editor's
    default size; these copies keep thin legends and scale marks legible.

    Where it does not reduce, it draws exactly as juce::Graphics::drawImage does. Message thread
    only; one cache per owner.
*/
class ReducedImageCache
{
public:
    /** When a reduced copy is drawn instead of the image. */
    enum class Reduce
    {
        whenImageIsShrunk,    ///< whenever the image comes out smaller than its own pixels
        whenComponentIsShrunk ///< only while the component itself is shown below its size (a scale
                              ///< transform below 1), so that at full size it draws as the framework does
    };

    explicit ReducedImageCache (Reduce when) : reduceWhen (when) {}

    /** Draws sourceArea of source stretched over destArea (in the context's user space), like
        juce::Graphics::drawImage without alpha fill, at the context's opacity. owner is the
        component being painted; it places the reduced copy on whole screen pixels. */
    void drawImage (juce::Graphics& g, const juce::Component& owner, const juce::Image& source,
                    juce::Rectangle<int> sourceArea, juce::Rectangle<int> destArea);

    /** Drops every reduced copy. */
    void clear();

    /** How many reduced copies have been made since construction (tests, measurements). */
    int getNumReductions() const noexcept { return numReductions; }

    /** How many reduced copies are held now. */
    int getNumCachedImages() const noexcept { return (int) entries.size(); }

    /** Reduces sourceArea of source with area averaging: destination pixel (i, j) covers the source
        region [(i - offset.x) / scaleX, (i + 1 - offset.x) / scaleX) by the same in y, clipped to
        the area; partly covered edge pixels get the covered fraction as alpha. scaleX and scaleY
        are destination pixels per source pixel, in (0, 1]; offset is in [0, 1). The result is a
        premultiplied ARGB image of ceil (offset + size x scale) pixels in each direction. */
    static juce::Image reduce (const juce::Image& source, juce::Rectangle<int> sourceArea,
                               double scaleX, double scaleY, juce::Point<double> offset);

    /** The bytes the copies of one cache may hold; the least recently drawn go first. */
    static constexpr size_t maxCachedBytes = 24u * 1024u * 1024u;

private:
    struct Entry
    {
        juce::Image source; // held, so that its pixel data cannot be reused by another image
        juce::Rectangle<int> sourceArea;
        juce::Rectangle<int> destArea;
        int offsetX = 0, offsetY = 0; // in 1/64 screen pixel
        juce::Image image;
        std::uint64_t lastUse = 0;
    };

    Reduce reduceWhen;

    // The copies are for one scale and one shown size; another one starts afresh.
    float currentScale = 0.0f;
    juce::Rectangle<int> currentDestArea;
    std::vector<Entry> entries;
    size_t cachedBytes = 0;
    std::uint64_t useCounter = 0;
    int numReductions = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReducedImageCache)
};
