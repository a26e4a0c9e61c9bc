/*
 * Gives tests read access to the processor's internal members and lets them call its audio-thread
 * stages directly. These members include the model switch sequence, oversampling, dry delay paths,
 * envelope followers, the ValveModel slots, and the filters and gains. It holds only a reference
 * to one processor, so it must not outlive it, and each value is read at the moment of the call.
 * Atomic members are read with load(); the rest are read without synchronisation, so calls belong
 * on the thread that drives processing in the test.
 */
#pragma once

// Read-only view of the processor's chain for the tests, plus direct calls of its audio-thread
// stages so that they can be checked sample by sample.
#include "processor/GuipluginAudioProcessor.h"

#include <cstring>
#include <vector>

struct ProcessorInspector
{
    // Referenced, not owned.
    GuipluginAudioProcessor& p;

    int switchCountdown() const { return p.switchSequence.switchCountdown.load(); }
    bool crossfadeActive() const { return p.switchSequence.crossfadeActive; }
    int crossfadePosition() const { return p.switchSequence.crossfadePosition; }
    int oversamplingFactor() const { return p.oversamplingFactor; }
    int warmUpCalls() const { return p.warmUpCalls; }
    // Reads the dry path selected by dryPathIndex at the time of the call, so the answer follows a
    // path switch.
    int dryDelaySamples() const { return p.dryPaths[(size_t) p.dryPathIndex].delaySamples; }
    int dryDelayCapacity() const { return p.dryPaths[(size_t) p.dryPathIndex].delay.getMaximumDelayInSamples(); }
    int ultraDelayCapacity() const { return p.ultraDelay.getMaximumDelayInSamples(); }
    bool isPrepared() const { return p.isPrepared; }
    float oversamplerLatency() const { return p.oversamplerMain->getLatencyInSamples(); }
    float lastFollowerLevel() const { return p.lastFollowerLevel.load(); }
    const EnvelopeFollower* follower (int i) const { return p.envelopeFollowers[(size_t) i].get(); }
    size_t rmsWindowSize (int i) const { return p.rmsWindows[(size_t) i].size(); }

    const ValveModel* currentLeft() const { return p.currentModelL; }
    const ValveModel* currentRight() const { return p.currentModelR; }
    const ValveModel* pendingLeft() const { return p.pendingModelL; }
    const ValveModel* slotLeft (int k) const { return &p.modelsLeft[(size_t) k]; }
    const ValveModel* slotRight (int k) const { return &p.modelsRight[(size_t) k]; }

    /** Raw bytes of the running pair, to tell whether it processed anything. */
    std::vector<unsigned char> currentPairBytes() const
    {
        // Copies the object bytes of both current models side by side, left first. Comparing two
        // snapshots taken around a call tells whether either model changed.
        std::vector<unsigned char> bytes (2 * sizeof (ValveModel));
        std::memcpy (bytes.data(), p.currentModelL, sizeof (ValveModel));
        std::memcpy (bytes.data() + sizeof (ValveModel), p.currentModelR, sizeof (ValveModel));
        return bytes;
    }

    /** Number of steps the level smoother takes to reach a new target. */
    int levelSmootherSteps() const
    {
        // Works on a copy so the processor's own smoother keeps its value and ramp.
        auto copy = p.levelSmoother;
        copy.setCurrentAndTargetValue (0.0f);
        copy.setTargetValue (1.0f);
        int steps = 0;
        // The cap of 1000000 stops the loop if the copy never settles; the cap is then returned
        // instead of hanging.
        while (copy.isSmoothing() && steps < 1000000)
        {
            copy.getNextValue();
            ++steps;
        }
        return steps;
    }

    struct Gains
    {
        // References into the processor's gain stages, valid only while the processor lives.
        const juce::dsp::Gain<float> &inputTrim, &drive, &outputTrim, &dry, &wet, &output, &compensation;
    };
    Gains gains() const
    {
        return { p.inputTrimGain, p.driveGain, p.outputTrimGain, p.dryGain, p.wetGain, p.outputGain, p.compensationGain };
    }

    const juce::dsp::IIR::Coefficients<float>& postLowPass() const { return *p.postLowPass.state; }
    const juce::dsp::IIR::Coefficients<float>& dcHighPass() const { return *p.dcHighPass.state; }
    const juce::dsp::IIR::Coefficients<float>& highPass (int ch) const { return *(ch == 0 ? p.highPassL : p.highPassR).coefficients; }
    const juce::dsp::IIR::Coefficients<float>& lowPass (int ch) const { return *(ch == 0 ? p.lowPassL : p.lowPassR).coefficients; }

    int switchStepLength() const { return p.switchSequence.getStepLength(); }
    static double dryAlignmentFrequencyFor (double rate) { return GuipluginAudioProcessor::dryAlignmentFrequencyFor (rate); }

    // Stages, called directly.
    void detectSettingsChange (bool t, bool p1, bool p2, bool od, bool ultra)
    {
        // Fills the last field with the processor's current restoredSlot, read atomically, so only
        // the five switch states are under the test's control.
        p.detectSettingsChange ({ t, p1, p2, od, ultra, p.restoredSlot.load() });
    }
    // The default drive of 0.2344 equals driveKnob's default in the parameter table.
    void runSwitchSection (juce::AudioBuffer<float>& buffer, float drive = 0.2344f) { p.runSwitchSection (buffer, drive); }
    void runMetering (const float* samples, int n, bool overDrive) { p.runMetering (samples, n, overDrive); }
    void warmUpModels (ValveModel* l, ValveModel* r, float drive) { p.warmUpModels (l, r, drive); }
    ValveModel* mutableSlotLeft (int k) { return &p.modelsLeft[(size_t) k]; }
    ValveModel* mutableSlotRight (int k) { return &p.modelsRight[(size_t) k]; }
};
