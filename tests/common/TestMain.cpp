// Entry point of every in-process test executable: a private HOME for the whole run, then JUCE's
// GUI and message manager once, as a host would provide them.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
int xErrorsOutsideTests = 0;

// Stands in for a host's X error handler (a GTK host's exits): any X error that reaches it fails the
// running test, naming the request and the resource, instead of ending the whole run.
int failOnXError (Display* display, XErrorEvent* event)
{
    char text[128] = {};
    XGetErrorText (display, event->error_code, text, sizeof (text));

    const auto message = std::string ("X error reached the host's handler: ") + text
                       + " (request " + std::to_string (event->request_code) + "." + std::to_string (event->minor_code)
                       + ", resource 0x" + juce::String::toHexString ((juce::int64) event->resourceid).toStdString() + ")";
    std::fprintf (stderr, "%s\n", message.c_str());

    if (::testing::UnitTest::GetInstance()->current_test_info() != nullptr)
        ADD_FAILURE() << message;
    else
        ++xErrorsOutsideTests;

    return 0;
}
} // namespace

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
    XSetErrorHandler (failOnXError);
    juce::ScopedJuceInitialiser_GUI juce;
    const auto result = RUN_ALL_TESTS();
    juce::DeletedAtShutdown::deleteAll();
    return result != 0 || xErrorsOutsideTests > 0 ? 1 : 0;
}
