// DromlithHost: a small command-line VST3 host. It loads a built .vst3 bundle the way a DAW does
// (through JUCE's VST3 hosting, not by linking the plug-in's code), prints what the host sees, sets
// parameters, renders audio through the plug-in and saves or restores state blobs.
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <iostream>
#include <limits>
#include <thread>
#include <vector>

namespace
{
const char* const usageText = R"(usage: DromlithHost --plugin BUNDLE [options]

  --info                      print identity, buses, layouts, latency and parameters (default)
  --set NAME=VALUE            set a parameter by id ("driveKnob"), name ("Drive") or index;
                              VALUE is the plain value ("0.5", "12000", "1", "on"); repeatable
  --load-state FILE           restore a state blob saved with --save-state
  --load-component-state FILE hand the file's raw bytes to the plug-in's IComponent::setState, as a
                              DAW does with the plug-in's own part of a project; prints how long it took
  --save-component-state FILE save the bytes of the plug-in's IComponent::getState after all other
                              steps (the plug-in's own part of a project)
  --try-component-states DIR  load each file in DIR as the component state, each time from the state
                              before the first, and save the component state after it as FILE.after;
                              prints each load's time
  --set-normalised NAME=VALUE set a parameter's normalised value (0 to 1) as host automation does;
                              VALUE is read as a float ("nan" and "inf" included); repeatable
  --save-state FILE           save the plug-in's state blob after all other steps
  --render OUT.wav            render audio through the plug-in into a 32-bit float WAV file
      --input IN.wav          audio to render (default: a generated signal)
      --signal TYPE           sine | sweep | impulse | silence | square (default sine)
      --frequency HZ          sine/square frequency (default 440)
      --level LINEAR          peak level of the generated signal (default 0.5)
      --seconds S             length of the generated signal (default 1)
      --rate HZ               sample rate (default 48000, or the input file's rate)
      --block N               block size (default 512)
      --announce-block N      prepare the plug-in for blocks of N samples, then send --block
                              anyway, as hosts do after a buffer change without a new set-up
      --channels 1|2          channel count (default 2, or the input file's)
      --warmup-blocks N       silent blocks processed and discarded before rendering (default 0)
      --at SAMPLE:NAME=VALUE  from that sample of the render on, set a parameter as --set does, or
                              switch the host's own bypass ("Bypass=1" or "Bypass=0"); the block
                              is split there; repeatable
  --editor-screenshot OUT.png open the plug-in's editor in a window and save what the X server
                              shows of it (ImageMagick's import; needs an X display)
      --editor-ms MS          how long the editor is shown before the capture (default 2000)
  --editor-cycles N           open and close the editor N times; prints window counts and memory
  --editor-state-check        open the editor, resize it, close it, open and close it again; prints
                              whether the plug-in's state blob and the host's parameters changed
  --editor-automate ID=VALUE  with the editor open, set a parameter from the host side as automation
                              does, run the message loop, and print every parameter as the host and
                              as the plug-in hold it; repeatable (one step each)
  --remove-second-instance    open the editors of this plug-in and of a second instance, click a type
                              toggle in the first, then close the second's editor, delete the second
                              instance and click another toggle in the first; prints what each click
                              changed in the parameters and on screen (needs an X display)
  --state-rounds N            while an audio thread processes, N rounds of automating a parameter,
                              saving and loading states and switching processing off and on again
                              at another rate, first
                              with the editor never opened, then with it open, then closed again
  --state-call-times N        N rounds of saving, loading, switching processing off and preparing,
                              made from a worker thread as hosts built on JUCE make them (holding
                              the host's message-thread lock); with the editor never opened, open,
                              open while the UI thread is busy 700 ms at a time, closed, closed and
                              busy; prints per call the wait for the host's lock and the call itself
                              (min / median / max ms)
  --restoration-check SEED    a validating host's state restoration check: random normalised values
                              (seeded) on every parameter but Bypass, save, other values, restore,
                              compare what the host reads (within 0.1), then the same one parameter
                              at a time, then the state saved again against the one restored; prints
                              every mismatch, exit code 2 when there is one
)";

int fail (const juce::String& message)
{
    std::cerr << "error: " << message << std::endl;
    return 1;
}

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

// The VST3 wrapper numbers parameters by a hash of their string id; hosts only see the number.
juce::String vst3NumberForId (const juce::String& id)
{
    return juce::String ((juce::uint32) id.hashCode() & 0x7fffffffu);
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& key)
{
    const auto& params = plugin.getParameters();

    for (auto* p : params)
    {
        if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            if (withId->getParameterID() == vst3NumberForId (key) || withId->getParameterID() == key)
                return p;

        if (p->getName (256) == key)
            return p;
    }

    if (key.containsOnly ("0123456789") && key.isNotEmpty() && key.getIntValue() < params.size())
        return params[key.getIntValue()];

    return nullptr;
}

//==============================================================================
// A state blob of the hosted VST3 plug-in is JUCE's binary XML ("VC2!", a length, the text) of a
// VST3PluginState element whose children hold the component's and the controller's data, each as
// JUCE's "size.base64" text. JUCE decodes that text by allocating the size it states before
// reading anything, so a damaged size aborts the host or stalls it for minutes: check it first.

/** Whether the XML text nests its elements deeper than maxDepth. The framework's XML reader
    recurses once per level and overflows the stack on a few ten thousand levels. Comments, CDATA,
    declarations and processing instructions do not nest; quoted attribute values are skipped. */
bool isNestedDeeperThan (const char* text, size_t length, int maxDepth)
{
    const auto* const end = text + length;
    auto skipPast = [end] (const char* from, const char* marker)
    {
        const auto* found = std::search (from, end, marker, marker + std::strlen (marker));
        return found == end ? end : found + std::strlen (marker);
    };
    auto startsWith = [end] (const char* at, const char* marker)
    {
        return (size_t) (end - at) >= std::strlen (marker) && std::memcmp (at, marker, std::strlen (marker)) == 0;
    };

    int depth = 0;

    for (const auto* p = std::find (text, end, '<'); p != end; p = std::find (p, end, '<'))
    {
        if (startsWith (p, "<!--"))        { p = skipPast (p, "-->"); continue; }
        if (startsWith (p, "<![CDATA["))   { p = skipPast (p, "]]>"); continue; }
        if (startsWith (p, "<?"))          { p = skipPast (p, "?>"); continue; }
        if (startsWith (p, "<!"))          { p = skipPast (p, ">"); continue; }

        const auto closing = startsWith (p, "</");
        auto selfClosing = false;
        char quote = 0;

        for (++p; p != end; ++p)
        {
            if (quote != 0)
                quote = *p == quote ? 0 : quote;
            else if (*p == '"' || *p == '\'')
                quote = *p;
            else if (*p == '>')
                break;
            else
                selfClosing = *p == '/';
        }

        if (closing)
            depth = juce::jmax (0, depth - 1);
        else if (! selfClosing && ++depth > maxDepth)
            return true;
    }

    return false;
}

/** Why blob is not a state file this host can load, or an empty string when it is one. */
juce::String findStateFileDamage (const juce::MemoryBlock& blob)
{
    // Far beyond any plug-in's state; what a damaged size says is usually far beyond this.
    constexpr juce::int64 maxStateBytes = 256 * 1024 * 1024;
    // A state file holds two levels; the framework's reader must never see thousands.
    constexpr int maxXmlDepth = 64;
    constexpr size_t xmlHeaderBytes = 8; // "VC2!" and the text's length

    if (blob.getSize() > xmlHeaderBytes
        && isNestedDeeperThan (static_cast<const char*> (blob.getData()) + xmlHeaderBytes, blob.getSize() - xmlHeaderBytes, maxXmlDepth))
        return "elements nested deeper than " + juce::String (maxXmlDepth) + " levels";

    const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) juce::jmin ((size_t) std::numeric_limits<int>::max(), blob.getSize()));

    if (xml == nullptr || ! xml->hasTagName ("VST3PluginState"))
        return "not a VST3PluginState blob saved by this host";

    for (auto* part : xml->getChildIterator())
    {
        const auto text = part->getAllSubText().trim();
        const auto sizeText = text.upToFirstOccurrenceOf (".", false, false);
        const auto encoded = text.fromFirstOccurrenceOf (".", false, false);
        const auto name = part->getTagName();

        if (! text.contains (".") || sizeText.isEmpty() || ! sizeText.containsOnly ("0123456789") || sizeText.length() > 12)
            return name + " size \"" + sizeText.substring (0, 40) + "\" is not a byte count";

        const auto size = sizeText.getLargeIntValue();

        if (size > maxStateBytes)
            return name + " states " + sizeText + " bytes, more than any state holds";

        // JUCE writes exactly the characters the size needs, from its own alphabet; its decoder
        // would write past the block for more.
        if (! encoded.containsOnly (".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+")
            || encoded.length() != (size * 8 + 5) / 6)
            return name + " states " + sizeText + " bytes but holds " + juce::String (encoded.length()) + " characters of data";
    }

    return {};
}

/** Hands raw bytes to the plug-in's IComponent::setState: JUCE's VST3 hosting passes the decoded
    "IComponent" part of a state blob to it unchanged. Returns how long the plug-in took, in ms. */
double loadComponentState (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& raw)
{
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (raw.toBase64Encoding());

    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (state, blob);

    const auto started = juce::Time::getMillisecondCounterHiRes();
    plugin.setStateInformation (blob.getData(), (int) blob.getSize());
    return juce::Time::getMillisecondCounterHiRes() - started;
}

/** The bytes the plug-in's IComponent::getState wrote: the decoded "IComponent" part of the
    host's state blob; empty when there is none. */
juce::MemoryBlock readComponentState (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock blob, data;
    plugin.getStateInformation (blob);
    const auto xml = juce::AudioPluginInstance::getXmlFromBinary (blob.getData(), (int) blob.getSize());

    if (auto* component = xml != nullptr ? xml->getChildByName ("IComponent") : nullptr)
        if (! data.fromBase64Encoding (component->getAllSubText()))
            data.reset();

    return data;
}

/** Loads each file of the folder (in name order, skipping *.after) as the plug-in's component state,
    each time starting from the state the plug-in had before the first, and writes the component
    state right after the load beside it, as NAME.after. Prints each load's time. */
int tryComponentStates (juce::AudioPluginInstance& plugin, const juce::File& folder)
{
    const auto before = readComponentState (plugin);
    auto files = folder.findChildFiles (juce::File::findFiles, false);
    files.sort();

    for (const auto& file : files)
    {
        if (file.hasFileExtension ("after"))
            continue;

        juce::MemoryBlock raw;
        if (! file.loadFileAsData (raw))
            return fail ("cannot read component state file " + file.getFullPathName());

        std::cout << file.getFileName() << ": loaded in " << juce::String (loadComponentState (plugin, raw), 1) << " ms\n";
        std::cout.flush();

        const auto after = readComponentState (plugin);
        if (! file.getSiblingFile (file.getFileName() + ".after").replaceWithData (after.getData(), after.getSize()))
            return fail ("cannot write beside " + file.getFullPathName());

        loadComponentState (plugin, before);
    }

    return 0;
}

juce::String describeLayout (const juce::AudioChannelSet& set)
{
    return set.isDisabled() ? juce::String ("disabled") : set.getDescription();
}

// Layouts are asked before the plug-in is activated: an active VST3 processor cannot be asked.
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

    for (const bool isInput : { true, false })
        for (int i = 0; i < plugin.getBusCount (isInput); ++i)
            if (auto* bus = plugin.getBus (isInput, i))
                std::cout << (isInput ? "input bus: " : "output bus: ") << bus->getName() << " ("
                          << describeLayout (bus->getDefaultLayout()) << ")\n";

    using Set = juce::AudioChannelSet;
    const std::pair<Set, Set> candidates[] = { { Set::mono(), Set::mono() },
                                               { Set::stereo(), Set::stereo() },
                                               { Set::mono(), Set::stereo() },
                                               { Set::stereo(), Set::mono() },
                                               { Set::disabled(), Set::stereo() },
                                               { Set::createLCR(), Set::createLCR() } };

    for (const auto& [in, out] : candidates)
    {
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
        juce::String vstId;
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            vstId = hosted->getParameterID();

        std::cout << "  [" << p->getParameterIndex() << "] name=\"" << p->getName (256) << "\" label=\""
                  << p->getLabel() << "\" min=\"" << p->getText (0.0f, 64) << "\" max=\""
                  << p->getText (1.0f, 64) << "\" default=\"" << p->getText (p->getDefaultValue(), 64)
                  << "\" value=\"" << p->getCurrentValueAsText() << "\" vst3id=" << vstId << "\n";
    }

    std::cout.flush();
}

// Far beyond any test's signal (23 minutes at 48 kHz), and still an int.
constexpr double maxGeneratedSamples = 1 << 26;

/** The number of samples of a generated signal; 0 when it would be longer than the host makes. */
int generatedLength (const Options& o, double rate)
{
    const auto length = std::round (o.seconds * rate);
    return length <= maxGeneratedSamples ? juce::jmax (1, (int) length) : 0; // NaN included
}

juce::AudioBuffer<float> makeSignal (const Options& o, double rate, int channels)
{
    const auto numSamples = generatedLength (o, rate);
    juce::AudioBuffer<float> buffer (channels, numSamples);
    buffer.clear();

    for (int i = 0; i < numSamples; ++i)
    {
        const auto t = (double) i / rate;
        double v = 0.0;

        if (o.signal == "sine")
            v = std::sin (juce::MathConstants<double>::twoPi * o.frequency * t);
        else if (o.signal == "square")
            v = std::sin (juce::MathConstants<double>::twoPi * o.frequency * t) >= 0.0 ? 1.0 : -1.0;
        else if (o.signal == "sweep")
        {
            // Logarithmic sweep from 20 Hz to 20 kHz (or Nyquist) over the whole length.
            const auto f1 = 20.0, f2 = juce::jmin (20000.0, rate * 0.45), T = o.seconds;
            const auto k = std::log (f2 / f1);
            v = std::sin (juce::MathConstants<double>::twoPi * f1 * T / k * (std::exp (t / T * k) - 1.0));
        }
        else if (o.signal == "impulse")
            v = i == 0 ? 1.0 : 0.0;

        for (int ch = 0; ch < channels; ++ch)
            buffer.setSample (ch, i, (float) (v * o.level));
    }

    return buffer;
}

// A JUCE plug-in on Linux reports a latency change (restartComponent) from its own message thread;
// the host takes it in on its message loop. Run the loop a little so that the latency we print is
// the one a DAW would see.
void deliverPluginNotifications()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
}

// A change made during a render, from a sample on: a parameter's plain value, or the host's own
// bypass (no parameter), which a host applies by calling processBlockBypassed instead.
struct ChangeAt
{
    int sample = 0;
    juce::AudioProcessorParameter* parameter = nullptr;
    juce::String value;
};

/** The --at changes in the order of their samples; sets error for the first that is not valid. */
std::vector<ChangeAt> parseChanges (juce::AudioPluginInstance& plugin, const juce::StringArray& specs, juce::String& error)
{
    std::vector<ChangeAt> changes;

    for (const auto& spec : specs)
    {
        const auto sampleText = spec.upToFirstOccurrenceOf (":", false, false).trim();
        const auto assignment = spec.fromFirstOccurrenceOf (":", false, false);
        const auto key = assignment.upToFirstOccurrenceOf ("=", false, false).trim();
        ChangeAt change { sampleText.getIntValue(), nullptr, assignment.fromFirstOccurrenceOf ("=", false, false).trim() };

        if (sampleText.isEmpty() || ! sampleText.containsOnly ("0123456789") || sampleText.length() > 9
            || ! assignment.contains ("="))
        {
            error = "--at needs SAMPLE:NAME=VALUE, not " + spec;
            return {};
        }

        if (key != "Bypass" && (change.parameter = findParameter (plugin, key)) == nullptr)
        {
            error = "unknown parameter " + key;
            return {};
        }

        changes.push_back (change);
    }

    std::stable_sort (changes.begin(), changes.end(), [] (const auto& a, const auto& b) { return a.sample < b.sample; });
    return changes;
}

int render (juce::AudioPluginInstance& plugin, const Options& o, juce::AudioBuffer<float> audio, double rate,
            const std::vector<ChangeAt>& changes)
{
    const auto channels = audio.getNumChannels();
    const auto block = juce::jmax (1, o.block);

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

    for (int start = 0; start < audio.getNumSamples();)
    {
        for (; nextChange != changes.end() && nextChange->sample <= start; ++nextChange)
        {
            if (nextChange->parameter == nullptr)
                bypassed = juce::StringArray { "1", "on", "true", "yes" }.contains (nextChange->value, true);
            else
                nextChange->parameter->setValueNotifyingHost (nextChange->parameter->getValueForText (nextChange->value));
        }

        // A block ends where the next change is due, so that it takes effect at its sample.
        auto num = juce::jmin (block, audio.getNumSamples() - start);
        if (nextChange != changes.end())
            num = juce::jmin (num, nextChange->sample - start);

        blockBuffer.setSize (channels, num, false, false, true);

        for (int ch = 0; ch < channels; ++ch)
            blockBuffer.copyFrom (ch, 0, audio, ch, start, num);

        juce::MidiBuffer midi;
        if (bypassed)
            plugin.processBlockBypassed (blockBuffer, midi);
        else
            plugin.processBlock (blockBuffer, midi);

        for (int ch = 0; ch < channels; ++ch)
            audio.copyFrom (ch, start, blockBuffer, ch, 0, num);

        start += num;
    }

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
    writer.reset();

    deliverPluginNotifications();

    std::cout << "rendered " << audio.getNumSamples() << " samples, " << channels << " channel(s) at " << rate
              << " Hz, latency " << plugin.getLatencySamples() << ", to " << o.renderOut.getFullPathName() << "\n";
    return 0;
}

//==============================================================================
// The plug-in's editor in a window of our own, as a DAW shows it. On Linux the plug-in's view is
// a separate X window embedded into ours, so pictures are taken from the X server.

/** A plain top-level window holding the plug-in's editor; closing is left to the caller. */
class EditorWindow : public juce::DocumentWindow
{
public:
    explicit EditorWindow (juce::AudioProcessorEditor& editor)
        : juce::DocumentWindow ("Dromlith3", juce::Colours::black, 0, false)
    {
        // Sized to the view before the window exists, so that the window manager never hands the
        // view a size of its own (which the plug-in would take, and remember).
        setUsingNativeTitleBar (true);
        setContentNonOwned (&editor, true);
        setTopLeftPosition (40, 40);
        addToDesktop (getDesktopWindowStyleFlags());
        setVisible (true);
    }

    ~EditorWindow() override { clearContentComponent(); }

    void closeButtonPressed() override {}
};

void runMessageLoopFor (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** Closes the window first and lets the calls it posted run before the editor goes: JUCE 7.0.5's
    X embedding posts a call holding a plain pointer to the embedded view on some X events, which
    would otherwise run after the view is deleted. */
void closeEditor (std::unique_ptr<EditorWindow>& window, std::unique_ptr<juce::AudioProcessorEditor>& editor)
{
    window.reset();
    runMessageLoopFor (20);
    editor.reset();
}

/** Runs a command line and returns its standard output; empty when it could not run. */
juce::String runCommand (const juce::StringArray& command, int timeoutMs = 20000)
{
    juce::ChildProcess process;

    if (! process.start (command, juce::ChildProcess::wantStdOut))
        return {};

    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (timeoutMs);
    return process.getExitCode() == 0 ? output : juce::String();
}

/** Top-level windows the X server knows of (children of the root window), one line each. */
juce::StringArray listXWindows()
{
    juce::StringArray windows;

    for (const auto& line : juce::StringArray::fromLines (runCommand ({ "xwininfo", "-root", "-children" })))
        if (line.trim().startsWith ("0x"))
            windows.add (line.trim());

    return windows;
}

void printNewWindows (const juce::StringArray& before, const juce::StringArray& after)
{
    for (const auto& w : after)
        if (! before.contains (w))
            std::cout << "  new x window: " << w << "\n";
}

/** Resident memory of this process in kB. */
long residentKilobytes()
{
    const auto status = juce::File ("/proc/self/status").loadFileAsString();

    for (const auto& line : juce::StringArray::fromLines (status))
        if (line.startsWith ("VmRSS:"))
            return line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();

    return -1;
}

int takeEditorScreenshot (juce::AudioPluginInstance& plugin, const Options& o)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());

    if (editor == nullptr)
        return fail ("the plug-in has no editor");

    auto window = std::make_unique<EditorWindow> (*editor);
    runMessageLoopFor (juce::jmax (100, o.editorMs));

    const auto area = editor->getScreenBounds();
    o.editorScreenshot.deleteFile();
    const auto geometry = juce::String (area.getWidth()) + "x" + juce::String (area.getHeight()) + "+"
                        + juce::String (area.getX()) + "+" + juce::String (area.getY());

    juce::ChildProcess import;
    const auto started = import.start (juce::StringArray { "import", "-window", "root", "-crop", geometry, "+repage",
                                                           o.editorScreenshot.getFullPathName() },
                                       0);
    // Keep the message loop running while the X server is read, so the plug-in keeps painting.
    while (started && import.isRunning())
        runMessageLoopFor (20);

    closeEditor (window, editor);
    runMessageLoopFor (100);

    if (! started || ! o.editorScreenshot.existsAsFile())
        return fail ("could not capture the screen with ImageMagick's import");

    std::cout << "editor: " << area.getWidth() << " x " << area.getHeight() << "\n"
              << "screenshot: " << o.editorScreenshot.getFullPathName() << "\n";
    return 0;
}

int cycleEditor (juce::AudioPluginInstance& plugin, const Options& o)
{
    runMessageLoopFor (200);
    const auto windowsBefore = listXWindows();
    auto windowsAfterWarmUp = windowsBefore;
    const auto desktopBefore = juce::Desktop::getInstance().getNumComponents();
    const auto warmUp = juce::jmin (10, o.editorCycles);
    long rssAfterWarmUp = residentKilobytes();

    for (int i = 0; i < o.editorCycles; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());

        if (editor == nullptr)
            return fail ("the plug-in has no editor");

        auto window = std::make_unique<EditorWindow> (*editor);
        runMessageLoopFor (30);
        closeEditor (window, editor);
        runMessageLoopFor (10);

        if (i + 1 == warmUp)
        {
            runMessageLoopFor (200);
            rssAfterWarmUp = residentKilobytes();
            windowsAfterWarmUp = listXWindows();
        }
    }

    runMessageLoopFor (500);
    const auto windowsAtEnd = listXWindows();

    std::cout << "editor cycles: " << o.editorCycles << "\n"
              << "x windows before: " << windowsBefore.size() << "\n"
              << "x windows after warm-up: " << windowsAfterWarmUp.size() << "\n"
              << "x windows at end: " << windowsAtEnd.size() << "\n";
    printNewWindows (windowsBefore, windowsAtEnd);
    std::cout << "host desktop components before: " << desktopBefore << "\n"
              << "host desktop components after: " << juce::Desktop::getInstance().getNumComponents() << "\n"
              << "rss kB after warm-up: " << rssAfterWarmUp << "\n"
              << "rss kB at end: " << residentKilobytes() << "\n";
    std::cout.flush();
    return 0;
}

//==============================================================================
// What opening the editor, and host automation while it is open, do to the parameters. The
// plug-in's own values are read from its component state (its tree of PARAM children with "id"
// and "value"); the host's are the values it caches, which only change when it is told.

/** Each parameter id in the plug-in's component state with its plain value; empty when unreadable. */
juce::StringPairArray readPluginParameterValues (juce::AudioPluginInstance& plugin)
{
    juce::StringPairArray values;
    const auto data = readComponentState (plugin);

    if (! data.isEmpty())
    {
        const auto tree = juce::ValueTree::readFromData (data.getData(), data.getSize());

        for (int i = 0; i < tree.getNumChildren(); ++i)
        {
            const auto child = tree.getChild (i);

            if (child.hasProperty ("id"))
                values.set (child["id"].toString(), child["value"].toString());
        }
    }

    return values;
}

/** The host's cached value (normalised) of each of the given parameter ids. */
juce::StringPairArray readHostParameterValues (juce::AudioPluginInstance& plugin, const juce::StringArray& ids)
{
    juce::StringPairArray values;

    for (const auto& id : ids)
        if (auto* param = findParameter (plugin, id))
            values.set (id, juce::String (param->getValue()));

    return values;
}

void printChanges (const char* label, const juce::StringPairArray& before, const juce::StringPairArray& after)
{
    for (const auto& key : after.getAllKeys())
        if (before[key] != after[key])
            std::cout << label << " changed: " << key << " " << before[key] << " -> " << after[key] << "\n";
}

int checkEditorLeavesStateAlone (juce::AudioPluginInstance& plugin, const Options& o)
{
    // Let the values set with --set reach the plug-in before anything is compared.
    runMessageLoopFor (300);

    juce::MemoryBlock blobBefore;
    plugin.getStateInformation (blobBefore);
    const auto pluginBefore = readPluginParameterValues (plugin);
    const auto hostBefore = readHostParameterValues (plugin, pluginBefore.getAllKeys());

    for (int opening = 0; opening < 2; ++opening)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());

        if (editor == nullptr)
            return fail ("the plug-in has no editor");

        auto window = std::make_unique<EditorWindow> (*editor);
        runMessageLoopFor (juce::jmax (100, o.editorMs / 2));

        if (opening == 0)
        {
            // As a user dragging the window's corner: the host resizes the view.
            editor->setSize (editor->getWidth() * 3 / 2, editor->getHeight() * 3 / 2);
            runMessageLoopFor (juce::jmax (100, o.editorMs / 2));
        }

        closeEditor (window, editor);
        runMessageLoopFor (200);
    }

    juce::MemoryBlock blobAfter;
    plugin.getStateInformation (blobAfter);
    const auto pluginAfter = readPluginParameterValues (plugin);
    const auto hostAfter = readHostParameterValues (plugin, pluginBefore.getAllKeys());

    std::cout << "plugin parameters read: " << pluginAfter.size() << "\n"
              << "state before: " << blobBefore.getSize() << " bytes\n"
              << "state after: " << blobAfter.getSize() << " bytes\n"
              << "state unchanged: " << (blobBefore == blobAfter ? "yes" : "no") << "\n";
    printChanges ("plugin parameter", pluginBefore, pluginAfter);
    printChanges ("host parameter", hostBefore, hostAfter);
    std::cout.flush();
    return 0;
}

int automateWithEditorOpen (juce::AudioPluginInstance& plugin, const Options& o)
{
    runMessageLoopFor (300);
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());

    if (editor == nullptr)
        return fail ("the plug-in has no editor");

    auto window = std::make_unique<EditorWindow> (*editor);
    runMessageLoopFor (juce::jmax (100, o.editorMs));

    for (const auto& step : o.editorAutomation)
    {
        const auto key = step.upToFirstOccurrenceOf ("=", false, false).trim();
        auto* param = findParameter (plugin, key);

        if (param == nullptr || ! step.contains ("="))
        {
            closeEditor (window, editor);
            return fail ("unknown parameter " + key);
        }

        // On the message thread, as a host writes a value it automates into the controller.
        param->beginChangeGesture();
        param->setValueNotifyingHost (param->getValueForText (step.fromFirstOccurrenceOf ("=", false, false).trim()));
        param->endChangeGesture();
        runMessageLoopFor (300);

        const auto pluginValues = readPluginParameterValues (plugin);
        const auto hostValues = readHostParameterValues (plugin, pluginValues.getAllKeys());

        // Host values are normalised, the plug-in's plain: the same for on/off parameters.
        std::cout << "after " << step << ":\n";
        for (const auto& id : pluginValues.getAllKeys())
            std::cout << "  " << id << " host=" << hostValues[id] << " plugin=" << pluginValues[id] << "\n";
    }

    closeEditor (window, editor);
    runMessageLoopFor (100);
    std::cout.flush();
    return 0;
}

//==============================================================================
// Two instances of the plug-in with their editors open, as on two tracks of a DAW; one of them is
// removed. The other's editor must still take clicks and repaint.

/** Grabs a screen area from the X server into a picture, running the message loop meanwhile so
    the plug-in keeps painting; a null image when it could not. */
juce::Image captureScreenArea (juce::Rectangle<int> area, const juce::File& file)
{
    file.deleteFile();
    juce::ChildProcess import;
    const auto geometry = juce::String (area.getWidth()) + "x" + juce::String (area.getHeight()) + "+"
                        + juce::String (area.getX()) + "+" + juce::String (area.getY());

    if (! import.start (juce::StringArray { "import", "-window", "root", "-crop", geometry, "+repage", file.getFullPathName() }, 0))
        return {};

    while (import.isRunning())
        runMessageLoopFor (20);

    return juce::ImageFileFormat::loadFrom (file);
}

/** Clicks with xdotool at the design point of the plug-in's 2551-unit-wide editor shown in area,
    and prints the parameter's plug-in value before and after and how many pixels changed. */
void clickAndReport (juce::AudioPluginInstance& plugin, juce::Rectangle<int> area, juce::Point<float> designPoint,
                     const juce::String& parameterId, const juce::String& label)
{
    const auto pictures = juce::File::createTempFile ("");
    const auto before = captureScreenArea (area, pictures.withFileExtension ("before.png"));
    const auto valueBefore = readPluginParameterValues (plugin)[parameterId];

    const auto scale = (float) area.getWidth() / 2551.0f;
    const auto target = area.getPosition() + (designPoint * scale).roundToInt();

    for (const auto& step : { "mousemove " + juce::String (target.x) + " " + juce::String (target.y), juce::String ("mousedown 1"),
                              juce::String ("mouseup 1") })
    {
        juce::ChildProcess xdotool;
        if (xdotool.start ("xdotool " + step))
            while (xdotool.isRunning())
                runMessageLoopFor (20);
        runMessageLoopFor (100);
    }

    runMessageLoopFor (500);
    const auto after = captureScreenArea (area, pictures.withFileExtension ("after.png"));
    int changedPixels = -1;

    if (before.isValid() && after.isValid() && before.getBounds() == after.getBounds())
    {
        changedPixels = 0;
        for (int y = 0; y < before.getHeight(); ++y)
            for (int x = 0; x < before.getWidth(); ++x)
                changedPixels += before.getPixelAt (x, y) != after.getPixelAt (x, y) ? 1 : 0;
    }

    std::cout << label << " click: " << parameterId << " " << valueBefore << " -> "
              << readPluginParameterValues (plugin)[parameterId] << ", pixels changed: " << changedPixels << "\n";
    std::cout.flush();

    for (const auto* extension : { "before.png", "after.png" })
        pictures.withFileExtension (extension).deleteFile();
}

int removeSecondInstance (juce::AudioPluginInstance& plugin, juce::AudioPluginFormat& format,
                          const juce::PluginDescription& description, double rate, int block)
{
    juce::String error;
    auto second = format.createInstanceFromDescription (description, rate, block, error);

    if (second == nullptr)
        return fail ("cannot make a second instance: " + error);

    second->prepareToPlay (rate, block);
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());
    std::unique_ptr<juce::AudioProcessorEditor> secondEditor (second->createEditorIfNeeded());

    if (editor == nullptr || secondEditor == nullptr)
        return fail ("the plug-in has no editor");

    auto window = std::make_unique<EditorWindow> (*editor);
    auto secondWindow = std::make_unique<EditorWindow> (*secondEditor);
    secondWindow->setTopLeftPosition (40, 80 + window->getBottom());
    runMessageLoopFor (1500);

    // The type toggles' centres on the design grid: P1 and P2.
    clickAndReport (plugin, editor->getScreenBounds(), { 740.0f, 849.0f }, "typeP1button", "before removal");

    closeEditor (secondWindow, secondEditor);
    second->releaseResources();
    second.reset();
    runMessageLoopFor (500);
    std::cout << "second instance removed\n";

    clickAndReport (plugin, editor->getScreenBounds(), { 892.0f, 849.0f }, "typeP2button", "after removal");

    closeEditor (window, editor);
    runMessageLoopFor (100);
    return 0;
}

//==============================================================================
// A DAW loading a project while audio runs: the host's own thread saves and loads states and
// switches processing off and on again, while an audio thread processes and the plug-in's own
// message thread (until the editor first opens) runs the plug-in's timers.

/** One round: automate the drive, save, load one of the states, and every third round prepare
    again at another rate. */
void runStateRound (juce::AudioPluginInstance& plugin, const juce::Array<juce::MemoryBlock>& states,
                    int round, double rate, int block)
{
    if (auto* drive = findParameter (plugin, "driveKnob"))
        drive->setValueNotifyingHost ((float) (round % 10) / 10.0f);

    juce::MemoryBlock saved;
    plugin.getStateInformation (saved);

    const auto& state = states.getReference (round % states.size());
    plugin.setStateInformation (state.getData(), (int) state.getSize());

    if (round % 3 == 2)
    {
        const double rates[] = { rate, 44100.0, 96000.0 };
        plugin.releaseResources();
        plugin.prepareToPlay (rates[(round / 3) % 3], block);
    }

    runMessageLoopFor (5);
}

int loadStatesWhileProcessing (juce::AudioPluginInstance& plugin, const Options& o, double rate, int channels)
{
    // States that differ in the latency (Ultra Mode) and in the model pair, so that the audio
    // thread switches and reports a new latency while the states come and go.
    juce::Array<juce::MemoryBlock> states;
    auto* ultra = findParameter (plugin, "ultraButton");
    auto* typeP1 = findParameter (plugin, "typeP1button");

    if (ultra == nullptr || typeP1 == nullptr)
        return fail ("the plug-in lacks ultraButton or typeP1button");

    for (const auto on : { false, true })
    {
        ultra->setValueNotifyingHost (on ? 1.0f : 0.0f);
        typeP1->setValueNotifyingHost (on ? 1.0f : 0.0f);
        juce::MemoryBlock state;
        plugin.getStateInformation (state);
        states.add (state);
    }

    std::atomic<bool> stop { false };
    std::atomic<long> blocks { 0 };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (channels, o.block);
        juce::MidiBuffer midi;
        long n = 0;

        while (! stop.load())
        {
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < o.block; ++i)
                    buffer.setSample (ch, i, 0.25f * std::sin (0.05f * (float) (n * o.block + i)));

            plugin.processBlock (buffer, midi);
            blocks = ++n;
        }
    });

    int round = 0;
    const auto runRounds = [&]
    {
        for (const auto end = round + o.stateRounds; round < end; ++round)
            runStateRound (plugin, states, round, rate, o.block);
    };

    runRounds();
    std::cout << "rounds with the editor never opened: " << round << "\n";

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());

    if (editor == nullptr)
    {
        stop = true;
        audio.join();
        return fail ("the plug-in has no editor");
    }

    auto window = std::make_unique<EditorWindow> (*editor);
    runMessageLoopFor (300);
    runRounds();
    closeEditor (window, editor);
    std::cout << "rounds with the editor open: " << o.stateRounds << "\n";

    runMessageLoopFor (100);
    runRounds();
    std::cout << "rounds after the editor closed: " << o.stateRounds << "\n";

    stop = true;
    audio.join();
    plugin.prepareToPlay (rate, o.block);
    deliverPluginNotifications();

    std::cout << "blocks processed meanwhile: " << blocks.load() << "\n"
              << "latency: " << plugin.getLatencySamples() << "\n";
    std::cout.flush();
    return 0;
}

//==============================================================================
// How long the state and set-up calls take when a DAW makes them from a worker thread, as hosts
// built on JUCE do: their getState, setState and prepareToPlay take the host's message-thread lock,
// which parks the host's UI thread for the call; once the plug-in's editor has been open, that UI
// thread is the plug-in's message thread as well.

/** Milliseconds of a set of calls of one kind. */
struct CallTimes
{
    std::vector<double> ms;

    juce::String summary() const
    {
        if (ms.empty())
            return "-";

        auto sorted = ms;
        std::sort (sorted.begin(), sorted.end());
        return juce::String (sorted.front(), 1) + " / " + juce::String (sorted[sorted.size() / 2], 1) + " / "
             + juce::String (sorted.back(), 1);
    }
};

double millisecondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
}

/** rounds rounds on a worker thread while this (the UI) thread runs its message loop, kept busy
    for busyMs at a time when busyMs > 0. Prints one line per call kind. */
void timeOnePhase (juce::AudioPluginInstance& plugin, const juce::Array<juce::MemoryBlock>& states, const char* phase,
                   int rounds, double rate, int block, int busyMs)
{
    CallTimes lockWait, getState, setState, release, prepare;
    std::atomic<bool> done { false };

    std::thread worker ([&]
    {
        // Each call as the host makes it, the host's lock taken first so that its wait is told
        // apart from the call (the host's own calls take it again, at no cost).
        auto underHostLock = [&] (CallTimes& times, auto&& call)
        {
            const auto asked = std::chrono::steady_clock::now();
            const juce::MessageManagerLock hostLock;
            lockWait.ms.push_back (millisecondsSince (asked));
            const auto started = std::chrono::steady_clock::now();
            call();
            times.ms.push_back (millisecondsSince (started));
        };

        for (int round = 0; round < rounds; ++round)
        {
            underHostLock (getState, [&] { juce::MemoryBlock saved; plugin.getStateInformation (saved); });

            const auto& state = states.getReference (round % states.size());
            underHostLock (setState, [&] { plugin.setStateInformation (state.getData(), (int) state.getSize()); });

            // A JUCE host switches processing off without its lock.
            const auto started = std::chrono::steady_clock::now();
            plugin.releaseResources();
            release.ms.push_back (millisecondsSince (started));

            underHostLock (prepare, [&] { plugin.prepareToPlay (round % 2 == 0 ? 44100.0 : rate, block); });
        }

        done = true;
    });

    while (! done.load())
    {
        if (busyMs > 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (busyMs)); // the UI thread at work

        juce::MessageManager::getInstance()->runDispatchLoopUntil (busyMs > 0 ? 30 : 5);
    }

    worker.join();
    runMessageLoopFor (100);

    std::cout << phase << ": host lock wait " << lockWait.summary() << " ms; getState " << getState.summary()
              << " ms; setState " << setState.summary() << " ms; releaseResources " << release.summary()
              << " ms; prepareToPlay " << prepare.summary() << " ms\n";
}

int timeStateCallsFromAWorker (juce::AudioPluginInstance& plugin, const Options& o, double rate)
{
    juce::Array<juce::MemoryBlock> states;
    auto* ultra = findParameter (plugin, "ultraButton");

    if (ultra == nullptr)
        return fail ("the plug-in lacks ultraButton");

    for (const auto on : { false, true })
    {
        ultra->setValueNotifyingHost (on ? 1.0f : 0.0f);
        juce::MemoryBlock state;
        plugin.getStateInformation (state);
        states.add (state);
    }

    constexpr int busyMs = 700;
    timeOnePhase (plugin, states, "editor never opened", o.stateCallTimes, rate, o.block, 0);

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());

    if (editor == nullptr)
        return fail ("the plug-in has no editor");

    auto window = std::make_unique<EditorWindow> (*editor);
    runMessageLoopFor (300);
    timeOnePhase (plugin, states, "editor open", o.stateCallTimes, rate, o.block, 0);
    timeOnePhase (plugin, states, "editor open, UI thread busy", o.stateCallTimes, rate, o.block, busyMs);
    closeEditor (window, editor);
    runMessageLoopFor (100);
    timeOnePhase (plugin, states, "editor closed", o.stateCallTimes, rate, o.block, 0);
    timeOnePhase (plugin, states, "editor closed, UI thread busy", o.stateCallTimes, rate, o.block, busyMs);
    std::cout.flush();
    return 0;
}

//==============================================================================
// A validating host's check that a state restores what the host reads of every parameter.

std::vector<juce::AudioProcessorParameter*> parametersButBypass (juce::AudioPluginInstance& plugin)
{
    std::vector<juce::AudioProcessorParameter*> result;

    for (auto* p : plugin.getParameters())
        if (p != plugin.getBypassParameter() && p->getName (64) != "Bypass" && p->isAutomatable())
            result.push_back (p);

    return result;
}

int checkStateRestoration (juce::AudioPluginInstance& plugin, int seed)
{
    juce::Random random (seed);
    const auto params = parametersButBypass (plugin);
    int mismatches = 0;

    auto setRandomValues = [&]
    {
        for (auto* p : params)
            p->setValue (random.nextFloat());

        runMessageLoopFor (300); // the plug-in takes them and answers, as between a host's steps
    };

    auto compare = [&] (juce::AudioProcessorParameter* p, float expected, const char* step)
    {
        const auto actual = p->getValue();

        if (std::abs (actual - expected) > 0.1f)
        {
            ++mismatches;
            std::cout << step << ": " << p->getName (64) << " not restored: expected " << expected << ", got "
                      << actual << "\n";
        }
    };

    // All at once: random values, save, other values, restore.
    setRandomValues();
    std::vector<float> before;

    for (auto* p : params)
        before.push_back (p->getValue());

    juce::MemoryBlock saved;
    plugin.getStateInformation (saved);
    setRandomValues();
    plugin.setStateInformation (saved.getData(), (int) saved.getSize());
    runMessageLoopFor (100);

    for (size_t i = 0; i < params.size(); ++i)
        compare (params[i], before[i], "all parameters");

    // One at a time, from the state just restored.
    for (auto* p : params)
    {
        const auto original = p->getValue();
        p->setValue (random.nextFloat());
        plugin.setStateInformation (saved.getData(), (int) saved.getSize());
        compare (p, original, "one parameter");
    }

    juce::MemoryBlock again;
    plugin.getStateInformation (again);

    if (again != saved)
    {
        ++mismatches;
        std::cout << "the state saved after the restore differs from the one restored\n";
    }

    std::cout << "restoration check, seed " << seed << ": " << (mismatches == 0 ? "passed" : "failed") << "\n";
    std::cout.flush();
    return mismatches == 0 ? 0 : 2;
}

bool parseArguments (const juce::StringArray& args, Options& o, juce::String& error)
{
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        auto next = [&]() -> juce::String
        {
            if (i + 1 >= args.size())
            {
                error = "missing value after " + a;
                return {};
            }
            return args[++i];
        };

        if (a == "--plugin")              o.plugin = juce::File::getCurrentWorkingDirectory().getChildFile (next());
        else if (a == "--info")           o.info = true;
        else if (a == "--set")            o.sets.add (next());
        else if (a == "--load-state")     o.loadState = juce::File::getCurrentWorkingDirectory().getChildFile (next());
        else if (a == "--load-component-state") o.loadComponentState = juce::File::getCurrentWorkingDirectory().getChildFile (next());
        else if (a == "--save-component-state") o.saveComponentState = juce::File::getCurrentWorkingDirectory().getChildFile (next());
        else if (a == "--try-component-states") o.tryComponentStates = juce::File::getCurrentWorkingDirectory().getChildFile (next());
        else if (a == "--set-normalised") o.normalisedSets.add (next());
        else if (a == "--save-state")     o.saveState = juce::File::getCurrentWorkingDirectory().getChildFile (next());
        else if (a == "--render")         o.renderOut = juce::File::getCurrentWorkingDirectory().getChildFile (next());
        else if (a == "--input")          o.input = juce::File::getCurrentWorkingDirectory().getChildFile (next());
        else if (a == "--signal")         o.signal = next();
        else if (a == "--frequency")      o.frequency = next().getDoubleValue();
        else if (a == "--level")          o.level = next().getDoubleValue();
        else if (a == "--seconds")        o.seconds = next().getDoubleValue();
        else if (a == "--rate")           o.rate = next().getDoubleValue();
        else if (a == "--block")          o.block = next().getIntValue();
        else if (a == "--announce-block") o.announceBlock = next().getIntValue();
        else if (a == "--channels")       o.channels = next().getIntValue();
        else if (a == "--warmup-blocks")  o.warmupBlocks = next().getIntValue();
        else if (a == "--at")             o.changesAt.add (next());
        else if (a == "--editor-screenshot") o.editorScreenshot = juce::File::getCurrentWorkingDirectory().getChildFile (next());
        else if (a == "--editor-ms")      o.editorMs = next().getIntValue();
        else if (a == "--editor-cycles")  o.editorCycles = next().getIntValue();
        else if (a == "--editor-state-check") o.editorStateCheck = true;
        else if (a == "--editor-automate") o.editorAutomation.add (next());
        else if (a == "--state-rounds")   o.stateRounds = next().getIntValue();
        else if (a == "--remove-second-instance") o.removeSecondInstance = true;
        else if (a == "--state-call-times") o.stateCallTimes = next().getIntValue();
        else if (a == "--restoration-check") o.restorationSeed = next().getIntValue();
        else if (a == "--help" || a == "-h")
        {
            error = "help";
            return false;
        }
        else
        {
            error = "unknown option " + a;
            return false;
        }

        if (error.isNotEmpty())
            return false;
    }

    if (o.plugin == juce::File())
        error = "no --plugin given";
    else if (! juce::StringArray { "sine", "sweep", "impulse", "silence", "square" }.contains (o.signal))
        error = "unknown signal " + o.signal;
    else if (o.channels != 0 && o.channels != 1 && o.channels != 2)
        error = "--channels must be 1 or 2";

    return error.isEmpty();
}

int run (const juce::StringArray& args)
{
    Options o;
    juce::String error;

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

    if (o.renderOut != juce::File() && o.input != juce::File())
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (o.input));

        if (reader == nullptr)
            return fail ("cannot read audio file " + o.input.getFullPathName());

        inputRate = reader->sampleRate;
        const auto fileChannels = (int) juce::jlimit (1u, 2u, reader->numChannels);
        inputAudio.setSize (fileChannels, (int) reader->lengthInSamples);
        reader->read (&inputAudio, 0, (int) reader->lengthInSamples, 0, true, fileChannels > 1);
    }

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, o.plugin.getFullPathName());

    if (types.isEmpty())
        return fail (o.plugin.getFullPathName() + " is not a VST3 plug-in");

    const auto rate = o.rate > 0.0 ? o.rate : (inputRate > 0.0 ? inputRate : 48000.0);

    if (o.renderOut != juce::File() && inputAudio.getNumChannels() == 0 && generatedLength (o, rate) == 0)
        return fail ("--seconds " + juce::String (o.seconds) + " at " + juce::String (rate) + " Hz is more than "
                     + juce::String ((juce::int64) maxGeneratedSamples) + " samples");
    const auto channels = o.channels != 0 ? o.channels : (inputAudio.getNumChannels() > 0 ? inputAudio.getNumChannels() : 2);

    const auto preparedBlock = o.announceBlock > 0 ? o.announceBlock : o.block;
    juce::String loadError;
    auto plugin = format.createInstanceFromDescription (*types[0], rate, preparedBlock, loadError);

    if (plugin == nullptr)
        return fail ("cannot instantiate " + o.plugin.getFullPathName() + ": " + loadError);

    if (o.loadState != juce::File())
    {
        juce::MemoryBlock blob;
        if (! o.loadState.loadFileAsData (blob))
            return fail ("cannot read state file " + o.loadState.getFullPathName());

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

    for (const auto& assignment : o.sets)
    {
        const auto key = assignment.upToFirstOccurrenceOf ("=", false, false).trim();
        const auto value = assignment.fromFirstOccurrenceOf ("=", false, false).trim();
        auto* param = findParameter (*plugin, key);

        if (param == nullptr || ! assignment.contains ("="))
            return fail ("unknown parameter " + key);

        param->setValueNotifyingHost (param->getValueForText (value));
    }

    const auto changes = parseChanges (*plugin, o.changesAt, error);

    if (error.isNotEmpty())
        return fail (error);

    for (const auto& assignment : o.normalisedSets)
    {
        const auto key = assignment.upToFirstOccurrenceOf ("=", false, false).trim();
        auto* param = findParameter (*plugin, key);

        if (param == nullptr || ! assignment.contains ("="))
            return fail ("unknown parameter " + key);

        param->setValueNotifyingHost (assignment.fromFirstOccurrenceOf ("=", false, false).trim().getFloatValue());
    }

    const auto layoutSet = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (layoutSet);
    layout.outputBuses.add (layoutSet);

    if (! plugin->setBusesLayout (layout))
        return fail ("the plug-in refuses " + layoutSet.getDescription());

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

        if (audio.getNumChannels() != channels)
        {
            juce::AudioBuffer<float> adapted (channels, audio.getNumSamples());
            for (int ch = 0; ch < channels; ++ch)
                adapted.copyFrom (ch, 0, audio, juce::jmin (ch, audio.getNumChannels() - 1), 0, audio.getNumSamples());
            audio = adapted;
        }

        result = render (*plugin, o, std::move (audio), rate, changes);
    }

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

        if (data.isEmpty() || ! o.saveComponentState.replaceWithData (data.getData(), data.getSize()))
            return fail ("cannot write component state file " + o.saveComponentState.getFullPathName());

        std::cout << "saved component state (" << data.getSize() << " bytes) to "
                  << o.saveComponentState.getFullPathName() << "\n";
    }

    return result;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    const auto result = run (args);
    juce::DeletedAtShutdown::deleteAll();
    return result;
}
