#include "GuipluginAudioProcessor.h"

#include "ParameterIds.h"
#include "ProcessorPresetManager.h"
#include "StateTreeReader.h"
#include "editor/GuipluginAudioProcessorEditor.h"

#include <nlohmann/json.hpp>

#if __has_include(<BinaryData.h>)
 #include <BinaryData.h>
 #define DROMLITH_HAS_BINARY_DATA 1
#endif

//==============================================================================
GuipluginAudioProcessor::GuipluginAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    switchCountdown.store (0);
    loadModels();

    valueTreeState = std::make_unique<juce::AudioProcessorValueTreeState> (*this, nullptr, "Dromlith3",
                                                                           createParameterLayout());

    presetManager = std::make_unique<ProcessorPresetManager> (*this, *valueTreeState, getPresetFolder(), ".rcp");

    auto& tree = *valueTreeState;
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
}

GuipluginAudioProcessor::~GuipluginAudioProcessor() = default;

//==============================================================================
juce::AudioProcessorValueTreeState::ParameterLayout GuipluginAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    // Hosts show the label beside the value; it is the parameter's id, as in every earlier release.
    auto addFloat = [&layout] (const char* id, const char* name, float start, float end, float step, float defaultValue)
    {
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id }, name,
                                                                 juce::NormalisableRange<float> (start, end, step),
                                                                 defaultValue,
                                                                 juce::AudioParameterFloatAttributes().withLabel (id)));
    };

    auto addBool = [&layout] (const char* id, const char* name, bool defaultValue)
    {
        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id }, name, defaultValue,
                                                                juce::AudioParameterBoolAttributes().withLabel (id)));
    };

    addFloat (ParameterIds::driveKnob, "Drive", 0.0f, 0.7889f, 0.0001f, 0.2344f);
    addFloat (ParameterIds::outputKnob, "Output Knob", 0.0f, 0.7889f, 0.0001f, 0.5545f);
    addFloat (ParameterIds::intrimKnob, "Input Adj", -12.0f, 12.0f, 0.1f, 0.0f);
    addFloat (ParameterIds::outtrimKnob, "Output Adj", -12.0f, 12.0f, 0.1f, 0.0f);
    addFloat (ParameterIds::drymixKnob, "Dry Mix", 0.0f, 100.0f, 0.001f, 100.0f);
    addFloat (ParameterIds::lpKnob, "Low Pass", 8000.0f, 20000.0f, 0.1f, 20000.0f);
    addFloat (ParameterIds::hpKnob, "High Pass", 20.0f, 200.0f, 0.1f, 20.0f);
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
void GuipluginAudioProcessor::loadModels()
{
    // Slot k holds text k; each text is parsed once and loaded into both banks.
    static constexpr const char* resourceNames[] = { "A_96_json", "B_96_json", "C_96_json",
                                                     "D_96_json", "E_96_json", "F_96_json" };

    for (size_t slot = 0; slot < std::size (resourceNames); ++slot)
    {
        const char* data = nullptr;
        int size = 0;

       #if DROMLITH_HAS_BINARY_DATA
        data = BinaryData::getNamedResource (resourceNames[slot], size);
       #endif

        // A build without the model texts leaves the slots empty: they pass audio through.
        if (data == nullptr)
            continue;

        const auto document = nlohmann::json::parse (data, data + size, nullptr, true, false);
        modelsLeft[slot].loadFromDocument (document);
        modelsRight[slot].loadFromDocument (document);
    }
}

int GuipluginAudioProcessor::slotForSwitches (bool typeT, bool typeP1, bool typeP2, bool overDrive) noexcept
{
    const int type = typeT ? 0 : typeP1 ? 1 : typeP2 ? 2 : -1;

    if (type < 0)
        return -1;

    return (overDrive ? 0 : 3) + type;
}

int GuipluginAudioProcessor::slotForCurrentParameters() const noexcept
{
    auto isOn = [] (const std::atomic<float>* parameter) { return parameter->load() != 0.0f; };
    return slotForSwitches (isOn (typeTbuttonParam), isOn (typeP1buttonParam), isOn (typeP2buttonParam),
                            isOn (overDriveButtonParam));
}

float GuipluginAudioProcessor::compensationOffsetForSlot (int slot) noexcept
{
    // Level of each model's output relative to its input, in dB, measured on the trained models.
    static constexpr float offsets[] = { -7.19947f, -1.56571f, -1.21342f, 3.90815f, 4.9026f, 5.32681f };

    return juce::isPositiveAndBelow (slot, (int) std::size (offsets)) ? offsets[slot] : 0.0f;
}

float GuipluginAudioProcessor::compensationGainForSlot (int slot) noexcept
{
    return juce::Decibels::decibelsToGain (1.0f - compensationOffsetForSlot (slot));
}

void GuipluginAudioProcessor::selectModel (int slot, bool immediate) noexcept
{
    if (! juce::isPositiveAndBelow (slot, numModelSlots))
        return;

    pendingModelL = &modelsLeft[(size_t) slot];
    pendingModelR = &modelsRight[(size_t) slot];

    if (immediate)
    {
        switchCountdown.store (0);
        currentModelL = pendingModelL;
        currentModelR = pendingModelR;
        modelNeedsParameter = currentModelL->inputSize > 1;
    }
    else
    {
        // Blend away from the running pair, when there is one, while the switch sequence runs.
        if (modelSelected && currentModelL != nullptr)
        {
            crossfadeActive = true;
            crossfadePosition = 0;
        }

        switchCountdown.store (8);
    }

    modelSelected = true;
}

//==============================================================================
const juce::String GuipluginAudioProcessor::getName() const { return "Dromlith3"; }

double GuipluginAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool GuipluginAudioProcessor::acceptsMidi() const { return false; }
bool GuipluginAudioProcessor::producesMidi() const { return false; }
bool GuipluginAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* GuipluginAudioProcessor::createEditor()
{
    return new GuipluginAudioProcessorEditor (*this);
}

bool GuipluginAudioProcessor::hasEditor() const { return true; }

int GuipluginAudioProcessor::getNumPrograms() { return 1; }
int GuipluginAudioProcessor::getCurrentProgram() { return 0; }
void GuipluginAudioProcessor::setCurrentProgram (int) {}

// The VST3 wrapper publishes the single program to the host, and VST3 requires every program to have
// a name.
const juce::String GuipluginAudioProcessor::getProgramName (int) { return "Default"; }

void GuipluginAudioProcessor::changeProgramName (int, const juce::String&) {}

//==============================================================================
void GuipluginAudioProcessor::prepareToPlay (double, int)
{
    isPrepared = true;
}

void GuipluginAudioProcessor::releaseResources()
{
    isPrepared = false;
}

void GuipluginAudioProcessor::processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
}

//==============================================================================
void GuipluginAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // copyState first writes pending parameter values into the tree; writing `state` as it stands
    // could save a value that was changed moments ago as its old value.
    juce::MemoryOutputStream stream (destData, false);
    valueTreeState->copyState().writeToStream (stream);
}

void GuipluginAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto tree = StateTreeReader::readFromData (data, (size_t) juce::jmax (0, sizeInBytes));

    if (! tree.isValid())
        return;

    // The tree state would give a parameter without a child its default; a state that does not
    // mention a parameter leaves it where it is, so give it a child holding its current value.
    for (auto* param : getParameters())
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
        {
            if (! tree.getChildWithProperty ("id", ranged->getParameterID()).isValid())
            {
                juce::ValueTree child ("PARAM");
                child.setProperty ("id", ranged->getParameterID(), nullptr);
                child.setProperty ("value", ranged->convertFrom0to1 (ranged->getValue()), nullptr);
                tree.appendChild (child, nullptr);
            }
        }
    }

    valueTreeState->replaceState (tree);
}

//==============================================================================
bool GuipluginAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

void GuipluginAudioProcessor::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) {}

//==============================================================================
juce::File GuipluginAudioProcessor::getPresetFolder()
{
    auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    documents.setReadOnly (false, false);
    return documents.getChildFile ("Brenvik/Presets/Dromlith3/");
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new GuipluginAudioProcessor();
}
