// DromlithHost: a small command-line VST3 host. It loads a built .vst3 bundle the way a DAW does
// (through JUCE's VST3 hosting, not by linking the plug-in's code), prints what the host sees, sets
// parameters, renders audio through the plug-in and saves or restores state blobs.
//
// This file runs the steps the command line asks for, in their order; the steps themselves are in
// HostOptions (the command line), HostStateFiles, HostRender, HostEditorChecks and HostStateRounds.
#include "HostEditorChecks.h"
#include "HostOptions.h"
#include "HostRender.h"
#include "HostStateFiles.h"
#include "HostStateRounds.h"
#include "HostSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace host
{
namespace
{
// Runs every step in one fixed order, whatever the order of the options: parse, read the input,
// load, restore state, set parameters, choose buses, prepare, run the checks and the render,
// release, then save. Setup failures return through fail at once. The later steps chain through
// result, so each runs only while every step before it returned 0, and releaseResources runs
// either way.
int run (const juce::StringArray& args)
{
    Options o;
    juce::String error;

    // parseArguments reports --help as a false result with the error "help". Usage goes to stderr
    // in both cases, but help exits with 0 while a real parse error goes through fail.
    if (! parseArguments (args, o, error))
    {
        std::cerr << usageText;
        return error == "help" ? 0 : fail (error);
    }

    if (! o.plugin.exists())
        return fail ("no plug-in bundle at " + o.plugin.getFullPathName());

    // Read the input first, so a bad file is reported before the plug-in is loaded.
    juce::AudioBuffer<float> inputAudio;
    double inputRate = 0.0;

    // The input is read only when rendering with --input. Otherwise inputAudio keeps zero
    // channels, which later selects the generated signal and the default channel count.
    if (o.renderOut != juce::File() && o.input != juce::File())
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (o.input));

        if (reader == nullptr)
            return fail ("cannot read audio file " + o.input.getFullPathName());

        inputRate = reader->sampleRate;
        // A file with more than two channels is read as its first two, so the count is 1 or 2. The
        // last read flag asks for a right channel only when there is one.
        const auto fileChannels = (int) juce::jlimit (1u, 2u, reader->numChannels);
        inputAudio.setSize (fileChannels, (int) reader->lengthInSamples);
        reader->read (&inputAudio, 0, (int) reader->lengthInSamples, 0, true, fileChannels > 1);
    }

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, o.plugin.getFullPathName());

    if (types.isEmpty())
        return fail (o.plugin.getFullPathName() + " is not a VST3 plug-in");

    // Rate precedence is --rate, then the input file's rate, then 48000. For example, no --rate
    // and a 44100 Hz input give 44100.
    const auto rate = o.rate > 0.0 ? o.rate : (inputRate > 0.0 ? inputRate : 48000.0);

    // Only a render without an input file generates audio. A generated length of 0 is reported as
    // more than maxGeneratedSamples, and this happens before the plug-in is instantiated.
    if (o.renderOut != juce::File() && inputAudio.getNumChannels() == 0 && generatedLength (o, rate) == 0)
        return fail ("--seconds " + juce::String (o.seconds) + " at " + juce::String (rate) + " Hz is more than "
                     + juce::String ((juce::int64) maxGeneratedSamples) + " samples");
    // The parser accepts only 0, 1 or 2. Here 0 means the input file's 1 or 2 channels, or stereo
    // when there is no file.
    const auto channels = o.channels != 0 ? o.channels : (inputAudio.getNumChannels() > 0 ? inputAudio.getNumChannels() : 2);

    // The instance is created and prepared for this size. With --announce-block it differs from
    // o.block, which still reaches the later steps through o.
    const auto preparedBlock = o.announceBlock > 0 ? o.announceBlock : o.block;
    juce::String loadError;
    auto plugin = format.createInstanceFromDescription (*types[0], rate, preparedBlock, loadError);

    if (plugin == nullptr)
        return fail ("cannot instantiate " + o.plugin.getFullPathName() + ": " + loadError);

    // The state blob goes in first, then the component state, then --set and --set-normalised.
    // Each later step therefore overrides what the earlier ones left in the parameters.
    if (o.loadState != juce::File())
    {
        juce::MemoryBlock blob;
        if (! o.loadState.loadFileAsData (blob))
            return fail ("cannot read state file " + o.loadState.getFullPathName());

        // A damaged file is refused here, so such a blob never reaches setStateInformation.
        const auto damage = findStateFileDamage (blob);
        if (damage.isNotEmpty())
            return fail ("state file " + o.loadState.getFullPathName() + " is damaged: " + damage);

        plugin->setStateInformation (blob.getData(), (int) blob.getSize());
    }

    if (o.loadComponentState != juce::File())
    {
        juce::MemoryBlock raw;
        if (! o.loadComponentState.loadFileAsData (raw))
            return fail ("cannot read component state file " + o.loadComponentState.getFullPathName());
        std::cout << "component state loaded in " << juce::String (loadComponentState (*plugin, raw), 1) << " ms\n";
        std::cout.flush();
    }

    if (o.tryComponentStates != juce::File())
        if (const auto result = tryComponentStates (*plugin, o.tryComponentStates); result != 0)
            return result;

    // Each entry is split at its first "=" and trimmed: "Drive=12" gives key "Drive" and plain
    // value "12". An entry without "=" is refused as an unknown parameter, and the first refusal
    // ends the run.
    for (const auto& assignment : o.sets)
    {
        const auto key = assignment.upToFirstOccurrenceOf ("=", false, false).trim();
        const auto value = assignment.fromFirstOccurrenceOf ("=", false, false).trim();
        auto* param = findParameter (*plugin, key);

        if (param == nullptr || ! assignment.contains ("="))
            return fail ("unknown parameter " + key);

        param->setValueNotifyingHost (param->getValueForText (value));
    }

    // Timed changes are parsed after the --set values, against the live parameters. error is
    // reused: parseArguments left it empty when it succeeded, so any text in it now comes from
    // parseChanges.
    const auto changes = parseChanges (*plugin, o.changesAt, error);

    if (error.isNotEmpty())
        return fail (error);

    for (const auto& assignment : o.normalisedSets)
    {
        const auto key = assignment.upToFirstOccurrenceOf ("=", false, false).trim();
        auto* param = findParameter (*plugin, key);

        if (param == nullptr || ! assignment.contains ("="))
            return fail ("unknown parameter " + key);

        // The float is passed on without clamping or checks, which is how the usage text's nan and
        // inf reach the parameter.
        param->setValueNotifyingHost (assignment.fromFirstOccurrenceOf ("=", false, false).trim().getFloatValue());
    }

    // One input bus and one output bus, both mono or both stereo, set before prepareToPlay.
    const auto layoutSet = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (layoutSet);
    layout.outputBuses.add (layoutSet);

    if (! plugin->setBusesLayout (layout))
        return fail ("the plug-in refuses " + layoutSet.getDescription());

    // Info is shown with --info, or when no action option is given. Setup-only options such as
    // --set or --load-state still leave it on.
    const auto showInfo = o.info || (o.renderOut == juce::File() && o.saveState == juce::File()
                                     && o.editorScreenshot == juce::File() && o.editorCycles <= 0
                                     && ! o.editorStateCheck && o.editorAutomation.isEmpty()
                                     && o.saveComponentState == juce::File() && o.stateRounds <= 0
                                     && o.stateCallTimes <= 0 && o.restorationSeed < 0
                                     && o.tryComponentStates == juce::File() && ! o.removeSecondInstance);

    if (showInfo)
        printIdentity (*plugin, *types[0]);

    plugin->prepareToPlay (rate, preparedBlock);
    deliverPluginNotifications();

    // Printed after prepareToPlay and the delivered notifications, so the latency shown is the
    // prepared plug-in's.
    if (showInfo)
        printLatencyAndParameters (*plugin);

    int result = 0;

    if (o.editorScreenshot != juce::File())
        result = takeEditorScreenshot (*plugin, o);

    if (result == 0 && o.editorCycles > 0)
        result = cycleEditor (*plugin, o);

    if (result == 0 && o.editorStateCheck)
        result = checkEditorLeavesStateAlone (*plugin, o);

    if (result == 0 && ! o.editorAutomation.isEmpty())
        result = automateWithEditorOpen (*plugin, o);

    if (result == 0 && o.removeSecondInstance)
        result = removeSecondInstance (*plugin, format, *types[0], rate, preparedBlock);

    if (result == 0 && o.stateRounds > 0)
        result = loadStatesWhileProcessing (*plugin, o, rate, channels);

    if (result == 0 && o.stateCallTimes > 0)
        result = timeStateCallsFromAWorker (*plugin, o, rate);

    if (result == 0 && o.restorationSeed >= 0)
        result = checkStateRestoration (*plugin, o.restorationSeed);

    if (result == 0 && o.renderOut != juce::File())
    {
        auto audio = inputAudio.getNumChannels() > 0 ? inputAudio : makeSignal (o, rate, channels);

        // Each channel copies source channel min(ch, n - 1). A mono file with --channels 2 fills
        // both channels from channel 0; a stereo file with --channels 1 keeps only the left
        // channel.
        if (audio.getNumChannels() != channels)
        {
            juce::AudioBuffer<float> adapted (channels, audio.getNumSamples());
            for (int ch = 0; ch < channels; ++ch)
                adapted.copyFrom (ch, 0, audio, juce::jmin (ch, audio.getNumChannels() - 1), 0, audio.getNumSamples());
            audio = adapted;
        }

        result = render (*plugin, o, std::move (audio), rate, changes);
    }

    // Released before saving, so the saved blobs reflect every step above, the render included.
    plugin->releaseResources();

    if (result == 0 && o.saveState != juce::File())
    {
        juce::MemoryBlock blob;
        plugin->getStateInformation (blob);

        if (! o.saveState.replaceWithData (blob.getData(), blob.getSize()))
            return fail ("cannot write state file " + o.saveState.getFullPathName());

        std::cout << "saved state (" << blob.getSize() << " bytes) to " << o.saveState.getFullPathName() << "\n";
    }

    if (result == 0 && o.saveComponentState != juce::File())
    {
        const auto data = readComponentState (*plugin);

        // An empty component state counts as a failed write.
        if (data.isEmpty() || ! o.saveComponentState.replaceWithData (data.getData(), data.getSize()))
            return fail ("cannot write component state file " + o.saveComponentState.getFullPathName());

        std::cout << "saved component state (" << data.getSize() << " bytes) to "
                  << o.saveComponentState.getFullPathName() << "\n";
    }

    return result;
}
} // namespace
} // namespace host

int main (int argc, char* argv[])
{
    // Sets up the message thread that the editor windows and the checks' message loops need; it
    // lives until main returns.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    const auto result = host::run (args);
    // By now run has returned and its plug-in and windows are gone. Only the DeletedAtShutdown
    // objects remain to be deleted before the initialiser shuts JUCE down.
    juce::DeletedAtShutdown::deleteAll();
    return result;
}
