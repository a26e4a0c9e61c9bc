#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/** Opens a web page in the system's browser without leaving a child process behind in the host.

    The framework's launcher forks a shell that runs the desktop's opener and never waits for it,
    so every launch leaves a defunct child in the host process. Here the opener runs in a
    grandchild, in a session of its own; the child in between exits at once and is waited for, so
    the opener belongs to the system's init process, which reaps it. The openers tried are the
    framework's: xdg-open, then the usual browsers, each when the one before fails.
*/
struct WebPageLauncher
{
    /** Starts the opener for url; true when it could be started (not whether a page showed).
        Message thread; blocks only while the child in between forks. */
    static bool open (const juce::URL& url);

    /** The shell command line that open runs, the address quoted for the shell. */
    static juce::String getOpenerCommand (const juce::String& address);
};
