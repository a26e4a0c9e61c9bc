/*
 * Unpacks the nested weight lists of a parsed model document into flat row-major vectors once, in
 * the constructor, then advances one run of hidden and cell state per call to step until reset
 * clears it. Each step turns the previous hidden vector and the inputs into 160 gate activations,
 * updates the 40 cells from them, and folds the new hidden vector through one dense output plus
 * the first input. The activation mode is fixed at construction, and every sigmoid and tanh goes
 * through sigmoidOf and tanhOf.
 */
#pragma once

// A plain scalar valve network read straight from a model text's PyTorch layout (rows in the order
// input, forget, candidate, output gate), one unit and one product at a time. The tests hold the
// vectorised paths against it; the benchmark times it with exact activations as the baseline.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace dromlith::test
{
class ReferenceLstm
{
public:
    enum class Activation
    {
        approximation, // the fast sigmoid and tanh of the product, with an exact 1 / sqrt
        exact          // 1 / (1 + exp (-z)) and std::tanh
    };

    // Step and the constructor use these fixed sizes (4 gates × 40 units) rather than hidden_size
    // from the document.
    static constexpr int numUnits = 40;
    static constexpr int numRows = 160;

    ReferenceLstm (const nlohmann::json& document, Activation activationToUse)
        : numInputs (document.at ("model_data").at ("input_size").get<int>()),
          activation (activationToUse)
    {
        const auto& dict = document.at ("state_dict");
        // Rows are appended one after another, so row r's input weights start at r * numInputs and
        // its recurrent weights at r * 40.
        const auto wih = dict.at ("rec.weight_ih_l0").get<std::vector<std::vector<float>>>();
        const auto whh = dict.at ("rec.weight_hh_l0").get<std::vector<std::vector<float>>>();
        const auto bih = dict.at ("rec.bias_ih_l0").get<std::vector<float>>();
        const auto bhh = dict.at ("rec.bias_hh_l0").get<std::vector<float>>();

        for (int r = 0; r < numRows; ++r)
        {
            for (int n = 0; n < numInputs; ++n)
                inputWeights.push_back (wih[(size_t) r][(size_t) n]);
            for (int k = 0; k < numUnits; ++k)
                recurrentWeights.push_back (whh[(size_t) r][(size_t) k]);
            // The two bias vectors only ever appear summed, so one sum per row is stored.
            bias.push_back (bih[(size_t) r] + bhh[(size_t) r]);
        }

        // lin.weight is a 1 × 40 matrix and lin.bias a single value; only their first row and
        // element are kept.
        denseWeights = dict.at ("lin.weight").get<std::vector<std::vector<float>>>().front();
        denseBias = dict.at ("lin.bias").get<std::vector<float>>().front();
        reset();
    }

    void reset()
    {
        hidden.assign (numUnits, 0.0f);
        cell.assign (numUnits, 0.0f);
    }

    /** One step; x holds numInputs values (the sample first). Returns the output plus the sample. */
    float step (const float* x)
    {
        // Rows 0–39, 40–79, 80–119 and 120–159 hold the input, forget, candidate and output gates.
        float gate[numRows];

        for (int r = 0; r < numRows; ++r)
        {
            float acc = 0.0f;
            for (int k = 0; k < numUnits; ++k)
                acc = acc + recurrentWeights[(size_t) (r * numUnits + k)] * hidden[(size_t) k];

            float z;
            // Float addition is not associative, so each branch keeps a fixed order of sums;
            // reordering it changes the low bits of z.
            if (numInputs == 1)
            {
                z = inputWeights[(size_t) r] * x[0] + (acc + bias[(size_t) r]);
            }
            else
            {
                float wx = 0.0f;
                for (int n = 0; n < numInputs; ++n)
                    wx = wx + inputWeights[(size_t) (r * numInputs + n)] * x[n];
                z = (acc + bias[(size_t) r]) + wx;
            }

            const bool isCandidate = r >= 80 && r < 120;
            gate[r] = isCandidate ? tanhOf (z) : sigmoidOf (z);
        }

        for (int j = 0; j < numUnits; ++j)
        {
            const float i = gate[j], f = gate[40 + j], g = gate[80 + j], o = gate[120 + j];
            cell[(size_t) j] = g * i + f * cell[(size_t) j];
            hidden[(size_t) j] = tanhOf (cell[(size_t) j]) * o;
        }

        // Four running sums, lane l taking units l, l + 4, l + 8 and so on, combined as (1 + 3) +
        // (0 + 2); this order fixes the rounding of the dense result.
        float lanes[4] = {};
        for (int m = 0; m < numUnits; m += 4)
            for (int l = 0; l < 4; ++l)
                lanes[l] = lanes[l] + denseWeights[(size_t) (m + l)] * hidden[(size_t) (m + l)];

        const float y = ((lanes[1] + lanes[3]) + (lanes[0] + lanes[2])) + denseBias;
        // For example, a dense result of 0.1 with a sample of 0.5 returns 0.6.
        return y + x[0];
    }

    float sigmoidOf (float z) const { return activation == Activation::exact ? 1.0f / (1.0f + std::exp (-z)) : fastSigmoid (z); }
    float tanhOf (float z) const    { return activation == Activation::exact ? std::tanh (z) : fastTanh (z); }

    static float fastSigmoid (float z)
    {
        // s is an odd polynomial in z and the result is 0.5 + 0.5 · s / sqrt (1 + s²); the v·r·r −
        // 3 factor refines r by one Newton step, which with an exact r changes only rounding. At z
        // = 0, s = 0 and the result is 0.5.
        z = std::clamp (z, -20.0f, 20.0f);
        const float q = z * z;
        const float s = z * (((q * 1.90805372e-06f + 2.55174498e-04f) * q + 0.0208503678f) * q + 0.5f);
        const float v = s * s + 1.0f;
        const float r = 1.0f / std::sqrt (v);
        return 0.5f - (s * 0.5f) * ((r * 0.5f) * ((v * r) * r - 3.0f));
    }

    static float fastTanh (float z)
    {
        // The same algebraic form gives s / sqrt (1 + s²), so z = 0 yields 0.
        z = std::clamp (z, -20.0f, 20.0f);
        const float q = z * z;
        const float s = z * (((q * 2.43153292e-04f + 0.00818199944f) * q + 0.166769937f) * q + 1.0f);
        const float v = s * s + 1.0f;
        const float r = 1.0f / std::sqrt (v);
        return ((r * -0.5f) * ((v * r) * r - 3.0f)) * s;
    }

    const int numInputs;
    const Activation activation;
    std::vector<float> inputWeights, recurrentWeights, bias, denseWeights, hidden, cell;
    float denseBias = 0.0f;
};
} // namespace dromlith::test
