#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/ReducedImageCache.h"

#include <atomic>
#include <cstdint>
#include <limits>

//==============================================================================
/** Shows one frame of a vertical film strip chosen by a level that another thread writes:
    a level in [k / n, (k + 1) / n) shows frame k of n; levels below 0 show the first
    frame, levels of 1 and above the last. Repaints at 30 Hz once it has a strip.
    Message thread only, apart from the level, which is read once per paint, relaxed.
*/
class FilmStripComponent : public juce::Component,
                           private juce::Timer
{
public:
    /** level: the value to follow; not owned, must outlive this component.
        opacity: 0 to 1, the opacity at which frames are drawn. */
    FilmStripComponent (const std::atomic<float>* level, float opacity);
    ~FilmStripComponent() override;

    /** Takes the strip (shared pixels) and its frame count (at least 1) and starts the
        30 Hz repaint; a second call replaces the strip and restarts the timer. */
    void setImage (juce::Image image, std::uint64_t numFrames);

    /** The frame the next paint shows for the given level. */
    int getFrameForLevel (float level) const noexcept;

    void paint (juce::Graphics& g) override;

    /** The frames shrunk to the size they are shown at (tests, measurements). */
    const ReducedImageCache& getReducedFrames() const noexcept { return reducedFrames; }

    using juce::Timer::isTimerRunning;
    using juce::Timer::getTimerInterval;

private:
    void timerCallback() override;

    const std::atomic<float>* value;
    juce::Image strip;
    std::uint64_t numFrames = 0;
    float opacity;
    ReducedImageCache reducedFrames { ReducedImageCache::Reduce::whenComponentIsShrunk };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilmStripComponent)
};
