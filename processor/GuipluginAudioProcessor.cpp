#include "GuipluginAudioProcessor.h"

#include "FilterDesign.h"
#include "FiniteParameter.h"
#include "ParameterIds.h"
#include "PresetFolder.h"
#include "ProcessorPresetManager.h"
#include "StateTreeReader.h"
#include "editor/GuipluginAudioProcessorEditor.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#if __has_include(<BinaryData.h>)
 #include <BinaryData.h>
 #define DROMLITH_HAS_BINARY_DATA 1
#endif

namespace
{
constexpr int latencyReportIntervalMs = 50;
} // namespace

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

    // Made after the raw values: it saves the state (the "Default" preset), which reads them.
    presetManager = std::make_unique<ProcessorPresetManager> (*this, *valueTreeState, getPresetFolder(), ".rcp");

    // A latency change found by the audio thread reaches the host from here, within a tick.
    startTimer (latencyReportIntervalMs);
}

GuipluginAudioProcessor::~GuipluginAudioProcessor()
{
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
        layout.add (FiniteParameter::makeFloat (id, name, juce::NormalisableRange<float> (start, end, step), defaultValue, id));
    };

    auto addBool = [&layout] (const char* id, const char* name, bool defaultValue)
    {
        layout.add (FiniteParameter::makeBool (id, name, defaultValue, id));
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
        startSwitchSequence();
    }

    switchStepPosition = 0;

    modelSelected = true;
    selectedSlot = slot;
}

void GuipluginAudioProcessor::startSwitchSequence() noexcept
{
    // A switch from a running pair starts with the blend's stretch of untouched signal.
    if (modelSelected && currentModelL != nullptr)
    {
        crossfadeActive = true;
        crossfadePosition = 0;
    }

    switchCountdown.store (8);
    switchStepPosition = 0;
    swapPending = true;
}

void GuipluginAudioProcessor::takeRestoredSlot (int switchesSlot, bool immediate) noexcept
{
    auto requested = restoredSlot.load();

    if (requested < 0)
        return;

    // A type switched on since the restore wins; the pair that already plays needs no switch.
    if (switchesSlot < 0 && (immediate || ! modelSelected || requested != selectedSlot.load()))
        selectModel (requested, immediate);

    // Taken once; a restore in the meantime leaves its own request.
    restoredSlot.compare_exchange_strong (requested, -1);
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
namespace
{
constexpr double gainRampSeconds = 0.1;
constexpr double outputGainRampSeconds = 0.3;
constexpr double levelSmootherSeconds = 0.0001;
constexpr int blendLength = 512;
constexpr int warmUpSamples = 128;
constexpr int warmUpPasses = 5;
constexpr int minimumWarmUpSamples = 5000;
constexpr int dryHistoryLength = 256; // well beyond the memory of the oversampler's filters
constexpr int restSamples = 8192; // a model from a cleared state comes to rest within it
constexpr int numTrainedSlots = 6; // slots 0 to 5 hold the embedded models
constexpr double bypassFadeSeconds = 0.01;
constexpr double settleSeconds = 0.5; // the DC high-pass and the models come to rest well within it
constexpr double minimumSwitchStepSeconds = 0.0025; // a fade-out of two steps lasts at least 5 ms
constexpr double maximumSwitchStepSeconds = 0.015;  // the blend and eight steps within 150 ms
constexpr double cutoffGlideSeconds = 0.05;
constexpr int cutoffGlideStep = 8; // samples per redesign while a cut-off glides
constexpr double dryAlignmentFrequency = 1000.0;
constexpr float dryAlignmentLowPass = 14000.0f; // the middle of the Low Pass range

// +120 dBFS: no real signal comes near it, and through all the chain's gains together such a
// sample stays far below the float range.
constexpr float largestUsableSample = 1.0e6f;

// Non-finite input (a NaN or an infinity from a faulty source) would poison every filter state,
// and so would a finite sample so large that the trims and filters take it past the float range;
// such samples enter the chain as silence. Written so that it vectorises: a NaN fails the compare.
void replaceNonFiniteSamples (juce::AudioBuffer<float>& buffer) noexcept
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        auto* samples = buffer.getWritePointer (ch);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
            samples[i] = std::abs (samples[i]) <= largestUsableSample ? samples[i] : 0.0f;
    }
}

bool isOn (float value) noexcept { return value != 0.0f; }

bool isOn (juce::AudioProcessorValueTreeState& tree, const char* id)
{
    const auto* value = tree.getRawParameterValue (id);
    return value != nullptr && isOn (value->load());
}

// The fade-out (countdown 8, 7) and fade-in (5 to 1) gains: half-cosine steps over six blocks.
float fadeOutGain (int q) noexcept
{
    return (1.0f + std::cos ((float) (12 - q) / 6.0f * 3.1415927f)) / 2.0f;
}

float fadeInGain (int q) noexcept
{
    return (1.0f - std::cos ((float) (6 - q) / 6.0f * 3.1415927f)) / 2.0f;
}

// Float equality as the level smoother's callers mean it: equal to within rounding.
bool nearlyEqual (float a, float b) noexcept
{
    const auto difference = std::abs (a - b);
    return difference < std::numeric_limits<float>::min()
        || difference <= std::numeric_limits<float>::epsilon() * juce::jmax (std::abs (a), std::abs (b));
}
} // namespace

bool GuipluginAudioProcessor::usesOversampledPath (int sampleRateInt, bool ultra) noexcept
{
    return sampleRateInt > 44100 || ultra;
}

bool GuipluginAudioProcessor::usesWideBand (int sampleRateInt, bool ultra) noexcept
{
    return ultra || sampleRateInt >= 88200;
}

int GuipluginAudioProcessor::latencyFor (bool ultra) const noexcept
{
    // Hosts align the track by what we report, so report the delay that the running path really
    // adds: the oversampler's filters (about 49 samples for one 2x stage, 0 for its pass-through
    // stage above 48 kHz; nothing when the models run at the host rate or not at all), and the
    // dry delay that keeps the dry path in time with the processed one.
    const auto dryDelayNow = dryDelayForBand[usesWideBand ((int) getSampleRate(), ultra) ? 1 : 0];

    if (oversamplerMain == nullptr || ! usesOversampledPath ((int) getSampleRate(), ultra))
        return dryDelayNow;

    return juce::roundToInt (oversamplerMain->getLatencyInSamples()) + dryDelayNow;
}

double GuipluginAudioProcessor::dryAlignmentFrequencyFor (double sampleRate) noexcept
{
    // At very low host rates (a validator's 1234.5678 Hz) 1 kHz lies at or above Nyquist, where a
    // phase means nothing and the framework asserts: there the alignment is taken at an eighth of
    // the rate, low enough that the phase of a delay of a few samples does not wrap.
    return juce::jmin (dryAlignmentFrequency, 0.125 * sampleRate);
}

int GuipluginAudioProcessor::alignedDryDelay (double sampleRate, bool wideBand)
{
    // The processed path's low-passes (the post low-pass, and the user's in the middle of its
    // range) delay it by a fraction of a sample to two, more at higher frequencies. A whole-sample
    // dry delay nearest their phase delay at 1 kHz keeps mix 50 % free of comb notches below
    // 16 kHz, and the dry path stays an exact copy of the input.
    const auto fsInt = (double) (int) sampleRate;
    const auto frequency = dryAlignmentFrequencyFor (sampleRate);
    const auto post = FilterCoefficients::makeLowPass (fsInt, FilterDesign::limitCutoff (fsInt, wideBand ? 20000.0f : 15000.0f));
    const auto user = FilterCoefficients::makeFirstOrderLowPass (sampleRate, FilterDesign::limitCutoff (sampleRate, dryAlignmentLowPass));
    const auto phase = post->getPhaseForFrequency (frequency, sampleRate) + user->getPhaseForFrequency (frequency, sampleRate);
    return juce::jmax (0, juce::roundToInt (-phase * sampleRate / (juce::MathConstants<double>::twoPi * frequency)));
}

//==============================================================================
void GuipluginAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    const juce::ScopedLock stateGuard (stateLock); // the latency report waits

    // No rate (0), a negative, broken or absurd one leaves nothing that could run sensibly (or
    // would ask for gigabytes): stay unprepared, passing the audio through undelayed as before any
    // preparation.
    if (! canServeSampleRate (sampleRate))
    {
        isPrepared = false;
        pathLatency = 0;
        latencyToReport = 0;
        setLatencySamples (0);
        return;
    }

    // A block size below 1 would leave nothing sized and the warm-up counting forever; longer
    // blocks than the cap run in pieces.
    const auto maxBlock = juce::jlimit (1, maximumPreparedBlockSize, maximumExpectedSamplesPerBlock);
    // The chain reads the rate back through getSampleRate; hosts set it before this call, but a
    // direct caller may not have.
    setRateAndBufferSizeDetails (sampleRate, maxBlock);
    const auto numOutputs = getTotalNumOutputChannels();
    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) maxBlock, (juce::uint32) numOutputs };

    FilterDesign::setHighPass (*dcHighPass.state, sampleRate, 10.0f);
    FilterDesign::setLowPass (*postLowPass.state, sampleRate, 20000.0f);
    dcHighPass.prepare (spec);
    postLowPass.prepare (spec);

    levelSmoother.reset (sampleRate, levelSmootherSeconds);
    levelSmoother.setTargetValue (1.0f);
    lastFollowerLevel = 1.0f;

    auto& tree = *valueTreeState;
    const auto typeT = isOn (tree, ParameterIds::typeTbutton);
    const auto typeP1 = isOn (tree, ParameterIds::typeP1button);
    const auto typeP2 = isOn (tree, ParameterIds::typeP2button);
    const auto overDrive = isOn (tree, ParameterIds::overDriveButton);
    const auto ultra = isOn (tree, ParameterIds::ultraButton);

    oversamplingFactor = sampleRate <= 48000.0 ? 1 : 0;

    const auto switchesSlot = slotForSwitches (typeT, typeP1, typeP2, overDrive);

    if (switchesSlot >= 0)
        selectModel (switchesSlot, true);

    takeRestoredSlot (switchesSlot, true);

    for (auto* model : { currentModelL, currentModelR })
        if (model != nullptr)
            model->reset();

    for (auto* oversampler : { &oversamplerMain, &dryPaths[0].oversampler, &dryPaths[1].oversampler })
    {
        *oversampler = std::make_unique<juce::dsp::Oversampling<float>> (
            (size_t) numOutputs, (size_t) oversamplingFactor,
            juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, false);
        (*oversampler)->initProcessing ((size_t) maxBlock);
    }

    for (auto* delay : { &ultraDelay, &dryPaths[0].delay, &dryPaths[1].delay })
    {
        delay->prepare (spec);
        delay->reset();
        delay->setMaximumDelayInSamples ((int) (0.1 * sampleRate));
    }

    for (auto* filter : { &highPassL, &highPassR, &lowPassL, &lowPassR })
        filter->reset();

    for (auto& window : rmsWindows)
        window.prepare ((float) sampleRate, (float) maxBlock, 300);

    if (std::all_of (envelopeFollowers.begin(), envelopeFollowers.end(), [] (auto& f) { return f == nullptr; }))
    {
        for (auto& follower : envelopeFollowers)
            follower = std::make_unique<EnvelopeFollower> ((float) sampleRate);
    }
    else
    {
        for (auto& follower : envelopeFollowers)
            if (follower != nullptr)
                follower->setSampleRate ((float) sampleRate);
    }

    const std::pair<juce::dsp::Gain<float>*, double> ramps[] = { { &inputTrimGain, gainRampSeconds },
                                                                 { &driveGain, gainRampSeconds },
                                                                 { &outputTrimGain, gainRampSeconds },
                                                                 { &dryGain, gainRampSeconds },
                                                                 { &wetGain, gainRampSeconds },
                                                                 { &outputGain, outputGainRampSeconds },
                                                                 { &compensationGain, gainRampSeconds } };
    for (const auto& [gain, seconds] : ramps)
    {
        gain->prepare (spec);
        gain->setRampDurationSeconds (seconds);
        gain->reset(); // the current value jumps to the target also when the ramp time is unchanged
    }

    FilterDesign::setFirstOrderHighPass (*highPassL.coefficients, sampleRate, 20.0f);
    FilterDesign::setFirstOrderHighPass (*highPassR.coefficients, sampleRate, 20.0f);
    FilterDesign::setFirstOrderLowPass (*lowPassL.coefficients, sampleRate, 20000.0f);
    FilterDesign::setFirstOrderLowPass (*lowPassR.coefficients, sampleRate, 20000.0f);

    for (auto [glide, knob] : { std::pair { &highPassGlide, hpKnobParam }, std::pair { &lowPassGlide, lpKnobParam } })
    {
        glide->reset (sampleRate, cutoffGlideSeconds);
        glide->setCurrentAndTargetValue (knob->load());
    }

    dryDelayForBand = { alignedDryDelay (sampleRate, false), alignedDryDelay (sampleRate, true) };

    // The path for Ultra Mode as it is now; a switch seen during the warm-up keeps it.
    playingUltra = ultra;
    swapPending = false;

    for (auto& path : dryPaths)
    {
        path.oversampled = usesOversampledPath ((int) sampleRate, ultra);
        path.delaySamples = dryDelayForBand[usesWideBand ((int) sampleRate, ultra) ? 1 : 0];
        path.delay.setDelay ((float) path.delaySamples);
    }

    dryPathIndex = 0;
    dryFadeBuffer.setSize (numOutputs, maxBlock);
    dryBuffer.setSize (numOutputs, maxBlock);
    dryHistory.setSize (numOutputs, dryHistoryLength);
    dryHistory.clear();
    dryPathIdle = false;
    warmUpBuffer.setSize (2, warmUpSamples);
    captureRestStates();
    bypassBuffer.setSize (numOutputs, maxBlock);
    bypassFadeLength = juce::jmax (1, juce::roundToInt (bypassFadeSeconds * sampleRate));
    dryFadePosition = bypassFadeLength;
    bypassFadePosition = isOn (tree, ParameterIds::powerButton) ? bypassFadeLength : 0;
    settleLength = juce::roundToInt (settleSeconds * sampleRate);
    settleSamplesLeft = settleLength;
    preparedBlockSize = maxBlock;

    // The switch steps follow the block size where it gives a switch of sensible length, so that
    // 512-sample blocks keep the block timeline; tiny and huge blocks get steps of 2.5 to 15 ms.
    // A step is at least one sample, or the countdown would never advance at very low rates.
    const auto shortestStep = juce::jmax (1, (int) std::ceil (minimumSwitchStepSeconds * sampleRate));
    switchStepLength = juce::jlimit (shortestStep, juce::jmax (shortestStep, (int) std::floor (maximumSwitchStepSeconds * sampleRate)),
                                     maxBlock);
    switchStepPosition = 0;

    pathLatency = latencyFor (ultra);
    latencyToReport = pathLatency;
    setLatencySamples (pathLatency);
    bypassTapFrom = pathLatency;
    bypassTapFadePosition = bypassFadeLength;

    isPrepared = true;

    // Run the chain over silence so that models, filters, delays and ramps start settled.
    {
        juce::AudioBuffer<float> silence (juce::jmin (getTotalNumInputChannels(), 2), maxBlock);
        juce::MidiBuffer midi;
        warmUpCalls = 0;

        for (int processed = 0; processed < minimumWarmUpSamples; processed += maxBlock)
        {
            silence.clear();
            processBlock (silence, midi);
            ++warmUpCalls;
        }
    }

    switchCountdown = 3;
    switchStepPosition = 0;
    crossfadeActive = false;
    crossfadePosition = 0;
    swapPending = false;

    // The host's audio starts at every gain's target, set by the warm-up from the parameters (the
    // level correction's for the selected pair, also where the warm-up ended before a swap), not
    // ramping up from where the gains were made (silence) until long after the fade-in.
    compensationGain.setGainDecibels (1.0f - compensationOffsetForSlot (modelRunsOnPlayingPath() ? switchesSlot : -1));
    pairSwapped = false;

    for (auto* gain : { &inputTrimGain, &driveGain, &outputTrimGain, &dryGain, &wetGain, &outputGain, &compensationGain })
        gain->reset();

    chainHeard = false;
}

void GuipluginAudioProcessor::releaseResources()
{
    const juce::ScopedLock stateGuard (stateLock);

    // A host reads the latency between switching processing off and on, on its own thread: it
    // gets the latency now, and the timer has nothing left to write while it reads.
    reportPublishedLatency();

    for (auto* filter : { &lowPassL, &lowPassR, &highPassL, &highPassR })
        filter->reset();

    dcHighPass.reset();
    postLowPass.reset();

    for (auto* model : { currentModelL, currentModelR })
        if (model != nullptr)
            model->reset();

    levelSmoother.setTargetValue (1.0f);

    for (auto& path : dryPaths)
        path.delay.reset();
    ultraDelay.reset();

    isPrepared = false;
}

//==============================================================================
void GuipluginAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processInChunks (buffer, false);
}

void GuipluginAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processInChunks (buffer, true);
}

void GuipluginAudioProcessor::processInChunks (juce::AudioBuffer<float>& buffer, bool hostBypassed)
{
    if (! isPrepared)
        return;

    const auto numSamples = buffer.getNumSamples();

    if (numSamples <= juce::jmin (preparedBlockSize, samplesUntilSwap()))
    {
        processChunk (buffer, hostBypassed);
        return;
    }

    // A host that sends more than it announced would overrun every buffer sized by prepareToPlay:
    // run such a block as several blocks of the prepared size instead. A piece also ends where a
    // switch's silent step starts: the next piece swaps the new pair and path in before anything
    // runs, so that they run through the whole silent step and the fade-in hears them settled.
    for (int start = 0; start < numSamples;)
    {
        const auto length = juce::jmin (preparedBlockSize, samplesUntilSwap(), numSamples - start);
        juce::AudioBuffer<float> chunk (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
        processChunk (chunk, hostBypassed);
        start += length;
    }
}

int GuipluginAudioProcessor::samplesUntilSwap() const noexcept
{
    const auto unlimited = std::numeric_limits<int>::max();
    auto q = switchCountdown.load();
    auto samples = 0;

    // A change of the switches is seen at the start of the next piece and starts a switch there.
    const auto changePending = isOn (typeTbuttonParam->load()) != lastTypeT
                            || isOn (typeP1buttonParam->load()) != lastTypeP1
                            || isOn (typeP2buttonParam->load()) != lastTypeP2
                            || isOn (overDriveButtonParam->load()) != lastOverDrive
                            || isOn (ultraButtonParam->load()) != lastUltra
                            || restoredSlot.load() >= 0;

    if (changePending)
        q = 8; // without the blend, which could only make the swap later
    else if (crossfadeActive)
        samples = blendLength - crossfadePosition;

    // At the silent step's start the piece swaps first; after it nothing is ahead.
    if (q <= 6)
        return unlimited;

    return samples + (q - 6) * switchStepLength - (changePending ? 0 : switchStepPosition);
}

void GuipluginAudioProcessor::processChunk (juce::AudioBuffer<float>& buffer, bool hostBypassed)
{
    juce::ScopedNoDenormals noDenormals;

    const auto numSamples = buffer.getNumSamples();
    const auto numChannels = buffer.getNumChannels();

    for (auto ch = getTotalNumInputChannels(); ch < juce::jmin (getTotalNumOutputChannels(), numChannels); ++ch)
        buffer.clear (ch, 0, numSamples);

    replaceNonFiniteSamples (buffer);

    // The host's bypass fades as the power switch does, out of the chain and back; only a host that
    // bypasses before the chain has been heard since preparation gets the bypass at once, as there
    // is nothing to fade out of.
    if (hostBypassed && ! chainHeard && bypassFadePosition < bypassFadeLength)
    {
        bypassFadePosition = bypassFadeLength;
        settleSamplesLeft = settleLength;
    }

    const auto bypassed = hostBypassed || isOn (powerButtonParam->load());

    if (bypassed && bypassFadePosition >= bypassFadeLength)
    {
        passDelayed (buffer);
        runPowerSwitchMetering (numSamples);
        settleOnSilence (numChannels, numSamples);
        return;
    }

    // Between the chain and the bypassed signal: both run and are crossfaded sample by sample.
    const auto fading = bypassed || bypassFadePosition > 0;
    juce::AudioBuffer<float> delayedInput (bypassBuffer.getArrayOfWritePointers(), numChannels, 0, numSamples);

    if (fading)
        for (int ch = 0; ch < numChannels; ++ch)
            delayedInput.copyFrom (ch, 0, buffer, ch, 0, numSamples);
    else
        bypassTapFadePosition = bypassFadeLength; // no bypassed signal is heard to move in time

    runChain (buffer, ! fading, ! bypassed);
    chainHeard = true;

    // After the chain, which may prime a dry path from the input kept before this piece.
    if (fading)
        passDelayed (delayedInput);

    if (bypassed)
        runPowerSwitchMetering (numSamples);

    if (fading)
        crossfadeToBypass (buffer, delayedInput, bypassed);

    if (bypassFadePosition >= bypassFadeLength)
        settleSamplesLeft = settleLength;
}

void GuipluginAudioProcessor::crossfadeToBypass (juce::AudioBuffer<float>& chain, const juce::AudioBuffer<float>& bypass,
                                                 bool towardsBypass)
{
    const auto start = bypassFadePosition;

    for (int ch = 0; ch < chain.getNumChannels(); ++ch)
    {
        auto* out = chain.getWritePointer (ch);
        const auto* in = bypass.getReadPointer (ch);
        auto position = start;

        for (int i = 0; i < chain.getNumSamples(); ++i)
        {
            position = juce::jlimit (0, bypassFadeLength, position + (towardsBypass ? 1 : -1));
            // A raised cosine: it starts and ends without a kink.
            const auto w = 0.5f - 0.5f * std::cos (juce::MathConstants<float>::pi * (float) position / (float) bypassFadeLength);
            out[i] += w * (in[i] - out[i]);
        }

        bypassFadePosition = position;
    }

    if (chain.getNumChannels() == 0)
        bypassFadePosition = juce::jlimit (0, bypassFadeLength, start + (towardsBypass ? 1 : -1) * chain.getNumSamples());
}

void GuipluginAudioProcessor::settleOnSilence (int numChannels, int numSamples)
{
    // While bypassed, the chain first runs on silence until its filters, models and delays have
    // come to rest, so that it comes back clean; then it is skipped.
    if (settleSamplesLeft <= 0)
        return;

    juce::AudioBuffer<float> silence (bypassBuffer.getArrayOfWritePointers(), numChannels, 0, numSamples);
    silence.clear();
    runChain (silence, false, false);
    settleSamplesLeft -= numSamples;
}

void GuipluginAudioProcessor::runChain (juce::AudioBuffer<float>& buffer, bool keepInputHistory, bool meter)
{
    const auto numSamples = buffer.getNumSamples();
    const auto numChannels = buffer.getNumChannels();

    const auto drive = driveKnobParam->load();
    const auto output = outputKnobParam->load();
    const auto inputTrim = intrimKnobParam->load();
    const auto outputTrim = outtrimKnobParam->load();
    const auto dryMix = drymixKnobParam->load();
    const auto lowPassCutoff = lpKnobParam->load();
    const auto highPassCutoff = hpKnobParam->load();
    const auto overDrive = isOn (overDriveButtonParam->load());
    const auto typeT = isOn (typeTbuttonParam->load());
    const auto typeP1 = isOn (typeP1buttonParam->load());
    const auto typeP2 = isOn (typeP2buttonParam->load());
    const auto ultra = isOn (ultraButtonParam->load());

    const auto fs = getSampleRate();
    const auto fsInt = (int) fs;

    driveGain.setGainLinear (drive);
    inputTrimGain.setGainDecibels (inputTrim);

    highPassGlide.setTargetValue (highPassCutoff);
    lowPassGlide.setTargetValue (lowPassCutoff);

    detectSettingsChange (typeT, typeP1, typeP2, overDrive, ultra);

    // A switch's silent step starts with this piece (pieces are cut there): the new pair and path
    // run from its first sample, so they have settled on the real input when the fade-in starts.
    if (swapPending && ! crossfadeActive && switchCountdown.load() == 6 && switchStepPosition == 0)
        swapInPendingPath (drive);

    // Ultra Mode as the path that plays has it, not as the switch shows it: the path changes in
    // the silent step of the switch sequence.
    const auto wideBand = usesWideBand (fsInt, playingUltra);
    // Designed for the truncated rate, but never for 0 Hz (a rate below 1 Hz), which has no design.
    FilterDesign::setLowPass (*postLowPass.state, (double) juce::jmax (1, fsInt), wideBand ? 20000.0f : 15000.0f);

    dryGain.setGainLinear (1.0f - dryMix / 100.0f);
    outputGain.setGainLinear ((float) ((double) output + 0.2111));
    setCompensationTarget (slotForSwitches (typeT, typeP1, typeP2, overDrive));
    wetGain.setGainLinear (dryMix / 100.0f);
    outputTrimGain.setGainDecibels (outputTrim);

    // Hosts send empty blocks; the targets above take effect all the same, and nothing else moves.
    if (numSamples == 0)
        return;

    const auto oversampledPath = usesOversampledPath (fsInt, playingUltra);

    // At the default mix the dry gain rests at 0 and the dry path adds nothing: skip it, and bring
    // its filter and delay states up to date from the recent input once it is heard again.
    const auto dryHeard = dryGain.isSmoothing() || dryGain.getGainLinear() != 0.0f;

    if (dryHeard && dryPathIdle)
    {
        replayDryHistory (dryPaths[(size_t) dryPathIndex], numChannels);
        dryFadePosition = bypassFadeLength; // the path before a move was not kept up to date
    }

    dryPathIdle = ! dryHeard;

    if (dryHeard)
        dryBuffer.makeCopyOf (buffer, true);

    if (keepInputHistory)
        pushDryHistory (buffer);

    juce::dsp::AudioBlock<float> block (buffer);
    juce::dsp::ProcessContextReplacing<float> context (block);

    inputTrimGain.process (context);
    driveGain.process (context);

    const auto modelsReady = modelSelected && currentModelL != nullptr && currentModelR != nullptr;

    if (oversampledPath)
    {
        auto up = oversamplerMain->processSamplesUp (block);

        // A pair that takes the drive as an input does not run here with Ultra Mode on.
        if (modelsReady && ! (modelNeedsParameter && playingUltra))
            runModels (up, drive, modelNeedsParameter);

        oversamplerMain->processSamplesDown (block);
    }
    else if (fsInt == 44100 && modelsReady)
    {
        runModels (block, drive, modelNeedsParameter);
    }

    dcHighPass.process (context);
    postLowPass.process (context);

    // While a cut-off glides the filters are redesigned every few samples, so that no single
    // change of the coefficients is large enough to be heard; otherwise once per block.
    for (int start = 0; start < numSamples;)
    {
        const auto gliding = highPassGlide.isSmoothing() || lowPassGlide.isSmoothing();
        const auto n = gliding ? juce::jmin (cutoffGlideStep, numSamples - start) : numSamples - start;
        highPassGlide.skip (n);
        lowPassGlide.skip (n);
        designUserFilters (fs);
        runUserFilters (buffer, start, n);
        start += n;
    }

    // After the user filters, so that the silent step is silent: their ringing with the old
    // pair's signal is faded out with it, and the level correction's jump at the swap falls on
    // silence.
    runSwitchSection (buffer, drive);

    if (meter && numChannels > 0)
        runMetering (buffer.getReadPointer (0), numSamples, overDrive);

    wetGain.process (context);
    outputGain.process (context);
    compensationGain.process (context);

    if (dryHeard)
    {
        runDryPaths (numChannels, numSamples);

        for (int ch = 0; ch < juce::jmin (numChannels, dryBuffer.getNumChannels()); ++ch)
            buffer.addFrom (ch, 0, dryBuffer, ch, 0, juce::jmin (numSamples, dryBuffer.getNumSamples()));
    }
    else
    {
        dryFadePosition = bypassFadeLength;
    }

    if (playingUltra && fsInt < 88200)
        ultraDelay.process (context);

    outputTrimGain.process (context);
}

void GuipluginAudioProcessor::runDryPath (DryPath& path, juce::dsp::AudioBlock<float> block)
{
    // The same up and down filters as the processed path where it runs them, so that it stays aligned.
    if (path.oversampled)
    {
        path.oversampler->processSamplesUp (block);
        path.oversampler->processSamplesDown (block);
    }

    path.delay.process (juce::dsp::ProcessContextReplacing<float> (block));
}

void GuipluginAudioProcessor::runDryPaths (int numChannels, int numSamples)
{
    const auto channels = juce::jmin (numChannels, dryBuffer.getNumChannels());
    const auto fading = dryFadePosition < bypassFadeLength;

    if (fading)
        for (int ch = 0; ch < channels; ++ch)
            dryFadeBuffer.copyFrom (ch, 0, dryBuffer, ch, 0, numSamples);

    juce::dsp::AudioBlock<float> dryBlock (dryBuffer);
    runDryPath (dryPaths[(size_t) dryPathIndex], dryBlock);

    if (fading)
    {
        // The path before the move plays on, faded out under the new one (raised cosine).
        auto oldBlock = juce::dsp::AudioBlock<float> (dryFadeBuffer).getSubsetChannelBlock (0, (size_t) channels)
                                                                      .getSubBlock (0, (size_t) numSamples);
        runDryPath (dryPaths[(size_t) (1 - dryPathIndex)], oldBlock);

        for (int ch = 0; ch < channels; ++ch)
        {
            auto* out = dryBuffer.getWritePointer (ch);
            const auto* old = dryFadeBuffer.getReadPointer (ch);

            for (int i = 0; i < numSamples; ++i)
            {
                const auto position = juce::jmin (bypassFadeLength, dryFadePosition + i + 1);
                const auto w = 0.5f - 0.5f * std::cos (juce::MathConstants<float>::pi * (float) position / (float) bypassFadeLength);
                out[i] = old[i] + w * (out[i] - old[i]);
            }
        }

        dryFadePosition = juce::jmin (bypassFadeLength, dryFadePosition + numSamples);
    }

    dryGain.process (juce::dsp::ProcessContextReplacing<float> (dryBlock));
}

void GuipluginAudioProcessor::designUserFilters (double sampleRate) noexcept
{
    const auto highPass = juce::dsp::IIR::ArrayCoefficients<float>::makeFirstOrderHighPass (
        sampleRate, FilterDesign::limitCutoff (sampleRate, highPassGlide.getCurrentValue()));
    const auto lowPass = juce::dsp::IIR::ArrayCoefficients<float>::makeFirstOrderLowPass (
        sampleRate, FilterDesign::limitCutoff (sampleRate, lowPassGlide.getCurrentValue()));

    // Each filter keeps its own coefficient object; the values are copied in, nothing is made.
    *highPassL.coefficients = highPass;
    *highPassR.coefficients = highPass;
    *lowPassL.coefficients = lowPass;
    *lowPassR.coefficients = lowPass;
}

void GuipluginAudioProcessor::runUserFilters (juce::AudioBuffer<float>& buffer, int start, int n) noexcept
{
    if (buffer.getNumChannels() >= 2)
    {
        auto* left = buffer.getWritePointer (0);
        auto* right = buffer.getWritePointer (1);

        for (int i = start; i < start + n; ++i)
        {
            left[i] = highPassL.processSample (left[i]);
            right[i] = highPassR.processSample (right[i]);
            left[i] = lowPassL.processSample (left[i]);
            right[i] = lowPassR.processSample (right[i]);
        }
    }
    else if (buffer.getNumChannels() == 1)
    {
        auto* mono = buffer.getWritePointer (0);

        for (int i = start; i < start + n; ++i)
            mono[i] = lowPassL.processSample (highPassL.processSample (mono[i]));
    }
}

void GuipluginAudioProcessor::pushDryHistory (const juce::AudioBuffer<float>& input)
{
    const auto n = input.getNumSamples();
    const auto length = dryHistory.getNumSamples();
    const auto kept = juce::jmax (0, length - n);

    for (int ch = 0; ch < juce::jmin (input.getNumChannels(), dryHistory.getNumChannels()); ++ch)
    {
        auto* history = dryHistory.getWritePointer (ch);
        std::memmove (history, history + (length - kept), sizeof (float) * (size_t) kept);
        std::memcpy (history + kept, input.getReadPointer (ch) + (n - (length - kept)), sizeof (float) * (size_t) (length - kept));
    }
}

void GuipluginAudioProcessor::passDelayed (juce::AudioBuffer<float>& buffer)
{
    const auto length = dryHistory.getNumSamples();
    const auto delay = juce::jlimit (0, length - 1, pathLatency);
    const auto from = juce::jlimit (0, length - 1, bypassTapFrom);
    const auto longest = juce::jmax (delay, from);
    const auto channels = juce::jmin (buffer.getNumChannels(), dryHistory.getNumChannels());

    // After a piece is pushed, the history ends with it, so the same piece delayed by `delay`
    // samples ends `delay` samples before the end of the history.
    for (int start = 0; start < buffer.getNumSamples(); start += length - longest)
    {
        const auto n = juce::jmin (length - longest, buffer.getNumSamples() - start);
        juce::AudioBuffer<float> piece (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, n);
        pushDryHistory (piece);

        if (bypassTapFadePosition >= bypassFadeLength)
        {
            if (delay > 0)
                for (int ch = 0; ch < channels; ++ch)
                    piece.copyFrom (ch, 0, dryHistory, ch, length - delay - n, n);

            continue;
        }

        // The latency changed: a raised-cosine crossfade from the old delay's tap to the new one.
        for (int ch = 0; ch < channels; ++ch)
        {
            const auto* newTap = dryHistory.getReadPointer (ch, length - delay - n);
            const auto* oldTap = dryHistory.getReadPointer (ch, length - from - n);
            auto* out = piece.getWritePointer (ch);

            for (int i = 0; i < n; ++i)
            {
                const auto position = juce::jmin (bypassFadeLength, bypassTapFadePosition + i + 1);
                const auto w = 0.5f - 0.5f * std::cos (juce::MathConstants<float>::pi * (float) position / (float) bypassFadeLength);
                out[i] = oldTap[i] + w * (newTap[i] - oldTap[i]);
            }
        }

        bypassTapFadePosition = juce::jmin (bypassFadeLength, bypassTapFadePosition + n);
    }
}

void GuipluginAudioProcessor::replayDryHistory (DryPath& path, int numChannels)
{
    // The dry path's filters and delay have a memory far shorter than the history, so running the
    // history through them leaves exactly the state they would have had. The scratch is the fade
    // buffer, which holds nothing between pieces: dryBuffer may already hold this piece.
    const auto channels = juce::jmin (numChannels, dryHistory.getNumChannels(), dryFadeBuffer.getNumChannels());

    for (int start = 0; start < dryHistory.getNumSamples(); start += preparedBlockSize)
    {
        const auto n = juce::jmin (preparedBlockSize, dryHistory.getNumSamples() - start);
        juce::AudioBuffer<float> scratch (dryFadeBuffer.getArrayOfWritePointers(), channels, 0, n);

        for (int ch = 0; ch < channels; ++ch)
            scratch.copyFrom (ch, 0, dryHistory, ch, start, n);

        runDryPath (path, juce::dsp::AudioBlock<float> (scratch));
    }
}

void GuipluginAudioProcessor::runModels (juce::dsp::AudioBlock<float> block, float drive, bool conditioned)
{
    const auto n = (int) block.getNumSamples();
    ValveModel* const models[] = { currentModelL, currentModelR };

    for (size_t ch = 0; ch < juce::jmin ((size_t) 2, block.getNumChannels()); ++ch)
    {
        auto* samples = block.getChannelPointer (ch);

        if (conditioned)
            models[ch]->processConditioned (samples, drive, samples, n);
        else
            models[ch]->process (samples, samples, n);
    }
}

//==============================================================================
void GuipluginAudioProcessor::detectSettingsChange (bool typeT, bool typeP1, bool typeP2, bool overDrive, bool ultra)
{
    const std::pair<bool, bool*> switches[] = { { typeT, &lastTypeT },
                                                { typeP1, &lastTypeP1 },
                                                { typeP2, &lastTypeP2 },
                                                { overDrive, &lastOverDrive },
                                                { ultra, &lastUltra } };
    for (const auto& [on, last] : switches)
    {
        if (on != *last)
        {
            settingsChanged = true;
            *last = on;
        }
    }

    const auto switchesSlot = slotForSwitches (typeT, typeP1, typeP2, overDrive);
    takeRestoredSlot (switchesSlot, false);

    if (! settingsChanged.load())
        return;

    const auto fsInt = (int) getSampleRate();
    const auto pathChanges = usesOversampledPath (fsInt, ultra) != usesOversampledPath (fsInt, playingUltra)
                          || usesWideBand (fsInt, ultra) != usesWideBand (fsInt, playingUltra);

    if (switchesSlot >= 0)
        selectModel (switchesSlot, false);
    else if (pathChanges && ! swapPending)
        startSwitchSequence(); // with no type on too: the fade hides the change of path
    else if (! swapPending)
        playingUltra = ultra; // nothing that plays changes

    // The path, and with it the latency, changes in the sequence's silent step (swapInPendingPath).
    settingsChanged = false;
}

void GuipluginAudioProcessor::swapInPendingPath (float drive)
{
    swapPending = false;

    if (pendingModelL != nullptr && pendingModelR != nullptr)
    {
        restoreRestState (pendingModelL);
        restoreRestState (pendingModelR);
        warmUpModels (pendingModelL, pendingModelR, drive);
        currentModelL = pendingModelL;
        currentModelR = pendingModelR;
        modelNeedsParameter = currentModelL->inputSize > 1;
    }

    // The level correction follows at once (the step is silent), also where the path alone changes
    // whether a model runs.
    pairSwapped = true;

    const auto fsInt = (int) getSampleRate();
    const auto wasOversampled = usesOversampledPath (fsInt, playingUltra);
    playingUltra = lastUltra;
    const auto oversampled = usesOversampledPath (fsInt, playingUltra);

    // An oversampler that did not run since an earlier Ultra period still holds that period's end.
    if (oversampled && ! wasOversampled)
        oversamplerMain->reset();

    moveDryPath (oversampled, dryDelayForBand[usesWideBand (fsInt, playingUltra) ? 1 : 0]);

    // The host is told on the message thread (timerCallback); the bypassed signal glides to it.
    if (const auto latency = latencyFor (playingUltra); latency != pathLatency)
    {
        bypassTapFrom = pathLatency;
        bypassTapFadePosition = 0;
        pathLatency = latency;
        latencyToReport = latency;
    }
}

void GuipluginAudioProcessor::moveDryPath (bool oversampled, int delaySamples)
{
    const auto& current = dryPaths[(size_t) dryPathIndex];

    if (current.oversampled == oversampled && current.delaySamples == delaySamples)
        return;

    dryPathIndex = 1 - dryPathIndex;
    auto& path = dryPaths[(size_t) dryPathIndex];
    path.oversampled = oversampled;
    path.delaySamples = delaySamples;
    path.delay.setDelay ((float) delaySamples);

    // An idle dry path is brought up to date from the recent input once it is heard again.
    if (dryPathIdle)
    {
        dryFadePosition = bypassFadeLength;
        return;
    }

    replayDryHistory (path, dryHistory.getNumChannels());
    dryFadePosition = 0;
}

bool GuipluginAudioProcessor::modelRunsOnPlayingPath() const noexcept
{
    if (! (modelSelected && currentModelL != nullptr && currentModelR != nullptr))
        return false;

    const auto fsInt = (int) getSampleRate();

    if (usesOversampledPath (fsInt, playingUltra))
        return ! (modelNeedsParameter && playingUltra);

    return fsInt == 44100;
}

void GuipluginAudioProcessor::runSwitchSection (juce::AudioBuffer<float>& buffer, float drive)
{
    const auto numSamples = buffer.getNumSamples();
    const auto numChannels = buffer.getNumChannels();
    auto position = 0;

    if (crossfadeActive && crossfadePosition < blendLength)
    {
        // The first blendLength samples of a switch keep the live signal as it is: mixing in
        // anything kept from earlier would replay old audio.
        const auto n = juce::jmin (blendLength - crossfadePosition, numSamples);
        crossfadePosition += n;
        position = n;

        if (crossfadePosition >= blendLength)
        {
            crossfadeActive = false;
            crossfadePosition = 0;
        }

        if (crossfadeActive)
            return;
    }

    // The countdown runs in steps of switchStepLength samples, whatever the host's block size;
    // a block may hold part of a step or several steps.
    while (position < numSamples && switchCountdown.load() > 0)
    {
        const auto q = switchCountdown.load();

        // The chain swaps at the start of the piece that starts the silent step; this is for a
        // silent step that starts within a piece.
        if (switchStepPosition == 0 && q == 6 && swapPending)
            swapInPendingPath (drive);

        const auto length = switchStepLength;
        const auto n = juce::jmin (length - switchStepPosition, numSamples - position);

        // A ramp over the step, from `from` at its start to exactly `to` at its end.
        auto ramp = [&] (float from, float to)
        {
            auto at = [&] (int j) { return j == length ? to : from + (to - from) * (float) j / (float) length; };
            for (int ch = 0; ch < numChannels; ++ch)
                buffer.applyGainRamp (ch, position, n, at (switchStepPosition), at (switchStepPosition + n));
        };

        // Each step moves linearly between the levels of the raised-cosine schedule, so the gain
        // never jumps: a jump would be a click whatever the step length. The fade-out reaches
        // silence before the swap and the fade-in starts from it.
        switch (q)
        {
            case 8: ramp (1.0f, fadeOutGain (8)); break;
            case 7: ramp (fadeOutGain (8), 0.0f); break;

            case 6:
                for (int ch = 0; ch < numChannels; ++ch)
                    buffer.clear (ch, position, n);
                break;

            case 5: ramp (0.0f, fadeInGain (5)); break;
            case 1: ramp (fadeInGain (2), 1.0f); break;
            default: ramp (fadeInGain (q + 1), fadeInGain (q)); break; // 4, 3, 2
        }

        position += n;
        switchStepPosition += n;

        if (switchStepPosition >= length)
        {
            switchStepPosition = 0;
            --switchCountdown;
        }
    }
}

void GuipluginAudioProcessor::setCompensationTarget (int slot) noexcept
{
    // The level correction belongs to the pair that plays. While a switch has yet to swap its pair
    // in, the old pair keeps its own; the new pair's applies at once from the piece that starts the
    // swap's silent step (the output is silent there, and the fade-in starts from it), rather than
    // ramping on into the fade-in and past it. Other changes (no type on) ramp. Where no model
    // runs, nothing needs correcting but the level that every path has (the no-type correction).
    if (crossfadeActive || swapPending)
        return;

    compensationGain.setGainDecibels (1.0f - compensationOffsetForSlot (modelRunsOnPlayingPath() ? slot : -1));

    if (pairSwapped)
    {
        compensationGain.reset();
        pairSwapped = false;
    }
}

void GuipluginAudioProcessor::captureRestStates()
{
    for (int slot = 0; slot < numTrainedSlots; ++slot)
    {
        auto& model = modelsLeft[(size_t) slot];
        auto& rest = restStates[(size_t) slot];
        rest.valid = model.inputSize == 1; // a conditioned model's rest depends on its input

        if (! rest.valid)
            continue;

        // Every pair starts from rest after preparation; the running one then settles further in
        // the warm-up.
        model.reset();
        auto* samples = warmUpBuffer.getWritePointer (0);

        for (int done = 0; done < restSamples; done += warmUpSamples)
        {
            juce::FloatVectorOperations::clear (samples, warmUpSamples);
            model.process (samples, samples, warmUpSamples);
        }

        std::memcpy (rest.hidden, model.network1.lstm.hidden, sizeof (rest.hidden));
        std::memcpy (rest.cell, model.network1.lstm.cell, sizeof (rest.cell));
        rest.output = model.network1.dense.output;
        restoreRestState (&modelsRight[(size_t) slot]);
    }
}

void GuipluginAudioProcessor::restoreRestState (ValveModel* model) noexcept
{
    const auto index = model - (model >= modelsRight.data() && model < modelsRight.data() + numModelSlots ? modelsRight.data()
                                                                                                              : modelsLeft.data());
    if (! juce::isPositiveAndBelow (index, numModelSlots) || ! restStates[(size_t) index].valid)
        return;

    const auto& rest = restStates[(size_t) index];
    std::memcpy (model->network1.lstm.hidden, rest.hidden, sizeof (rest.hidden));
    std::memcpy (model->network1.lstm.cell, rest.cell, sizeof (rest.cell));
    model->network1.dense.output = rest.output;
}

void GuipluginAudioProcessor::warmUpModels (ValveModel* left, ValveModel* right, float drive)
{
    if (left == nullptr || right == nullptr)
        return;

    const auto w = (float) (628.3185424804688 / getSampleRate());

    for (int ch = 0; ch < 2; ++ch)
    {
        auto* samples = warmUpBuffer.getWritePointer (ch);
        for (int n = 0; n < warmUpSamples; ++n)
            samples[n] = 0.001f * std::sin ((float) n * w);
    }

    auto* l = warmUpBuffer.getWritePointer (0);
    auto* r = warmUpBuffer.getWritePointer (1);

    for (int pass = 0; pass < warmUpPasses; ++pass)
    {
        if (left->inputSize > 1)
        {
            left->processConditioned (l, drive, l, warmUpSamples);
            right->processConditioned (r, drive, r, warmUpSamples);
        }
        else
        {
            left->process (l, l, warmUpSamples);
            right->process (r, r, warmUpSamples);
        }

        warmUpBuffer.applyGain (0.5f);
    }
}

//==============================================================================
void GuipluginAudioProcessor::runMetering (const float* channel0, int numSamples, bool overDrive)
{
    if (numSamples <= 0)
        return;

    auto& follower = *envelopeFollowers[0];
    const auto scale = overDrive ? 2.0f : 3.0f;
    const auto sampleRate = getSampleRate();

    // The level smoother is re-armed at the published value for every sample and moves one step:
    // that step is computed directly here (the same arithmetic as juce::LinearSmoothedValue), and
    // the smoother itself is left in the state of the last sample for the power switch's fall.
    // Only this thread writes the two atomics, so their values are kept in locals between stores.
    auto published = meterLevel.load();
    auto lastLevel = lastFollowerLevel.load();
    auto previousPublished = published;
    auto rampSeconds = 0.0f;
    auto z = 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto s = channel0[i];
        follower.process (s * scale);
        z = follower.process (s);

        rampSeconds = std::abs (z - lastLevel) * 0.0097f + 0.0003f;
        const auto steps = (int) std::floor ((double) rampSeconds * sampleRate);

        previousPublished = published;

        // A level equal to the published one within rounding leaves it where it is.
        if (! nearlyEqual (z, published))
            published = steps <= 1 ? z : published + (z - published) / (float) steps;

        lastLevel = z;
        meterLevel = published;
        lastFollowerLevel = lastLevel;
    }

    levelSmoother.setCurrentAndTargetValue (previousPublished);
    levelSmoother.reset (sampleRate, (double) rampSeconds);
    levelSmoother.setTargetValue (nearlyEqual (z, previousPublished) ? previousPublished : z);
    levelSmoother.getNextValue();
}

void GuipluginAudioProcessor::runPowerSwitchMetering (int numSamples)
{
    levelSmoother.setTargetValue (0.0f);
    meterLevel = levelSmoother.getNextValue();

    auto& follower = *envelopeFollowers[0];
    for (int i = 0; i < numSamples; ++i)
        follower.process (0.0f);
}

void GuipluginAudioProcessor::timerCallback()
{
    {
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
    if (const auto latency = latencyToReport.load(); latency != getLatencySamples())
        setLatencySamples (latency);
}

//==============================================================================
namespace
{
const juce::Identifier stateType ("Dromlith3");
const juce::Identifier currentPresetProperty ("Current_Selected_Preset");
const juce::Identifier presetModifiedProperty ("Preset_Has_Been_Modified");
const juce::Identifier playingSlotProperty ("Playing_Model_Slot");
const juce::Identifier parameterType ("PARAM");
const juce::Identifier idProperty ("id");
const juce::Identifier valueProperty ("value");

bool isNumber (const juce::var& v)
{
    return v.isBool() || v.isInt() || v.isInt64() || v.isDouble();
}

// A stored value a parameter can take: a number that stays finite as a float.
bool isUsableValue (const juce::var& v)
{
    return isNumber (v) && std::isfinite ((float) (double) v);
}
} // namespace

juce::ValueTree GuipluginAudioProcessor::makeStateTree (const juce::ValueTree& loaded) const
{
    const auto& current = valueTreeState->state;
    juce::ValueTree tree (stateType);

    // Each preset property comes from the loaded tree when it is usable, else it stays as it is.
    const auto& name = loaded[currentPresetProperty];
    tree.setProperty (currentPresetProperty,
                      name.isString() ? name : juce::var (current[currentPresetProperty].toString()),
                      nullptr);

    const auto& modified = loaded[presetModifiedProperty];
    const auto& currentModified = current[presetModifiedProperty];
    tree.setProperty (presetModifiedProperty,
                      (bool) (isUsableValue (modified) ? modified : isUsableValue (currentModified) ? currentModified : juce::var (false)),
                      nullptr);

    // One child per parameter, ordered by id comparing character codes, as the framework's tree
    // state keeps them. A loaded child without a value means the default; a missing child, or a
    // value that is not a finite number, leaves the parameter as it is.
    juce::Array<juce::RangedAudioParameter*> parameters;

    for (auto* param : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            parameters.add (ranged);

    std::sort (parameters.begin(), parameters.end(),
               [] (auto* a, auto* b) { return a->getParameterID().compare (b->getParameterID()) < 0; });

    for (auto* param : parameters)
    {
        auto value = param->convertFrom0to1 (param->getValue());
        const auto stored = loaded.getChildWithProperty (idProperty, param->getParameterID());

        if (stored.isValid() && ! stored.hasProperty (valueProperty))
            value = param->convertFrom0to1 (param->getDefaultValue());
        else if (isUsableValue (stored[valueProperty]))
            value = (float) (double) stored[valueProperty];

        juce::ValueTree child (parameterType);
        child.setProperty (idProperty, param->getParameterID(), nullptr);
        child.setProperty (valueProperty, value, nullptr);
        tree.appendChild (child, nullptr);
    }

    return tree;
}

void GuipluginAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const juce::ScopedLock stateGuard (stateLock);

    // Built from the parameters themselves, not from the tree: the saved state always has the
    // same shape and holds the values in effect, whatever a load left in the tree.
    juce::MemoryOutputStream stream (destData, false);
    auto tree = makeStateTree ({});
    // After the properties that older builds know: they rebuild the state without it.
    tree.setProperty (playingSlotProperty, slotToSave(), nullptr);
    tree.writeToStream (stream);
}

int GuipluginAudioProcessor::slotToSave() const noexcept
{
    // With a type on, the switches name the pair (it plays once any switch is done), so the same
    // parameters always save the same bytes, prepared or not.
    if (const auto switches = slotForCurrentParameters(); switches >= 0)
        return switches;

    // The request first: the audio thread clears it only after selecting its slot.
    const auto requested = restoredSlot.load();
    return requested >= 0 ? requested : selectedSlot.load();
}

void GuipluginAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    restoreState (data, sizeInBytes);
}

bool GuipluginAudioProcessor::restoreState (const void* data, int sizeInBytes)
{
    const auto loaded = StateTreeReader::readFromData (data, (size_t) juce::jmax (0, sizeInBytes));

    // Only our own tree is a state: anything else (another plug-in's data, a damaged type name)
    // would replace the preset name and be carried into every later save.
    if (! loaded.hasType (stateType))
        return false;

    const juce::ScopedLock stateGuard (stateLock);

    // The tree state limits each value to its range and step; the tree it keeps holds what is in
    // effect. The tree state's timer writes the tree it holds on the message thread, under a lock
    // of its own that we can take only through replaceState: so the values are put right in a tree
    // of ours and handed over by a second replaceState (which changes no parameter), never written
    // into the live tree.
    auto tree = makeStateTree (loaded);
    valueTreeState->replaceState (tree.createCopy());

    for (auto child : tree)
        if (auto* value = valueTreeState->getRawParameterValue (child[idProperty].toString()))
            child.setProperty (valueProperty, value->load(), nullptr);

    valueTreeState->replaceState (tree);

    // With every type off the pair that played when the state was saved plays again; a state
    // without it (an older build's) leaves whichever pair runs, as that build did.
    const auto& saved = loaded[playingSlotProperty];
    const auto savedSlot = saved.isInt() ? (int) saved : -1;
    restoredSlot = slotForCurrentParameters() < 0 && juce::isPositiveAndBelow (savedSlot, numTrainedSlots) ? savedSlot : -1;

    return true;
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
    return PresetFolder::locate();
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new GuipluginAudioProcessor();
}
