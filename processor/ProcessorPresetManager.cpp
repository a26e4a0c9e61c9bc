/*
 * Saves and loads presets as files holding the processor's whole state, and keeps two properties
 * in the state tree: the current preset's name and its modified flag. A save writes through a
 * temporary file that is swapped in only when complete. A load goes through
 * PresetFileAccess::readPresetFile and then processor.restoreState. Both run under the processor's
 * state lock. FileMarks record a file together with the state tree and preset name at that moment,
 * so the getters give a file only while that tree and that name are unchanged.
 */
#include "ProcessorPresetManager.h"

#include "GuipluginAudioProcessor.h"
#include "PresetBox.h"
#include "PresetFileAccess.h"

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
    // Without a preset folder nothing is created anywhere.
    if (hasPresetFolder() && ! presetDirectory.exists())
        presetDirectory.createDirectory();

    // These are set even when there is no preset folder, so the state always carries both
    // properties.
    valueTreeState.state.setProperty (currentPresetId, "Default", nullptr);
    valueTreeState.state.setProperty (presetModifiedId, false, nullptr);

    createDefaultPresetIfMissing();

    // The preset "Default" is current, so its file is the one Delete removes.
    if (hasPresetFolder())
    {
        const auto defaultFile = presetDirectory.getChildFile ("Default" + presetExtension);

        // The Default file is marked only when it exists, since the write above may have failed.
        // The mark holds the name "Default", so Delete targets this file until the name or the
        // state tree changes.
        if (defaultFile.existsAsFile())
            currentFile = lastTriedFile = markFor (defaultFile);
    }
}

ProcessorPresetManager::~ProcessorPresetManager() = default;

void ProcessorPresetManager::createDefaultPresetIfMissing()
{
    if (! hasPresetFolder())
        return;

    const auto defaultFile = presetDirectory.getChildFile ("Default" + presetExtension);

    // A non-empty file with no excluded listener: no chooser opens, and every listener hears the
    // property change.
    if (! defaultFile.existsAsFile())
        writePreset (nullptr, defaultFile);
}

// When listenerToExclude is given, the listener that caused the change is not notified of its own
// edit; every other listener still is.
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
    // An empty file asks the user for one. This needs a preset folder to start the chooser in, and
    // cancelling returns false with nothing changed.
    if (file == juce::File())
    {
        if (! hasPresetFolder())
            return false;

        juce::FileChooser chooser ("Choose output file location...",
                                   presetDirectory.getNonexistentChildFile ("New Preset", presetExtension, true),
                                   "*" + presetExtension,
                                   true);

        if (! chooser.browseForFileToSave (true))
            return false;

        file = chooser.getResult();
    }

    // A host's state call waits for the whole save (a small file), not for the chooser above.
    const juce::ScopedLock stateGuard (processor.getStateLock());

    // Remember the properties, so a write that fails can put them back.
    auto& state = valueTreeState.state;
    const auto previousName = state.getProperty (currentPresetId);
    const auto previousModified = state.getProperty (presetModifiedId);
    // The has-flags are kept apart from the values because a missing property reads as a void var,
    // which could not be told apart from a stored one when restoring.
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
        // The temporary file sits beside the target. It is removed when the block ends unless it
        // was swapped in, and a failed write never touches the target.
        juce::TemporaryFile temporary (file);

        if (auto stream = std::unique_ptr<juce::FileOutputStream> (temporary.getFile().createOutputStream (16384)))
        {
            written = stream->write (stateData.getData(), stateData.getSize());
            // The flush comes before the status check, so errors in the buffered write show up in
            // getStatus.
            stream->flush();
            written = written && stream->getStatus().wasOk();
        }

        written = written && temporary.overwriteTargetFileWithTemporary();
    }

    if (written)
    {
        // Both marks now point at the saved file, with its new name and the current tree.
        currentFile = lastTriedFile = markFor (file);
    }
    else
    {
        auto restore = [&] (const juce::Identifier& id, bool had, const juce::var& value)
        {
            // A property that was absent before the save is removed, not set to void.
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

bool ProcessorPresetManager::readPreset (juce::File file, PresetBox* box)
{
    // The check goes through PresetFileAccess, so names with escaped bytes are found. An empty
    // File fails the check and opens the chooser; if the chooser is cancelled, file keeps its old
    // value and applyPresetFile refuses it or fails to read it.
    if (! PresetFileAccess::exists (file))
    {
        juce::FileChooser chooser ("Choose preset...", presetDirectory, "*" + presetExtension, true);

        if (chooser.browseForFileToOpen())
            file = chooser.getResult();
    }

    return applyPresetFile (file, box);
}

bool ProcessorPresetManager::loadPreset (juce::File file)
{
    return applyPresetFile (file, nullptr);
}

bool ProcessorPresetManager::applyPresetFile (const juce::File& file, PresetBox* box)
{
    // An empty file returns false before any mark is touched.
    if (file == juce::File())
        return false;

    // The lock is held across both the read and the restore, so anything else taking it sees the
    // state either before or after the restore.
    const juce::ScopedLock stateGuard (processor.getStateLock());
    juce::MemoryBlock data;
    const auto loaded = PresetFileAccess::readPresetFile (file, data)
                        && processor.restoreState (data.getData(), (int) data.getSize());

    if (loaded)
    {
        // The mark is taken after the restore, so it records the restored tree and name.
        currentFile = markFor (file);

        if (box != nullptr)
            box->bindToState();
    }

    // Every attempt is recorded here, including failed ones, while currentFile moves only when a
    // load succeeds.
    lastTriedFile = markFor (file);
    return loaded;
}

ProcessorPresetManager::FileMark ProcessorPresetManager::markFor (const juce::File& file) const
{
    const juce::ScopedLock stateGuard (processor.getStateLock());
    // The lock makes the tree and the name be read together. ValueTree compares by its shared
    // object, so the mark goes stale when the tree is replaced, not only when the name changes.
    return { file, valueTreeState.state, valueTreeState.state.getProperty (currentPresetId) };
}

juce::File ProcessorPresetManager::fileIfStillCurrent (const FileMark& mark) const
{
    const juce::ScopedLock stateGuard (processor.getStateLock());
    const auto& state = valueTreeState.state;

    // An empty mark, a different tree or a changed name all give an empty File.
    if (mark.file == juce::File() || state != mark.state || state.getProperty (currentPresetId) != mark.name)
        return {};

    return mark.file;
}

juce::File ProcessorPresetManager::getCurrentPresetFile() const
{
    return fileIfStillCurrent (currentFile);
}

juce::File ProcessorPresetManager::getLastTriedPresetFile() const
{
    return fileIfStillCurrent (lastTriedFile);
}

void ProcessorPresetManager::forgetPresetFiles()
{
    // After this, both getters return an empty File until the next save or load.
    currentFile = lastTriedFile = {};
}

void ProcessorPresetManager::loadPresetAt (int index, PresetBox* box)
{
    // -1 is ignored. Any other index out of range hands readPreset an empty File, which opens the
    // chooser.
    if (index == -1)
        return;

    readPreset (juce::isPositiveAndBelow (index, presetFiles.size()) ? presetFiles.getReference (index) : juce::File(),
                box);
}
