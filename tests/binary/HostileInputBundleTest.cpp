// Hostile input through every door of the built bundle, driven by our command-line host: text
// typed into a parameter, normalised values, the plug-in's own state data and the host's state
// files.
#include "binary/HostRun.h"
#include "binary/TreeBytes.h"
#include "binary/WavFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

using dromlith::test::compressedInt;
using dromlith::test::doubleVar;
using dromlith::test::readFloatWav;
using dromlith::test::runHost;
using dromlith::test::runProgram;
using dromlith::test::stringVar;
using dromlith::test::writeFile;

namespace
{
const char* const floatIds[] = { "driveKnob", "outputKnob", "intrimKnob", "outtrimKnob",
                                 "drymixKnob", "lpKnob", "hpKnob" };
const char* const allIds[] = { "driveKnob", "outputKnob", "intrimKnob", "outtrimKnob", "drymixKnob",
                               "lpKnob", "hpKnob", "overDriveButton", "typeTbutton", "typeP1button",
                               "typeP2button", "linkOnOfFButton", "ultraButton", "powerButton" };

/** The host's parameter lines ("  [0] name=... value=... vst3id=..."). */
std::string parameterLines (const std::string& output)
{
    std::istringstream in (output);
    std::string lines;
    for (std::string line; std::getline (in, line);)
        if (line.rfind ("  [", 0) == 0)
            lines += line + "\n";
    return lines;
}

/** A "Dromlith3" state tree without preset properties, one PARAM child per (id, value). */
std::string stateTree (const std::vector<std::pair<std::string, double>>& values)
{
    std::string out = std::string ("Dromlith3") + '\0' + compressedInt (0) + compressedInt ((std::int64_t) values.size());
    for (const auto& [id, value] : values)
        out += std::string ("PARAM") + '\0' + compressedInt (2) + "id" + '\0' + stringVar (id) + "value" + '\0'
             + doubleVar (value) + compressedInt (0);
    return out;
}

std::string repeated (const std::string& text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

/** A state file as the host writes it: JUCE's binary XML ("VC2!", length, text, NUL). */
std::string hostStateFile (const std::string& xml)
{
    const auto length = (std::uint32_t) xml.size() + 1;
    std::string out = "VC2!";
    out.append (reinterpret_cast<const char*> (&length), 4);
    return out + xml + '\0';
}

class HostileInputBundleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        home = dromlith::test::makeTempFolder();
        setenv ("HOME", home.c_str(), 1);
        setenv ("DROMLITH3_SETTINGS_DIR", (home + "/common-settings").c_str(), 1);
    }

    void TearDown() override { std::system (("rm -rf '" + home + "'").c_str()); }

    /** The parameters as the plug-in holds them after the given steps: the steps run and save the
        state, a second run loads it into a fresh instance and lists the parameters. Also checks
        that the rendered audio is finite. */
    std::string parametersAfter (const std::string& steps)
    {
        const auto state = home + "/state.bin", wav = home + "/out.wav";
        const auto first = runHost (steps + " --render '" + wav + "' --seconds 0.5 --save-state '" + state + "'");
        EXPECT_EQ (first.exitCode, 0) << first.output;

        const auto audio = readFloatWav (wav);
        EXPECT_EQ (audio.channels, 2);
        for (const auto& channel : audio.samples)
            for (const auto sample : channel)
                if (! std::isfinite (sample))
                {
                    ADD_FAILURE() << "non-finite output after " << steps;
                    return {};
                }

        const auto second = runHost ("--load-state '" + state + "' --info");
        EXPECT_EQ (second.exitCode, 0) << second.output;
        return parameterLines (second.output);
    }

    std::string defaults()
    {
        const auto r = runHost ("--info");
        EXPECT_EQ (r.exitCode, 0) << r.output;
        return parameterLines (r.output);
    }

    std::string home;
};
} // namespace

TEST_F (HostileInputBundleTest, TextWithoutAFiniteNumberLeavesEveryFloatParameterUnchanged)
{
    const auto expected = defaults();
    ASSERT_NE (expected.find ("name=\"Drive\""), std::string::npos) << expected;

    // The framework reads a text without a number as 0: Drive and the mix to 0, Low Pass to 8000.
    for (const auto* text : { "nan", "inf", "-inf", "1e999", "", "0x1p3", "abcdefghij" })
    {
        std::string sets;
        for (const auto* id : floatIds)
            sets += std::string (" --set ") + id + "=" + text;

        EXPECT_EQ (parametersAfter (sets), expected) << text;
    }
}

TEST_F (HostileInputBundleTest, NaNNormalisedValuesLeaveEveryParameterUnchanged)
{
    // The wrapper limits an infinite normalised value to 0 or 1 itself; NaN reaches the plug-in.
    std::string sets;
    for (const auto* id : allIds)
        sets += std::string (" --set-normalised ") + id + "=nan";

    EXPECT_EQ (parametersAfter (sets), defaults());
}

TEST_F (HostileInputBundleTest, NonFiniteStoredValuesLeaveParametersUnchanged)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const auto blob = home + "/nan-state.bin";
    writeFile (blob, stateTree ({ { "driveKnob", nan }, { "outputKnob", inf }, { "lpKnob", nan },
                                  { "hpKnob", -inf }, { "drymixKnob", nan }, { "intrimKnob", inf },
                                  { "outtrimKnob", nan }, { "typeTbutton", nan }, { "ultraButton", inf } }));

    EXPECT_EQ (parametersAfter ("--load-component-state '" + blob + "'"), defaults());
}

TEST_F (HostileInputBundleTest, TheRawStateDoorTakesAGoodState)
{
    const auto blob = home + "/good-state.bin";
    writeFile (blob, stateTree ({ { "lpKnob", 12000.0 }, { "typeP1button", 1.0 } }));

    const auto lines = parametersAfter ("--load-component-state '" + blob + "'");
    EXPECT_NE (lines.find ("name=\"Low Pass\" label=\"lpKnob\" min=\"8000.0\" max=\"20000.0\" default=\"20000.0\" value=\"12000.0\""),
               std::string::npos) << lines;
    EXPECT_NE (lines.find ("name=\"TypeP1\" label=\"typeP1button\" min=\"Off\" max=\"On\" default=\"Off\" value=\"On\""),
               std::string::npos) << lines;
}

TEST_F (HostileInputBundleTest, EditorOpensAndClosesWithNonFiniteRequests)
{
    std::string sets;
    for (const auto* id : floatIds)
        sets += std::string (" --set ") + id + "=nan --set-normalised " + id + "=nan";

    // A spinning message thread would never return: the time limit stops it.
    const auto started = std::chrono::steady_clock::now();
    const auto r = runProgram ("timeout", std::string ("60 '") + DROMLITH_HOST_EXE + "' --plugin '" + DROMLITH_BUNDLE_DIR
                                              + "'" + sets + " --editor-cycles 3");
    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();

    ASSERT_EQ (r.exitCode, 0) << r.output;
    EXPECT_NE (r.output.find ("editor cycles: 3"), std::string::npos) << r.output;
    RecordProperty ("host_seconds", std::to_string (seconds));
}

TEST_F (HostileInputBundleTest, DamagedStateFilesAreRefusedWithAClearError)
{
    struct Case
    {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        { "negative size", hostStateFile ("<VST3PluginState><IComponent>-5.AAAA</IComponent></VST3PluginState>") },
        { "huge size", hostStateFile ("<VST3PluginState><IComponent>99999999999.AAAA</IComponent></VST3PluginState>") },
        { "size larger than the data", hostStateFile ("<VST3PluginState><IComponent>1000.AAAA</IComponent></VST3PluginState>") },
        { "data longer than the size", hostStateFile ("<VST3PluginState><IComponent>1.AAAAAAAA</IComponent></VST3PluginState>") },
        { "no size", hostStateFile ("<VST3PluginState><IComponent>AAAA</IComponent></VST3PluginState>") },
        { "another element", hostStateFile ("<Something/>") },
        // The framework's XML reader recurses once per level: this would overflow the host's stack.
        { "50,000 nested elements", hostStateFile ("<VST3PluginState>" + repeated ("<a>", 50000) + repeated ("</a>", 50000)
                                                   + "</VST3PluginState>") },
        { "not a state file", "just some text" },
        { "empty", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = home + "/damaged.state";
        writeFile (file, c.bytes);

        const auto r = runProgram ("timeout", std::string ("60 '") + DROMLITH_HOST_EXE + "' --plugin '"
                                                  + DROMLITH_BUNDLE_DIR + "' --load-state '" + file + "' --info");
        EXPECT_EQ (r.exitCode, 1) << r.output;
        EXPECT_NE (r.output.find ("error: "), std::string::npos) << r.output;
        EXPECT_EQ (r.output.find ("parameters:"), std::string::npos) << r.output;
    }
}
