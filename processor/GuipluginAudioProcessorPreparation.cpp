// GuipluginAudioProcessor: the signal path each rate and Ultra Mode take, its latency,
// preparation and release.

#include "GuipluginAudioProcessor.h"

#include "FilterDesign.h"
#include "ParameterIds.h"
#include "ProcessorChain.h"

#include <algorithm>
#include <cmath>

using namespace ProcessorChain;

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

    takeRestoredSlot (switchesSlot, true, restoredSlot.load());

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
    returnHoldLeft = 0;
    settleLength = juce::roundToInt (settleSeconds * sampleRate);
    settleSamplesLeft = settleLength;
    preparedBlockSize = maxBlock;

    // The switch steps follow the block size where it gives a switch of sensible length, so that
    // 512-sample blocks keep the block timeline; tiny and huge blocks get steps of 2.5 to 15 ms.
    // A step is at least one sample, or the countdown would never advance at very low rates.
    const auto shortestStep = juce::jmax (1, (int) std::ceil (minimumSwitchStepSeconds * sampleRate));
    switchSequence.prepare (juce::jlimit (shortestStep, juce::jmax (shortestStep, (int) std::floor (maximumSwitchStepSeconds * sampleRate)),
                                          maxBlock));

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

    switchSequence.startFadeIn();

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
