#include "ProcessorPresetManager.h"

#include "GuipluginAudioProcessor.h"
#include "PresetBox.h"

ProcessorPresetManager::ProcessorPresetManager (GuipluginAudioProcessor& p,
                                                juce::AudioProcessorValueTreeState& tree,
                                                juce::File folder,
                                                juce::String extension)
    : processor (p),
      valueTreeState (tree),
      presetModifiedId ("Preset_Has_Been_Modified"),
      currentPresetId ("Current_Selected_Preset"),
      presetDirectory (std::move (folder)),
      presetExtension (std::move (extension))
{
    if (! presetDirectory.exists())
        presetDirectory.createDirectory();

    valueTreeState.state.setProperty (currentPresetId, "Default", nullptr);
    valueTreeState.state.setProperty (presetModifiedId, false, nullptr);

    createDefaultPresetIfMissing();
}

ProcessorPresetManager::~ProcessorPresetManager() = default;

void ProcessorPresetManager::createDefaultPresetIfMissing()
{
    const auto defaultFile = presetDirectory.getChildFile ("Default" + presetExtension);

    if (! defaultFile.existsAsFile())
        writePreset (nullptr, defaultFile);
}

void ProcessorPresetManager::setPresetProperties (juce::ValueTree::Listener* listenerToExclude,
                                                  const juce::var& name,
                                                  const juce::var& modified)
{
    auto& state = valueTreeState.state;

    if (listenerToExclude != nullptr)
    {
        state.setPropertyExcludingListener (listenerToExclude, currentPresetId, name, nullptr);
        state.setPropertyExcludingListener (listenerToExclude, presetModifiedId, modified, nullptr);
    }
    else
    {
        state.setProperty (currentPresetId, name, nullptr);
        state.setProperty (presetModifiedId, modified, nullptr);
    }
}

bool ProcessorPresetManager::writePreset (juce::ValueTree::Listener* listenerToExclude, juce::File file)
{
    if (file == juce::File())
    {
        juce::FileChooser chooser ("Choose output file location...",
                                   presetDirectory.getNonexistentChildFile ("New Preset", presetExtension, true),
                                   "*" + presetExtension,
                                   true);

        if (! chooser.browseForFileToSave (true))
            return false;

        file = chooser.getResult();
    }

    // Remember the properties, so a write that fails can put them back.
    auto& state = valueTreeState.state;
    const auto previousName = state.getProperty (currentPresetId);
    const auto previousModified = state.getProperty (presetModifiedId);
    const auto hadName = state.hasProperty (currentPresetId);
    const auto hadModified = state.hasProperty (presetModifiedId);

    // The state is taken after the properties change, so the file carries its own name and "false".
    setPresetProperties (listenerToExclude, file.getFileNameWithoutExtension(), false);

    juce::MemoryBlock stateData;
    processor.getStateInformation (stateData);

    // Write beside the target and swap it in only when complete: a failed save must not destroy
    // the preset it was meant to replace.
    bool written = false;
    {
        juce::TemporaryFile temporary (file);

        if (auto stream = std::unique_ptr<juce::FileOutputStream> (temporary.getFile().createOutputStream (16384)))
        {
            written = stream->write (stateData.getData(), stateData.getSize());
            stream->flush();
            written = written && stream->getStatus().wasOk();
        }

        written = written && temporary.overwriteTargetFileWithTemporary();
    }

    if (! written)
    {
        auto restore = [&] (const juce::Identifier& id, bool had, const juce::var& value)
        {
            if (! had)
                state.removeProperty (id, nullptr);
            else if (listenerToExclude != nullptr)
                state.setPropertyExcludingListener (listenerToExclude, id, value, nullptr);
            else
                state.setProperty (id, value, nullptr);
        };

        restore (currentPresetId, hadName, previousName);
        restore (presetModifiedId, hadModified, previousModified);
    }

    return written;
}

bool ProcessorPresetManager::savePreset (juce::File file)
{
    return writePreset (nullptr, std::move (file));
}

void ProcessorPresetManager::readPreset (juce::File file, PresetBox* box)
{
    if (! file.exists())
    {
        juce::FileChooser chooser ("Choose preset...", presetDirectory, "*" + presetExtension, true);

        if (chooser.browseForFileToOpen())
            file = chooser.getResult();
    }

    juce::FileInputStream stream (file);

    if (! stream.openedOk())
        return;

    juce::MemoryBlock data;
    stream.readIntoMemoryBlock (data);
    processor.restoreState (data.getData(), (int) data.getSize());

    if (box != nullptr)
        box->bindToState();
}

void ProcessorPresetManager::loadPreset (juce::File file)
{
    readPreset (std::move (file), nullptr);
}

void ProcessorPresetManager::loadPresetAt (int index, PresetBox* box)
{
    if (index == -1)
        return;

    readPreset (juce::isPositiveAndBelow (index, presetFiles.size()) ? presetFiles.getReference (index) : juce::File(),
                box);
}
