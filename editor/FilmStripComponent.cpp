/*
 * Draws one horizontal slice of a vertical strip, chosen from an atomic level, through a cache of
 * frames shrunk to the displayed size. A 30 Hz timer started by setImage keeps repainting, so
 * level changes show up.
 */
#include "editor/FilmStripComponent.h"

FilmStripComponent::FilmStripComponent (const std::atomic<float>* level, float opacityToUse)
    : value (level), opacity (opacityToUse)
{
}

FilmStripComponent::~FilmStripComponent() = default;

void FilmStripComponent::setImage (juce::Image image, std::uint64_t frameCount)
{
    strip = std::move (image);
    numFrames = frameCount;
    // The shrunk frames belong to the old strip, so they are dropped.
    reducedFrames.clear();
    startTimerHz (30);
}

int FilmStripComponent::getFrameForLevel (float level) const noexcept
{
    if (numFrames == 0)
        return 0;

    const auto lastFrame = (int) juce::jmin (numFrames - 1, (std::uint64_t) std::numeric_limits<int>::max());

    // NaN fails every comparison: treat it like silence so the source stays inside the strip.
    if (! (level >= 0.0f))
        return 0;

    // With 10 frames, a level of 0.35 gives 3.5, which is frame 3; a level of 1.0 gives 10, which
    // takes the last frame.
    const auto scaled = level * (float) numFrames;

    if (scaled >= (float) numFrames)
        return lastFrame;

    return juce::jmin ((int) scaled, lastFrame);
}

void FilmStripComponent::paint (juce::Graphics& g)
{
    if (! strip.isValid() || numFrames == 0)
        return;

    const auto level = value != nullptr ? value->load (std::memory_order_relaxed) : 0.0f;
    const auto frame = getFrameForLevel (level);
    // Integer division, so leftover rows at the bottom are never shown.
    const auto frameHeight = (int) ((std::uint64_t) strip.getHeight() / numFrames);

    g.setOpacity (opacity);
    reducedFrames.drawImage (g, *this, strip, { 0, frame * frameHeight, strip.getWidth(), frameHeight }, getLocalBounds());
}

void FilmStripComponent::timerCallback()
{
    repaint();
}
