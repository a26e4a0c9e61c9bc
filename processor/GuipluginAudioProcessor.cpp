// GuipluginAudioProcessor: construction, the parameter layout and the answers to the host. The
// rest of the class is in the GuipluginAudioProcessor*.cpp files beside this one, by what they do.

#include "GuipluginAudioProcessor.h"

#include "FiniteParameter.h"
#include "ParameterIds.h"
#include "PresetFolder.h"
#include "ProcessorPresetManager.h"
#include "editor/GuipluginAudioProcessorEditor.h"

namespace
{
// A latency the audio thread publishes reaches the host within about this many milliseconds, and a
// snapped switch value is reported on the same tick.
constexpr int latencyReportIntervalMs = 50;
} // namespace

//==============================================================================
GuipluginAudioProcessor::GuipluginAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    // The models load before any parameter exists; a broken embedded text throws here and the
    // processor is never built.
    loadModels();

    // The nullptr means no undo manager, so parameter changes keep no undo history. "Dromlith3" is
    // the state tree's type, which a restored tree must match.
    valueTreeState = std::make_unique<juce::AudioProcessorValueTreeState> (*this, nullptr, "Dromlith3",
                                                                           createParameterLayout());

    auto& tree = *valueTreeState;
    // These pointers stay valid for as long as the tree state lives, so the audio thread reads
    // values without lookups. An id missing from the layout would give null here.
    outtrimKnobParam = tree.getRawParameterValue (ParameterIds::outtrimKnob);
    intrimKnobParam = tree.getRawParameterValue (ParameterIds::intrimKnob);
    drymixKnobParam = tree.getRawParameterValue (ParameterIds::drymixKnob);
    driveKnobParam = tree.getRawParameterValue (ParameterIds::driveKnob);
    outputKnobParam = tree.getRawParameterValue (ParameterIds::outputKnob);
    powerButtonParam = tree.getRawParameterValue (ParameterIds::powerButton);
    ultraButtonParam = tree.getRawParameterValue (ParameterIds::ultraButton);
    linkOnOfFButtonParam = tree.getRawParameterValue (ParameterIds::linkOnOfFButton);
    lpKnobParam = tree.getRawParameterValue (ParameterIds::lpKnob);
    hpKnobParam = tree.getRawParameterValue (ParameterIds::hpKnob);
    typeTbuttonParam = tree.getRawParameterValue (ParameterIds::typeTbutton);
    typeP1buttonParam = tree.getRawParameterValue (ParameterIds::typeP1button);
    typeP2buttonParam = tree.getRawParameterValue (ParameterIds::typeP2button);
    overDriveButtonParam = tree.getRawParameterValue (ParameterIds::overDriveButton);

    // Made after the raw values: it saves the state (the "Default" preset), which reads them.
    presetManager = std::make_unique<ProcessorPresetManager> (*this, *valueTreeState, getPresetFolder(), ".rcp");

    // A latency change found by the audio thread reaches the host from here, within a tick.
    startTimer (latencyReportIntervalMs);
}

GuipluginAudioProcessor::~GuipluginAudioProcessor()
{
    // The timer stops first, so timerCallback cannot run while the members it uses (the lock and
    // the parameters) are being destroyed.
    stopTimer();
}

//==============================================================================
juce::AudioProcessorValueTreeState::ParameterLayout GuipluginAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    // Hosts show the label beside the value; it is the parameter's id, as in every earlier release.
    // Every parameter refuses non-finite values, whichever door they come through.
    auto addFloat = [&layout] (const char* id, const char* name, float start, float end, float step, float defaultValue)
    {
        // The third range argument is the snapping interval: drive moves in steps of 0.0001 and
        // the trims in steps of 0.1. The label passed is the id itself.
        layout.add (FiniteParameter::makeFloat (id, name, juce::NormalisableRange<float> (start, end, step), defaultValue, id));
    };

    auto addBool = [&layout] (const char* id, const char* name, bool defaultValue)
    {
        // A switch needs no range: makeBool wraps a bool parameter, and FiniteParameter::setValue
        // keeps it at 0 or 1.
        layout.add (FiniteParameter::makeBool (id, name, defaultValue, id));
    };

    // The order of adding is the order getParameters returns, and so the order the host lists them
    // in. Ranges are linear, so the default drive of 0.2344 normalises to 0.2344 / 0.7889 ≈ 0.297.
    addFloat (ParameterIds::driveKnob, "Drive", 0.0f, 0.7889f, 0.0001f, 0.2344f);
    addFloat (ParameterIds::outputKnob, "Output Knob", 0.0f, 0.7889f, 0.0001f, 0.5545f);
    addFloat (ParameterIds::intrimKnob, "Input Adj", -12.0f, 12.0f, 0.1f, 0.0f);
    addFloat (ParameterIds::outtrimKnob, "Output Adj", -12.0f, 12.0f, 0.1f, 0.0f);
    addFloat (ParameterIds::drymixKnob, "Dry Mix", 0.0f, 100.0f, 0.001f, 100.0f);
    addFloat (ParameterIds::lpKnob, "Low Pass", 8000.0f, 20000.0f, 0.1f, 20000.0f);
    addFloat (ParameterIds::hpKnob, "High Pass", 20.0f, 200.0f, 0.1f, 20.0f);
    // TypeT and OverDrive start on, so a fresh instance selects slot 0 through slotForSwitches.
    addBool (ParameterIds::overDriveButton, "OverDrive", true);
    addBool (ParameterIds::typeTbutton, "TypeT", true);
    addBool (ParameterIds::typeP1button, "TypeP1", false);
    addBool (ParameterIds::typeP2button, "TypeP2", false);
    addBool (ParameterIds::linkOnOfFButton, "Link", true);
    addBool (ParameterIds::ultraButton, "Ultra Mode", false);
    addBool (ParameterIds::powerButton, "Power Switch", false);

    return layout;
}

//==============================================================================
const juce::String GuipluginAudioProcessor::getName() const { return "Dromlith3"; }

double GuipluginAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool GuipluginAudioProcessor::acceptsMidi() const { return false; }
bool GuipluginAudioProcessor::producesMidi() const { return false; }
bool GuipluginAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* GuipluginAudioProcessor::createEditor()
{
    // Each call builds a new editor bound to this processor; the caller owns it.
    return new GuipluginAudioProcessorEditor (*this);
}

bool GuipluginAudioProcessor::hasEditor() const { return true; }

// There is one fixed program, so selecting or renaming a program changes nothing.
int GuipluginAudioProcessor::getNumPrograms() { return 1; }
int GuipluginAudioProcessor::getCurrentProgram() { return 0; }
void GuipluginAudioProcessor::setCurrentProgram (int) {}

// The VST3 wrapper publishes the single program to the host, and VST3 requires every program to have
// a name.
const juce::String GuipluginAudioProcessor::getProgramName (int) { return "Default"; }

void GuipluginAudioProcessor::changeProgramName (int, const juce::String&) {}


void GuipluginAudioProcessor::timerCallback()
{
    {
        // The host's set-up calls hold the same lock, so this report cannot interleave with a
        // latency they report themselves.
        const juce::ScopedLock stateGuard (stateLock);
        reportPublishedLatency();
    }

    // Outside the lock: the host hears of it at once, on this thread.
    for (auto* param : getParameters())
        if (auto* finite = dynamic_cast<FiniteParameter*> (param))
            finite->tellHostOfSnappedValue();
}

void GuipluginAudioProcessor::reportPublishedLatency()
{
    // The published value is loaded once, and it is handed to the host only when it differs from
    // the latency the processor already holds.
    if (const auto latency = latencyToReport.load(); latency != getLatencySamples())
        setLatencySamples (latency);
}


//==============================================================================
bool GuipluginAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();

    // Only mono or stereo is accepted, with the input the same as the output. For example, stereo
    // in and stereo out passes, but mono in with stereo out is refused.
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

void GuipluginAudioProcessor::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) {}

//==============================================================================
juce::File GuipluginAudioProcessor::getPresetFolder()
{
    // An empty File here means presets are disabled.
    return PresetFolder::locate();
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The framework's entry point: each call makes a new processor instance, owned by the caller.
    return new GuipluginAudioProcessor();
}
