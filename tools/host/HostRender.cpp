/*
 * Prints what a host learns of the plug-in (identity, buses, layouts, latency, parameters), builds
 * test signals and renders audio through the plug-in into a WAV file. A caller turns the --at
 * texts into changes sorted by sample with parseChanges and makes a signal with makeSignal, whose
 * length generatedLength caps. It then hands both to render, which processes the buffer block by
 * block and writes it out. render sets parameters through the pointers parseChanges found, so both
 * calls take the same plug-in instance.
 */
#include "HostRender.h"

#include "HostSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <iostream>

namespace host
{
namespace
{
// A disabled set is printed as "disabled" rather than by its own description, both in the bus
// lines and in the layout lines.
juce::String describeLayout (const juce::AudioChannelSet& set)
{
    return set.isDisabled() ? juce::String ("disabled") : set.getDescription();
}
} // namespace

void printIdentity (juce::AudioPluginInstance& plugin, const juce::PluginDescription& desc)
{
    std::cout << "name: " << desc.name << "\n"
              << "manufacturer: " << desc.manufacturerName << "\n"
              << "version: " << desc.version << "\n"
              << "category: " << desc.category << "\n"
              << "format: " << desc.pluginFormatName << "\n"
              << "uid: " << juce::String::toHexString (desc.uniqueId) << "\n"
              << "accepts midi: " << (plugin.acceptsMidi() ? "yes" : "no") << "\n"
              << "produces midi: " << (plugin.producesMidi() ? "yes" : "no") << "\n";

    // Inputs come first, then outputs; each bus shows its default layout, and a bus the plug-in
    // returns as null is skipped.
    for (const bool isInput : { true, false })
        for (int i = 0; i < plugin.getBusCount (isInput); ++i)
            if (auto* bus = plugin.getBus (isInput, i))
                std::cout << (isInput ? "input bus: " : "output bus: ") << bus->getName() << " ("
                          << describeLayout (bus->getDefaultLayout()) << ")\n";

    using Set = juce::AudioChannelSet;
    // Each pair is tried as exactly one input bus and one output bus; the disabled input asks
    // whether an output-only layout is accepted.
    const std::pair<Set, Set> candidates[] = { { Set::mono(), Set::mono() },
                                               { Set::stereo(), Set::stereo() },
                                               { Set::mono(), Set::stereo() },
                                               { Set::stereo(), Set::mono() },
                                               { Set::disabled(), Set::stereo() },
                                               { Set::createLCR(), Set::createLCR() } };

    for (const auto& [in, out] : candidates)
    {
        // A fresh layout for each candidate, so the plug-in is asked about one bus on each side
        // and nothing from an earlier pair remains.
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (in);
        layout.outputBuses.add (out);
        std::cout << "layout " << describeLayout (in) << " -> " << describeLayout (out) << ": "
                  << (plugin.checkBusesLayoutSupported (layout) ? "accepted" : "refused") << "\n";
    }

    std::cout.flush();
}

void printLatencyAndParameters (juce::AudioPluginInstance& plugin)
{
    std::cout << "latency: " << plugin.getLatencySamples() << "\n";

    const auto& params = plugin.getParameters();
    std::cout << "parameters: " << params.size() << "\n";

    for (auto* p : params)
    {
        // Left empty for parameters that are not HostedAudioProcessorParameter, so their line ends
        // in "vst3id=" with nothing after it.
        juce::String vstId;
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            vstId = hosted->getParameterID();

        // min and max are the plug-in's texts at normalised 0 and 1, and default is its text at
        // the normalised default value, so each range shows in the plug-in's own wording.
        std::cout << "  [" << p->getParameterIndex() << "] name=\"" << p->getName (256) << "\" label=\""
                  << p->getLabel() << "\" min=\"" << p->getText (0.0f, 64) << "\" max=\""
                  << p->getText (1.0f, 64) << "\" default=\"" << p->getText (p->getDefaultValue(), 64)
                  << "\" value=\"" << p->getCurrentValueAsText() << "\" vst3id=" << vstId << "\n";
    }

    std::cout.flush();
}

int generatedLength (const Options& o, double rate)
{
    // Example: 1 s at 48000 Hz rounds to 48000 samples; 0.00001 s at 48000 Hz rounds to 0 and is
    // raised to 1 below.
    const auto length = std::round (o.seconds * rate);
    // A length above maxGeneratedSamples gives 0, and makeSignal then makes a buffer with no
    // samples.
    return length <= maxGeneratedSamples ? juce::jmax (1, (int) length) : 0; // NaN included
}

juce::AudioBuffer<float> makeSignal (const Options& o, double rate, int channels)
{
    const auto numSamples = generatedLength (o, rate);
    juce::AudioBuffer<float> buffer (channels, numSamples);
    buffer.clear();

    for (int i = 0; i < numSamples; ++i)
    {
        // Time of sample i in seconds; at 48000 Hz, sample 24000 is at t = 0.5.
        const auto t = (double) i / rate;
        double v = 0.0;

        // A signal name that matches none of the branches leaves v at 0, so the buffer stays
        // silent.
        if (o.signal == "sine")
            v = std::sin (juce::MathConstants<double>::twoPi * o.frequency * t);
        else if (o.signal == "square")
            v = std::sin (juce::MathConstants<double>::twoPi * o.frequency * t) >= 0.0 ? 1.0 : -1.0;
        else if (o.signal == "sweep")
        {
            // Logarithmic sweep from 20 Hz to 20 kHz (or Nyquist) over the whole length.
            const auto f1 = 20.0, f2 = juce::jmin (20000.0, rate * 0.45), T = o.seconds;
            // k is the log of the frequency ratio; at 44100 Hz, f2 = min(20000, 19845) = 19845.
            const auto k = std::log (f2 / f1);
            // The phase is the integral of an instantaneous frequency f1·e^(k·t/T), which starts
            // at f1 and reaches f2 at t = T.
            v = std::sin (juce::MathConstants<double>::twoPi * f1 * T / k * (std::exp (t / T * k) - 1.0));
        }
        else if (o.signal == "impulse")
            v = i == 0 ? 1.0 : 0.0;

        // Every channel gets the same value, scaled by --level.
        for (int ch = 0; ch < channels; ++ch)
            buffer.setSample (ch, i, (float) (v * o.level));
    }

    return buffer;
}

std::vector<ChangeAt> parseChanges (juce::AudioPluginInstance& plugin, const juce::StringArray& specs, juce::String& error)
{
    std::vector<ChangeAt> changes;

    for (const auto& spec : specs)
    {
        // The sample is the text before the first colon, and the rest is split at its first '='.
        // Example: "48000:driveKnob=0.7" gives sample 48000, key driveKnob and value 0.7.
        const auto sampleText = spec.upToFirstOccurrenceOf (":", false, false).trim();
        const auto assignment = spec.fromFirstOccurrenceOf (":", false, false);
        const auto key = assignment.upToFirstOccurrenceOf ("=", false, false).trim();
        ChangeAt change { sampleText.getIntValue(), nullptr, assignment.fromFirstOccurrenceOf ("=", false, false).trim() };

        // Allowing digits only, and at most nine of them, keeps getIntValue within int, so no
        // negative or overflowed sample gets through.
        if (sampleText.isEmpty() || ! sampleText.containsOnly ("0123456789") || sampleText.length() > 9
            || ! assignment.contains ("="))
        {
            error = "--at needs SAMPLE:NAME=VALUE, not " + spec;
            return {};
        }

        // The key Bypass leaves parameter null, which render reads as the host's bypass; any other
        // key must name a parameter of this plug-in.
        if (key != "Bypass" && (change.parameter = findParameter (plugin, key)) == nullptr)
        {
            error = "unknown parameter " + key;
            return {};
        }

        changes.push_back (change);
    }

    // stable_sort keeps changes that share a sample in their command-line order, so the last one
    // given for a parameter is applied last.
    std::stable_sort (changes.begin(), changes.end(), [] (const auto& a, const auto& b) { return a.sample < b.sample; });
    return changes;
}

int render (juce::AudioPluginInstance& plugin, const Options& o, juce::AudioBuffer<float> audio, double rate,
            const std::vector<ChangeAt>& changes)
{
    const auto channels = audio.getNumChannels();
    // A block size below 1 is raised to 1, so every block holds at least one sample.
    const auto block = juce::jmax (1, o.block);

    // Warm-up blocks process silence at the full block size, and their output is discarded.
    for (int n = 0; n < o.warmupBlocks; ++n)
    {
        juce::AudioBuffer<float> silence (channels, block);
        silence.clear();
        juce::MidiBuffer midi;
        plugin.processBlock (silence, midi);
    }

    juce::AudioBuffer<float> blockBuffer (channels, block);
    auto nextChange = changes.begin();
    auto bypassed = false;

    // start always advances: every change due by start was applied above, so the next one lies
    // beyond start and num is at least 1.
    for (int start = 0; start < audio.getNumSamples();)
    {
        // Applies every change due by this block's start, in sorted order. Blocks end at change
        // samples, so no change can fall inside a block.
        for (; nextChange != changes.end() && nextChange->sample <= start; ++nextChange)
        {
            // The values 1, on, true and yes, in any case, switch to processBlockBypassed; any
            // other value switches back to processBlock.
            if (nextChange->parameter == nullptr)
                bypassed = juce::StringArray { "1", "on", "true", "yes" }.contains (nextChange->value, true);
            else
                nextChange->parameter->setValueNotifyingHost (nextChange->parameter->getValueForText (nextChange->value));
        }

        // A block ends where the next change is due, so that it takes effect at its sample.
        auto num = juce::jmin (block, audio.getNumSamples() - start);
        // Example: with a block of 512 and one change at 700, blocks cover 0–511 and then 512–699
        // (188 samples), and the change applies from 700.
        if (nextChange != changes.end())
            num = juce::jmin (num, nextChange->sample - start);

        // avoidReallocating keeps the block-sized allocation, since num never exceeds block; the
        // copy below overwrites the contents.
        blockBuffer.setSize (channels, num, false, false, true);

        for (int ch = 0; ch < channels; ++ch)
            blockBuffer.copyFrom (ch, 0, audio, ch, start, num);

        juce::MidiBuffer midi;
        if (bypassed)
            plugin.processBlockBypassed (blockBuffer, midi);
        else
            plugin.processBlock (blockBuffer, midi);

        // The processed block replaces the input in audio, which is this function's own copy, so
        // the caller's buffer is left as it was.
        for (int ch = 0; ch < channels; ++ch)
            audio.copyFrom (ch, start, blockBuffer, ch, 0, num);

        start += num;
    }

    // createOutputStream appends to an existing file, so the file is removed first.
    o.renderOut.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (o.renderOut.createOutputStream());

    if (stream == nullptr)
        return fail ("cannot write " + o.renderOut.getFullPathName());

    // The file's header holds the rate as a 32-bit count (and the bytes per second beside it):
    // a rate the plug-in is tested with that does not fit there is written as the nearest that does.
    const auto headerRate = juce::jlimit (1.0, 100.0e6, std::round (rate));
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), headerRate, (unsigned int) channels, 32, {}, 0));

    if (writer == nullptr)
        return fail ("cannot create a WAV writer for " + o.renderOut.getFullPathName());

    stream.release(); // the writer owns it now
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    // Destroying the writer finishes the file before its name is printed.
    writer.reset();

    deliverPluginNotifications();

    // The latency is read again after processing, since the changes and bypass may have altered
    // it.
    std::cout << "rendered " << audio.getNumSamples() << " samples, " << channels << " channel(s) at " << rate
              << " Hz, latency " << plugin.getLatencySamples() << ", to " << o.renderOut.getFullPathName() << "\n";
    return 0;
}
} // namespace host
