// GuipluginAudioProcessor: the model switch: change detection, the fade, the swap in silence
// and the warm-up.

#include "GuipluginAudioProcessor.h"

#include "ProcessorChain.h"

#include <algorithm>
#include <cmath>

using namespace ProcessorChain;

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
        switchStepPosition = 0;
    }
    else
    {
        startSwitchSequence();
    }

    modelSelected = true;
    selectedSlot = slot;
}

void GuipluginAudioProcessor::startSwitchSequence() noexcept
{
    const auto q = switchCountdown.load();

    // A switch that has yet to swap goes on as it is: the swap takes whatever is pending by then.
    if (swapPending && q >= 6)
        return;

    swapPending = true;

    if (q > 0)
    {
        // Past the swap (silent, or fading in): the new switch fades out from the gain reached,
        // so the output never jumps; from silence it swaps at once.
        const auto [step, position] = fadeOutPointFor (switchGainAt (q, switchStepPosition, switchStepLength), switchStepLength);
        switchCountdown.store (step);
        switchStepPosition = position;
        return;
    }

    // From full level. A switch from a running pair starts with the blend's stretch of untouched
    // signal.
    if (modelSelected && currentModelL != nullptr)
    {
        crossfadeActive = true;
        crossfadePosition = 0;
    }

    switchCountdown.store (8);
    switchStepPosition = 0;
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
        // Back to the delay that is still fading out (a switch soon after a switch): the glide
        // turns round where it is.
        const auto turning = bypassTapFadePosition < bypassFadeLength && latency == bypassTapFrom;
        bypassTapFadePosition = turning ? bypassFadeLength - bypassTapFadePosition : 0;
        bypassTapFrom = pathLatency;
        pathLatency = latency;
        latencyToReport = latency;
    }
}

void GuipluginAudioProcessor::moveDryPath (bool oversampled, int delaySamples)
{
    const auto& current = dryPaths[(size_t) dryPathIndex];

    if (current.oversampled == oversampled && current.delaySamples == delaySamples)
        return;

    // Back to the path that is still fading out (a switch soon after a switch): it has run all
    // along, so the crossfade turns round where it is.
    if (const auto& previous = dryPaths[(size_t) (1 - dryPathIndex)];
        dryFadePosition < bypassFadeLength && previous.oversampled == oversampled && previous.delaySamples == delaySamples)
    {
        dryPathIndex = 1 - dryPathIndex;
        dryFadePosition = bypassFadeLength - dryFadePosition;
        return;
    }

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

        // Each step moves linearly between the levels of the raised-cosine schedule, so the gain
        // never jumps: a jump would be a click whatever the step length. The fade-out reaches
        // silence before the swap and the fade-in starts from it.
        if (q == 6)
        {
            for (int ch = 0; ch < numChannels; ++ch)
                buffer.clear (ch, position, n);
        }
        else
        {
            // A ramp over the step, from `from` at its start to exactly `to` at its end.
            const auto [from, to] = switchStepGains (q);
            auto at = [&, from = from, to = to] (int j) { return j == length ? to : from + (to - from) * (float) j / (float) length; };

            for (int ch = 0; ch < numChannels; ++ch)
                buffer.applyGainRamp (ch, position, n, at (switchStepPosition), at (switchStepPosition + n));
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
