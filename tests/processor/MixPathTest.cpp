// What a listener hears when the mix or a user filter moves, and whether the dry and processed
// paths meet in time: a steady sine through the chain with a change between blocks, its largest
// sample-to-sample step and its level envelope against the settled signal's own; and the mix-50
// transfer function against the two paths alone.
#include "ChainTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

using namespace dromlith::test;

namespace
{
const float minus12dBFS = juce::Decibels::decibelsToGain (-12.0f);

/** A processor whose processed path runs no model (no type on at preparation) and whose trims put
    it at the level of the dry path: wet and dry matched, as a mix test needs them. */
std::unique_ptr<GuipluginAudioProcessor> makeMatchedProcessor (double rate, int block, bool ultra = false)
{
    auto p = makeProcessor (0.0, block);
    setParameter (*p, ParameterIds::typeTbutton, 0.0f);
    setParameter (*p, ParameterIds::ultraButton, ultra ? 1.0f : 0.0f);
    setParameter (*p, ParameterIds::driveKnob, 0.7889f);
    setParameter (*p, ParameterIds::outputKnob, 0.7889f); // output gain 1
    setParameter (*p, ParameterIds::intrimKnob, 1.1f);    // with the drive and no type's +1 dB: 1.005
    prepare (*p, rate, block);
    return p;
}

struct Change
{
    const char* id;
    float value;
};

/** Where each change falls and what the listener got: channel 0 of a steady sine, settled first,
    with each change made between blocks and held for the same time. */
struct ChangeRender
{
    std::vector<float> out;
    std::vector<long> changeAt; // the first sample after each change; the last entry ends the render
};

ChangeRender renderChanges (GuipluginAudioProcessor& p, double rate, int block, double frequency,
                            const std::vector<Change>& changes)
{
    auto roundUp = [block] (double samples) { return (long) std::ceil (samples / block) * block; };
    const auto settle = roundUp (0.6 * rate), hold = roundUp (0.3 * rate);

    ChangeRender r;
    for (size_t k = 0; k <= changes.size(); ++k)
        r.changeAt.push_back (settle + (long) k * hold);

    size_t next = 0;
    for (long t = 0; t < r.changeAt.back(); t += block)
    {
        if (next < changes.size() && t == r.changeAt[next])
        {
            setParameter (p, changes[next].id, changes[next].value);
            ++next;
        }
        auto b = sineBlock (2, block, rate, frequency, minus12dBFS, t);
        process (p, b);
        r.out.insert (r.out.end(), b.getReadPointer (0), b.getReadPointer (0) + block);
    }
    return r;
}

/** The largest step into each sample of x[from, to) (the first sample's step comes from the one
    before it), on the shared helper's loop. */
float largestStep (const std::vector<float>& x, long from, long to)
{
    return dromlith::test::largestStep (x, (size_t) std::max (from, 1L) - 1, (size_t) to);
}

float peak (const std::vector<float>& x, long from, long to)
{
    float level = 0.0f;
    for (auto i = from; i < to; ++i)
        level = std::max (level, std::abs (x[(size_t) i]));
    return level;
}

/** How one change sounds: its largest step against the settled signals' own (before the change
    and at the end of its hold), and the lowest level envelope (peak over one period) against the
    quieter settled level. */
struct Transition
{
    float stepRatio;
    float dipDb;
};

Transition measure (const ChangeRender& r, size_t k, double rate, double frequency)
{
    const auto settled = (long) (0.05 * rate);
    const auto period = (long) std::ceil (rate / frequency);
    const auto at = r.changeAt[k], end = r.changeAt[k + 1];

    const auto ownStep = std::max (largestStep (r.out, at - settled, at), largestStep (r.out, end - settled, end));
    const auto quieter = std::min (peak (r.out, at - settled, at), peak (r.out, end - settled, end));

    auto lowest = quieter;
    for (auto i = at - period; i + period <= end; i += std::max (1L, period / 16))
        lowest = std::min (lowest, peak (r.out, i, i + period));

    return { largestStep (r.out, at - 1, end) / ownStep, juce::Decibels::gainToDecibels (lowest / quieter) };
}

const double rates[] = { 44100.0, 48000.0, 96000.0 };
const int blockSizes[] = { 1, 64, 512, 8192 };

/** The response of the whole chain (channel 0) to an impulse, at the given mix, once its ramps
    have settled. With no model running the chain is linear, so this is its transfer function. */
std::vector<float> impulseResponse (GuipluginAudioProcessor& p, float mix, int length)
{
    const int block = 512;
    setParameter (p, ParameterIds::drymixKnob, mix);

    for (int k = 0; k < (int) (0.5 * p.getSampleRate()) / block; ++k)
    {
        juce::AudioBuffer<float> silence (2, block);
        silence.clear();
        process (p, silence);
    }

    std::vector<float> response;
    for (int start = 0; start < length; start += block)
    {
        juce::AudioBuffer<float> b (2, block);
        b.clear();
        if (start == 0)
            for (int ch = 0; ch < 2; ++ch)
                b.setSample (ch, 0, 1.0f);
        process (p, b);
        response.insert (response.end(), b.getReadPointer (0), b.getReadPointer (0) + block);
    }
    return response;
}

std::complex<double> transfer (const std::vector<float>& response, double frequency, double rate)
{
    std::complex<double> sum;
    const auto w = juce::MathConstants<double>::twoPi * frequency / rate;
    for (size_t i = 0; i < response.size(); ++i)
        sum += (double) response[i] * std::polar (1.0, -w * (double) i);
    return sum;
}

double decibels (double gain) { return 20.0 * std::log10 (gain); }
} // namespace

// What a listener hears at a change of the mix (wet and dry matched) or of either user filter's
// cut-off, at every rate and block size: the output moves smoothly, with no step over twice the
// tone's own and no dip over 3 dB below the quieter settled level.
TEST (ParameterChanges, MoveWithoutAStepOrADip)
{
    struct Scenario
    {
        double frequency;
        std::vector<Change> changes;
    };
    const Scenario scenarios[] = {
        { 150.0, { { ParameterIds::drymixKnob, 0.0f }, { ParameterIds::drymixKnob, 100.0f },
                   { ParameterIds::drymixKnob, 50.0f }, { ParameterIds::drymixKnob, 0.0f } } },
        { 100.0, { { ParameterIds::lpKnob, 12000.0f }, { ParameterIds::lpKnob, 20000.0f }, { ParameterIds::lpKnob, 8000.0f },
                   { ParameterIds::lpKnob, 20000.0f }, { ParameterIds::hpKnob, 200.0f }, { ParameterIds::hpKnob, 20.0f } } },
    };

    for (const auto& scenario : scenarios)
        for (const auto rate : rates)
            for (const auto block : blockSizes)
            {
                auto p = makeMatchedProcessor (rate, block);
                const auto r = renderChanges (*p, rate, block, scenario.frequency, scenario.changes);

                for (size_t k = 0; k < scenario.changes.size(); ++k)
                {
                    SCOPED_TRACE (juce::String (rate) + " Hz, block " + juce::String (block) + ", " + scenario.changes[k].id
                                  + " to " + juce::String (scenario.changes[k].value));
                    const auto t = measure (r, k, rate, scenario.frequency);
                    EXPECT_LE (t.stepRatio, 2.0f);
                    EXPECT_GE (t.dipDb, -3.0f);
                }
            }
}

// At mix 50 % the dry and processed paths add without a comb notch below 16 kHz, at every rate and
// with Ultra Mode on and off: the mix loses no more than 3 dB against the two paths' own levels.
// The dry path alone stays flat, and it arrives when the reported latency says.
TEST (MixAlignment, HalfMixHasNoCombNotch)
{
    for (const auto rate : rates)
        for (const bool ultra : { false, true })
        {
            SCOPED_TRACE (juce::String (rate) + (ultra ? " Hz, Ultra" : " Hz"));
            auto p = makeMatchedProcessor (rate, 512, ultra);
            const int length = 16384;
            const auto dry = impulseResponse (*p, 0.0f, length);
            const auto wet = impulseResponse (*p, 100.0f, length);
            const auto half = impulseResponse (*p, 50.0f, length);

            double weighted = 0.0, total = 0.0;
            for (int i = 0; i < length; ++i)
            {
                weighted += (double) i * dry[(size_t) i];
                total += dry[(size_t) i];
            }
            EXPECT_NEAR (weighted / total, p->getLatencySamples(), 0.5);

            const auto dryAt1k = std::abs (transfer (dry, 1000.0, rate));
            auto deepest = 0.0, deepestAt = 0.0, dryFlatness = 0.0;
            for (int k = 0; k <= 120; ++k)
            {
                const auto f = 40.0 * std::pow (16000.0 / 40.0, k / 120.0);
                const auto d = std::abs (transfer (dry, f, rate));
                const auto w = std::abs (transfer (wet, f, rate));
                const auto notch = decibels (std::abs (transfer (half, f, rate)) / (0.5 * (d + w)));
                if (notch < deepest)
                {
                    deepest = notch;
                    deepestAt = f;
                }
                dryFlatness = std::max (dryFlatness, std::abs (decibels (d / dryAt1k)));
            }
            EXPECT_GE (deepest, -3.0) << "at " << deepestAt << " Hz";
            EXPECT_LE (dryFlatness, 0.5);
        }
}
