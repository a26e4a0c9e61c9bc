// The signal chain driven through the built bundle by our command-line host, as a DAW drives it.
#include "binary/HostRun.h"
#include "binary/WavFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <regex>

using dromlith::test::readFloatWav;
using dromlith::test::runHost;

namespace
{
class ChainRender : public ::testing::Test
{
protected:
    void SetUp() override
    {
        home = dromlith::test::makeTempFolder();
        setenv ("HOME", home.c_str(), 1);
    }

    void TearDown() override { std::system (("rm -rf '" + home + "'").c_str()); }

    /** Renders through the bundle; returns the latency the host saw, or -1 on failure. */
    int render (const std::string& arguments, const std::string& file)
    {
        const auto r = runHost ("--render " + home + "/" + file + " " + arguments);
        EXPECT_EQ (r.exitCode, 0) << r.output;
        std::smatch match;
        if (! std::regex_search (r.output, match, std::regex ("latency (-?[0-9]+)")))
            return -1;
        return std::stoi (match[1].str());
    }

    std::string home;
};

size_t peakIndex (const std::vector<float>& x)
{
    size_t best = 0;
    for (size_t i = 1; i < x.size(); ++i)
        if (std::abs (x[i]) > std::abs (x[best]))
            best = i;
    return best;
}
} // namespace

// The latency the plug-in reports is the delay its audio really has. The dry path (mix 0) shows
// the delay exactly: the oversampler's where it runs plus the dry delay (0 to 2 samples), which
// matches the post-model filters' own short delay. The processed path peaks within those
// filters' group delay (0 to 2 samples) after the oversampler's delay.
TEST_F (ChainRender, ReportedLatencyIsTheMeasuredDelay)
{
    struct Case
    {
        int rate;
        bool ultra;
        int expectedLatency; // 49 for one 2x half-band stage of maximum quality, plus the dry delay
        int dryDelay;
    };
    const Case cases[] = { { 44100, false, 1, 1 }, { 44100, true, 49, 0 }, { 48000, false, 50, 1 },
                           { 48000, true, 50, 1 },  { 96000, false, 2, 2 }, { 96000, true, 2, 2 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.rate) + (c.ultra ? " ultra" : ""));
        const auto common = "--signal impulse --level 0.1 --seconds 0.05 --warmup-blocks 40 --rate " + std::to_string (c.rate)
                          + " --set ultraButton=" + (c.ultra ? "1" : "0");

        // With no type on at preparation no model runs, so the processed path's shape does not
        // depend on the trained models; its delay is that of the path all the same.
        const auto dryLatency = render (common + " --set drymixKnob=0", "dry.wav");
        const auto wetLatency = render (common + " --set typeTbutton=0", "wet.wav");
        EXPECT_EQ (dryLatency, c.expectedLatency);
        EXPECT_EQ (wetLatency, c.expectedLatency);

        const auto dry = readFloatWav (home + "/dry.wav");
        const auto wet = readFloatWav (home + "/wet.wav");
        ASSERT_EQ (dry.channels, 2);
        ASSERT_EQ (wet.channels, 2);

        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_EQ ((int) peakIndex (dry.samples[(size_t) ch]), dryLatency);
            const auto wetPeak = (int) peakIndex (wet.samples[(size_t) ch]);
            EXPECT_GE (wetPeak, wetLatency - c.dryDelay);
            EXPECT_LE (wetPeak, wetLatency - c.dryDelay + 2);
        }
    }
}

// One render per row of the rate and Ultra Mode table: the output is finite and not silent.
TEST_F (ChainRender, EveryRateAndUltraRowRendersFiniteSound)
{
    struct Row
    {
        int rate;
        bool ultra;
    };
    const Row rows[] = { { 32000, false }, { 32000, true }, { 44100, false }, { 44100, true }, { 48000, true },
                         { 48000, false }, { 64000, false }, { 64000, true }, { 88200, false }, { 96000, true },
                         { 22050, false }, { 22050, true } };

    for (const auto& row : rows)
        for (const auto* signal : { "sweep", "square" })
        {
            SCOPED_TRACE (std::to_string (row.rate) + (row.ultra ? " ultra " : " ") + signal);
            std::string extra = std::string (" --signal ") + signal;
            if (std::string (signal) == "square") // full scale at maximum drive and input trim
                extra += " --level 1 --frequency 110 --set driveKnob=0.7889 --set intrimKnob=12";

            ASSERT_GE (render ("--seconds 0.5 --rate " + std::to_string (row.rate) + " --set ultraButton="
                                   + (row.ultra ? "1" : "0") + extra,
                               "row.wav"),
                       0);

            const auto wav = readFloatWav (home + "/row.wav");
            ASSERT_EQ (wav.channels, 2);
            ASSERT_EQ (wav.sampleRate, row.rate);

            for (const auto& channel : wav.samples)
            {
                float peak = 0.0f;
                for (const auto v : channel)
                {
                    ASSERT_TRUE (std::isfinite (v));
                    peak = std::max (peak, std::abs (v));
                }
                EXPECT_GT (peak, 0.01f);
            }
        }
}

// The host's Bypass and the power switch delay the input by exactly the latency the plug-in
// reports, so toggling either never moves the audio in time.
TEST_F (ChainRender, BypassAndPowerSwitchKeepTheReportedLatency)
{
    struct Case
    {
        int rate;
        bool ultra;
        int expectedLatency;
    };
    const Case cases[] = { { 44100, false, 1 }, { 44100, true, 49 }, { 48000, false, 50 }, { 96000, false, 2 } };

    for (const auto& c : cases)
        for (const auto* bypass : { "Bypass=1", "powerButton=1" })
        {
            SCOPED_TRACE (std::to_string (c.rate) + (c.ultra ? " ultra " : " ") + bypass);
            const auto latency = render ("--signal impulse --level 0.5 --seconds 0.02 --warmup-blocks 4 --rate "
                                             + std::to_string (c.rate) + " --set ultraButton=" + (c.ultra ? "1" : "0")
                                             + " --set " + bypass,
                                         "bypass.wav");
            EXPECT_EQ (latency, c.expectedLatency);

            const auto wav = readFloatWav (home + "/bypass.wav");
            ASSERT_EQ (wav.channels, 2);
            for (const auto& channel : wav.samples)
            {
                EXPECT_EQ ((int) peakIndex (channel), latency);
                EXPECT_EQ (channel[peakIndex (channel)], 0.5f);
            }
        }
}
