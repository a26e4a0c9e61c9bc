#pragma once

#include "ValveKernels.h"

#include <nlohmann/json_fwd.hpp>

#include <string>

/** The output layer of a valve network: 40 inputs (the LSTM's hidden state), one output.
    Weights are loaded once on the message thread; the step itself runs inside the kernels. */
class DenseLayer
{
public:
    static constexpr int numInputs = ValveKernels::numUnits;

    /** Fills weights and bias from prefix + "weight" (the first row, 40 values) and prefix + "bias"
        (the first value). Throws the JSON library's exceptions for missing keys, wrong types and
        short arrays. */
    void loadWeights (const nlohmann::json& stateDict, const std::string& prefix);

    alignas (64) float weights[numInputs] {};
    float bias = 0.0f;
    float output = 0.0f; // the last step's result, before the input sample is added
};
