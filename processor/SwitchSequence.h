#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <limits>
#include <utility>

/** The model switch's sequence, timed in samples whatever the block size: a stretch of untouched
    signal (the blend, for a switch from a running pair), a two-step fade-out, a silent step at
    whose start the new pair and path go in, and a five-step fade-in. Countdown 8 and 7 fade out,
    6 is silent, 5 to 1 fade in, 0 is idle; each step ramps linearly between the levels of a
    raised-cosine schedule, so the gain never jumps.

    prepare and startFadeIn: set-up thread. Everything else: audio thread; real-time safe. */
class SwitchSequence
{
public:
    static constexpr int blendLength = 512;

    /** Where the sequence stands: the countdown step, the samples done of it, and the samples of the
        blend still to run before it (0: no blend). */
    struct Point
    {
        int countdown = 0;
        int stepPosition = 0;
        int blendLeft = 0;
    };

    /** Steps of stepLength samples (at least 1); leaves the sequence idle. */
    void prepare (int stepLength) noexcept;
    /** Idle: no blend, no countdown, no swap ahead. */
    void reset() noexcept;
    /** The last three steps of the fade-in, with no swap (the end of preparation). */
    void startFadeIn() noexcept;
    /** Ends the countdown where it is (a pair installed at once); a running blend goes on. */
    void stopCountdown() noexcept;

    /** The decision for a switch requested now: where it takes the sequence. One that has yet to
        swap goes on as it is (the swap takes whatever is pending by then); one past its swap fades
        out from the gain it has reached (from silence it swaps at once); from full level it starts
        at the first step, after the blend when a pair is playing. */
    Point pointAfterRequest (bool pairPlaying) const noexcept;
    /** A switch of pair or path was requested: moves to pointAfterRequest and awaits a swap. */
    void request (bool pairPlaying) noexcept;
    /** Samples from now until the silent step starts, where a swap is ahead or, when requested,
        after a request now; int's maximum when no swap is ahead of the next sample. */
    int samplesUntilSwap (bool requested, bool pairPlaying) const noexcept;

    /** A swap is ahead and the silent step starts with the next sample. */
    bool isSwapDue() const noexcept { return swapPending && ! crossfadeActive && switchCountdown.load() == 6 && stepPosition == 0; }
    bool isSwapPending() const noexcept { return swapPending; }
    /** The new pair and path are in. */
    void swapDone() noexcept { swapPending = false; }
    bool isRunning() const noexcept { return crossfadeActive || switchCountdown.load() > 0; }
    int getStepLength() const noexcept { return stepLength; }

    /** The gain position samples into countdown step q of length samples: 1 when idle. */
    static float gainAt (int q, int position, int length) noexcept;
    /** The gains at the start and end of countdown step q (8 to 1). */
    static std::pair<float, float> stepGains (int q) noexcept;

    /** Runs the sequence over the block, in place; swap() is called where the silent step starts
        with a swap ahead, before that sample is touched, and the swap is then done. */
    template <typename Swap>
    void process (juce::AudioBuffer<float>& buffer, Swap&& swap)
    {
        const auto numSamples = buffer.getNumSamples();
        auto position = 0;

        if (crossfadeActive)
        {
            // The blend keeps the live signal as it is: mixing in anything kept from earlier
            // would replay old audio.
            const auto n = juce::jmin (blendLength - crossfadePosition, numSamples);
            crossfadePosition += n;
            position = n;

            if (crossfadePosition < blendLength)
                return;

            crossfadeActive = false;
            crossfadePosition = 0;
        }

        while (position < numSamples && switchCountdown.load() > 0)
        {
            if (isSwapDue())
            {
                swap();
                swapDone();
            }

            position += processStep (buffer, position, numSamples - position);
        }
    }

    // The names the processor has always used for the sequence's state.
    std::atomic<int> switchCountdown { 0 };
    bool crossfadeActive = false;
    int crossfadePosition = 0;

private:
    Point currentPoint() const noexcept;
    void moveTo (Point point) noexcept;
    /** Applies up to n samples of the current step from position; returns the samples done. */
    int processStep (juce::AudioBuffer<float>& buffer, int position, int n) noexcept;

    int stepLength = 512;
    int stepPosition = 0;
    bool swapPending = false;
};
