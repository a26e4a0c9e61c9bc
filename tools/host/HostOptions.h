// The command line of DromlithHost: what it asks for, and the text --help prints.
#pragma once

#include <juce_core/juce_core.h>

namespace host
{
/** Every option of the command line; a File left empty or a count of 0 means the step is not asked for. */
struct Options
{
    juce::File plugin, renderOut, input, loadState, saveState, loadComponentState, saveComponentState;
    juce::File tryComponentStates;
    juce::StringArray sets, normalisedSets, changesAt;
    juce::String signal = "sine";
    double frequency = 440.0, level = 0.5, seconds = 1.0, rate = 0.0;
    int block = 512, channels = 0, warmupBlocks = 0;
    int announceBlock = 0; // the block size the plug-in is prepared for; 0: --block
    bool info = false;
    juce::File editorScreenshot;
    int editorMs = 2000, editorCycles = 0;
    bool editorStateCheck = false;
    juce::StringArray editorAutomation;
    int stateRounds = 0;
    bool removeSecondInstance = false;
    int stateCallTimes = 0;
    int restorationSeed = -1;
};

/** The usage text printed on standard error for --help and after a command-line fault. */
extern const char* const usageText;

/** Reads the command line (without the program name) into o. Returns false when it cannot be run,
    with error set to the fault, or to "help" for --help and -h. */
bool parseArguments (const juce::StringArray& args, Options& o, juce::String& error);
} // namespace host
