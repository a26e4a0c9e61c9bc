#include "FiniteParameter.h"

#include <cmath>

std::unique_ptr<FiniteParameter> FiniteParameter::makeFloat (const juce::String& id, const juce::String& name,
                                                             juce::NormalisableRange<float> range, float defaultValue,
                                                             const juce::String& label)
{
    auto wrapped = std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id }, name, range, defaultValue,
                                                                juce::AudioParameterFloatAttributes().withLabel (label));
    return std::unique_ptr<FiniteParameter> (new FiniteParameter (id, name, label, std::move (wrapped)));
}

std::unique_ptr<FiniteParameter> FiniteParameter::makeBool (const juce::String& id, const juce::String& name,
                                                            bool defaultValue, const juce::String& label)
{
    auto wrapped = std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id }, name, defaultValue,
                                                               juce::AudioParameterBoolAttributes().withLabel (label));
    return std::unique_ptr<FiniteParameter> (new FiniteParameter (id, name, label, std::move (wrapped)));
}

FiniteParameter::FiniteParameter (const juce::String& id, const juce::String& parameterName, const juce::String& parameterLabel,
                                  std::unique_ptr<juce::RangedAudioParameter> wrappedParameter)
    : juce::RangedAudioParameter (juce::ParameterID { id }, parameterName,
                                  juce::AudioProcessorParameterWithIDAttributes().withLabel (parameterLabel)),
      wrapped (std::move (wrappedParameter))
{
    const auto& plain = wrapped->getNormalisableRange();
    const auto interval = plain.interval;

    // The framework's snapping (juce::NormalisableRange::snapToLegalValue), except for the
    // non-finite values it would pass on.
    auto snap = [this, interval] (float start, float end, float v)
    {
        if (! std::isfinite (v))
            return getCurrentPlainValue();

        if (interval > 0.0f)
            v = start + interval * std::floor ((v - start) / interval + 0.5f);

        return (v <= start || end <= start) ? start : (v >= end ? end : v);
    };

    range = juce::NormalisableRange<float> (plain.start, plain.end, {}, {}, std::move (snap));
    range.interval = plain.interval;
    range.skew = plain.skew;
    range.symmetricSkew = plain.symmetricSkew;
}

float FiniteParameter::getCurrentPlainValue() const
{
    return wrapped->convertFrom0to1 (wrapped->getValue());
}

//==============================================================================
float FiniteParameter::getValue() const                      { return wrapped->getValue(); }
float FiniteParameter::getDefaultValue() const               { return wrapped->getDefaultValue(); }
int FiniteParameter::getNumSteps() const                     { return wrapped->getNumSteps(); }
bool FiniteParameter::isDiscrete() const                     { return wrapped->isDiscrete(); }
bool FiniteParameter::isBoolean() const                      { return wrapped->isBoolean(); }
juce::String FiniteParameter::getText (float v, int length) const { return wrapped->getText (v, length); }

const juce::NormalisableRange<float>& FiniteParameter::getNormalisableRange() const
{
    return range;
}

void FiniteParameter::setValue (float newValue)
{
    if (std::isfinite (newValue))
        wrapped->setValue (newValue);
}

float FiniteParameter::getValueForText (const juce::String& text) const
{
    // The framework's float parameters read text with getFloatValue and would limit an infinite
    // result to an end of the range; a request that is not a finite number changes nothing.
    if (! std::isfinite (text.getFloatValue()))
        return getValue();

    return wrapped->getValueForText (text);
}
