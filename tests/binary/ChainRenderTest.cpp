// The signal chain driven through the built bundle by our command-line host, as a DAW drives it.
#include "binary/HostRun.h"
#include "binary/WavFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <regex>
#include <thread>

using dromlith::test::readFloatWav;
using dromlith::test::runHost;

namespace
{
/** The latency the host printed after a render; -1 when it printed none. */
int latencyIn (const std::string& hostOutput)
{
    std::smatch match;
    if (! std::regex_search (hostOutput, match, std::regex ("latency (-?[0-9]+)")))
        return -1;
    return std::stoi (match[1].str());
}

/** A -12 dBFS sine (100 Hz unless told), the same on both channels but for a phase offset. */
std::vector<std::vector<float>> testSine (int rate, long length, double frequency = 100.0)
{
    std::vector<std::vector<float>> input (2, std::vector<float> ((size_t) length));
    for (size_t i = 0; i < (size_t) length; ++i)
        for (size_t ch = 0; ch < 2; ++ch)
            input[ch][i] = 0.2512f * (float) std::sin (2.0 * M_PI * frequency * (double) i / rate + 0.3 * (double) ch);
    return input;
}

class ChainRender : public ::testing::Test
{
protected:
    void SetUp() override
    {
        home = dromlith::test::makeTempFolder();
        setenv ("HOME", home.c_str(), 1);
        setenv ("DROMLITH3_SETTINGS_DIR", (home + "/common-settings").c_str(), 1);
    }

    void TearDown() override { std::system (("rm -rf '" + home + "'").c_str()); }

    /** Renders through the bundle; returns the latency the host saw, or -1 on failure. */
    int render (const std::string& arguments, const std::string& file)
    {
        const auto r = runHost ("--render " + home + "/" + file + " " + arguments);
        EXPECT_EQ (r.exitCode, 0) << r.output;
        return latencyIn (r.output);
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

/** The level of channel 0 from its middle to its end, in dB. */
double levelOfSecondHalf (const dromlith::test::FloatWav& wav)
{
    const auto& x = wav.samples.at (0);
    double sum = 0.0;
    for (auto i = x.size() / 2; i < x.size(); ++i)
        sum += (double) x[i] * (double) x[i];
    return 10.0 * std::log10 (sum / (double) (x.size() - x.size() / 2));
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

// The host switches its own Bypass on and off in the middle of a render, as a DAW's bypass button
// does: the plug-in fades both ways, so a -12 dBFS 200 Hz sine steps at each change by no more than
// about twice its settled step (processed, or bypassed and some 14 dB louder).
TEST_F (ChainRender, HostBypassMidRenderFadesBothWays)
{
    const int rate = 48000, on = 24000, off = 36000, settledLength = 4800;
    ASSERT_GE (render ("--signal sine --frequency 200 --level 0.2512 --seconds 1 --rate " + std::to_string (rate)
                           + " --at " + std::to_string (on) + ":Bypass=1 --at " + std::to_string (off) + ":Bypass=0",
                       "bypass.wav"),
               0);

    const auto wav = readFloatWav (home + "/bypass.wav");
    ASSERT_EQ (wav.channels, 2);
    const auto& x = wav.samples[0];
    ASSERT_EQ ((int) x.size(), rate);

    auto largestStep = [&x] (int from, int to)
    {
        auto step = 0.0f;
        for (int i = from + 1; i < to; ++i)
            step = std::max (step, std::abs (x[(size_t) i] - x[(size_t) i - 1]));
        return step;
    };

    const auto ownStep = std::max ({ largestStep (on - settledLength, on), largestStep (off - settledLength, off),
                                     largestStep (rate - settledLength, rate) });
    ASSERT_GT (ownStep, 0.001f);
    EXPECT_LE (largestStep (on - 1, on + settledLength), 2.0f * ownStep) << "own step " << ownStep;
    EXPECT_LE (largestStep (off - 1, off + settledLength), 2.0f * ownStep) << "own step " << ownStep;
}

// A host that gives the rate in kHz ("48" for 48 kHz) gets a plug-in that prepares and processes,
// instead of one that never returns from preparation.
TEST_F (ChainRender, TinySampleRatePreparesAndRenders)
{
    const auto info = dromlith::test::runProgram ("timeout", std::string ("60 '") + DROMLITH_HOST_EXE + "' --plugin '"
                                                                 + DROMLITH_BUNDLE_DIR + "' --rate 60 --info");
    EXPECT_EQ (info.exitCode, 0) << info.output;
    EXPECT_NE (info.output.find ("parameters"), std::string::npos) << info.output;

    const auto r = dromlith::test::runProgram ("timeout", std::string ("60 '") + DROMLITH_HOST_EXE + "' --plugin '"
                                                              + DROMLITH_BUNDLE_DIR + "' --rate 48 --seconds 10 --render '"
                                                              + home + "/tiny.wav'");
    ASSERT_EQ (r.exitCode, 0) << r.output;
    const auto wav = readFloatWav (home + "/tiny.wav");
    ASSERT_EQ (wav.channels, 2);
    for (const auto& channel : wav.samples)
        for (const auto v : channel)
            ASSERT_TRUE (std::isfinite (v));
}

// Whatever rate a host sends, preparing takes little memory and returns. Rates the plug-in cannot
// serve (far above 768 kHz, where the level windows and delay lines sized from the rate took
// gigabytes or threw, or so small that float cannot hold what is worked out from them, which gave
// NaN) leave it passing its input through; the highest rates it serves are processed. The square
// wave of the host is exactly +-0.5 at every sample, so a pass-through is told apart from
// processing.
TEST_F (ChainRender, ExtremeRatesAndBlocksTakeLittleMemoryAndPassThroughWhenNotServed)
{
    struct Case
    {
        const char* rate;
        int block;
        const char* seconds; // 4,000 to 10,000 samples
        bool served;
    };
    const Case cases[] = {
        { "1e9", 1, "1e-5", false },   { "1e9", 512, "1e-5", false },    { "1e12", 1, "1e-8", false },
        { "1e12", 512, "1e-8", false }, { "1e-40", 512, "4.096e43", false }, { "4e6", 1, "1e-3", false },
        { "768000", 1, "0.01", true }, { "3072000", 1, "0.002", true },  { "3072000", 512, "0.002", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.rate) + " Hz, block " + std::to_string (c.block));
        const auto file = home + "/extreme.wav";
        long peakKilobytes = -1;
        const auto r = dromlith::test::runProgramMeasuringMemory (
            "timeout", std::string ("120 '") + DROMLITH_HOST_EXE + "' --plugin '" + DROMLITH_BUNDLE_DIR + "' --rate " + c.rate
                           + " --block " + std::to_string (c.block) + " --seconds " + c.seconds
                           + " --signal square --frequency 1 --level 0.5 --render '" + file + "'",
            peakKilobytes);
        ASSERT_EQ (r.exitCode, 0) << r.output;
        EXPECT_GT (peakKilobytes, 0);
        EXPECT_LT (peakKilobytes, 400 * 1024);
        RecordProperty (std::string ("peak_kB_") + c.rate + "_" + std::to_string (c.block), std::to_string (peakKilobytes));

        const auto wav = readFloatWav (file);
        ASSERT_EQ (wav.channels, 2);
        ASSERT_GE (wav.samples.at (0).size(), 4000u);
        size_t untouched = 0, total = 0;

        for (const auto& channel : wav.samples)
            for (const auto v : channel)
            {
                ASSERT_TRUE (std::isfinite (v));
                untouched += std::abs (v) == 0.5f ? 1 : 0;
                ++total;
            }

        if (c.served)
            EXPECT_LT (untouched, total / 2);
        else
            EXPECT_EQ (untouched, total);
    }

    // Nor does a huge block size announced by the host: 20 million samples took 800 MB, and the
    // largest int threw out of the wrapper's set-up, which sized its channel buffers for it. Both
    // the processor and the wrapper size for a bounded block; longer blocks play in slices.
    for (const auto* block : { "20000000", "2147483647" })
    {
        SCOPED_TRACE (std::string ("block ") + block);
        long peakKilobytes = -1;
        const auto r = dromlith::test::runProgramMeasuringMemory (
            "timeout", std::string ("120 '") + DROMLITH_HOST_EXE + "' --plugin '" + DROMLITH_BUNDLE_DIR + "' --block " + block + " --info",
            peakKilobytes);
        ASSERT_EQ (r.exitCode, 0) << r.output;
        EXPECT_NE (r.output.find ("parameters"), std::string::npos) << r.output;
        EXPECT_GT (peakKilobytes, 0);
        EXPECT_LT (peakKilobytes, 400 * 1024);
    }
}

// A host may switch the last type off while a pair plays: that pair goes on playing. The project
// saved then must sound the same when it is opened again.
TEST_F (ChainRender, EveryTypeSwitchedOffSoundsTheSameAfterAReload)
{
    ASSERT_NE (std::getenv ("DISPLAY"), nullptr) << "--editor-automate needs an X display (run tools/test.sh)";
    const auto project = " '" + home + "/project.state'";
    const std::string signal = " --seconds 1 --level 0.5 --warmup-blocks 40";

    // --editor-automate sets the value after preparation, as automation during playback does.
    ASSERT_GE (render ("--set typeTbutton=0 --set typeP1button=1 --editor-ms 100 --editor-automate typeP1button=0"
                       " --save-state" + project + signal,
                       "live.wav"),
               0);
    ASSERT_GE (render ("--load-state" + project + signal, "reload.wav"), 0);

    const auto live = levelOfSecondHalf (readFloatWav (home + "/live.wav"));
    const auto reloaded = levelOfSecondHalf (readFloatWav (home + "/reload.wav"));
    RecordProperty ("live_dB", std::to_string (live));
    RecordProperty ("reloaded_dB", std::to_string (reloaded));
    EXPECT_NEAR (reloaded, live, 0.05);
}

// A host that prepares the plug-in for 64 samples and then sends longer blocks, as hosts do in
// offline bounces or after a buffer change without a new set-up: the audio is what the same host
// gets from blocks of 64, sample for sample, with host bypass and parameter changes on the way.
TEST_F (ChainRender, BlocksLongerThanPreparedSoundAsThePreparedSize)
{
    struct Case
    {
        int block;
        const char* settings;
    };
    const std::string changes = " --at 20000:driveKnob=0.7 --at 30011:Bypass=1 --at 40000:Bypass=0";
    const Case cases[] = {
        { 512, "--rate 48000" },
        { 4096, "--rate 48000" },
        { 4096, "--rate 48000 --set typeP2button=1" },
        { 512, "--rate 44100 --channels 1 --set ultraButton=1" },
    };

    for (const auto& c : cases)
        for (const auto& extra : { std::string(), changes })
        {
            const auto settings = std::string (c.settings) + " --signal sweep --level 0.5 --seconds 1" + extra;
            SCOPED_TRACE (std::to_string (c.block) + ": " + settings);

            ASSERT_GE (render (settings + " --block 64", "prepared.wav"), 0);
            ASSERT_GE (render (settings + " --announce-block 64 --block " + std::to_string (c.block), "longer.wav"), 0);

            const auto prepared = readFloatWav (home + "/prepared.wav");
            const auto longer = readFloatWav (home + "/longer.wav");
            ASSERT_GT (prepared.channels, 0);
            ASSERT_EQ (longer.channels, prepared.channels);

            for (size_t ch = 0; ch < prepared.samples.size(); ++ch)
            {
                const auto& want = prepared.samples[ch];
                const auto& got = longer.samples[ch];
                ASSERT_EQ (got.size(), want.size());
                ASSERT_GT (*std::max_element (want.begin(), want.end()), 0.01f) << "the reference is silent";

                const auto mismatch = std::mismatch (want.begin(), want.end(), got.begin());
                EXPECT_TRUE (mismatch.first == want.end())
                    << "channel " << ch << " differs from sample " << (mismatch.first - want.begin()) << ": "
                    << *mismatch.first << " against " << *mismatch.second;
            }
        }
}

namespace
{
/** A change during a render: the host's --at for each assignment, all at one instant. */
struct TimedChange
{
    double seconds;
    std::vector<std::string> assignments;
    bool isReturn = false; // from the host's Bypass or the power switch
};

/** One render of the switch table. */
struct SwitchRow
{
    std::string what;
    int rate, block;
    std::string settings;              // --set arguments before the render
    std::vector<TimedChange> changes;  // in time order
    double silenceFrom;                // the input is a sine until here, silence after
    double seconds;
    bool levelKept;                    // each change keeps the level (no model runs)
    double frequency = 100.0;          // of the sine
    std::string finalSettings = {};    // where set: the latency at the end is a fresh render's with these
};

constexpr double changeSpacing = 0.2; // a whole switch and every fade fit in it at every rate

/** Ultra Mode on and off at mix 100, 50 and 0, each time plain, while the host bypasses (within its
    bypass's settling time) and together with the power switch; then once more at mix 100 and,
    after the sine has stopped, on and off again in silence. */
SwitchRow ultraRow (int rate, int block)
{
    SwitchRow row { "Ultra Mode", rate, block, " --set typeTbutton=1 --set overDriveButton=1", {}, 0.0, 0.0, false };
    auto t = 0.3;
    auto add = [&row, &t] (std::vector<std::string> assignments)
    {
        row.changes.push_back ({ t, std::move (assignments) });
        t += changeSpacing;
    };

    for (const auto* mix : { "100", "50", "0" })
    {
        if (std::string (mix) != "100")
            add ({ std::string ("drymixKnob=") + mix });
        add ({ "ultraButton=1" });
        add ({ "ultraButton=0" });
        row.changes.push_back ({ t, { "Bypass=1" } });
        t += 0.1;
        add ({ "ultraButton=1" });
        add ({ "ultraButton=0" });
        add ({ "Bypass=0" });
        add ({ "powerButton=1", "ultraButton=1" });
        add ({ "ultraButton=0" });
        add ({ "powerButton=0" });
    }

    // An Ultra period at mix 100 that ends while the sine plays: the oversampler, idle from then
    // on, must not bring the sine back when Ultra Mode is switched on again in silence.
    add ({ "drymixKnob=100" });
    add ({ "ultraButton=1" });
    add ({ "ultraButton=0" });

    row.silenceFrom = t;
    t += 0.3; // the filters' tails of the sine die away
    add ({ "ultraButton=1" });
    add ({ "ultraButton=0" });
    add ({ "ultraButton=1" });
    row.seconds = t;
    return row;
}

/** Overdriven TypeT and clean TypeP2 (the pairs whose level corrections differ most), both ways,
    then clean to overdriven TypeT. */
SwitchRow typeRow (int rate, int block, bool levelKept)
{
    SwitchRow row { "type", rate, block, " --set typeTbutton=0 --set typeP2button=1 --set overDriveButton=0", {}, 0.0, 0.0, levelKept };
    auto t = 0.3;
    for (const auto& assignments : { std::vector<std::string> { "typeTbutton=1", "overDriveButton=1" },
                                     std::vector<std::string> { "typeTbutton=0", "overDriveButton=0" },
                                     std::vector<std::string> { "typeTbutton=1" },
                                     std::vector<std::string> { "overDriveButton=1" } })
    {
        row.changes.push_back ({ t, assignments });
        t += changeSpacing;
    }
    row.seconds = row.silenceFrom = t;
    return row;
}

/** Back from the host's Bypass and the power switch with a loud low note (50 Hz, overdriven TypeT at
    full drive and output): at four phases of the note (the returns a quarter period apart), after
    offs short enough that the chain still settles and long enough that it is skipped; then a switch
    of pair and path made while off, a second before the return. */
SwitchRow returnRow (int rate, int block, int mix, bool ultra)
{
    const auto loud = " --set typeTbutton=1 --set overDriveButton=1 --set driveKnob=0.7889 --set outputKnob=0.7889 --set drymixKnob="
                    + std::to_string (mix);
    const auto ultraSetting = [] (bool on) { return std::string (" --set ultraButton=") + (on ? "1" : "0"); };
    SwitchRow row { "return", rate, block, loud + ultraSetting (ultra), {}, 0.0, 0.0, false, 50.0,
                    loud + ultraSetting (! ultra) + " --set typeTbutton=0 --set typeP1button=1" };
    const double offs[] = { 0.06, 0.06, 0.7, 0.7 }; // whole periods of the note
    const double starts[] = { 0.3, 0.7, 1.1, 2.2 };

    for (int phase = 0; phase < 4; ++phase)
    {
        const std::string id = phase % 2 == 0 ? "powerButton" : "Bypass";
        row.changes.push_back ({ starts[phase], { id + "=1" } });
        row.changes.push_back ({ starts[phase] + offs[phase] + 0.005 * phase, { id + "=0" }, true });
    }

    row.changes.push_back ({ 3.3, { "powerButton=1" } });
    row.changes.push_back ({ 3.9, { "typeTbutton=0", "typeP1button=1", std::string ("ultraButton=") + (ultra ? "0" : "1") } });
    row.changes.push_back ({ 4.3, { "powerButton=0" }, true });
    row.seconds = row.silenceFrom = 4.6;
    return row;
}

float largestStepOf (const std::vector<float>& x, size_t from, size_t to)
{
    auto step = 0.0f;
    for (auto i = from + 1; i < std::min (to, x.size()); ++i)
        step = std::max (step, std::abs (x[i] - x[i - 1]));
    return step;
}

float peakOf (const std::vector<float>& x, size_t from, size_t to)
{
    auto peak = 0.0f;
    for (auto i = from; i < std::min (to, x.size()); ++i)
        peak = std::max (peak, std::abs (x[i]));
    return peak;
}

double rmsDbOf (const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.0;
    for (auto i = from; i < to; ++i)
        sum += (double) x[i] * (double) x[i];
    return 10.0 * std::log10 (sum / (double) (to - from) + 1.0e-30);
}

/** The lowest level (dB) of a sliding window of the given length over [from, to). */
double lowestWindowDbOf (const std::vector<float>& x, size_t from, size_t to, size_t window)
{
    auto lowest = 1.0e9;
    for (auto i = from; i + window <= to; i += std::max<size_t> (1, window / 20))
        lowest = std::min (lowest, rmsDbOf (x, i, i + window));
    return lowest;
}
} // namespace

// Every switch a user makes while a -12 dBFS 100 Hz sine plays, rendered through the bundle with
// the block split at the change as a host does: Ultra Mode (its path, filters and delays change
// in the switch's silent step, the dry and bypassed signals glide from the old delay to the new)
// at mix 100, 50 and 0, plain, bypassed by the host and with the power switch; the model pair at
// every block size; a type switch where no model runs; and the returns from the host's Bypass and
// the power switch, at 32 to 192 kHz, blocks of 1 to 4096 samples, mix 100, 50 and 0, with Ultra
// Mode on and off. Around each change the output moves from one sample to the next by at most
// twice the settled signal's own largest step, and around a return by at most 1.3 times; Ultra
// Mode switched in silence brings back nothing of an earlier Ultra period; where no model runs a
// type switch keeps the level; after a return the level never dips below the bypassed one or the
// chain's, also when a switch was made while off, and the latency is that of the new path.
TEST_F (ChainRender, EverySwitchFadesWithoutAStep)
{
    std::vector<SwitchRow> rows;
    for (const auto rate : { 32000, 37800, 44100, 48000, 64000, 96000, 192000 })
        for (const auto block : { 32, 512, 2048 })
            rows.push_back (ultraRow (rate, block));

    for (const auto rate : { 44100, 48000, 96000 })
        for (const auto block : { 1, 32, 128, 8192 })
            rows.push_back (typeRow (rate, block, false));

    rows.push_back (typeRow (192000, 32, false));
    for (const auto rate : { 32000, 37800 })
        for (const auto block : { 32, 2048 })
            rows.push_back (typeRow (rate, block, true));

    rows.push_back (returnRow (44100, 512, 100, true));
    rows.push_back (returnRow (48000, 1, 50, false));
    rows.push_back (returnRow (32000, 4096, 100, true));
    rows.push_back (returnRow (96000, 32, 0, true));
    rows.push_back (returnRow (192000, 128, 100, false));
    rows.push_back (returnRow (48000, 2048, 100, false));

    const auto settledSeconds = 0.03;
    const auto levelSeconds = 0.05;

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what + " at " + std::to_string (row.rate) + " Hz, block " + std::to_string (row.block));
        const auto at = [&row] (double seconds) { return (size_t) std::lround (seconds * row.rate); };

        auto input = testSine (row.rate, (long) at (row.seconds), row.frequency);
        for (auto& channel : input)
            std::fill (channel.begin() + (std::ptrdiff_t) std::min (at (row.silenceFrom), channel.size()), channel.end(), 0.0f);
        ASSERT_TRUE (dromlith::test::writeFloatWav (home + "/in.wav", row.rate, input));

        std::string arguments = "--input " + home + "/in.wav --rate " + std::to_string (row.rate) + " --block "
                              + std::to_string (row.block) + row.settings;
        for (const auto& change : row.changes)
            for (const auto& assignment : change.assignments)
                arguments += " --at " + std::to_string (at (change.seconds)) + ":" + assignment;
        const auto latency = render (arguments, "out.wav");
        ASSERT_GE (latency, 0);

        if (! row.finalSettings.empty())
            EXPECT_EQ (latency, render ("--seconds 0.01 --rate " + std::to_string (row.rate) + row.finalSettings, "final.wav"));

        const auto wav = readFloatWav (home + "/out.wav");
        ASSERT_EQ (wav.channels, 2);
        const auto& x = wav.samples[0];
        ASSERT_EQ (x.size(), at (row.seconds));

        for (size_t i = 0; i < row.changes.size(); ++i)
        {
            const auto& change = row.changes[i];
            const auto start = at (change.seconds);
            const auto end = i + 1 < row.changes.size() ? at (row.changes[i + 1].seconds) : x.size();
            std::string assignments;
            for (const auto& a : change.assignments)
                assignments += a + " ";
            SCOPED_TRACE ("at " + std::to_string (change.seconds) + " s: " + assignments);

            if (change.seconds >= row.silenceFrom)
            {
                // Nothing comes out of silence but the last of the filters' tails (below -80 dBFS).
                EXPECT_LT (peakOf (x, start, end), 1.0e-4f);
                continue;
            }

            const auto settledBefore = largestStepOf (x, start - at (settledSeconds), start);
            const auto settledAfter = largestStepOf (x, end - at (settledSeconds), end);
            const auto settled = std::max (settledBefore, settledAfter);
            ASSERT_GT (settled, 1.0e-5f); // sound is playing
            const auto step = largestStepOf (x, start - 1, end);
            EXPECT_LE (step, (change.isReturn ? 1.3f : 2.0f) * settled)
                << step / settled << "x; settled " << settledBefore << " before, " << settledAfter << " after";

            if (change.isReturn)
            {
                const auto period = at (1.0 / row.frequency);
                const auto lowest = std::min (rmsDbOf (x, start - period, start), rmsDbOf (x, end - period, end));
                EXPECT_GE (lowestWindowDbOf (x, start, end, period), lowest - 1.0);
            }

            if (row.levelKept)
                EXPECT_NEAR (rmsDbOf (x, end - at (levelSeconds), end), rmsDbOf (x, start - at (levelSeconds), start), 1.5);
        }
    }
}

namespace
{
/** The five switches that a switch change moves. */
struct Switches
{
    bool typeT = true, typeP1 = false, typeP2 = false, overDrive = true, ultra = false;

    /** "id=0" or "id=1" for all five. */
    std::vector<std::string> assignments() const
    {
        std::vector<std::string> all;
        for (const auto& [id, on] : { std::pair { "typeTbutton", typeT }, std::pair { "typeP1button", typeP1 },
                                      std::pair { "typeP2button", typeP2 }, std::pair { "overDriveButton", overDrive },
                                      std::pair { "ultraButton", ultra } })
            all.push_back (std::string (id) + "=" + (on ? "1" : "0"));
        return all;
    }

    /** The host's --set arguments for all five. */
    std::string asSets() const
    {
        std::string sets;
        for (const auto& assignment : assignments())
            sets += " --set " + assignment;
        return sets;
    }
};

/** Ultra Mode toggled; the next type alone (T, P1, P2 in turn); OverDrive toggled; a type below the
    one that plays pressed or released (P2 under T or P1: the pair stays), or P1 pressed over P2. */
enum class SwitchMove { ultra, nextType, overDrive, lowerType };

/** Makes the move on the switches; returns the host's assignments for it, all at one instant. */
std::vector<std::string> makeMove (Switches& s, SwitchMove move)
{
    auto assignment = [] (const char* id, bool on) { return std::string (id) + "=" + (on ? "1" : "0"); };

    switch (move)
    {
        case SwitchMove::ultra:
            s.ultra = ! s.ultra;
            return { assignment ("ultraButton", s.ultra) };
        case SwitchMove::overDrive:
            s.overDrive = ! s.overDrive;
            return { assignment ("overDriveButton", s.overDrive) };
        case SwitchMove::nextType:
        {
            const auto t = s.typeP2 && ! s.typeT && ! s.typeP1, p1 = s.typeT;
            s = { t, p1, ! t && ! p1, s.overDrive, s.ultra };
            return { assignment ("typeTbutton", s.typeT), assignment ("typeP1button", s.typeP1),
                     assignment ("typeP2button", s.typeP2) };
        }
        case SwitchMove::lowerType:
            if (s.typeT || s.typeP1)
            {
                s.typeP2 = ! s.typeP2;
                return { assignment ("typeP2button", s.typeP2) };
            }
            s.typeP1 = true;
            return { assignment ("typeP1button", true) };
    }
    return {};
}

/** A render with bursts of switch changes: the changes (sample, assignments) and the index of each
    burst's first change. */
struct BurstRender
{
    int rate = 48000, block = 512, mix = 100;
    Switches start, end;
    std::vector<std::pair<long, std::vector<std::string>>> changes;
    std::vector<size_t> burstStarts;
    long length = 0; // samples, a whole number of the sine's periods
};

/** The output of the render with its changes, and of a fresh render of one second with the final
    settings (whose end lines up with the render's end: both are whole periods of the sine). */
struct BurstOutput
{
    dromlith::test::FloatWav render, fresh;
    int renderLatency = -1, freshLatency = -1; // as the host reads them at the end
};

/** The latency the host printed after a render; -1 when it failed or printed none. */
int latencyOf (const dromlith::test::HostResult& result)
{
    return result.exitCode != 0 ? -1 : latencyIn (result.output);
}

/** Renders through the bundle, several at once; the folder gets one input and output per render. */
std::vector<BurstOutput> renderBursts (const std::vector<BurstRender>& renders, const std::string& folder)
{
    std::vector<BurstOutput> outputs (renders.size());
    auto job = [&] (size_t r)
    {
        const auto& b = renders[r];
        const auto name = folder + "/" + std::to_string (r);
        auto common = " --rate " + std::to_string (b.rate) + " --block " + std::to_string (b.block)
                    + " --set drymixKnob=" + std::to_string (b.mix);

        std::string changes;
        for (const auto& [sample, assignments] : b.changes)
            for (const auto& assignment : assignments)
                changes += " --at " + std::to_string (sample) + ":" + assignment;

        if (! dromlith::test::writeFloatWav (name + "-in.wav", b.rate, testSine (b.rate, b.length))
            || ! dromlith::test::writeFloatWav (name + "-fresh-in.wav", b.rate, testSine (b.rate, b.rate)))
            return;

        const auto rendered = runHost ("--render " + name + "-out.wav --input " + name + "-in.wav" + common + b.start.asSets() + changes);
        const auto fresh = runHost ("--render " + name + "-fresh.wav --input " + name + "-fresh-in.wav" + common + b.end.asSets());
        outputs[r] = { readFloatWav (name + "-out.wav"), readFloatWav (name + "-fresh.wav"), latencyOf (rendered), latencyOf (fresh) };
    };

    const auto parallel = (size_t) std::clamp ((int) std::thread::hardware_concurrency() / 2, 1, 4);
    for (size_t first = 0; first < renders.size(); first += parallel)
    {
        std::vector<std::thread> threads;
        for (auto r = first; r < std::min (renders.size(), first + parallel); ++r)
            threads.emplace_back (job, r);
        for (auto& thread : threads)
            thread.join();
    }
    return outputs;
}

/** Largest sample step of both channels over [from, to). */
float largestStepOfBoth (const dromlith::test::FloatWav& wav, size_t from, size_t to)
{
    return std::max (largestStepOf (wav.samples[0], from, to), largestStepOf (wav.samples[1], from, to));
}

/** The models carry a trace of their history that never quite dies away: two renders with the
    same settings that started at different times differ by up to about 0.7% of the peak at 192 kHz.
    Another pair, or another path where it changes the sound, differs by far more. */
constexpr float tailTolerance = 0.02f;

/** The render's last 0.3 s against the fresh render's: the largest difference over the largest
    sample, both channels. */
float tailDifference (const BurstOutput& output, int rate)
{
    const auto tail = (size_t) (0.3 * rate);
    auto difference = 0.0f, peak = 0.0f;
    for (size_t ch = 0; ch < 2; ++ch)
    {
        const auto& x = output.render.samples[ch];
        const auto& y = output.fresh.samples[ch];
        for (size_t i = 1; i <= tail; ++i)
        {
            difference = std::max (difference, std::abs (x[x.size() - i] - y[y.size() - i]));
            peak = std::max (peak, std::abs (y[y.size() - i]));
        }
    }
    return difference / std::max (peak, 1.0e-9f);
}
} // namespace

// Switch changes in quick succession (Ultra Mode, the types, OverDrive): two or three changes at
// spacings from 1 ms to 150 ms, so that the later ones arrive at every point of the switch the
// first started, then Ultra Mode toggled at every block; at 32 to 192 kHz, blocks of 1 to 4096
// samples, mix 100, 50 and 0 (every rate meets every block and every mix). Around each burst the
// output moves from one sample to the next by at most twice the settled signal's own largest step
// (before the burst and after it); the last 0.3 s is the sound of a fresh render with the final
// settings.
TEST_F (ChainRender, SwitchChangesDuringASwitchMakeNoStep)
{
    const std::vector<std::vector<SwitchMove>> patterns {
        { SwitchMove::ultra, SwitchMove::ultra },
        { SwitchMove::ultra, SwitchMove::nextType },
        { SwitchMove::nextType, SwitchMove::overDrive },
        { SwitchMove::lowerType, SwitchMove::ultra },
        { SwitchMove::overDrive, SwitchMove::lowerType, SwitchMove::ultra },
    };
    const double spacingsMs[] = { 1, 2, 4, 7, 11, 16, 22, 30, 40, 52, 66, 82, 100, 124, 150 };
    const auto gapSeconds = 0.3; // from a burst's last change to the next burst: the switch ends
    const auto tailSeconds = 0.6;
    const int rates[] = { 32000, 44100, 48000, 96000, 192000 };
    const int blocks[] = { 1, 32, 128, 512, 4096 };
    const int mixes[] = { 100, 50, 0 };

    std::vector<BurstRender> renders;
    for (int r = 0; r < 5; ++r)
        for (int b = 0; b < 5; ++b)
        {
            BurstRender render;
            render.rate = rates[r];
            render.block = blocks[b];
            render.mix = mixes[(r + b) % 3];
            auto switches = render.start;
            auto at = [&render] (double seconds) { return (long) std::lround (seconds * render.rate); };
            auto t = at (0.3);

            for (size_t s = 0; s < std::size (spacingsMs); ++s)
            {
                render.burstStarts.push_back (render.changes.size());
                const auto& pattern = patterns[(s + (size_t) (r + b)) % patterns.size()];
                for (size_t k = 0; k < pattern.size(); ++k)
                    render.changes.push_back ({ t + (long) k * at (spacingsMs[s] / 1000.0), makeMove (switches, pattern[k]) });
                t = render.changes.back().first + at (gapSeconds);
            }

            // Ultra Mode at every block, an odd number of times.
            render.burstStarts.push_back (render.changes.size());
            const auto toggles = std::clamp ((int) (0.25 * render.rate / render.block), 3, 41) | 1;
            for (int k = 0; k < toggles; ++k)
                render.changes.push_back ({ t + (long) k * render.block, makeMove (switches, SwitchMove::ultra) });

            render.end = switches;
            const auto period = render.rate / 100;
            render.length = (render.changes.back().first + at (tailSeconds) + period - 1) / period * period;
            renders.push_back (render);
        }

    const auto outputs = renderBursts (renders, home);
    const auto settledLength = [] (int rate) { return (size_t) (0.03 * rate); };

    for (size_t r = 0; r < renders.size(); ++r)
    {
        const auto& render = renders[r];
        const auto& output = outputs[r];
        SCOPED_TRACE (std::to_string (render.rate) + " Hz, block " + std::to_string (render.block) + ", mix "
                      + std::to_string (render.mix));
        ASSERT_EQ (output.render.channels, 2);
        ASSERT_EQ (output.fresh.channels, 2);
        ASSERT_EQ (output.render.samples[0].size(), (size_t) render.length);

        for (size_t b = 0; b < render.burstStarts.size(); ++b)
        {
            const auto start = (size_t) render.changes[render.burstStarts[b]].first;
            const auto end = b + 1 < render.burstStarts.size() ? (size_t) render.changes[render.burstStarts[b + 1]].first
                                                              : (size_t) render.length;
            const auto settled = std::max (largestStepOfBoth (output.render, start - settledLength (render.rate), start),
                                           largestStepOfBoth (output.render, end - settledLength (render.rate), end));
            ASSERT_GT (settled, 1.0e-5f); // sound is playing
            const auto step = largestStepOfBoth (output.render, start - 1, end);
            EXPECT_LE (step, 2.0f * settled) << "burst " << b << " at sample " << start << ": " << step / settled << "x";
        }

        EXPECT_LT (tailDifference (output, render.rate), tailTolerance);
        EXPECT_GE (output.renderLatency, 0);
        EXPECT_EQ (output.renderLatency, output.freshLatency);
    }
}

// A seeded storm of 100 switch changes (random moves of the table's four kinds, now and then two at
// once, 1 to 150 ms apart; some type always on) after a tour of every pair with Ultra Mode off and
// on, at 44.1 kHz, where Ultra Mode moves the models between the host rate and the oversampler. No step of the storm is more
// than twice the largest settled step of the tour; one switch after the last change the output is
// back at the level of a fresh render with the final settings, and its last 0.3 s is that render's
// sound.
TEST_F (ChainRender, StormOfSwitchChangesMakesNoStepAndEndsOnTheLastSettings)
{
    BurstRender render;
    render.rate = 44100;
    auto at = [&render] (double seconds) { return (long) std::lround (seconds * render.rate); };
    const auto tourStep = at (0.3);
    const auto switchLength = 512 + 8 * 512; // the blend and eight steps of one block each at this block size

    auto switches = render.start;
    for (int k = 0; k < 12; ++k)
    {
        switches = { k % 3 == 0, k % 3 == 1, k % 3 == 2, (k / 3) % 2 == 0, k >= 6 };
        render.changes.push_back ({ (k + 1) * tourStep, switches.assignments() });
    }

    std::mt19937 random (39);
    auto t = 13 * tourStep;
    render.burstStarts.push_back (render.changes.size());

    for (int k = 0; k < 100; ++k)
    {
        std::vector<std::string> assignments;
        for (int n = 0; n < (random() % 4 == 0 ? 2 : 1); ++n)
        {
            auto move = (SwitchMove) (random() % 4);
            for (auto& a : makeMove (switches, move))
                assignments.push_back (a);
        }
        render.changes.push_back ({ t, assignments });
        t += at ((1.0 + (double) (random() % 150)) / 1000.0);
    }

    render.end = switches;
    const auto lastChange = render.changes.back().first;
    render.length = (lastChange + at (0.7)) / (render.rate / 100) * (render.rate / 100) + render.rate / 100;

    const auto outputs = renderBursts ({ render }, home);
    const auto& output = outputs[0];
    ASSERT_EQ (output.render.channels, 2);
    ASSERT_EQ (output.fresh.channels, 2);
    ASSERT_EQ (output.render.samples[0].size(), (size_t) render.length);

    auto settled = 0.0f;
    for (int k = 1; k <= 13; ++k)
        settled = std::max (settled, largestStepOfBoth (output.render, (size_t) (k * tourStep - at (0.03)), (size_t) (k * tourStep)));
    ASSERT_GT (settled, 1.0e-5f);

    const auto stormStart = (size_t) render.changes[render.burstStarts[0]].first;
    const auto step = largestStepOfBoth (output.render, stormStart - 1, (size_t) render.length);
    EXPECT_LE (step, 2.0f * settled) << step / settled << "x";

    // Back at full level one switch after the last change.
    const auto from = (size_t) (lastChange + switchLength), to = from + (size_t) at (0.05);
    const auto offset = (size_t) render.length - output.fresh.samples[0].size();
    EXPECT_NEAR (rmsDbOf (output.render.samples[0], from, to), rmsDbOf (output.fresh.samples[0], from - offset, to - offset), 1.0);

    EXPECT_LT (tailDifference (output, render.rate), tailTolerance);
    EXPECT_GE (output.renderLatency, 0);
    EXPECT_EQ (output.renderLatency, output.freshLatency);
}
