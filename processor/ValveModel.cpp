/*
 * Loads a valve model's weights from JSON into one of three fixed-shape networks and runs a
 * network over audio blocks through the kernel table chosen at construction. loadFromDocument
 * records inputSize and fills network1, 2 or 3. Each process function always runs its own network
 * (1, 2 or 3 inputs) and describes the conditioning in a Block. processConditioned keeps
 * lastParameter across calls to build the ramp of a changed value.
 */
#include "ValveModel.h"

#include <nlohmann/json.hpp>

#include <string>

ValveModel::ValveModel() noexcept
    : kernels (&ValveKernels::bestTable())
{
}

//==============================================================================
void ValveModel::loadFromJson (const juce::MemoryBlock& text)
{
    const auto* begin = static_cast<const char*> (text.getData());
    // The arguments are no callback, exceptions on, comments not allowed, so a malformed text or
    // one with comments throws parse_error.
    const auto document = nlohmann::json::parse (begin, begin + text.getSize(), nullptr, true, false);
    loadFromDocument (document);
}

void ValveModel::loadFromDocument (const nlohmann::json& document)
{
    // at throws out_of_range when the path is missing; get<int> throws type_error when the value
    // is not a number.
    const auto size = document.at (nlohmann::json::json_pointer ("/model_data/input_size")).get<int>();
    inputSize = size;

    auto loadNetwork = [&document] (auto& network)
    {
        const auto& stateDict = document.at ("state_dict");
        network.lstm.loadWeights (stateDict, "rec.");
        network.dense.loadWeights (stateDict, "lin.");
    };

    switch (size)
    {
        case 1: loadNetwork (network1); break;
        case 2: loadNetwork (network2); break;
        case 3: loadNetwork (network3); break;
        default: break; // no weights: the model passes its input through
    }
}

//==============================================================================
template <int numInputs>
void ValveModel::run (ValveNetwork<numInputs>& network, const ValveKernels::Block& block) noexcept
{
    // run[0], run[1] and run[2] serve 1, 2 and 3 inputs.
    kernels->run[numInputs - 1] (network.makeView(), block);
}

void ValveModel::process (const float* in, float* out, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    run (network1, { in, out, numSamples, { 0.0f, 0.0f }, false, 0.0f, 0.0f });
}

void ValveModel::processConditioned (const float* in, float parameter, float* out, int numSamples) noexcept
{
    // A NaN on either side counts as a change.
    smoothing = ! (parameter == lastParameter);

    if (smoothing && numSamples > 0)
        parameterStep = (parameter - lastParameter) / (float) numSamples;

    if (numSamples > 0)
        run (network2, { in, out, numSamples, { parameter, 0.0f }, smoothing, lastParameter, parameterStep });

    // Updated even when numSamples is 0, so the next call starts from this value without a ramp.
    lastParameter = parameter;
}

void ValveModel::processConditioned2 (const float* in, float parameter1, float parameter2, float* out, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    run (network3, { in, out, numSamples, { parameter1, parameter2 }, false, 0.0f, 0.0f });
}

void ValveModel::reset() noexcept
{
    // Every inputSize other than 1, including 3, resets network2.
    if (inputSize == 1)
        network1.lstm.reset();
    else
        network2.lstm.reset();
}

//==============================================================================
bool ValveModel::setKernelPath (ValveKernels::Path path) noexcept
{
    // Leaves kernels unchanged on refusal.
    if (! ValveKernels::isSupported (path))
        return false;

    kernels = &ValveKernels::table (path);
    return true;
}
