/*
 * Runs the built plug-in bundle through a command-line host and checks what a host sees: identity,
 * buses, accepted and refused layouts, latency and the ordered parameter list. It also checks that
 * the first load writes a default preset, that a state saved by the host restores parameters, that
 * bad arguments fail with specific messages, and that the shared library exports no GNU unique
 * symbols. The fixture gives each test a new temporary HOME before runHost starts the host, so the
 * launched process inherits it, and removes that folder afterwards.
 */
#include "binary/HostRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

using dromlith::test::runHost;

namespace
{
class BundleTest : public ::testing::Test
{
protected:
    // Every run of the bundle gets a private HOME: the plug-in writes its preset folder there.
    void SetUp() override
    {
        home = dromlith::test::makeTempFolder();
        // Overwrites any existing HOME; processes started later inherit the environment.
        setenv ("HOME", home.c_str(), 1);
    }

    // Removes the folder and everything the plug-in wrote under it, through the shell.
    void TearDown() override { std::system (("rm -rf '" + home + "'").c_str()); }

    std::string home;
};

// Splits text at newlines (getline drops them) and keeps the lines that begin with prefix. An
// empty prefix keeps every line.
std::vector<std::string> linesStartingWith (const std::string& text, const std::string& prefix)
{
    std::vector<std::string> lines;
    std::istringstream in (text);
    // rfind (prefix, 0) can only match at position 0, so this is a starts-with test.
    for (std::string line; std::getline (in, line);)
        if (line.rfind (prefix, 0) == 0)
            lines.push_back (line);
    return lines;
}
} // namespace

// A disabled input bus is not asked here: VST3 has no arrangement for a disabled bus (hosts switch
// buses off separately), so through VST3 only channel layouts can be refused.
TEST_F (BundleTest, HostSeesIdentityBusesAndLayouts)
{
    // Every expected string below carries its trailing newline, so "latency: 50\n" would not match
    // a line reading "latency: 500".
    const auto r = runHost ("--info");
    ASSERT_EQ (r.exitCode, 0) << r.output;

    // The host's default rate is 48 kHz, where the models run 2x oversampled: the latency is the
    // oversampler's 49 samples and the dry delay's one.
    for (const char* expected : { "name: Dromlith3\n", "manufacturer: Brenvik\n", "version: 1.0\n",
                                  "category: Fx\n", "accepts midi: no\n", "produces midi: no\n",
                                  "input bus: Input (Stereo)\n", "output bus: Output (Stereo)\n",
                                  "layout Mono -> Mono: accepted\n", "layout Stereo -> Stereo: accepted\n",
                                  "layout Mono -> Stereo: refused\n", "layout Stereo -> Mono: refused\n",
                                  "layout LCR -> LCR: refused\n",
                                  "latency: 50\n", "parameters: 15\n" })
        EXPECT_NE (r.output.find (expected), std::string::npos) << expected << "\n" << r.output;
}

TEST_F (BundleTest, HostSeesTheParametersInOrderThenBypass)
{
    const auto r = runHost ("--info");
    ASSERT_EQ (r.exitCode, 0) << r.output;

    // Each entry is matched as a substring of the line at the same index: order is checked, and a
    // line may carry more text after it, such as a value.
    const std::vector<std::string> expected = {
        R"([0] name="Drive" label="driveKnob" min="0.0000" max="0.7889" default="0.2344")",
        R"([1] name="Output Knob" label="outputKnob" min="0.0000" max="0.7889" default="0.5545")",
        R"([2] name="Input Adj" label="intrimKnob" min="-12.0" max="12.0" default="0.0")",
        R"([3] name="Output Adj" label="outtrimKnob" min="-12.0" max="12.0" default="0.0")",
        R"([4] name="Dry Mix" label="drymixKnob" min="0.000" max="100.000" default="100.000")",
        R"([5] name="Low Pass" label="lpKnob" min="8000.0" max="20000.0" default="20000.0")",
        R"([6] name="High Pass" label="hpKnob" min="20.0" max="200.0" default="20.0")",
        R"([7] name="OverDrive" label="overDriveButton" min="Off" max="On" default="On")",
        R"([8] name="TypeT" label="typeTbutton" min="Off" max="On" default="On")",
        R"([9] name="TypeP1" label="typeP1button" min="Off" max="On" default="Off")",
        R"([10] name="TypeP2" label="typeP2button" min="Off" max="On" default="Off")",
        R"([11] name="Link" label="linkOnOfFButton" min="Off" max="On" default="On")",
        R"([12] name="Ultra Mode" label="ultraButton" min="Off" max="On" default="Off")",
        R"([13] name="Power Switch" label="powerButton" min="Off" max="On" default="Off")",
        R"([14] name="Bypass")",
    };

    // Parameter lines are indented by two spaces and begin with their bracketed index.
    const auto lines = linesStartingWith (r.output, "  [");
    // The count must match before indexing, so lines[i] stays in range.
    ASSERT_EQ (lines.size(), expected.size()) << r.output;

    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NE (lines[i].find (expected[i]), std::string::npos) << lines[i];
}

TEST_F (BundleTest, FirstLoadCreatesTheDefaultPreset)
{
    ASSERT_EQ (runHost ("--info").exitCode, 0);
    // The preset lands under the test's private HOME, written by the plug-in on that first load.
    std::ifstream preset (home + "/Documents/Brenvik/Presets/Dromlith3/Default.rcp", std::ios::binary);
    ASSERT_TRUE (preset.good());
    // The extra parentheses keep this a variable definition rather than a function declaration; it
    // reads the whole file.
    std::string bytes ((std::istreambuf_iterator<char> (preset)), std::istreambuf_iterator<char>());
    // Only the start of the file is checked.
    EXPECT_EQ (bytes.rfind ("Dromlith3", 0), 0u);
}

TEST_F (BundleTest, StateSavedByTheHostRestoresParameters)
{
    const auto blob = home + "/state.bin";
    // Parameters are set both by label (driveKnob) and by display name ("High Pass", quoted for
    // the shell).
    ASSERT_EQ (runHost ("--set driveKnob=0.5 --set \"High Pass\"=150 --set ultraButton=1 --save-state " + blob).exitCode, 0);

    const auto r = runHost ("--load-state " + blob + " --info");
    ASSERT_EQ (r.exitCode, 0) << r.output;
    // The restored value appears after the default, as a value= field.
    EXPECT_NE (r.output.find (R"(name="Drive" label="driveKnob" min="0.0000" max="0.7889" default="0.2344" value="0.5000")"), std::string::npos) << r.output;
    EXPECT_NE (r.output.find (R"(name="High Pass" label="hpKnob" min="20.0" max="200.0" default="20.0" value="150.0")"), std::string::npos) << r.output;
    EXPECT_NE (r.output.find (R"(name="Ultra Mode" label="ultraButton" min="Off" max="On" default="Off" value="On")"), std::string::npos) << r.output;
}

TEST_F (BundleTest, HostReportsClearErrors)
{
    struct Case
    {
        std::string arguments;
        bool omitBundle;
        std::string message;
    };
    const std::string notAPlugin = home + "/not-a-plugin.vst3";
    // A folder with a .vst3 name but no plug-in inside it.
    std::system (("mkdir -p '" + notAPlugin + "'").c_str());
    // A file that has a .wav name but holds text.
    std::ofstream (home + "/bad.wav") << "not audio";

    // omitBundle is set for the cases that pass their own --plugin.
    const Case cases[] = {
        { "--plugin /nonexistent/Nothing.vst3 --info", true, "error: no plug-in bundle at /nonexistent/Nothing.vst3" },
        { "--plugin '" + notAPlugin + "' --info", true, "is not a VST3 plug-in" },
        { "--set noSuchParameter=1", false, "error: unknown parameter noSuchParameter" },
        { "--render " + home + "/out.wav --input " + home + "/bad.wav", false, "error: cannot read audio file" },
    };

    for (const auto& c : cases)
    {
        const auto r = runHost (c.arguments, c.omitBundle);
        // Any nonzero exit code counts; the message identifies the case.
        EXPECT_NE (r.exitCode, 0) << c.arguments;
        EXPECT_NE (r.output.find (c.message), std::string::npos) << c.arguments << "\n" << r.output;
    }
}

// A GNU unique symbol in the library makes the dynamic loader mark it NODELETE: a host that
// unloads the plug-in (a rescan, a plug-in manager) would keep its old code and statics.
TEST_F (BundleTest, LibraryExportsNoUniqueSymbols)
{
    // Path inside the VST3 bundle of the Linux x86-64 library.
    const auto library = std::string (DROMLITH_BUNDLE_DIR) + "/Contents/x86_64-linux/Dromlith3.so";
    // -W prints wide lines, so long symbol names are not cut off.
    const auto r = dromlith::test::runProgram ("readelf", "--dyn-syms -W '" + library + "'");
    ASSERT_EQ (r.exitCode, 0) << r.output;
    // Proves the symbol table was actually read, so an empty listing cannot pass the check below.
    ASSERT_NE (r.output.find ("GetPluginFactory"), std::string::npos) << r.output;

    std::string unique;
    // The empty prefix takes every line of the listing.
    for (const auto& line : linesStartingWith (r.output, ""))
        if (line.find (" UNIQUE ") != std::string::npos)
            unique += line + "\n";

    // Compared as a string so a failure prints each offending symbol line.
    EXPECT_EQ (unique, "");
}
