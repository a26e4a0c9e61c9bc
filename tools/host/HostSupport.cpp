#include "HostSupport.h"

#include <iostream>

namespace host
{
int fail (const juce::String& message)
{
    std::cerr << "error: " << message << std::endl;
    return 1;
}

// The VST3 wrapper numbers parameters by a hash of their string id; hosts only see the number.
juce::String vst3NumberForId (const juce::String& id)
{
    return juce::String ((juce::uint32) id.hashCode() & 0x7fffffffu);
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& key)
{
    const auto& params = plugin.getParameters();

    for (auto* p : params)
    {
        if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            if (withId->getParameterID() == vst3NumberForId (key) || withId->getParameterID() == key)
                return p;

        if (p->getName (256) == key)
            return p;
    }

    if (key.containsOnly ("0123456789") && key.isNotEmpty() && key.getIntValue() < params.size())
        return params[key.getIntValue()];

    return nullptr;
}

// A JUCE plug-in on Linux reports a latency change (restartComponent) from its own message thread;
// the host takes it in on its message loop. Run the loop a little so that the latency we print is
// the one a DAW would see.
void deliverPluginNotifications()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
}

void runMessageLoopFor (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

juce::String runCommand (const juce::StringArray& command, int timeoutMs)
{
    juce::ChildProcess process;

    if (! process.start (command, juce::ChildProcess::wantStdOut))
        return {};

    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (timeoutMs);
    return process.getExitCode() == 0 ? output : juce::String();
}

long residentKilobytes()
{
    const auto status = juce::File ("/proc/self/status").loadFileAsString();

    for (const auto& line : juce::StringArray::fromLines (status))
        if (line.startsWith ("VmRSS:"))
            return line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();

    return -1;
}
} // namespace host
