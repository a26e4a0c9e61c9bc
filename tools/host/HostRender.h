// What the host prints of the plug-in, and rendering audio through it: generated signals, parameter
// changes at given samples, the WAV file written.
#pragma once

#include "HostOptions.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace host
{
/** Prints name, vendor, version, category, format, uid, MIDI, buses and which layouts the plug-in
    accepts. Layouts are asked before the plug-in is activated: an active VST3 processor cannot be asked. */
void printIdentity (juce::AudioPluginInstance& plugin, const juce::PluginDescription& desc);

/** Prints the latency in samples and every parameter (index, name, label, range, default, value, VST3 id). */
void printLatencyAndParameters (juce::AudioPluginInstance& plugin);

// Far beyond any test's signal (23 minutes at 48 kHz), and still an int.
inline constexpr double maxGeneratedSamples = 1 << 26;

/** The number of samples of a generated signal; 0 when it would be longer than the host makes. */
int generatedLength (const Options& o, double rate);

/** The generated signal the options ask for (--signal, --frequency, --level, --seconds) at this rate. */
juce::AudioBuffer<float> makeSignal (const Options& o, double rate, int channels);

// A change made during a render, from a sample on: a parameter's plain value, or the host's own
// bypass (no parameter), which a host applies by calling processBlockBypassed instead.
struct ChangeAt
{
    int sample = 0;
    juce::AudioProcessorParameter* parameter = nullptr;
    juce::String value;
};

/** The --at changes in the order of their samples; sets error for the first that is not valid. */
std::vector<ChangeAt> parseChanges (juce::AudioPluginInstance& plugin, const juce::StringArray& specs, juce::String& error);

/** Processes the warm-up blocks, then audio in blocks split at the changes, and writes the result to
    o.renderOut as a 32-bit float WAV file. Returns 0, or 1 (after printing the fault) when it cannot write. */
int render (juce::AudioPluginInstance& plugin, const Options& o, juce::AudioBuffer<float> audio, double rate,
            const std::vector<ChangeAt>& changes);
} // namespace host
