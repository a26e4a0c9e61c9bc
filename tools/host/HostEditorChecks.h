// Checks made with the plug-in's editor open: screenshots, open/close cycles, what the editor does
// to the state, host automation while it is open, and a second instance removed beside it.
#pragma once

#include "HostOptions.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace host
{
/** Opens the editor for o.editorMs, saves what the X server shows of it to o.editorScreenshot and
    prints its size. Returns 0, or 1 (after printing the fault) when there is no editor or no picture. */
int takeEditorScreenshot (juce::AudioPluginInstance& plugin, const Options& o);

/** Opens and closes the editor o.editorCycles times, the first time until the plug-in's skin has
    been decoded; prints X window counts, the host's desktop components and resident memory before
    the first opening, after a warm-up, at the end and 10 s after the last close. Returns 0, or 1
    without an editor. */
int cycleEditor (juce::AudioPluginInstance& plugin, const Options& o);

/** Opens the editor, resizes it, closes it, opens and closes it again; prints whether the state blob,
    the plug-in's and the host's parameter values changed. Returns 0, or 1 without an editor. */
int checkEditorLeavesStateAlone (juce::AudioPluginInstance& plugin, const Options& o);

/** With the editor open, applies each of o.editorAutomation as host automation and prints every
    parameter as the host and the plug-in hold it. Returns 0, or 1 for an unknown parameter or no editor. */
int automateWithEditorOpen (juce::AudioPluginInstance& plugin, const Options& o);

/** Opens this plug-in's editor and a second instance's, clicks a type toggle in the first, removes the
    second, clicks another; prints what each click changed. Returns 0, or 1 when it cannot be set up. */
int removeSecondInstance (juce::AudioPluginInstance& plugin, juce::AudioPluginFormat& format,
                          const juce::PluginDescription& description, double rate, int block);
} // namespace host
