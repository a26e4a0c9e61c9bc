// State calls as a DAW makes them: while audio runs, from a worker thread holding the host's lock,
// and a validating host's check that a state restores every parameter.
#pragma once

#include "HostOptions.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace host
{
/** While an audio thread processes, o.stateRounds rounds of automating, saving, loading and preparing
    again, with the editor never opened, open, then closed; prints the rounds, the blocks processed
    and the latency at the end. Returns 0, or 1 when the plug-in lacks the parameters or an editor. */
int loadStatesWhileProcessing (juce::AudioPluginInstance& plugin, const Options& o, double rate, int channels);

/** o.stateCallTimes rounds of state and set-up calls from a worker thread under the host's lock, in
    five phases of the editor and the UI thread; prints min / median / max ms per call kind.
    Returns 0, or 1 when the plug-in lacks ultraButton or an editor. */
int timeStateCallsFromAWorker (juce::AudioPluginInstance& plugin, const Options& o, double rate);

/** A validating host's restoration check with values seeded by seed; prints every mismatch and the
    verdict. Returns 0 when every parameter and the state itself were restored, 2 otherwise. */
int checkStateRestoration (juce::AudioPluginInstance& plugin, int seed);
} // namespace host
