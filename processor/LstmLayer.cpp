/*
 * Loads one LSTM layer from a JSON state dictionary and runs its steps. loadWeights fetches each
 * array, checks it is large enough with requireSize (throwing the JSON library's out_of_range
 * otherwise), transposes it, and then copies it with the gate blocks reordered through
 * textRowOfGate. forward hands one step to the kernel table's entry for this input count, and
 * reset clears the recurrent state. The weights must be loaded before forward gives any meaningful
 * output. Templates are instantiated here only for one, two and three inputs.
 */
#include "LstmLayer.h"

#include <nlohmann/json.hpp>

#include <cstring>

namespace
{
using Matrix = std::vector<std::vector<float>>;

// The text's rows come in PyTorch's gate order (input, forget, candidate, output); ours is forget,
// input, output, candidate. First text row of each of our gates:
constexpr int textRowOfGate[ValveKernels::numGates] = { 40, 0, 120, 80 };

// Marked noreturn so that callers need no code after the call.
[[noreturn]] void throwTooShort (const std::string& key, const nlohmann::json& value)
{
    throw nlohmann::json::out_of_range::create (401, "array \"" + key + "\" is smaller than the layer", &value);
}

// Larger arrays pass the check and their extra rows or values are ignored. Only the leading rows
// by columns block is required.
void requireSize (const Matrix& m, size_t rows, size_t columns, const std::string& key, const nlohmann::json& value)
{
    if (m.size() < rows)
        throwTooShort (key, value);

    for (size_t r = 0; r < rows; ++r)
        if (m[r].size() < columns)
            throwTooShort (key, value);
}

void requireSize (const std::vector<float>& v, size_t size, const std::string& key, const nlohmann::json& value)
{
    if (v.size() < size)
        throwTooShort (key, value);
}
} // namespace

//==============================================================================
std::vector<std::vector<float>> transposeMatrix (const std::vector<std::vector<float>>& m)
{
    // An empty matrix transposes to no rows. setInputKernel then throws, because it needs
    // numInputs rows.
    if (m.empty())
        return {};

    // The first row sets the width. Longer later rows lose their extra values, and shorter ones
    // throw.
    const auto columns = m.front().size();
    Matrix result (columns, std::vector<float> (m.size()));

    for (size_t r = 0; r < m.size(); ++r)
    {
        if (m[r].size() < columns)
            throw nlohmann::json::out_of_range::create (401, "matrix rows differ in length", nullptr);

        for (size_t c = 0; c < columns; ++c)
            result[c][r] = m[r][c];
    }

    return result;
}

//==============================================================================
template <int numInputs>
void LstmLayer<numInputs>::loadWeights (const nlohmann::json& stateDict, const std::string& prefix)
{
    {
        const auto key = prefix + "weight_ih_l0";
        const auto& value = stateDict.at (key);
        // weight_ih comes as 160 rows of numInputs. Its transpose is numInputs rows of 160, which
        // is the shape setInputKernel takes.
        const auto weights = value.get<Matrix>();
        requireSize (weights, numColumns, numInputs, key, value);
        setInputKernel (transposeMatrix (weights));
    }

    {
        const auto key = prefix + "weight_hh_l0";
        const auto& value = stateDict.at (key);
        const auto weights = value.get<Matrix>();
        requireSize (weights, numColumns, numUnits, key, value);
        const auto transposed = transposeMatrix (weights);

        // Row k is the source hidden unit k, and column g * numUnits + j is unit j of our gate g.
        // For example, the forget gate (g = 0) at j = 5 reads text row 40 + 5 = 45.
        for (int k = 0; k < numUnits; ++k)
            for (int g = 0; g < numGates; ++g)
                for (int j = 0; j < numUnits; ++j)
                    recurrentWeights[k][g * numUnits + j] = transposed[(size_t) k][(size_t) (textRowOfGate[g] + j)];
    }

    {
        const auto inputKey = prefix + "bias_ih_l0";
        const auto recurrentKey = prefix + "bias_hh_l0";
        const auto& inputValue = stateDict.at (inputKey);
        const auto inputBias = inputValue.get<std::vector<float>>();
        const auto& recurrentValue = stateDict.at (recurrentKey);
        // Kept mutable so that it can hold the sum of both biases. The layer stores a single bias
        // per column.
        auto sum = recurrentValue.get<std::vector<float>>();
        requireSize (inputBias, numColumns, inputKey, inputValue);
        requireSize (sum, numColumns, recurrentKey, recurrentValue);

        // Example: column 3 becomes bias_ih[3] + bias_hh[3]. It then lands at bias[40 + 3] if 3
        // falls in the text's input-gate block (rows 0 to 39).
        for (size_t i = 0; i < (size_t) numColumns; ++i)
            sum[i] = inputBias[i] + sum[i];

        for (int g = 0; g < numGates; ++g)
            for (int j = 0; j < numUnits; ++j)
                bias[g * numUnits + j] = sum[(size_t) (textRowOfGate[g] + j)];
    }
}

template <int numInputs>
void LstmLayer<numInputs>::setInputKernel (const std::vector<std::vector<float>>& transposedWeights)
{
    // Checked again here because the method is public and can be called without loadWeights.
    if (transposedWeights.size() < (size_t) numInputs)
        throw nlohmann::json::out_of_range::create (401, "input kernel has too few rows", nullptr);

    for (int n = 0; n < numInputs; ++n)
    {
        const auto& row = transposedWeights[(size_t) n];

        if (row.size() < (size_t) numColumns)
            throw nlohmann::json::out_of_range::create (401, "input kernel rows are too short", nullptr);

        for (int g = 0; g < numGates; ++g)
            for (int j = 0; j < numUnits; ++j)
                inputWeights[n][g * numUnits + j] = row[(size_t) (textRowOfGate[g] + j)];
    }
}

template <int numInputs>
void LstmLayer<numInputs>::forward (const float* x, const ValveKernels::Table& kernels) noexcept
{
    // The view's input pointer gets this uninitialised scratch array, while the step receives x
    // directly. Index numInputs - 1 chooses the step for this input count, so one input uses index
    // 0.
    float unusedInput[(size_t) numInputs];
    kernels.step[numInputs - 1] (makeView (unusedInput), x);
}

template <int numInputs>
void LstmLayer<numInputs>::reset() noexcept
{
    // All-zero bytes are 0.0f for IEEE floats, so memset leaves every state value at zero.
    std::memset (hidden, 0, sizeof (hidden));
    std::memset (cell, 0, sizeof (cell));
}

template <int numInputs>
ValveKernels::NetworkView LstmLayer<numInputs>::makeView (float* input) noexcept
{
    // The dense pointers and value are null and zero here. The caller fills them in.
    return { &recurrentWeights[0][0], &inputWeights[0][0], bias, nullptr, 0.0f, input, hidden, cell, gates, nullptr };
}

// Only these instantiations exist, matching the header's extern declarations. Any other numInputs
// fails to link.
template class LstmLayer<1>;
template class LstmLayer<2>;
template class LstmLayer<3>;
