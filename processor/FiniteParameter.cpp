#include "FiniteParameter.h"

#include <algorithm>
#include <cmath>
#include <optional>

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
    if (! std::isfinite (newValue))
        return;

    if (isBoolean())
    {
        // The framework's bool keeps any value and reads it as on from 0.5 (as the tree state's
        // plain value and the saved state do); keep only what it means.
        const auto snapped = newValue >= 0.5f ? 1.0f : 0.0f;

        if (snapped != newValue)
            snappedSinceTold = true;

        newValue = snapped;
    }

    wrapped->setValue (newValue);
}

void FiniteParameter::tellHostOfSnappedValue()
{
    if (! snappedSinceTold.exchange (false))
        return;

    // The wrapper passes this on to the host (performEdit) only from the message thread and
    // outside its own parameter calls, which is why it waits for here.
    beginChangeGesture();
    setValueNotifyingHost (getValue());
    endChangeGesture();
}

namespace
{
/** The decimal number that text (after spaces) begins with: a point, or a single comma in a text
    without a point, as the decimal separator, and an optional exponent. A unit may follow;
    nothing when there is no number or further digits follow. */
std::optional<double> readNumber (const juce::String& text)
{
    auto number = text.trim().toStdString();

    // "1,5" as typed where the comma is the decimal separator; with a point as well, or more than
    // one comma, the comma cannot be one.
    if (std::count (number.begin(), number.end(), ',') == 1 && number.find ('.') == std::string::npos)
        number[number.find (',')] = '.';

    auto isDigit = [&number] (size_t i) { return i < number.size() && number[i] >= '0' && number[i] <= '9'; };
    size_t end = 0, digits = 0;

    if (end < number.size() && (number[end] == '+' || number[end] == '-'))
        ++end;

    for (; isDigit (end); ++end)
        ++digits;

    if (end < number.size() && number[end] == '.')
        for (++end; isDigit (end); ++end)
            ++digits;

    if (digits == 0)
        return {};

    if (end < number.size() && (number[end] == 'e' || number[end] == 'E'))
    {
        auto exponent = end + 1;

        if (exponent < number.size() && (number[exponent] == '+' || number[exponent] == '-'))
            ++exponent;

        if (isDigit (exponent))
            for (end = exponent; isDigit (end);)
                ++end;
    }

    // A unit may follow ("12000 Hz"); further digits mean the number was something else ("0x1p3").
    if (std::any_of (number.begin() + (std::ptrdiff_t) end, number.end(), [] (char c) { return c >= '0' && c <= '9'; }))
        return {};

    return juce::String (number.substr (0, end)).getDoubleValue();
}
} // namespace

float FiniteParameter::getValueForText (const juce::String& text) const
{
    // The framework reads any text, even one without a number, as a number (0 when there is none)
    // and limits an infinite one to an end of the range; a text that is not a finite number
    // changes nothing.
    if (isBoolean())
    {
        // The framework's words, and its reading of a number (on when its whole part is not 0).
        const auto trimmed = text.trim();

        if (juce::StringArray { "on", "yes", "true", "off", "no", "false" }.contains (trimmed, true) || readNumber (trimmed).has_value())
            return wrapped->getValueForText (trimmed.toLowerCase());

        return getValue();
    }

    const auto number = readNumber (text);

    if (! number || ! std::isfinite ((float) *number))
        return getValue();

    return wrapped->convertTo0to1 ((float) *number);
}
