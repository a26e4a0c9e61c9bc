#pragma once

#include "ValveKernels.h"

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <vector>

/** The transpose of a matrix given as rows: result[c][r] = m[r][c]; as many rows as m's first row
    has values. Throws nlohmann::json::out_of_range when a later row is shorter than the first. */
std::vector<std::vector<float>> transposeMatrix (const std::vector<std::vector<float>>& m);

//==============================================================================
/** One LSTM layer of 40 units with numInputs inputs, stored for the vectorised step: each source
    (an input n or a previous hidden unit k) has one 64-byte-aligned row of 160 values, the 40
    units of the forget, input, output and candidate gates in that order, so every group of four
    consecutive units is 16-byte aligned and every gate's 40 units are contiguous.

    Weights are loaded once on the message thread; forward and reset are real-time safe.
*/
template <int numInputs>
class LstmLayer
{
public:
    static constexpr int numUnits = ValveKernels::numUnits;
    static constexpr int numGates = ValveKernels::numGates;
    static constexpr int numColumns = ValveKernels::numColumns;

    using Gate = ValveKernels::Gate;

    /** Fills the weights and biases from a PyTorch LSTM state dictionary: prefix + "weight_ih_l0"
        (160 rows of numInputs), "weight_hh_l0" (160 rows of 40), "bias_ih_l0" and "bias_hh_l0"
        (160 each; the two are summed). Row blocks of the text are input, forget, candidate, output.
        Throws the JSON library's exceptions for missing keys, wrong types and short arrays. */
    void loadWeights (const nlohmann::json& stateDict, const std::string& prefix);

    /** Copies transposed input weights (numInputs rows of 160 in the text's row order) into the
        layer. Throws nlohmann::json::out_of_range when the matrix is smaller than that. */
    void setInputKernel (const std::vector<std::vector<float>>& transposedWeights);

    /** One step with the given inputs (numInputs values); updates hidden, cell and gates.
        Real-time safe. */
    void forward (const float* x, const ValveKernels::Table& kernels = ValveKernels::bestTable()) noexcept;

    /** Clears the hidden and cell state. Real-time safe. */
    void reset() noexcept;

    float getInputWeight (Gate gate, int input, int unit) const noexcept    { return inputWeights[input][gate * numUnits + unit]; }
    float getRecurrentWeight (Gate gate, int source, int unit) const noexcept { return recurrentWeights[source][gate * numUnits + unit]; }
    float getBias (Gate gate, int unit) const noexcept                      { return bias[gate * numUnits + unit]; }
    float getGate (Gate gate, int unit) const noexcept                      { return gates[gate * numUnits + unit]; }

    /** The kernels' view of this layer; the dense fields are left for the caller. */
    ValveKernels::NetworkView makeView (float* input) noexcept;

    //==============================================================================
    alignas (64) float inputWeights[(size_t) numInputs][numColumns] {};
    alignas (64) float recurrentWeights[numUnits][numColumns] {};
    alignas (64) float bias[numColumns] {};
    alignas (64) float hidden[numUnits] {};
    alignas (64) float cell[numUnits] {};
    alignas (64) float gates[numColumns] {}; // scratch; the candidate part holds nothing meaningful
};

extern template class LstmLayer<1>;
extern template class LstmLayer<2>;
extern template class LstmLayer<3>;
