#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

//==============================================================================
/** One of the framework's float or bool parameters behind a guard that never lets a non-finite
    value in. The framework limits a value to its range but lets NaN through (and turns an
    infinite one into an end of the range), and every door reaches a parameter through setValue
    or getValueForText: host automation and the wrapper's normalised sets, typed text, loaded
    states. A non-finite request leaves the value as it was.

    A non-finite request is still passed to the parameter's listeners by the framework
    (setValueNotifyingHost), and the editor's attachments turn it back into a plain value
    through the range: the range therefore maps a non-finite value to the current one, so no
    control ever shows NaN (a slider holding NaN re-triggers itself for ever).

    The wrapped parameter keeps the value and supplies the text and steps, so the host sees
    exactly the framework's parameter. Any thread, like the framework's parameters; setValue,
    getValue and the range's conversions are real-time safe.

    A switch (bool) holds only 0 or 1, what it means: a host's in-between value is taken as the
    framework reads it (on from 0.5), so what a host reads back is what a saved state restores.
    The host is told the value taken by tellHostOfSnappedValue, since setValue may run on the
    audio thread and inside the wrapper's own call, where the host cannot be told.
*/
class FiniteParameter : public juce::RangedAudioParameter
{
public:
    /** A juce::AudioParameterFloat of this range and default (unnormalised), label as given. */
    static std::unique_ptr<FiniteParameter> makeFloat (const juce::String& id, const juce::String& name,
                                                       juce::NormalisableRange<float> range, float defaultValue,
                                                       const juce::String& label);

    /** A juce::AudioParameterBool with this default, label as given. */
    static std::unique_ptr<FiniteParameter> makeBool (const juce::String& id, const juce::String& name,
                                                      bool defaultValue, const juce::String& label);

    //==============================================================================
    float getValue() const override;
    /** Ignores a value that is not finite; a switch takes 1 from 0.5 up, else 0; otherwise as the
        wrapped parameter. Real-time safe. */
    void setValue (float newValue) override;
    /** Message thread: when a switch was last set between 0 and 1, tells the host (and every
        other listener) the value it took, as a one-step gesture; otherwise does nothing. */
    void tellHostOfSnappedValue();
    float getDefaultValue() const override;
    int getNumSteps() const override;
    bool isDiscrete() const override;
    bool isBoolean() const override;
    juce::String getText (float normalisedValue, int maximumLength) const override;
    /** The current value when the text holds no finite number ("", "abc", "nan", "1e999",
        "0x1p3"); a decimal comma reads as a point ("1,5" is 1.5). A bool takes the framework's
        words (on, yes, true, off, no, false, any case) or a number, on when its whole part is
        not 0. Any thread; not real-time safe. */
    float getValueForText (const juce::String& text) const override;
    const juce::NormalisableRange<float>& getNormalisableRange() const override;

private:
    FiniteParameter (const juce::String& id, const juce::String& parameterName, const juce::String& parameterLabel,
                     std::unique_ptr<juce::RangedAudioParameter> wrapped);

    /** The plain value the parameter holds now. */
    float getCurrentPlainValue() const;

    // Held through the base, where the framework's overrides are public.
    std::unique_ptr<juce::RangedAudioParameter> wrapped;
    // The wrapped parameter's range, snapping as the framework does, but a non-finite value to
    // the current one.
    juce::NormalisableRange<float> range;
    // A switch was set between on and off, and the host still holds that value.
    std::atomic<bool> snappedSinceTold { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FiniteParameter)
};
