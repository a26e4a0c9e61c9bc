#include "ChainTestHelpers.h"
#include "ProcessorInspector.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace dromlith::test;

namespace
{
bool sameBits (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}

juce::AudioBuffer<float> impulse (int channels, int n, float level)
{
    juce::AudioBuffer<float> b (channels, n);
    b.clear();
    for (int ch = 0; ch < channels; ++ch)
        b.setSample (ch, 0, level);
    return b;
}

int peakIndex (const juce::AudioBuffer<float>& b, int ch)
{
    int best = 0;
    for (int i = 1; i < b.getNumSamples(); ++i)
        if (std::abs (b.getSample (ch, i)) > std::abs (b.getSample (ch, best)))
            best = i;
    return best;
}
} // namespace

TEST (BlockProcessing, UnpreparedAndPowerOnPassBitExact)
{
    for (const int channels : { 1, 2 })
    {
        SCOPED_TRACE (channels);
        const auto input = sineBlock (channels, 512, 48000.0, 997.0, 0.9f);

        auto unprepared = makeProcessor (0.0, 512, channels);
        auto b = input;
        process (*unprepared, b);
        EXPECT_TRUE (sameBits (b, input));

        // The power switch passes the input unchanged but delayed by the reported latency (the
        // dry delay's one sample at 44.1 kHz without Ultra Mode), so that switching never moves
        // the audio in time.
        auto powered = makeProcessor (0.0, 512, channels);
        setParameter (*powered, ParameterIds::powerButton, 1.0f);
        prepare (*powered, 44100.0, 512);
        ASSERT_EQ (powered->getLatencySamples(), 1);
        for (int k = 0; k < 5; ++k)
        {
            auto c = input;
            process (*powered, c);
            auto expected = input;
            for (int ch = 0; ch < channels; ++ch)
            {
                expected.copyFrom (ch, 1, input, ch, 0, 511);
                expected.setSample (ch, 0, k == 0 ? 0.0f : input.getSample (ch, 511));
            }
            EXPECT_TRUE (sameBits (c, expected));
        }
    }
}

TEST (BlockProcessing, DryMixZeroGivesTheDelayedDryInput)
{
    // At 44.1 kHz without Ultra Mode the dry path is only delayed by one sample; the output trim
    // still applies (set before preparing, so its ramp has run out in the warm-up).
    for (const float trimDb : { 0.0f, -6.0f, 12.0f })
    {
        auto p = makeProcessor (0.0, 512);
        setParameter (*p, ParameterIds::drymixKnob, 0.0f);
        setParameter (*p, ParameterIds::outtrimKnob, trimDb);
        setParameter (*p, ParameterIds::intrimKnob, 9.0f); // the dry path is untrimmed and undriven
        prepare (*p, 44100.0, 512);

        const auto trim = juce::Decibels::decibelsToGain (p->getValueTreeState().getRawParameterValue (ParameterIds::outtrimKnob)->load());
        float previous[2] = { 0.0f, 0.0f };
        for (int k = 0; k < 12; ++k)
        {
            const auto input = sineBlock (2, 512, 44100.0, 440.0, 0.5f, k * 512);
            auto b = input;
            process (*p, b);
            // The fade-in after preparation acts on the processed path only: the dry path is exact
            // from the first block.
            for (int ch = 0; ch < 2; ++ch)
            {
                EXPECT_FLOAT_EQ (b.getSample (ch, 0), previous[ch] * trim);
                for (int i = 1; i < 512; ++i)
                    ASSERT_FLOAT_EQ (b.getSample (ch, i), input.getSample (ch, i - 1) * trim) << trimDb << " " << i;
                previous[ch] = input.getSample (ch, 511);
            }
        }
    }
}

TEST (BlockProcessing, DryPathFollowsTheOversamplerWhereItRuns)
{
    struct Case
    {
        double rate;
        bool ultra;
        int dryDelay;
    };
    for (const auto& c : { Case { 48000.0, false, 1 }, Case { 44100.0, true, 0 }, Case { 96000.0, true, 2 },
                           Case { 96000.0, false, 2 }, Case { 64000.0, false, 1 } })
    {
        auto p = makeProcessor (0.0, 512);
        setParameter (*p, ParameterIds::drymixKnob, 0.0f);
        setParameter (*p, ParameterIds::ultraButton, c.ultra ? 1.0f : 0.0f);
        prepare (*p, c.rate, 512);

        // The gains of a new processor rise from 0 over their ramps (0.1 s for the dry gain).
        for (int k = 0; k < 40; ++k)
        {
            juce::AudioBuffer<float> silence (2, 512);
            silence.clear();
            process (*p, silence);
        }

        juce::AudioBuffer<float> out (2, 2048);
        for (int k = 0; k < 4; ++k)
        {
            auto b = k == 0 ? impulse (2, 512, 0.5f) : juce::AudioBuffer<float> (2, 512);
            if (k != 0)
                b.clear();
            process (*p, b);
            for (int ch = 0; ch < 2; ++ch)
                out.copyFrom (ch, k * 512, b, ch, 0, 512);
        }
        // The reported latency is the dry path's whole delay: the oversampler's and the dry delay.
        ProcessorInspector inspect { *p };
        EXPECT_EQ (peakIndex (out, 0), p->getLatencySamples()) << c.rate << " " << c.ultra;
        EXPECT_NEAR (out.getSample (0, peakIndex (out, 0)), 0.5f, 0.05f);
        EXPECT_EQ (inspect.dryDelaySamples(), c.dryDelay);
        EXPECT_EQ (p->getLatencySamples(), juce::roundToInt (inspect.oversamplerLatency()) + c.dryDelay);
    }
}

// Hosts send empty blocks (the VST3 validator does, between blocks of every size). They change
// nothing: the output and the meter are those of the same blocks without them, also across a
// model switch, a mix ramp and a cut-off glide.
TEST (BlockProcessing, EmptyBlocksChangeNothing)
{
    const double rate = 48000.0;
    const int n = 64;
    auto plain = makeProcessor (rate, n);
    auto withEmpty = makeProcessor (rate, n);

    for (int k = 0; k < 400; ++k)
    {
        for (auto* p : { plain.get(), withEmpty.get() })
        {
            if (k == 20)
            {
                setParameter (*p, ParameterIds::typeP1button, 1.0f);
                setParameter (*p, ParameterIds::typeTbutton, 0.0f);
            }
            if (k == 150)
                setParameter (*p, ParameterIds::drymixKnob, 30.0f);
            if (k == 250)
                setParameter (*p, ParameterIds::lpKnob, 9000.0f);
        }

        auto a = sineBlock (2, n, rate, 220.0, 0.5f, (long) k * n);
        auto b = a;
        process (*plain, a);
        for (int e = 0; e < k % 3; ++e)
        {
            juce::AudioBuffer<float> empty (2, 0);
            process (*withEmpty, empty);
        }
        process (*withEmpty, b);
        ASSERT_TRUE (sameBits (a, b)) << "block " << k;
        ASSERT_EQ (plain->meterLevel.load(), withEmpty->meterLevel.load()) << "block " << k;
    }
}

TEST (BlockProcessing, OutputGainSpansTheKnob)
{
    struct Case
    {
        float knob, gain;
    };
    for (const auto& c : { Case { 0.7889f, 1.0f }, Case { 0.0f, 0.2111f }, Case { 0.5545f, 0.7656f } })
    {
        auto p = makeProcessor (48000.0, 512);
        setParameter (*p, ParameterIds::outputKnob, c.knob);
        auto b = sineBlock (2, 512, 48000.0, 440.0, 0.1f);
        process (*p, b);
        EXPECT_NEAR (ProcessorInspector { *p }.gains().output.getGainLinear(), c.gain, 1.0e-6f) << c.knob;
    }
}

TEST (BlockProcessing, GainTargetsFollowTheParameters)
{
    auto p = makeProcessor (48000.0, 512);
    setParameter (*p, ParameterIds::drymixKnob, 25.0f);
    setParameter (*p, ParameterIds::intrimKnob, -6.0f);
    setParameter (*p, ParameterIds::driveKnob, 0.5f);
    setParameter (*p, ParameterIds::typeTbutton, 0.0f); // no type: +1 dB
    juce::AudioBuffer<float> b (2, 0);
    process (*p, b);
    const auto g = ProcessorInspector { *p }.gains();
    EXPECT_FLOAT_EQ (g.wet.getGainLinear(), 0.25f);
    EXPECT_FLOAT_EQ (g.dry.getGainLinear(), 0.75f);
    EXPECT_FLOAT_EQ (g.inputTrim.getGainLinear(), juce::Decibels::decibelsToGain (-6.0f));
    EXPECT_FLOAT_EQ (g.drive.getGainLinear(), 0.5f);
    EXPECT_NEAR (g.compensation.getGainLinear(), 1.122018f, 1.0e-6f);

    // The compensation follows the pair that plays: a type switched on starts a switch, and the
    // pair's correction applies at once when that switch has swapped it in, not before.
    setParameter (*p, ParameterIds::typeTbutton, 1.0f);
    ProcessorInspector inspect { *p };
    juce::AudioBuffer<float> silence (2, 512);
    silence.clear();
    process (*p, silence);
    EXPECT_NEAR (inspect.gains().compensation.getGainLinear(), 1.122018f, 1.0e-6f);
    while (inspect.switchCountdown() >= 6)
        process (*p, silence);
    process (*p, silence);
    EXPECT_NEAR (inspect.gains().compensation.getGainLinear(), 2.570239f, 1.0e-5f);
    EXPECT_FALSE (inspect.gains().compensation.isSmoothing());
}

// The user filters glide to a new cut-off (a jump would click) and end exactly on the design for
// the knob.
TEST (BlockProcessing, UserFiltersGlideToTheKnobsDesign)
{
    auto p = makeProcessor (48000.0, 512);
    setParameter (*p, ParameterIds::hpKnob, 150.0f);
    setParameter (*p, ParameterIds::lpKnob, 9000.0f);
    ProcessorInspector inspect { *p };
    const auto hp = juce::dsp::IIR::Coefficients<float>::makeFirstOrderHighPass (48000.0, 150.0f);
    const auto lp = juce::dsp::IIR::Coefficients<float>::makeFirstOrderLowPass (48000.0, 9000.0f);

    auto b = sineBlock (2, 512, 48000.0, 440.0, 0.1f);
    process (*p, b);
    EXPECT_NE (inspect.lowPass (0).coefficients, lp->coefficients); // still on the way

    for (int k = 0; k < 10; ++k)
        process (*p, b);
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_EQ (inspect.highPass (ch).coefficients, hp->coefficients);
        EXPECT_EQ (inspect.lowPass (ch).coefficients, lp->coefficients);
    }
    // Each filter keeps an object of its own.
    EXPECT_NE (&inspect.highPass (0), &inspect.highPass (1));
    EXPECT_NE (&inspect.lowPass (0), &inspect.lowPass (1));
}

// Which path runs for each rate and Ultra Mode, the post low-pass and the dry delay.
TEST (BlockProcessing, RateAndUltraTable)
{
    enum class Path { none, hostRate, oversampled, passThrough };
    struct Row
    {
        double rate;
        bool ultra;
        Path path;
        float postLowPass;
        int dryDelay; // the whole samples nearest the processed path's low-passes' delay
    };
    const Row rows[] = {
        { 32000.0, false, Path::none, 15000.0f, 0 },
        { 32000.0, true, Path::oversampled, 20000.0f, 0 },
        { 44100.0, false, Path::hostRate, 15000.0f, 1 },
        { 44100.0, true, Path::oversampled, 20000.0f, 0 },
        { 48000.0, true, Path::oversampled, 20000.0f, 1 },
        { 48000.0, false, Path::oversampled, 15000.0f, 1 },
        { 64000.0, false, Path::passThrough, 15000.0f, 1 },
        { 64000.0, true, Path::passThrough, 20000.0f, 1 },
        { 96000.0, false, Path::passThrough, 20000.0f, 2 },
        { 96000.0, true, Path::passThrough, 20000.0f, 2 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.rate) + (row.ultra ? " ultra" : ""));
        auto p = makeProcessor (0.0, 512);
        loadSyntheticModels (*p);
        setParameter (*p, ParameterIds::ultraButton, row.ultra ? 1.0f : 0.0f);
        prepare (*p, row.rate, 512);
        ProcessorInspector inspect { *p };

        const auto before = inspect.currentPairBytes();
        auto b = sineBlock (2, 512, row.rate, 440.0, 0.5f);
        process (*p, b);
        const auto modelsRan = inspect.currentPairBytes() != before;

        // The gains of a new processor rise from 0 over their ramps: look at a later block.
        for (int k = 1; k < 80; ++k)
        {
            b = sineBlock (2, 512, row.rate, 440.0, 0.5f, k * 512);
            process (*p, b);
        }

        EXPECT_EQ (modelsRan, row.path != Path::none);
        EXPECT_EQ (inspect.oversamplingFactor(), row.rate <= 48000.0 ? 1 : 0);
        EXPECT_EQ (inspect.dryDelaySamples(), row.dryDelay);
        // Kept below Nyquist at low rates.
        const auto cutoff = juce::jmin (row.postLowPass, (float) (row.rate * 0.49));
        EXPECT_EQ (inspect.postLowPass().coefficients,
                   juce::dsp::IIR::Coefficients<float>::makeLowPass (row.rate, cutoff)->coefficients);

        const auto expectedLatency = (row.path == Path::oversampled ? juce::roundToInt (inspect.oversamplerLatency()) : 0) + row.dryDelay;
        EXPECT_EQ (p->getLatencySamples(), expectedLatency);
        EXPECT_TRUE (allFinite (b));
        EXPECT_GT (b.getMagnitude (0, 512), 0.01f);
    }
}

TEST (BlockProcessing, LowHostRatesStayFinite)
{
    for (const double rate : { 22050.0, 32000.0 })
        for (const bool ultra : { false, true })
            for (const float lp : { 8000.0f, 20000.0f })
            {
                SCOPED_TRACE (juce::String (rate) + (ultra ? " ultra " : " ") + juce::String (lp));
                auto p = makeProcessor (0.0, 256);
                setParameter (*p, ParameterIds::ultraButton, ultra ? 1.0f : 0.0f);
                setParameter (*p, ParameterIds::lpKnob, lp);
                prepare (*p, rate, 256);

                float peak = 0.0f;
                for (int k = 0; k < 200; ++k)
                {
                    auto b = sineBlock (2, 256, rate, 50.0 + 40.0 * k, 0.8f, k * 256);
                    process (*p, b);
                    ASSERT_TRUE (allFinite (b)) << "block " << k;
                    peak = juce::jmax (peak, b.getMagnitude (0, 256));
                }
                EXPECT_GT (peak, 0.05f);
                EXPECT_LT (peak, 20.0f);
            }
}

TEST (BlockProcessing, FullScaleSquareAtMaximumDriveStaysFinite)
{
    // Weights far larger than trained ones push the activations well past the range of the fast
    // sigmoid and tanh.
    for (const float weightScale : { 0.158f, 5.0f })
    for (const int slot : { 0, 1, 2, 3, 4, 5 })
        for (const double rate : { 44100.0, 48000.0, 96000.0 })
        {
            SCOPED_TRACE (juce::String (slot) + " " + juce::String (rate) + " " + juce::String (weightScale));
            auto p = makeProcessor (0.0, 512);
            loadSyntheticModels (*p, weightScale);
            setParameter (*p, ParameterIds::typeTbutton, slot % 3 == 0 ? 1.0f : 0.0f);
            setParameter (*p, ParameterIds::typeP1button, slot % 3 == 1 ? 1.0f : 0.0f);
            setParameter (*p, ParameterIds::typeP2button, slot % 3 == 2 ? 1.0f : 0.0f);
            setParameter (*p, ParameterIds::overDriveButton, slot < 3 ? 1.0f : 0.0f);
            setParameter (*p, ParameterIds::driveKnob, 0.7889f);
            setParameter (*p, ParameterIds::intrimKnob, 12.0f);
            setParameter (*p, ParameterIds::outtrimKnob, 12.0f);
            prepare (*p, rate, 512);

            for (int k = 0; k < 100; ++k)
            {
                juce::AudioBuffer<float> b (2, 512);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 512; ++i)
                        b.setSample (ch, i, ((k * 512 + i) / (17 + 40 * ch)) % 2 == 0 ? 1.0f : -1.0f);
                process (*p, b);
                ASSERT_TRUE (allFinite (b)) << "block " << k;
            }
            EXPECT_TRUE (std::isfinite (p->meterLevel.load()));
        }
}

TEST (BlockProcessing, MonoRunsTheLeftModelAndFiltersOnly)
{
    auto p = makeProcessor (48000.0, 512, 1);
    ProcessorInspector inspect { *p };
    const auto rightBefore = std::vector<unsigned char> (reinterpret_cast<const unsigned char*> (inspect.currentRight()),
                                                         reinterpret_cast<const unsigned char*> (inspect.currentRight()) + sizeof (ValveModel));
    for (int k = 0; k < 10; ++k)
    {
        auto b = sineBlock (1, 512, 48000.0, 440.0, 0.5f, k * 512);
        process (*p, b);
        EXPECT_TRUE (allFinite (b));
    }
    const auto rightAfter = std::vector<unsigned char> (reinterpret_cast<const unsigned char*> (inspect.currentRight()),
                                                        reinterpret_cast<const unsigned char*> (inspect.currentRight()) + sizeof (ValveModel));
    EXPECT_EQ (rightBefore, rightAfter);
}

TEST (BlockProcessing, BlocksLongerThanPreparedAreSplit)
{
    auto a = makeProcessor (48000.0, 256);
    auto b = makeProcessor (48000.0, 256);
    for (int k = 0; k < 4; ++k)
    {
        auto big = sineBlock (2, 1024, 48000.0, 440.0, 0.5f, k * 1024);
        auto pieces = big;
        process (*a, big);
        for (int start = 0; start < 1024; start += 256)
        {
            juce::AudioBuffer<float> piece (pieces.getArrayOfWritePointers(), 2, start, 256);
            process (*b, piece);
        }
        EXPECT_TRUE (sameBits (big, pieces));
    }
}

// The dry path is skipped while its gain rests at 0; when it is heard again it must sound exactly
// as if it had run all along: the same up and down filters, delay and gain ramp over the input.
TEST (BlockProcessing, DryPathResumesExactlyAfterRestingAtZero)
{
    struct Case
    {
        double rate;
        bool oversampled;
    };
    for (const auto& c : { Case { 48000.0, true }, Case { 44100.0, false } })
    {
        SCOPED_TRACE (c.rate);
        const int n = 512;
        // No model and no drive: the processed path is silent, so while the wet gain ramps out
        // the output is the dry path alone.
        auto p = makeProcessor (0.0, n);
        setParameter (*p, ParameterIds::typeTbutton, 0.0f);
        setParameter (*p, ParameterIds::driveKnob, 0.0f);
        prepare (*p, c.rate, n);

        const juce::dsp::ProcessSpec spec { c.rate, (juce::uint32) n, 2 };
        juce::dsp::Oversampling<float> oversampler (2, 1, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, false);
        oversampler.initProcessing ((size_t) n);
        juce::dsp::DelayLine<float> delay;
        delay.prepare (spec);
        delay.setMaximumDelayInSamples ((int) (0.1 * c.rate));
        delay.setDelay (1.0f);
        juce::dsp::Gain<float> gain;
        gain.prepare (spec);
        gain.setRampDurationSeconds (0.1);

        // The processor's dry path has seen the silent warm-up blocks: so has the reference.
        juce::AudioBuffer<float> silence (2, n);
        for (int k = 0; k < 10; ++k)
        {
            silence.clear();
            juce::dsp::AudioBlock<float> b (silence);
            if (c.oversampled)
            {
                oversampler.processSamplesUp (b);
                oversampler.processSamplesDown (b);
            }
            delay.process (juce::dsp::ProcessContextReplacing<float> (b));
        }

        for (int k = 0; k < 30; ++k)
        {
            if (k == 12)
            {
                setParameter (*p, ParameterIds::drymixKnob, 0.0f);
                gain.setGainLinear (1.0f);
            }

            const auto input = sineBlock (2, n, c.rate, 220.0 + 3.0 * k, 0.6f, (long) k * n);
            auto out = input;
            process (*p, out);

            auto expected = input;
            juce::dsp::AudioBlock<float> b (expected);
            if (c.oversampled)
            {
                oversampler.processSamplesUp (b);
                oversampler.processSamplesDown (b);
            }
            delay.process (juce::dsp::ProcessContextReplacing<float> (b));
            gain.process (juce::dsp::ProcessContextReplacing<float> (b));

            if (k < 12)
                continue;

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ (out.getSample (ch, i), expected.getSample (ch, i)) << "block " << k << " ch " << ch << " i " << i;
        }
    }
}
