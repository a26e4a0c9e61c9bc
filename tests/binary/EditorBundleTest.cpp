// The plug-in's editor opened from the built bundle by our host, in a window on the test display:
// what the X server shows of it, and opening and closing it many times.
#include "binary/HostRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <vector>
#include <regex>
#include <sstream>

using dromlith::test::runHost;

namespace
{
class EditorBundleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE (std::getenv ("DISPLAY"), nullptr) << "these tests need an X display (run tools/test.sh)";

        // A private HOME, and the shared settings file inside it instead of under /var.
        home = dromlith::test::makeTempFolder();
        setenv ("HOME", home.c_str(), 1);
        setenv ("DROMLITH3_SETTINGS_DIR", (home + "/common-settings").c_str(), 1);
    }

    void TearDown() override { std::system (("rm -rf '" + home + "'").c_str()); }

    void storeSizeRatio (const std::string& ratio)
    {
        std::system (("mkdir -p '" + home + "/common-settings'").c_str());
        std::ofstream (home + "/common-settings/Dromlith3.settings")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"sizeRatio\" val=\""
            << ratio << "\"/>\n</PROPERTIES>\n";
    }

    std::string home;
};

long numberAfter (const std::string& text, const std::string& label)
{
    std::smatch match;
    if (std::regex_search (text, match, std::regex (label + ": (-?[0-9]+)")))
        return std::stol (match[1]);
    return -999999;
}

std::string runCommand (const std::string& command)
{
    std::string output;
    if (auto* pipe = popen (command.c_str(), "r"))
    {
        char chunk[512];
        while (fgets (chunk, sizeof (chunk), pipe) != nullptr)
            output += chunk;
        pclose (pipe);
    }
    return output;
}
} // namespace

TEST_F (EditorBundleTest, ScreenshotAtHalfSizeShowsTheSkin)
{
    storeSizeRatio ("0.5");
    const auto png = home + "/editor.png";

    const auto r = runHost ("--editor-screenshot '" + png + "' --editor-ms 1500");
    ASSERT_EQ (r.exitCode, 0) << r.output;
    EXPECT_NE (r.output.find ("editor: 1275 x 514"), std::string::npos) << r.output;

    // Size and colours as ImageMagick reads the captured file: the real view, not an empty window.
    const auto identify = runCommand ("identify -format '%w %h %k' '" + png + "'");
    std::istringstream in (identify);
    int width = 0, height = 0, colours = 0;
    in >> width >> height >> colours;
    EXPECT_EQ (width, 1275) << identify;
    EXPECT_EQ (height, 514) << identify;
    EXPECT_GT (colours, 1000) << identify;
}

TEST_F (EditorBundleTest, OpeningAndClosingTwoHundredTimesLeavesNothingBehind)
{
    const auto r = runHost ("--editor-cycles 200");
    ASSERT_EQ (r.exitCode, 0) << r.output;
    EXPECT_EQ (numberAfter (r.output, "editor cycles"), 200) << r.output;

    // The only window that may stay is the hidden 1 x 1 message window a JUCE copy makes once.
    EXPECT_EQ (numberAfter (r.output, "x windows at end"), numberAfter (r.output, "x windows after warm-up")) << r.output;
    std::istringstream lines (r.output);
    for (std::string line; std::getline (lines, line);)
        if (line.find ("new x window:") != std::string::npos)
            EXPECT_NE (line.find (" 1x1+"), std::string::npos) << line;

    EXPECT_EQ (numberAfter (r.output, "host desktop components after"), 0) << r.output;

    // Memory after the first ten openings against the end: no growth per opening.
    const auto growth = numberAfter (r.output, "rss kB at end") - numberAfter (r.output, "rss kB after warm-up");
    EXPECT_LT (growth, 4096) << r.output;

    // 10 s after the last close the skin (about 200 MB) has gone again.
    const auto kept = numberAfter (r.output, "rss kB 10 s after the last close") - numberAfter (r.output, "rss kB before the first opening");
    EXPECT_LT (kept, 30 * 1024) << r.output;
}

//==============================================================================
// What the editor does to the parameters when a host opens it and automates the plug-in.
namespace
{
/** The blocks that --editor-automate prints, in order: each step's "ID host=H plugin=P" lines. */
std::vector<std::map<std::string, std::pair<double, double>>> stepValues (const std::string& output)
{
    std::vector<std::map<std::string, std::pair<double, double>>> steps;
    const std::regex valueLine ("^  (\\w+) host=(\\S+) plugin=(\\S+)$");
    std::istringstream lines (output);
    std::smatch match;

    for (std::string line; std::getline (lines, line);)
    {
        if (line.rfind ("after ", 0) == 0)
            steps.emplace_back();
        else if (! steps.empty() && std::regex_match (line, match, valueLine))
            steps.back()[match[1]] = { std::stod (match[2]), std::stod (match[3]) };
    }

    return steps;
}
} // namespace

TEST_F (EditorBundleTest, OpeningResizingAndClosingTheEditorChangesNoParameter)
{
    struct Case { const char* name; const char* settings; };
    const Case cases[] = {
        { "output set, link on", "--set outputKnob=0.3" },
        { "a saved session", "--set outputKnob=0.5545 --set driveKnob=0.6311 --set lpKnob=12000 --set intrimKnob=-3.5" },
        { "two types on", "--set typeP1button=1 --set linkOnOfFButton=0 --set drymixKnob=40" },
        { "all types on", "--set typeP1button=1 --set typeP2button=1 --set overDriveButton=0" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto r = runHost (std::string (c.settings) + " --editor-state-check --editor-ms 400");
        ASSERT_EQ (r.exitCode, 0) << r.output;
        EXPECT_EQ (numberAfter (r.output, "plugin parameters read"), 14) << r.output;
        EXPECT_NE (r.output.find ("state unchanged: yes"), std::string::npos) << r.output;
        EXPECT_EQ (r.output.find ("parameter changed"), std::string::npos) << r.output;
    }
}

TEST_F (EditorBundleTest, HostAutomationOfTheTypesLeavesHostAndPluginAgreeing)
{
    // Each step, with the plug-in's T, P1, P2 afterwards: switching one on switches the others off.
    struct Step { const char* set; int t, p1, p2; };
    const Step steps[] = {
        { "typeP1button=1", 0, 1, 0 },
        { "typeP1button=0", 0, 0, 0 },
        { "typeP2button=1", 0, 0, 1 },
        { "typeTbutton=1", 1, 0, 0 },
        { "typeP2button=1", 0, 0, 1 },
        { "typeP1button=1", 0, 1, 0 },
        { "typeTbutton=1", 1, 0, 0 },
    };

    std::string arguments = "--editor-ms 300";
    for (const auto& s : steps)
        arguments += std::string (" --editor-automate ") + s.set;

    const auto r = runHost (arguments);
    ASSERT_EQ (r.exitCode, 0) << r.output;

    const auto values = stepValues (r.output);
    ASSERT_EQ (values.size(), std::size (steps)) << r.output;

    for (size_t i = 0; i < values.size(); ++i)
    {
        const auto& s = steps[i];
        SCOPED_TRACE (std::to_string (i) + ": " + s.set);
        ASSERT_EQ (values[i].size(), 14u) << r.output;

        for (const auto& [id, expected] : std::vector<std::pair<std::string, int>> { { "typeTbutton", s.t },
                                                                                      { "typeP1button", s.p1 },
                                                                                      { "typeP2button", s.p2 } })
        {
            const auto [host, plugin] = values[i].at (id);
            EXPECT_EQ (host, plugin) << id;
            EXPECT_EQ (plugin, expected) << id;
        }
    }
}

// Two instances with their editors open, as on two tracks of a DAW; the second's editor is closed
// and the instance deleted. The first editor goes on taking clicks and repainting: the click on a
// type toggle switches the parameter, and the toggle's picture changes on screen.
TEST_F (EditorBundleTest, RemovingAnotherInstanceLeavesTheEditorWorking)
{
    const auto r = runHost ("--remove-second-instance");
    ASSERT_EQ (r.exitCode, 0) << r.output;
    ASSERT_NE (r.output.find ("second instance removed"), std::string::npos) << r.output;

    for (const auto& [label, id] : { std::pair<std::string, std::string> { "before removal", "typeP1button" },
                                     { "after removal", "typeP2button" } })
    {
        SCOPED_TRACE (label);
        std::smatch match;
        ASSERT_TRUE (std::regex_search (r.output, match, std::regex (label + " click: " + id
                                                                     + " (\\S+) -> (\\S+), pixels changed: (-?[0-9]+)")))
            << r.output;
        EXPECT_EQ (std::stod (match[1].str()), 0.0) << r.output;
        EXPECT_EQ (std::stod (match[2].str()), 1.0) << r.output;
        EXPECT_GT (std::stol (match[3].str()), 500) << r.output;
    }
}
