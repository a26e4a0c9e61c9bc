#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class GuipluginAudioProcessor;
class PresetBox;

//==============================================================================
/** The preset file store: a preset file holds exactly the plug-in state bytes. Knows the preset
    folder and extension, writes and reads files, and keeps the two preset properties on the state
    tree. Listing, sorting and deleting are left to the preset bar and the combo box.

    Message thread only; file choosers run modal loops.
*/
class ProcessorPresetManager
{
public:
    /** Creates the folder when missing, resets the preset properties, writes "Default" when missing. */
    ProcessorPresetManager (GuipluginAudioProcessor& processor,
                            juce::AudioProcessorValueTreeState& valueTreeState,
                            juce::File folder,
                            juce::String extension);
    ~ProcessorPresetManager();

    /** Saves the current state to file (asks with a save chooser when file is empty). The two preset
        properties are set before the state is taken, so the file carries its own name; listener,
        when given, is not told of them. A failed write leaves any old file and the properties as
        they were. Returns true when the file was written. */
    bool writePreset (juce::ValueTree::Listener* listenerToExclude, juce::File file);
    /** writePreset with no listener to exclude. */
    bool savePreset (juce::File file);

    /** Loads file into the state (asks with an open chooser when it does not exist); rebinds box. */
    void readPreset (juce::File file, PresetBox* box);
    /** readPreset with no box. */
    void loadPreset (juce::File file);
    /** Loads entry index of presetFiles; -1 does nothing, an index past the end asks with a chooser. */
    void loadPresetAt (int index, PresetBox* box);

    void createDefaultPresetIfMissing();

    //==============================================================================
    GuipluginAudioProcessor& processor;
    juce::AudioProcessorValueTreeState& valueTreeState;
    juce::Identifier presetModifiedId;
    juce::Identifier currentPresetId;
    juce::Array<juce::File> presetFiles;
    juce::File presetDirectory;
    juce::String presetExtension;

private:
    void setPresetProperties (juce::ValueTree::Listener* listenerToExclude, const juce::var& name, const juce::var& modified);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProcessorPresetManager)
};
