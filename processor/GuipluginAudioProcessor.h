#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <memory>

class ProcessorPresetManager;

//==============================================================================
/** The plug-in's processor: one per plug-in instance, created by the VST3 wrapper through
    createPluginFilter. Owns the parameters, the state, the preset store and the audio chain.
*/
class GuipluginAudioProcessor : public juce::AudioProcessor,
                                public juce::ValueTree::Listener
{
public:
    /** Message thread. Builds parameters and the preset store (which may write "Default.rcp"). */
    GuipluginAudioProcessor();
    ~GuipluginAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override;

    /** Host set-up thread, processing switched off. */
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    /** Host set-up thread, processing switched off. */
    void releaseResources() override;
    /** Audio thread; real-time safe. */
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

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

    /** Message thread: writes the parameter tree in JUCE's binary tree format. */
    void getStateInformation (juce::MemoryBlock& destData) override;
    /** Message thread: replaces the parameter tree; data from which no tree can be read is ignored. */
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;

    //==============================================================================
    /** Message thread: the parameter tree the editor binds its controls to. */
    juce::AudioProcessorValueTreeState& getValueTreeState() noexcept { return *valueTreeState; }
    /** Message thread: the preset store, handed by the editor to the preset bar. */
    ProcessorPresetManager* getPresetManager() noexcept { return presetManager.get(); }
    /** Message thread: called by the editor's destructor. */
    void onEditorClosed() {}

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    float doubleToFloat (double value) const noexcept { return (float) value; }
    juce::ValueTree getEmptyState() const { return {}; }

    //==============================================================================
    /** Output level published for the editor's valve display; 1.0 and above is full glow. */
    std::atomic<float> meterLevel { 0.0f };

private:
    /** The preset folder under the user's Documents; clears the Documents folder's read-only flag. */
    static juce::File getPresetFolder();

    //==============================================================================
    bool isPrepared = false;

    std::unique_ptr<juce::AudioProcessorValueTreeState> valueTreeState;
    std::unique_ptr<ProcessorPresetManager> presetManager;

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
