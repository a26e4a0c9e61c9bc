#include "editor/WebPageLauncher.h"

#if JUCE_LINUX || JUCE_BSD
 #include <cerrno>
 #include <string>
 #include <sys/wait.h>
 #include <unistd.h>

extern char** environ;
#endif

juce::String WebPageLauncher::getOpenerCommand (const juce::String& address)
{
    // Single quotes keep the shell from reading anything in the address.
    const auto quoted = "'" + address.replace ("'", "'\\''") + "'";

    juce::StringArray commands;

    for (auto* opener : { "xdg-open", "/etc/alternatives/x-www-browser", "firefox", "mozilla", "google-chrome",
                          "chromium-browser", "opera", "konqueror" })
        commands.add (juce::String (opener) + " " + quoted);

    return commands.joinIntoString (" || ");
}

bool WebPageLauncher::open (const juce::URL& url)
{
   #if JUCE_LINUX || JUCE_BSD
    // Everything the children need is made before forking: after a fork in a threaded process
    // only async-signal-safe calls are allowed.
    const std::string command = getOpenerCommand (url.toString (true)).toStdString();
    const char* const arguments[] = { "/bin/sh", "-c", command.c_str(), nullptr };

    const auto child = fork();

    if (child < 0)
        return false;

    if (child == 0)
    {
        const auto opener = fork();

        if (opener == 0)
        {
            setsid();
            execve (arguments[0], const_cast<char* const*> (arguments), environ);
            _exit (127);
        }

        _exit (opener < 0 ? 1 : 0);
    }

    int status = 0;

    while (waitpid (child, &status, 0) < 0)
        if (errno != EINTR)
            return false;

    return WIFEXITED (status) && WEXITSTATUS (status) == 0;
   #else
    return url.launchInDefaultBrowser();
   #endif
}
