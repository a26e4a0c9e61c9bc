// The chain against faulty input and the host's timing contract: non-finite input samples,
// bypassing with a reported latency, and how a new latency reaches the host.
#include "ChainTestHelpers.h"
#include "ProcessorInspector.h"
#include "processor/ProcessorPresetManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <limits>
#include <thread>

using namespace dromlith::test;

namespace
{
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();
constexpr float largest = std::numeric_limits<float>::max();

bool sameBits (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}

/** Writes value over samples [from, to) of the given channels. */
void spoil (juce::AudioBuffer<float>& b, int from, int to, float value, bool allChannels)
{
    for (int ch = 0; ch < (allChannels ? b.getNumChannels() : 1); ++ch)
        for (int i = from; i < to; ++i)
            b.setSample (ch, i, value);
}

void runMessageLoop (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}
} // namespace

// A NaN, an infinity or a finite sample too large for any real signal (1e38, the largest float,
// which the input trim would take past the float range) in the input is heard as silence: the
// output is that of the same input with zeros in those places, finite in every block, and the
// meter goes on as for that input.
TEST (NonFiniteInput, IsTakenAsSilenceAndNeverPoisonsTheChain)
{
    const int n = 512;

    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const int channels : { 1, 2 })
            for (const float mix : { 0.0f, 50.0f, 100.0f })
                for (const bool power : { false, true })
                    for (const float inputTrim : { 0.0f, 12.0f })
                    {
                        SCOPED_TRACE (juce::String (rate) + " Hz, " + juce::String (channels) + " ch, mix "
                                      + juce::String (mix) + (power ? ", power on" : "") + ", input trim " + juce::String (inputTrim));
                        auto spoilt = makeProcessor (0.0, n, channels);
                        auto clean = makeProcessor (0.0, n, channels);

                        for (auto* p : { spoilt.get(), clean.get() })
                        {
                            setParameter (*p, ParameterIds::drymixKnob, mix);
                            setParameter (*p, ParameterIds::powerButton, power ? 1.0f : 0.0f);
                            setParameter (*p, ParameterIds::intrimKnob, inputTrim);
                            prepare (*p, rate, n);
                        }

                        for (int k = 0; k < 12; ++k)
                        {
                            auto a = sineBlock (channels, n, rate, 440.0, 0.5f, (long) k * n);
                            auto b = a;

                            // A single NaN, a single +Inf at a block's very end, a burst of -Inf
                            // and NaN on every channel, and single huge finite samples; the clean run
                            // gets zeros there.
                            const struct { int block, from, to; float value; bool all; } faults[] = {
                                { 3, 100, 101, notANumber, false }, { 5, n - 1, n, infinity, true }, { 8, 50, 300, -infinity, true },
                                { 8, 300, 310, notANumber, true }, { 9, 20, 21, 1.0e38f, false }, { 10, 0, 1, largest, true },
                                { 10, 400, 401, -largest, false }
                            };
                            for (const auto& f : faults)
                                if (f.block == k)
                                {
                                    spoil (a, f.from, f.to, f.value, f.all);
                                    spoil (b, f.from, f.to, 0.0f, f.all);
                                }

                            process (*spoilt, a);
                            process (*clean, b);
                            ASSERT_TRUE (allFinite (a)) << "block " << k;
                            ASSERT_TRUE (sameBits (a, b)) << "block " << k;
                            ASSERT_TRUE (std::isfinite (spoilt->meterLevel.load()));
                            ASSERT_EQ (spoilt->meterLevel.load(), clean->meterLevel.load());
                        }

                        if (! power)
                        {
                            EXPECT_GT (spoilt->meterLevel.load(), 0.01f);
                        }
                    }
}

// A single spike of any size, at every trim and the drive at their maximum, leaves the output
// finite: from full scale up to the largest float, then a tone.
TEST (NonFiniteInput, SpikesOfAnySizeLeaveTheOutputFinite)
{
    const int n = 256;

    for (const auto& [rate, ultra] : { std::pair { 44100.0, true }, std::pair { 48000.0, false }, std::pair { 96000.0, false } })
        for (const float spike : { 1.0f, 1.0e3f, 1.0e5f, 1.0e6f, 1.0e7f, 1.0e20f, 1.0e38f, largest })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, spike " + juce::String (spike));
            auto p = makeProcessor (0.0, n);
            setParameter (*p, ParameterIds::ultraButton, ultra ? 1.0f : 0.0f);
            setParameter (*p, ParameterIds::intrimKnob, 12.0f);
            setParameter (*p, ParameterIds::outtrimKnob, 12.0f);
            setParameter (*p, ParameterIds::driveKnob, 0.7889f);
            setParameter (*p, ParameterIds::drymixKnob, 50.0f);
            prepare (*p, rate, n);

            for (int k = 0; k < 40; ++k)
            {
                auto b = sineBlock (2, n, rate, 150.0, 0.25f, (long) k * n);
                if (k == 2)
                    spoil (b, 10, 11, spike, true);
                process (*p, b);
                ASSERT_TRUE (allFinite (b)) << "block " << k;
                ASSERT_TRUE (std::isfinite (p->meterLevel.load()));
            }
        }
}

// The host's bypass and the power switch both give the input delayed by the latency the plug-in
// reports, so that bypassing never moves the audio in time; also for blocks shorter than the
// latency and for impulses near a block's end.
TEST (BypassLatency, BypassedOutputIsTheInputDelayedByTheReportedLatency)
{
    struct Case
    {
        double rate;
        bool ultra;
        int expectedLatency;
    };
    const Case cases[] = { { 44100.0, false, 1 }, { 44100.0, true, 49 }, { 48000.0, false, 50 }, { 96000.0, true, 2 } };

    for (const auto& c : cases)
        for (const bool hostBypass : { true, false })
            for (const int n : { 512, 16 })
            {
                SCOPED_TRACE (juce::String (c.rate) + (c.ultra ? " ultra" : "") + (hostBypass ? " host bypass" : " power switch")
                              + " block " + juce::String (n));
                auto p = makeProcessor (0.0, n);
                setParameter (*p, ParameterIds::ultraButton, c.ultra ? 1.0f : 0.0f);
                setParameter (*p, ParameterIds::powerButton, hostBypass ? 0.0f : 1.0f);
                prepare (*p, c.rate, n);
                ASSERT_EQ (p->getLatencySamples(), c.expectedLatency);

                // Impulses at a few positions, the rest a quiet ramp: output must be the input
                // shifted by exactly the latency.
                const int total = 4096;
                juce::AudioBuffer<float> input (2, total), output (2, total);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < total; ++i)
                        input.setSample (ch, i, (i == 7 || i == 500 || i == 511 || i == 2050) ? 0.9f - 0.1f * (float) ch
                                                                                             : 1.0e-4f * (float) (i % 97));

                juce::MidiBuffer midi;
                for (int start = 0; start < total; start += n)
                {
                    juce::AudioBuffer<float> b (2, n);
                    for (int ch = 0; ch < 2; ++ch)
                        b.copyFrom (ch, 0, input, ch, start, n);
                    if (hostBypass)
                        p->processBlockBypassed (b, midi);
                    else
                        p->processBlock (b, midi);
                    for (int ch = 0; ch < 2; ++ch)
                        output.copyFrom (ch, start, b, ch, 0, n);
                }

                const auto latency = p->getLatencySamples();
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < total; ++i)
                        ASSERT_EQ (output.getSample (ch, i), i < latency ? 0.0f : input.getSample (ch, i - latency))
                            << "channel " << ch << " sample " << i;
            }
}

// The audio thread only publishes a new latency; the host learns it from the message thread
// shortly after, and prepareToPlay still reports at once.
TEST (LatencyReport, UltraToggleReachesTheHostThroughTheMessageThread)
{
    auto p = makeProcessor (44100.0, 512);
    ASSERT_EQ (p->getLatencySamples(), 1);

    for (const auto& [ultra, expected] : { std::pair { 1.0f, 49 }, std::pair { 0.0f, 1 } })
    {
        setParameter (*p, ParameterIds::ultraButton, ultra);
        const auto before = p->getLatencySamples();
        for (int k = 0; k < 10; ++k) // the whole switch: the path changes in its silent block
        {
            auto b = sineBlock (2, 512, 44100.0, 440.0, 0.5f, k * 512);
            process (*p, b);
        }
        EXPECT_EQ (p->getLatencySamples(), before); // not reported from the audio thread

        runMessageLoop (200);
        EXPECT_EQ (p->getLatencySamples(), expected);
    }

    setParameter (*p, ParameterIds::ultraButton, 1.0f);
    prepare (*p, 44100.0, 512);
    EXPECT_EQ (p->getLatencySamples(), 49);
}

// From 8 kHz to 768 kHz the chain stays stable: a default sine for 5 s with a model switch on the
// way is finite everywhere and no louder than at 96 kHz (+1 dB). Below 44.1 kHz no model runs and
// above 96 kHz the models run at the host rate, so the level itself differs a little there (up to
// +1.1 dB after the switch): such a rate is held to 96 kHz or its own first second, +1.5 dB, which a
// growing output would leave far behind.
TEST (ExtremeRates, DefaultSineWithASwitchStaysBoundedAtEveryRate)
{
    struct Peaks
    {
        float firstSecond = 0.0f, whole = 0.0f;
    };
    auto peaksAt = [] (double rate)
    {
        const int n = 512;
        auto p = makeProcessor (rate, n);
        Peaks peaks;
        const auto total = (long) (5.0 * rate);
        for (long start = 0; start < total; start += n)
        {
            if (start <= (long) (2.0 * rate) && (long) (2.0 * rate) < start + n)
                setParameter (*p, ParameterIds::typeP2button, 1.0f); // TypeT still chooses: the same pair again
            if (start <= (long) (2.5 * rate) && (long) (2.5 * rate) < start + n)
                setParameter (*p, ParameterIds::typeTbutton, 0.0f); // a switch to TypeP2

            auto b = sineBlock (2, n, rate, 440.0, 0.5f, start);
            process (*p, b);
            if (! allFinite (b))
                return Peaks { 0.0f, std::numeric_limits<float>::infinity() };
            const auto peak = std::max (b.getMagnitude (0, 0, n), b.getMagnitude (1, 0, n));
            peaks.whole = std::max (peaks.whole, peak);
            if (start < (long) rate)
                peaks.firstSecond = std::max (peaks.firstSecond, peak);
        }
        return peaks;
    };

    const auto oneDecibel = juce::Decibels::decibelsToGain (1.0f);
    const auto otherRateMargin = juce::Decibels::decibelsToGain (1.5f);
    const auto reference = peaksAt (96000.0).whole;
    ASSERT_GT (reference, 0.05f);

    for (const double rate : { 8000.0, 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 176400.0, 192000.0, 352800.0,
                               384000.0, 705600.0, 768000.0 })
    {
        const auto peaks = peaksAt (rate);
        EXPECT_TRUE (std::isfinite (peaks.whole)) << rate;
        EXPECT_LE (peaks.whole, std::max (reference, peaks.firstSecond) * otherRateMargin) << rate;
        if (rate >= 44100.0 && rate <= 96000.0)
        {
            EXPECT_LE (peaks.whole, reference * oneDecibel) << rate;
        }
    }
}

// The audio thread runs while the message thread moves parameters, loads states and presets and
// reports latency changes: the shared data are the parameters' atomics and the published values
// only. Run under ThreadSanitizer (see the README's developer notes) this must report nothing.
TEST (ConcurrentUse, ProcessingDuringParameterChangesStateAndPresetLoads)
{
    auto p = makeProcessor (44100.0, 256);
    auto* presets = p->getPresetManager();
    ASSERT_NE (presets, nullptr);
    ASSERT_TRUE (presets->savePreset (presets->presetDirectory.getChildFile ("Concurrent.rcp")));
    juce::MemoryBlock state;
    p->getStateInformation (state);

    std::atomic<bool> stop { false };
    std::atomic<long> blocks { 0 };
    std::thread audio ([&]
    {
        auto b = sineBlock (2, 256, 44100.0, 440.0, 0.5f);
        juce::MidiBuffer midi;
        while (! stop.load())
        {
            p->processBlock (b, midi);
            ++blocks;
        }
    });

    for (int k = 0; k < 40; ++k)
    {
        setParameter (*p, ParameterIds::ultraButton, (float) (k % 2));
        setParameter (*p, ParameterIds::driveKnob, 0.02f * (float) k);
        setParameter (*p, ParameterIds::typeP1button, (float) ((k / 3) % 2));
        setParameter (*p, ParameterIds::powerButton, k % 7 == 3 ? 1.0f : 0.0f);
        if (k % 5 == 0)
            p->setStateInformation (state.getData(), (int) state.getSize());
        if (k % 5 == 2)
            presets->loadPreset (presets->presetDirectory.getChildFile ("Concurrent.rcp"));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10); // latency reports
        EXPECT_GE (p->getLatencySamples(), 0); // what a host reads meanwhile
    }

    stop = true;
    audio.join();
    EXPECT_GT (blocks.load(), 0);
}

// Leaving the power switch (or the host's bypass) plays nothing stale: after loud input, the power
// switch on and silence, the chain comes back silent.
TEST (PowerSwitch, ComingBackAfterSilencePlaysNothingStale)
{
    for (const bool hostBypass : { false, true })
    {
        SCOPED_TRACE (hostBypass ? "host bypass" : "power switch");
        const double rate = 48000.0;
        const int n = 512;
        auto p = makeProcessor (rate, n);
        setParameter (*p, ParameterIds::driveKnob, 0.7889f);
        juce::MidiBuffer midi;
        long t = 0;

        for (; t < (long) rate; t += n)
        {
            auto b = sineBlock (2, n, rate, 220.0, 0.9f, t);
            process (*p, b);
        }

        if (! hostBypass)
            setParameter (*p, ParameterIds::powerButton, 1.0f);
        for (int k = 0; k < 100; ++k) // about a second of silence
        {
            juce::AudioBuffer<float> b (2, n);
            b.clear();
            if (hostBypass)
                p->processBlockBypassed (b, midi);
            else
                process (*p, b);
        }

        setParameter (*p, ParameterIds::powerButton, 0.0f);
        for (int k = 0; k < 20; ++k)
        {
            juce::AudioBuffer<float> b (2, n);
            b.clear();
            process (*p, b);
            EXPECT_LT (std::max (b.getMagnitude (0, 0, n), b.getMagnitude (1, 0, n)), juce::Decibels::decibelsToGain (-90.0f))
                << "block " << k;
        }
    }
}

// A loud steady tone through the power switch, on and off again (quickly, and after a while):
// no sample-to-sample step larger than the tone's own, processed or not.
TEST (PowerSwitch, ToggleWithLoudInputMakesNoStep)
{
    for (const double rate : { 44100.0, 96000.0 })
        for (const int n : { 64, 512 })
            for (const int offBlocks : { 3, 60 })
            {
                SCOPED_TRACE (juce::String (rate) + " Hz, block " + juce::String (n) + ", off after " + juce::String (offBlocks));
                auto p = makeProcessor (rate, n);

                std::vector<float> out;
                long t = 0;
                auto run = [&] (int blocks)
                {
                    for (int k = 0; k < blocks; ++k, t += n)
                    {
                        auto b = sineBlock (2, n, rate, 200.0, 0.8f, t);
                        process (*p, b);
                        out.insert (out.end(), b.getReadPointer (0), b.getReadPointer (0) + n);
                    }
                };

                const auto settle = (int) (0.5 * rate) / n;
                run (settle);
                const auto toggleAt = out.size();
                setParameter (*p, ParameterIds::powerButton, 1.0f);
                run (offBlocks);
                setParameter (*p, ParameterIds::powerButton, 0.0f);
                run (settle);

                // The tone's own steps: the processed output before the toggle, and the input itself.
                const auto inputStep = (float) (0.8 * 2.0 * juce::MathConstants<double>::pi * 200.0 / rate);
                const auto ownStep = std::max (largestStep (out, toggleAt / 2, toggleAt), inputStep);
                EXPECT_LE (largestStep (out, toggleAt - 1, out.size()), 1.05f * ownStep);
            }
}

// The host's bypass fades both ways as the power switch does: a steady tone, processed or bypassed
// (some 14 dB louder), moves from one sample to the next by at most twice its own step when the
// host switches its bypass on and off, at every block size and rate.
TEST (HostBypass, OnAndOffFadeWithoutAStep)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const int n : { 1, 64, 512, 8192 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, block " + juce::String (n));
            auto p = makeProcessor (rate, n);
            SineRender r (*p, rate, n);
            r.run (0.1512); // the fade-in after preparation, the filters settling; the changes fall near peaks
            const auto processed = r.run (0.03);
            r.hostBypassed = true;
            const auto on = r.run (0.03);
            const auto bypassed = r.run (0.03);
            r.hostBypassed = false;
            const auto off = r.run (0.03);
            const auto back = r.run (0.03);

            const auto ownStep = std::max (largestStep (r.out, processed, on), largestStep (r.out, bypassed, off));
            ASSERT_GT (ownStep, 0.0f);
            EXPECT_LE (largestStep (r.out, on - 1, bypassed), 2.0f * ownStep) << "on, own step " << ownStep;
            EXPECT_LE (largestStep (r.out, off - 1, back), 2.0f * ownStep) << "off, own step " << ownStep;
        }
}
