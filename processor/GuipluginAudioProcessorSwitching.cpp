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
        switchSequence.stopCountdown();
        currentModelL = pendingModelL;
        currentModelR = pendingModelR;
        modelNeedsParameter = currentModelL->inputSize > 1;
    }
    else
    {
        switchSequence.request (pairPlaying());
    }

    modelSelected = true;
    selectedSlot = slot;
}

bool GuipluginAudioProcessor::pairPlaying() const noexcept
{
    return modelSelected && currentModelL != nullptr;
}

void GuipluginAudioProcessor::takeRestoredSlot (int switchesSlot, bool immediate, int requested) noexcept
{
    if (requested < 0)
        return;

    // A type switched on since the restore wins; the pair that already plays needs no switch.
    if (switchesSlot < 0 && (immediate || ! modelSelected || requested != selectedSlot.load()))
        selectModel (requested, immediate);

    // Taken once; a restore in the meantime leaves its own request.
    restoredSlot.compare_exchange_strong (requested, -1);
}


//==============================================================================
GuipluginAudioProcessor::SwitchStates GuipluginAudioProcessor::readSwitches() const noexcept
{
    return { isOn (typeTbuttonParam->load()), isOn (typeP1buttonParam->load()), isOn (typeP2buttonParam->load()),
             isOn (overDriveButtonParam->load()), isOn (ultraButtonParam->load()), restoredSlot.load() };
}

bool GuipluginAudioProcessor::switchesChanged (const SwitchStates& s) const noexcept
{
    return s.typeT != lastTypeT || s.typeP1 != lastTypeP1 || s.typeP2 != lastTypeP2 || s.overDrive != lastOverDrive
        || s.ultra != lastUltra || s.restoredSlot >= 0;
}

void GuipluginAudioProcessor::detectSettingsChange (const SwitchStates& s)
{
    const std::pair<bool, bool*> switches[] = { { s.typeT, &lastTypeT },
                                                { s.typeP1, &lastTypeP1 },
                                                { s.typeP2, &lastTypeP2 },
                                                { s.overDrive, &lastOverDrive },
                                                { s.ultra, &lastUltra } };
    for (const auto& [on, last] : switches)
    {
        if (on != *last)
        {
            settingsChanged = true;
            *last = on;
        }
    }

    const auto switchesSlot = slotForSwitches (s.typeT, s.typeP1, s.typeP2, s.overDrive);
    takeRestoredSlot (switchesSlot, false, s.restoredSlot);

    if (! settingsChanged.load())
        return;

    const auto fsInt = (int) getSampleRate();
    const auto pathChanges = usesOversampledPath (fsInt, s.ultra) != usesOversampledPath (fsInt, playingUltra)
                          || usesWideBand (fsInt, s.ultra) != usesWideBand (fsInt, playingUltra);
    const auto swapPending = switchSequence.isSwapPending();

    if (switchesSlot >= 0)
        selectModel (switchesSlot, false);
    else if (pathChanges && ! swapPending)
        switchSequence.request (pairPlaying()); // with no type on too: the fade hides the change of path
    else if (! swapPending)
        playingUltra = s.ultra; // nothing that plays changes

    // The path, and with it the latency, changes in the sequence's silent step (swapInPendingPath).
    settingsChanged = false;
}

void GuipluginAudioProcessor::takeSwitchesAtOnce (const SwitchStates& switches)
{
    // Nobody hears the chain: a switch needs no fades, so the return plays the new pair and path.
    detectSettingsChange (switches);

    if (switchSequence.isSwapPending())
        swapInPendingPath (driveKnobParam->load());

    switchSequence.reset();
}

void GuipluginAudioProcessor::swapInPendingPath (float drive)
{
    switchSequence.swapDone();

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
    // Pieces are cut where a silent step starts (processInChunks); this swap is for a silent step
    // that starts within a block run on its own.
    switchSequence.process (buffer, [this, drive] { swapInPendingPath (drive); });
}

void GuipluginAudioProcessor::setCompensationTarget (int slot) noexcept
{
    // The level correction belongs to the pair that plays. While a switch has yet to swap its pair
    // in, the old pair keeps its own; the new pair's applies at once from the piece that starts the
    // swap's silent step (the output is silent there, and the fade-in starts from it), rather than
    // ramping on into the fade-in and past it. Other changes (no type on) ramp. Where no model
    // runs, nothing needs correcting but the level that every path has (the no-type correction).
    if (switchSequence.crossfadeActive || switchSequence.isSwapPending())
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
