// Small helpers every part of DromlithHost uses: error reports, parameter look-up, the message loop
// and the process's own surroundings.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace host
{
/** Prints "error: message" on standard error. Returns 1, the exit code of a failed run. */
int fail (const juce::String& message);

/** The number the VST3 wrapper gives the parameter with this string id (a hash of it); hosts only see the number. */
juce::String vst3NumberForId (const juce::String& id);

/** The plug-in's parameter with this string id, VST3 number, name or index; nullptr when there is none. */
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& key);

/** Runs the message loop 300 ms so that what the plug-in reported from its own message thread
    (a latency change) has reached the host, as it would in a DAW. Message thread only. */
void deliverPluginNotifications();

/** Runs the message loop for the given milliseconds. Message thread only. */
void runMessageLoopFor (int milliseconds);

/** Runs a command line and returns its standard output; empty when it could not run or failed. */
juce::String runCommand (const juce::StringArray& command, int timeoutMs = 20000);

/** Resident memory of this process in kB; -1 when it cannot be read. */
long residentKilobytes();
} // namespace host
