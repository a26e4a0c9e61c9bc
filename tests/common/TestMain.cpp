// Entry point of every in-process test executable: a private HOME for the whole run, then JUCE's
// GUI and message manager once, as a host would provide them.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <string>

int main (int argc, char** argv)
{
    // Presets live under ~/Documents and settings under the home folder: never let a test run
    // touch the real user's files, even when started by hand.
    std::string homeTemplate = "/tmp/dromlith-test-home-XXXXXX";
    if (auto* home = mkdtemp (homeTemplate.data()))
        setenv ("HOME", home, 1);
    else
        return 2;

    // The editor's shared settings file would go under /var (writable when run as root).
    setenv ("DROMLITH3_SETTINGS_DIR", (homeTemplate + "/common-settings").c_str(), 1);

    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    const auto result = RUN_ALL_TESTS();
    juce::DeletedAtShutdown::deleteAll();
    return result;
}
