#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

//==============================================================================
/** Binds the editor's three valve-type toggles, one radio group, to their parameters. Works like
    the framework's button attachment, toggle by toggle, except for the toggles that the radio
    group switches off on its own:

    - A click writes at once, each changed toggle as one gesture, in the order the toggles change
      (the one switched off first, then the one switched on).
    - A parameter change from outside (host automation, a preset load) moves its toggle; the
      toggles that the radio group switches off with it are written afterwards, from a posted call.
      A VST3 host does not hear of a parameter that the plug-in writes inside the host's own
      parameter callback, and would go on showing the old value.
    - Attaching writes nothing. When several of the parameters are on, the first of them in the
      order given (the one the processor plays) is the toggle shown on; the others follow the
      shown toggles at the next change of a type.

    Closing the editor drops a write that is still waiting, so that closing changes nothing.
    Message thread only.
*/
class TypeToggleAttachments : private juce::Button::Listener,
                              private juce::AsyncUpdater
{
public:
    struct Binding
    {
        const char* parameterId;
        juce::Button& toggle;
    };

    /** Attaches each toggle to the parameter of that id in tree (a missing id leaves its toggle
        unbound). The toggles already share their radio group id; each gets its parameter's state. */
    TypeToggleAttachments (juce::AudioProcessorValueTreeState& tree, const std::vector<Binding>& bindings);
    ~TypeToggleAttachments() override;

private:
    struct Attached
    {
        juce::Button* toggle = nullptr;
        juce::RangedAudioParameter* parameter = nullptr;
        std::unique_ptr<juce::ParameterAttachment> attachment;
        bool parameterOn = false; // as last seen, so that a value sent again changes nothing
    };

    void followParameter (size_t index, float newValue);
    void writeTogglesThatDiffer();

    void buttonClicked (juce::Button*) override;
    void handleAsyncUpdate() override;

    std::vector<Attached> attached;
    int parameterUpdatesInProgress = 0;
    bool listening = false; // false while attaching: the first update writes nothing

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TypeToggleAttachments)
};
