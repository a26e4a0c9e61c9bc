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

    /** Loads file into the state (asks with an open chooser when it does not exist); rebinds box.
        Only a regular file of at most PresetFileAccess::maxPresetFileSize bytes is read, and its
        bytes go through the processor's restoreState: a file that is refused changes nothing.
        Returns true when the state was replaced. */
    bool readPreset (juce::File file, PresetBox* box);
    /** Like readPreset with no box, but never asks: a file that is gone is simply not loaded (the
        preset bar's files come from a listing). */
    bool loadPreset (juce::File file);
    /** Loads entry index of presetFiles; -1 does nothing, an index past the end asks with a chooser. */
    void loadPresetAt (int index, PresetBox* box);

    void createDefaultPresetIfMissing();

    /** False when there is no preset folder (presets disabled: nothing is listed or written there). */
    bool hasPresetFolder() const noexcept { return presetDirectory != juce::File(); }

    /** The file of the current preset: the one loaded or saved last, as long as the state is still
        the one that load or save left (the same tree, with the same preset name); an empty File
        when the host has replaced the state or the name has changed since. */
    juce::File getCurrentPresetFile() const;
    /** The file that a load tried last (loaded or refused) or a save wrote, on the same condition;
        next and previous step from it. */
    juce::File getLastTriedPresetFile() const;
    /** Forgets both files (after the current preset's file has been deleted). */
    void forgetPresetFiles();

    //==============================================================================
    GuipluginAudioProcessor& processor;
    juce::AudioProcessorValueTreeState& valueTreeState;
    juce::Identifier presetModifiedId;
    juce::Identifier currentPresetId;
    juce::Array<juce::File> presetFiles;
    juce::File presetDirectory;
    juce::String presetExtension;

private:
    /** A file, and the state it went with. */
    struct FileMark
    {
        juce::File file;
        juce::ValueTree state;
        juce::var name;
    };

    FileMark markFor (const juce::File& file) const;
    juce::File fileIfStillCurrent (const FileMark& mark) const;
    bool applyPresetFile (const juce::File& file, PresetBox* box);

    FileMark currentFile, lastTriedFile;

    void setPresetProperties (juce::ValueTree::Listener* listenerToExclude, const juce::var& name, const juce::var& modified);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProcessorPresetManager)
};
