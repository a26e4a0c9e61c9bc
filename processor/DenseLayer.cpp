/*
 * Copies the output layer's parameters out of a JSON state dict: the first numInputs values of the
 * weight matrix's first row and the first bias value, throwing the JSON library's out_of_range
 * (401) when either array is too short.
 */
#include "DenseLayer.h"

#include <nlohmann/json.hpp>

#include <vector>

void DenseLayer::loadWeights (const nlohmann::json& stateDict, const std::string& prefix)
{
    const auto weightKey = prefix + "weight";
    const auto& weightValue = stateDict.at (weightKey);
    const auto w = weightValue.get<std::vector<std::vector<float>>>();

    // Extra rows, and longer rows, are accepted; only row 0 is read.
    if (w.empty() || w.front().size() < (size_t) numInputs)
        throw nlohmann::json::out_of_range::create (401, "array \"" + weightKey + "\" is smaller than the layer", &weightValue);

    for (int j = 0; j < numInputs; ++j)
        weights[j] = w.front()[(size_t) j];

    const auto biasKey = prefix + "bias";
    const auto& biasValue = stateDict.at (biasKey);
    const auto b = biasValue.get<std::vector<float>>();

    if (b.empty())
        throw nlohmann::json::out_of_range::create (401, "array \"" + biasKey + "\" is empty", &biasValue);

    bias = b.front();
}
