#pragma once

#include "EnvelopeFollower.h"
#include "RmsWindow.h"
#include "SwitchSequence.h"
#include "ValveModel.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <memory>

class ProcessorPresetManager;

//==============================================================================
/** The plug-in's processor: one per plug-in instance, created by the VST3 wrapper through
    createPluginFilter. Owns the parameters, the state, the preset store and the audio chain.
*/
class GuipluginAudioProcessor : public juce::AudioProcessor,
                                public juce::ValueTree::Listener,
                                private juce::Timer
{
public:
    /** Message thread. Builds parameters and the preset store (which may write "Default.rcp"). */
    GuipluginAudioProcessor();
    ~GuipluginAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override;

    /** Host set-up thread, processing switched off; holds the state lock.
        A rate (Hz) that is not positive leaves the processor unprepared (blocks pass through
        untouched). */
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    /** Host set-up thread, processing switched off; holds the state lock. Reports a latency the
        audio thread has published and the timer has not yet, so that the host reads it before
        processing resumes. */
    void releaseResources() override;
    /** Audio thread; real-time safe. */
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    /** Audio thread; real-time safe. The host's bypass: the input delayed by the reported latency,
        so that bypassing never moves the audio in time, faded in and out as the power switch is. */
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    /** Message thread; each call makes a new editor owned by the caller. */
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    /** Any host thread; holds the state lock. Writes the state in JUCE's binary tree format,
        always in the same shape: the two preset properties, the slot of the pair that plays
        ("Playing_Model_Slot", -1 for none; read back only when no type is on) and one "PARAM"
        child per parameter, by id, with its value in effect. */
    void getStateInformation (juce::MemoryBlock& destData) override;
    /** Any host thread; holds the state lock: restoreState, ignoring its answer. */
    void setStateInformation (const void* data, int sizeInBytes) override;
    /** Replaces the state with a saved one; returns false, changing nothing, when the data is refused
        (no tree can be read, or it is not a "Dromlith3" tree). A parameter whose child is missing or
        holds no finite number keeps its value; a child without a value means the default.
        Any thread but the audio thread; holds the state lock; not real-time safe. */
    bool restoreState (const void* data, int sizeInBytes);

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;

    //==============================================================================
    /** Message thread: the parameter tree the editor binds its controls to. */
    juce::AudioProcessorValueTreeState& getValueTreeState() noexcept { return *valueTreeState; }
    /** Message thread: the preset store, handed by the editor to the preset bar. */
    ProcessorPresetManager* getPresetManager() noexcept { return presetManager.get(); }
    /** The lock that keeps the host's state and set-up calls, made on whichever thread the host
        likes, apart from the plug-in's own message-thread work on the same things: the latency
        report, the preset store and the preset bar's reads of the preset properties. Recursive.
        Held only briefly: never across a modal loop, a file chooser or a wait for another thread,
        so that a host thread never waits long for it, whichever thread is the message thread.
        Any thread but the audio thread. */
    juce::CriticalSection& getStateLock() const noexcept { return stateLock; }

    /** Message thread: called by the editor's destructor. */
    void onEditorClosed() {}

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    float doubleToFloat (double value) const noexcept { return (float) value; }
    juce::ValueTree getEmptyState() const { return {}; }

    //==============================================================================
    /** Output level published for the editor's valve display; 1.0 and above is full glow. */
    std::atomic<float> meterLevel { 0.0f };

    //==============================================================================
    /** The host rates (Hz) the chain is made for. Below, the rate's reciprocals and logs leave
        float's range (NaN output under 1e-38 Hz); above, the buffers sized from the rate (level
        windows, delay lines) would take gigabytes. 768 kHz, the highest standard rate, lies well
        inside. */
    static constexpr double minimumSampleRate = 0.001;
    static constexpr double maximumSampleRate = 3072000.0;
    /** The largest block (samples) buffers are sized for; a host that announces more gets its
        blocks run in pieces of this size, so that no block size makes preparation take gigabytes. */
    static constexpr int maximumPreparedBlockSize = 1 << 16;

    /** Whether prepareToPlay prepares for this rate (Hz); any other leaves the processor
        unprepared, passing audio through. Any thread; real-time safe. */
    static bool canServeSampleRate (double sampleRate) noexcept
    {
        return sampleRate >= minimumSampleRate && sampleRate <= maximumSampleRate; // false for NaN
    }

    static constexpr int numModelSlots = 12;

    /** The model slot for the type and OverDrive switches: the first of TypeT, TypeP1, TypeP2 that
        is on gives slot 0, 1 or 2 with OverDrive on and 3, 4 or 5 with it off; -1 when no type is
        on (nothing to select). */
    static int slotForSwitches (bool typeT, bool typeP1, bool typeP2, bool overDrive) noexcept;

    /** The slot for the current values of "typeTbutton", "typeP1button", "typeP2button" and
        "overDriveButton" (a switch is on when its value is not 0); -1 when no type is on.
        Real-time safe. */
    int slotForCurrentParameters() const noexcept;

    /** The fixed level offset of a slot's model in dB; 0 for -1 (no type on) and unused slots. */
    static float compensationOffsetForSlot (int slot) noexcept;

    /** The linear gain that corrects a slot's level: 1 - offset dB (so +1 dB with no type on). */
    static float compensationGainForSlot (int slot) noexcept;

    /** Makes slot (0 to 11; anything else is ignored) the pending model pair. Immediate: installs it
        at once and stops a running switch sequence (prepareToPlay). Deferred: the switch sequence
        swaps it in later (startSwitchSequence; processBlock). Set-up or audio thread only, never
        both at once; real-time safe. */
    void selectModel (int slot, bool immediate) noexcept;

    //==============================================================================
    // Read access to the model banks and the selection state, for tests and tools. Not while audio runs.
    ValveModel& getModel (int channel, int slot) noexcept { return (channel == 0 ? modelsLeft : modelsRight)[(size_t) slot]; }
    const ValveModel* getCurrentModel (int channel) const noexcept { return channel == 0 ? currentModelL : currentModelR; }
    const ValveModel* getPendingModel (int channel) const noexcept { return channel == 0 ? pendingModelL : pendingModelR; }
    bool isModelSelected() const noexcept { return modelSelected; }
    bool doesModelNeedParameter() const noexcept { return modelNeedsParameter; }
    int getSwitchCountdown() const noexcept { return switchSequence.switchCountdown.load(); }
    bool isCrossfadeActive() const noexcept { return switchSequence.crossfadeActive; }
    int getCrossfadePosition() const noexcept { return switchSequence.crossfadePosition; }

private:
    friend struct ProcessorInspector; // read-only view of the chain for the tests

    /** The preset folder under the user's Documents, whose owner gets write permission (nobody
        else); an empty File (presets disabled) when HOME is unusable. */
    static juce::File getPresetFolder();

    /** The state in its saved shape: the preset properties and parameter values loaded holds where
        they are usable, the current ones elsewhere (an invalid tree gives the current state). */
    juce::ValueTree makeStateTree (const juce::ValueTree& loaded) const;
    /** The slot the state saves: the switches' slot with a type on; else the pair that plays, or will
        once a restored state is taken up; -1 for none. */
    int slotToSave() const noexcept;
    /** Audio or set-up thread: selects the slot a restored state asks for (requested, as read from
        restoredSlot; -1 for none), when no type is on. */
    void takeRestoredSlot (int switchesSlot, bool immediate, int requested) noexcept;

    /** Message thread, constructor only: loads the six embedded model texts into slots 0 to 5 of
        both banks. Throws the JSON library's exceptions for a broken text. */
    void loadModels();

    //==============================================================================
    using Filter = juce::dsp::IIR::Filter<float>;
    using FilterCoefficients = juce::dsp::IIR::Coefficients<float>;
    using StereoFilter = juce::dsp::ProcessorDuplicator<Filter, FilterCoefficients>;

    /** The five switches and a restored state's slot request (-1: none), read once per piece. */
    struct SwitchStates
    {
        bool typeT, typeP1, typeP2, overDrive, ultra;
        int restoredSlot;
    };
    /** Audio thread; real-time safe. */
    SwitchStates readSwitches() const noexcept;
    /** Whether the switches differ from those the last change detection saw, or a restored slot waits. */
    bool switchesChanged (const SwitchStates& switches) const noexcept;
    /** Audio thread. Raises settingsChanged when a switch changed and requests the switch sequence
        for a new pair (deferred selection) or path. */
    void detectSettingsChange (const SwitchStates& switches);
    /** Audio thread, while nobody hears the chain: a switch takes effect at once, with no fades,
        and a running switch ends. */
    void takeSwitchesAtOnce (const SwitchStates& switches);
    /** A pair has been selected and plays: a switch from it starts with the blend. */
    bool pairPlaying() const noexcept;
    /** Audio thread. The blend and the switch countdown over the block, timed in samples. */
    void runSwitchSection (juce::AudioBuffer<float>& buffer, float drive);
    /** Audio thread. The level correction's target for the switches' slot, applied as the pair that
        plays allows: held while a switch's swap is ahead, at once just after a swap. Where no model
        runs on the path that plays, the no-type correction. */
    void setCompensationTarget (int slot) noexcept;
    /** Audio thread, at the start of a switch's silent step, or at once while nobody hears the
        chain: installs the pending pair and the path for Ultra Mode as last seen (oversampling,
        post low-pass, dry delay, latency). */
    void swapInPendingPath (float drive);
    /** Whether a model runs on the path that plays (a pair selected, and the rate and Ultra Mode
        give it a path). */
    bool modelRunsOnPlayingPath() const noexcept;
    /** Audio thread. Moves the dry path to the given oversampling and delay: the new path is primed
        from the recent input and crossfaded in, so the dry signal never jumps in time. */
    void moveDryPath (bool oversampled, int delaySamples);
    /** Set-up thread. Runs each loaded slot's model from a cleared state over silence until it
        rests, and keeps that state (restStates). */
    void captureRestStates();
    /** Audio thread. Puts a model of the banks back into its slot's rest state. */
    void restoreRestState (ValveModel* model) noexcept;
    /** Audio thread. Primes a pair with a short quiet sine before it is swapped in. */
    void warmUpModels (ValveModel* left, ValveModel* right, float drive);
    /** Audio thread. Runs the current pair over channels 0 and 1 of the block, in place. */
    void runModels (juce::dsp::AudioBlock<float> block, float drive, bool conditioned);
    /** Audio thread. Feeds channel 0 of the block to the level follower and publishes meterLevel. */
    void runMetering (const float* channel0, int numSamples, bool overDrive);
    /** Audio thread. Lets the published level fall to 0 while the power switch is on. */
    void runPowerSwitchMetering (int numSamples);
    /** Audio thread. Keeps the last input samples of the dry path. */
    void pushDryHistory (const juce::AudioBuffer<float>& input);
    struct DryPath;
    /** Audio thread. Runs the kept input through a dry path's filters and delay (output unused). */
    void replayDryHistory (DryPath& path, int numChannels);
    /** Audio thread. Runs a block through a dry path's filters and delay, in place. */
    static void runDryPath (DryPath& path, juce::dsp::AudioBlock<float> block);
    /** Audio thread. The dry block through the dry path that plays, crossfaded from the one before
        while a move between them runs; numSamples of dryBuffer. */
    void runDryPaths (int numChannels, int numSamples);
    /** Audio thread. Runs processChunk over the block in pieces of at most the prepared size,
        starting a piece where a switch's silent step starts. */
    void processInChunks (juce::AudioBuffer<float>& buffer, bool hostBypassed);
    /** Audio thread. The samples a piece with these switches may span before a switch's silent
        step starts, where the new pair and path take over. Large when no swap is ahead. */
    int samplesUntilSwap (const SwitchStates& switches) const noexcept;
    /** Audio thread. The whole chain on one block of at most the prepared block size, or, when
        bypassed by the host or the power switch, the input delayed by the path's latency. */
    void processChunk (juce::AudioBuffer<float>& buffer, bool hostBypassed, const SwitchStates& switches);
    /** What runChain is given: the live input (kept here as the recent input), the live input that
        the bypass keeps, or silence while the chain settles unheard. */
    enum class ChainInput { live, liveKept, silence };
    /** Audio thread. The signal chain proper; meter: the block feeds the published level. */
    void runChain (juce::AudioBuffer<float>& buffer, const SwitchStates& switches, ChainInput input, bool meter);
    /** Audio thread. Moves the output one fade step per sample between the chain's output and the
        delayed input (bypass), towards the bypass or away from it. */
    void crossfadeToBypass (juce::AudioBuffer<float>& chain, const juce::AudioBuffer<float>& bypass, bool towardsBypass);
    /** Audio thread. While bypassed, runs the chain over silence until it has come to rest. */
    void settleOnSilence (const SwitchStates& switches, int numChannels, int numSamples);
    /** Audio thread. Replaces the block by its input delayed by pathLatency samples (taken from
        the recent input kept in dryHistory, which it keeps up to date), crossfaded from the delay
        before while a latency change is fading. */
    void passDelayed (juce::AudioBuffer<float>& buffer);
    /** Message thread. Reports a latency that the audio thread has published, and tells the host
        the value a switch took when it was set between on and off. */
    void timerCallback() override;
    /** Holding the state lock: hands the host the latency the audio thread published last. */
    void reportPublishedLatency();

    /** Whether the models run behind the 2x oversampler (or its pass-through stage) for the
        truncated rate and Ultra Mode. */
    static bool usesOversampledPath (int sampleRateInt, bool ultra) noexcept;
    /** Whether the post low-pass runs at 20 kHz (Ultra Mode, or 88.2 kHz and above) rather than at
        15 kHz; the dry delay follows the same choice. */
    static bool usesWideBand (int sampleRateInt, bool ultra) noexcept;
    /** The delay in samples of the dry path for the path with Ultra Mode on or off: the
        oversampler's, rounded, or 0, plus the dry delay. */
    int latencyFor (bool ultra) const noexcept;
    /** The whole samples of dry delay that keep the dry path in time with the processed path's
        low-passes at sampleRate (Hz), wide band (20 kHz post low-pass) or not. Allocates: set-up
        thread only. */
    static int alignedDryDelay (double sampleRate, bool wideBand);
    /** The frequency (Hz) at which alignedDryDelay takes the low-passes' phase: 1 kHz, or less where
        that is not well below Nyquist for sampleRate (Hz). */
    static double dryAlignmentFrequencyFor (double sampleRate) noexcept;
    /** Audio thread. Designs the user filters for the current cut-offs of their glides. */
    void designUserFilters (double sampleRate) noexcept;
    /** Audio thread. Runs samples [start, start + n) of channels 0 and 1 through the user filters. */
    void runUserFilters (juce::AudioBuffer<float>& buffer, int start, int n) noexcept;

    //==============================================================================
    // User high-pass and low-pass, one filter per channel, each with its own coefficients.
    Filter highPassL { FilterCoefficients::makeFirstOrderHighPass (44100.0, 20.0f) };
    Filter highPassR { FilterCoefficients::makeFirstOrderHighPass (44100.0, 20.0f) };
    Filter lowPassL { FilterCoefficients::makeFirstOrderLowPass (44100.0, 15000.0f) };
    Filter lowPassR { FilterCoefficients::makeFirstOrderLowPass (44100.0, 15000.0f) };
    // Their cut-offs in Hz, gliding to the knobs: a jump of the coefficients would click.
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> highPassGlide { 20.0f }, lowPassGlide { 20000.0f };

    // One bank of models per channel: slot k holds the same weights in both, and each channel keeps
    // its own recurrent state. Slots 6 to 11 stay empty (they pass audio through).
    std::array<ValveModel, numModelSlots> modelsLeft;
    std::array<ValveModel, numModelSlots> modelsRight;
    bool modelNeedsParameter = false;
    bool modelSelected = false;
    // The slot selected last (-1: none yet). With every type off that pair keeps playing, so the
    // state saves it and a reload brings it back.
    std::atomic<int> selectedSlot { -1 };
    // The slot a restored state with every type off asks for (-1: none); prepareToPlay or the audio
    // thread selects it once.
    std::atomic<int> restoredSlot { -1 };

    ValveModel* currentModelL = nullptr;
    ValveModel* currentModelR = nullptr;
    ValveModel* pendingModelL = nullptr;
    ValveModel* pendingModelR = nullptr;
    // The switch sequence: blend, fade-out, the silent step where the pending pair and path go
    // in, fade-in.
    SwitchSequence switchSequence;
    // A switch has swapped its pair in and the level correction has yet to follow it.
    bool pairSwapped = false;
    // Ultra Mode as the path that plays has it: it follows the switch only in the silent step.
    bool playingUltra = false;

    bool isPrepared = false;

    mutable juce::CriticalSection stateLock;
    std::unique_ptr<juce::AudioProcessorValueTreeState> valueTreeState;
    std::unique_ptr<ProcessorPresetManager> presetManager;

    std::array<std::unique_ptr<EnvelopeFollower>, 4> envelopeFollowers;
    std::array<RmsWindow, 4> rmsWindows;

    // Post-model filters; their coefficient objects are shared by every channel and redesigned in place.
    StereoFilter dcHighPass { new FilterCoefficients (0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f) };
    StereoFilter postLowPass { new FilterCoefficients (0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f) };

    juce::dsp::Gain<float> driveGain, inputTrimGain, outputTrimGain, dryGain, wetGain, outputGain, compensationGain;

    std::atomic<bool> settingsChanged { false };
    bool lastUltra = false, lastOverDrive = false, lastTypeT = false, lastTypeP1 = false, lastTypeP2 = false;

    int oversamplingFactor = 1;
    std::unique_ptr<juce::dsp::Oversampling<float>> oversamplerMain;

    juce::AudioBuffer<float> dryBuffer;
    juce::LinearSmoothedValue<float> levelSmoother;
    std::atomic<float> lastFollowerLevel { 1.0f };

    // Each slot's recurrent state after a long silence (the same for both banks): a pair swapped in
    // starts from it, so that it does not drift from an old state into the fade-in.
    struct RestState
    {
        decltype (LstmLayer<1>::hidden) hidden;
        decltype (LstmLayer<1>::cell) cell;
        float output = 0.0f;
        bool valid = false;
    };
    std::array<RestState, numModelSlots> restStates {};

    juce::dsp::DelayLine<float> ultraDelay;
    // alignedDryDelay for the prepared rate: narrow band (15 kHz post low-pass), wide band.
    std::array<int, 2> dryDelayForBand { 1, 2 };

    // The dry path: the input through the oversampler's filters where the processed path runs
    // them, then a whole-sample delay. Two, so that a change of the path (Ultra Mode) crossfades
    // from the old one to the new one instead of jumping in time.
    struct DryPath
    {
        std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
        juce::dsp::DelayLine<float> delay;
        bool oversampled = false;
        int delaySamples = 0;
    };
    std::array<DryPath, 2> dryPaths;
    int dryPathIndex = 0; // the one that plays
    // The crossfade from the other dry path: bypassFadeLength when none runs.
    int dryFadePosition = 0;
    juce::AudioBuffer<float> dryFadeBuffer;

    // The quiet sine that primes a pair before a swap; sized once by prepareToPlay so the swap
    // block allocates nothing.
    juce::AudioBuffer<float> warmUpBuffer;
    // The recent input of the dry path, and whether the path was skipped (dry gain at rest at 0).
    juce::AudioBuffer<float> dryHistory;
    bool dryPathIdle = false;
    // The largest block prepareToPlay sized everything for; longer host blocks are split.
    int preparedBlockSize = 0;
    // processBlock calls made by the last prepareToPlay's warm-up.
    int warmUpCalls = 0;
    // The delay of the path that runs (audio thread), and the latency for the host: the audio
    // thread only publishes it; the message thread's timer reports it.
    int pathLatency = 0;
    std::atomic<int> latencyToReport { 0 };
    // Bypassing (host or power switch): the delayed input, the crossfade between the chain and
    // it (0: chain, bypassFadeLength: bypassed), and the samples of silence the chain still runs
    // on while bypassed so that it comes back from rest.
    juce::AudioBuffer<float> bypassBuffer;
    int bypassFadeLength = 1;
    int bypassFadePosition = 0;
    // The bypassed signal's delay before a latency change, crossfaded to the new one
    // (bypassTapFadePosition from 0 to bypassFadeLength).
    int bypassTapFrom = 0;
    int bypassTapFadePosition = 0;
    int settleLength = 0;
    int settleSamplesLeft = 0;
    // Samples the way back from a bypass still plays the bypassed signal, until the chain's output
    // carries the live input again.
    int returnHoldLeft = 0;
    // The host has heard the chain since preparation, so a bypass has something to fade out of.
    bool chainHeard = false;

    // Raw parameter values, taken once at construction so the audio thread never looks them up.
    std::atomic<float>* ultraButtonParam = nullptr;
    std::atomic<float>* driveKnobParam = nullptr;
    std::atomic<float>* outputKnobParam = nullptr;
    std::atomic<float>* powerButtonParam = nullptr;
    std::atomic<float>* linkOnOfFButtonParam = nullptr;
    std::atomic<float>* lpKnobParam = nullptr;
    std::atomic<float>* hpKnobParam = nullptr;
    std::atomic<float>* outtrimKnobParam = nullptr;
    std::atomic<float>* intrimKnobParam = nullptr;
    std::atomic<float>* drymixKnobParam = nullptr;
    std::atomic<float>* typeTbuttonParam = nullptr;
    std::atomic<float>* typeP1buttonParam = nullptr;
    std::atomic<float>* typeP2buttonParam = nullptr;
    std::atomic<float>* overDriveButtonParam = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GuipluginAudioProcessor)
};
