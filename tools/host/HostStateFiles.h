// State files and component states of the hosted plug-in.
//
// A state blob of the hosted VST3 plug-in is JUCE's binary XML ("VC2!", a length, the text) of a
// VST3PluginState element whose children hold the component's and the controller's data, each as
// JUCE's "size.base64" text. JUCE decodes that text by allocating the size it states before
// reading anything, so a damaged size aborts the host or stalls it for minutes: check it first.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstddef>

namespace host
{
/** Whether the XML text nests its elements deeper than maxDepth. The framework's XML reader
    recurses once per level and overflows the stack on a few ten thousand levels. Comments, CDATA,
    declarations and processing instructions do not nest; quoted attribute values are skipped. */
bool isNestedDeeperThan (const char* text, size_t length, int maxDepth);

/** Why blob is not a state file this host can load, or an empty string when it is one. */
juce::String findStateFileDamage (const juce::MemoryBlock& blob);

/** Hands raw bytes to the plug-in's IComponent::setState: JUCE's VST3 hosting passes the decoded
    "IComponent" part of a state blob to it unchanged. Returns how long the plug-in took, in ms. */
double loadComponentState (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& raw);

/** The bytes the plug-in's IComponent::getState wrote: the decoded "IComponent" part of the
    host's state blob; empty when there is none. */
juce::MemoryBlock readComponentState (juce::AudioPluginInstance& plugin);

/** Loads each file of the folder (in name order, skipping *.after) as the plug-in's component state,
    each time starting from the state the plug-in had before the first, and writes the component
    state right after the load beside it, as NAME.after. Prints each load's time.
    Returns 0, or 1 (after printing the fault) when a file cannot be read or written. */
int tryComponentStates (juce::AudioPluginInstance& plugin, const juce::File& folder);
} // namespace host
