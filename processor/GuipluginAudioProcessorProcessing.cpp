// GuipluginAudioProcessor: block processing: chunks, the chain, the user filters, the dry path
// and the models.

#include "GuipluginAudioProcessor.h"

#include "FilterDesign.h"
#include "ProcessorChain.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace ProcessorChain;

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

    // A host that sends more than it announced would overrun every buffer sized by prepareToPlay:
    // run such a block as several blocks of the prepared size instead. A piece also ends where a
    // switch's silent step starts: the next piece swaps the new pair and path in before anything
    // runs, so that they run through the whole silent step and the fade-in hears them settled.
    // The switches are read once per piece, so that the cut and the switch agree whatever the
    // editor does meanwhile.
    auto start = 0;

    do
    {
        const auto switches = readSwitches();
        const auto length = juce::jmin (preparedBlockSize, samplesUntilSwap (switches), numSamples - start);

        if (length == numSamples)
        {
            processChunk (buffer, hostBypassed, switches);
            return;
        }

        juce::AudioBuffer<float> chunk (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
        processChunk (chunk, hostBypassed, switches);
        start += length;
    }
    while (start < numSamples);
}

int GuipluginAudioProcessor::samplesUntilSwap (const SwitchStates& switches) const noexcept
{
    // A change is taken as a switch request: where it turns out to need none, the piece ends early
    // and the next one is cut afresh.
    return switchSequence.samplesUntilSwap (switchesChanged (switches), pairPlaying());
}

void GuipluginAudioProcessor::processChunk (juce::AudioBuffer<float>& buffer, bool hostBypassed, const SwitchStates& switches)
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
        takeSwitchesAtOnce (switches);
        passDelayed (buffer);
        runPowerSwitchMetering (numSamples);
        settleOnSilence (switches, numChannels, numSamples);

        // The chain's delays hold no live input now: the way back waits until its output carries
        // the input past the oversampler's filters (their whole length: twice their delay), so
        // that it never fades in the step from stale silence to live signal.
        returnHoldLeft = 2 * pathLatency;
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

    runChain (buffer, switches, fading ? ChainInput::liveKept : ChainInput::live, ! bypassed);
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
    // On the way back the bypassed signal first plays on for returnHoldLeft samples.
    auto advance = [towardsBypass, length = bypassFadeLength] (int& position, int& hold)
    {
        if (! towardsBypass && hold > 0)
            --hold;
        else
            position = juce::jlimit (0, length, position + (towardsBypass ? 1 : -1));
    };

    auto position = bypassFadePosition;
    auto hold = returnHoldLeft;

    for (int ch = 0; ch < juce::jmax (1, chain.getNumChannels()); ++ch)
    {
        position = bypassFadePosition;
        hold = returnHoldLeft;

        for (int i = 0; i < chain.getNumSamples(); ++i)
        {
            advance (position, hold);

            if (ch < chain.getNumChannels())
            {
                auto* out = chain.getWritePointer (ch);
                out[i] += raisedCosine (position, bypassFadeLength) * (bypass.getSample (ch, i) - out[i]);
            }
        }
    }

    bypassFadePosition = position;
    returnHoldLeft = hold;
}

void GuipluginAudioProcessor::settleOnSilence (const SwitchStates& switches, int numChannels, int numSamples)
{
    // While bypassed, the chain first runs on silence until its filters, models and delays have
    // come to rest, so that it comes back clean; then it is skipped.
    if (settleSamplesLeft <= 0)
        return;

    juce::AudioBuffer<float> silence (bypassBuffer.getArrayOfWritePointers(), numChannels, 0, numSamples);
    silence.clear();
    runChain (silence, switches, ChainInput::silence, false);
    settleSamplesLeft -= numSamples;
}

void GuipluginAudioProcessor::runChain (juce::AudioBuffer<float>& buffer, const SwitchStates& switches, ChainInput input, bool meter)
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

    const auto fs = getSampleRate();
    const auto fsInt = (int) fs;

    driveGain.setGainLinear (drive);
    inputTrimGain.setGainDecibels (inputTrim);

    highPassGlide.setTargetValue (highPassCutoff);
    lowPassGlide.setTargetValue (lowPassCutoff);

    detectSettingsChange (switches);

    // A switch's silent step starts with this piece (pieces are cut there): the new pair and path
    // run from its first sample, so they have settled on the real input when the fade-in starts.
    if (switchSequence.isSwapDue())
        swapInPendingPath (drive);

    // Ultra Mode as the path that plays has it, not as the switch shows it: the path changes in
    // the silent step of the switch sequence.
    const auto wideBand = usesWideBand (fsInt, playingUltra);
    // Designed for the truncated rate, but never for 0 Hz (a rate below 1 Hz), which has no design.
    FilterDesign::setLowPass (*postLowPass.state, (double) juce::jmax (1, fsInt), wideBand ? 20000.0f : 15000.0f);

    dryGain.setGainLinear (1.0f - dryMix / 100.0f);
    outputGain.setGainLinear ((float) ((double) output + 0.2111));
    setCompensationTarget (slotForSwitches (switches.typeT, switches.typeP1, switches.typeP2, switches.overDrive));
    wetGain.setGainLinear (dryMix / 100.0f);
    outputTrimGain.setGainDecibels (outputTrim);

    // Hosts send empty blocks; the targets above take effect all the same, and nothing else moves.
    if (numSamples == 0)
        return;

    const auto oversampledPath = usesOversampledPath (fsInt, playingUltra);

    // At the default mix the dry gain rests at 0 and the dry path adds nothing: skip it, and bring
    // its filter and delay states up to date from the recent input once it is heard again. So too
    // while the chain settles on silence: nobody hears it, and the input is kept meanwhile.
    const auto dryHeard = input != ChainInput::silence && (dryGain.isSmoothing() || dryGain.getGainLinear() != 0.0f);

    if (dryHeard && dryPathIdle)
    {
        replayDryHistory (dryPaths[(size_t) dryPathIndex], numChannels);
        dryFadePosition = bypassFadeLength; // the path before a move was not kept up to date
    }

    dryPathIdle = ! dryHeard;

    if (dryHeard)
        dryBuffer.makeCopyOf (buffer, true);

    if (input == ChainInput::live)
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
        runMetering (buffer.getReadPointer (0), numSamples, switches.overDrive);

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
            crossfadeInto (out, dryFadeBuffer.getReadPointer (ch), out, numSamples, dryFadePosition, bypassFadeLength);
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
            crossfadeInto (piece.getWritePointer (ch), dryHistory.getReadPointer (ch, length - from - n),
                           dryHistory.getReadPointer (ch, length - delay - n), n, bypassTapFadePosition, bypassFadeLength);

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
