/*
 * Tests ValveModel from its JSON text through to its output. Loading must raise the JSON library's
 * own exceptions on malformed text, pick one of three networks by input size, and map PyTorch's
 * gate rows to the layer's gates. The sigmoid and tanh kernels and full inference are checked on
 * every supported instruction-set path against exact functions and a scalar reference. Further
 * tests cover the conditioning ramp, empty and extreme input, in-place processing, reset and
 * kernel dispatch.
 */
#include "common/ReferenceLstm.h"
#include "common/SyntheticModel.h"
#include "processor/ValveModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using dromlith::test::makeSyntheticModel;
using dromlith::test::makeTestSignal;
using dromlith::test::ReferenceLstm;
using dromlith::test::toMemoryBlock;
using ValveKernels::Path;

namespace
{
// Includes paths the CPU may lack; only the dispatch test uses this list, to check that
// setKernelPath refuses them.
const Path allPaths[] = { Path::sse, Path::avx2, Path::avx512 };

// Filtered at run time, so the numeric tests run only the paths this machine can execute.
std::vector<Path> supportedPaths()
{
    std::vector<Path> paths;
    for (auto path : { Path::sse, Path::avx2, Path::avx512 })
        if (ValveKernels::isSupported (path))
            paths.push_back (path);
    return paths;
}

std::string nameOf (Path path) { return ValveKernels::table (path).name; }

// Models are large (about 80 KB); keep them off the stack.
std::unique_ptr<ValveModel> loadedModel (const nlohmann::json& document, Path path)
{
    auto model = std::make_unique<ValveModel>();
    model->loadFromJson (toMemoryBlock (document));
    // EXPECT rather than ASSERT, so a refused path is recorded while the model is still returned
    // to the caller.
    EXPECT_TRUE (model->setKernelPath (path));
    return model;
}

// Exact comparison; -0.0f counts as zero because it compares equal to 0.0f.
bool allZero (const float* values, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (values[i] != 0.0f)
            return false;
    return true;
}

// Covers the hidden and cell state as well as the weights, so a network that has run counts as
// non-zero even with zero weights.
template <int n>
bool networkIsZero (const ValveNetwork<n>& network)
{
    const auto& lstm = network.lstm;
    return allZero (&lstm.inputWeights[0][0], sizeof (lstm.inputWeights) / sizeof (float))
           && allZero (&lstm.recurrentWeights[0][0], sizeof (lstm.recurrentWeights) / sizeof (float))
           && allZero (lstm.bias, std::size (lstm.bias)) && allZero (lstm.hidden, std::size (lstm.hidden))
           && allZero (lstm.cell, std::size (lstm.cell)) && allZero (network.dense.weights, std::size (network.dense.weights))
           && network.dense.bias == 0.0f;
}
} // namespace

//==============================================================================
TEST (ValveModelLoading, RejectsMalformedTextsWithTheJsonLibrarysExceptions)
{
    // Each category stands for one nlohmann::json exception type: parse_error, out_of_range or
    // type_error.
    enum class Error { parse, outOfRange, type };

    auto valid = [] { return makeSyntheticModel (1, 1); };
    // Both helpers start from a valid input-size-1 document and change only one key of its
    // state_dict.
    auto without = [valid] (const char* key) { auto d = valid(); d["state_dict"].erase (key); return d.dump(); };
    auto with = [valid] (const char* key, nlohmann::json value) { auto d = valid(); d["state_dict"][key] = value; return d.dump(); };

    // Drops trailing elements until keep remain; keep 0 leaves an empty array.
    auto truncatedArray = [valid] (const char* key, size_t keep)
    {
        auto d = valid();
        auto& a = d["state_dict"][key];
        while (a.size() > keep)
            a.erase (a.size() - 1);
        return d.dump();
    };

    auto shortRow = [valid] (const char* key, size_t row, size_t keep)
    {
        auto d = valid();
        auto& r = d["state_dict"][key][row];
        while (r.size() > keep)
            r.erase (r.size() - 1);
        return d.dump();
    };

    struct Case
    {
        const char* name;
        std::string text;
        Error expected;
    };

    // A valid document has weight_ih as 160 rows of input_size and weight_hh as 160 rows of 40.
    // Both biases have 160 entries, lin.weight is one row of 40, and lin.bias has one entry.
    // Trailing text and comments are parse errors. The "input_size null" case has no state_dict
    // yet gives a type error, so input_size is read before state_dict is looked up.
    const Case cases[] = {
        { "not JSON", "{\"model_data\": ", Error::parse },
        { "empty text", "", Error::parse },
        { "two values", valid().dump() + " {}", Error::parse },
        { "comment", "/* c */" + valid().dump(), Error::parse },
        { "no model_data", R"({"state_dict": {}})", Error::outOfRange },
        { "no input_size", R"({"model_data": {"hidden_size": 40}, "state_dict": {}})", Error::outOfRange },
        { "input_size a string", R"({"model_data": {"input_size": "1"}, "state_dict": {}})", Error::type },
        { "input_size null", R"({"model_data": {"input_size": null}})", Error::type },
        { "input_size 1 without state_dict", R"({"model_data": {"input_size": 1}})", Error::outOfRange },
        { "state_dict not an object", R"({"model_data": {"input_size": 1}, "state_dict": [1, 2]})", Error::type },
        { "no weight_ih", without ("rec.weight_ih_l0"), Error::outOfRange },
        { "no weight_hh", without ("rec.weight_hh_l0"), Error::outOfRange },
        { "no bias_ih", without ("rec.bias_ih_l0"), Error::outOfRange },
        { "no bias_hh", without ("rec.bias_hh_l0"), Error::outOfRange },
        { "no lin.weight", without ("lin.weight"), Error::outOfRange },
        { "no lin.bias", without ("lin.bias"), Error::outOfRange },
        { "weight_hh a string", with ("rec.weight_hh_l0", "weights"), Error::type },
        { "weight_ih flat", with ("rec.weight_ih_l0", std::vector<float> (160, 0.1f)), Error::type },
        { "bias holding a string", with ("rec.bias_ih_l0", { 0.1, "x" }), Error::type },
        { "lin.bias a number", with ("lin.bias", 0.5), Error::type },
        { "weight_ih 159 rows", truncatedArray ("rec.weight_ih_l0", 159), Error::outOfRange },
        { "weight_ih empty row", shortRow ("rec.weight_ih_l0", 100, 0), Error::outOfRange },
        { "weight_hh 80 rows", truncatedArray ("rec.weight_hh_l0", 80), Error::outOfRange },
        { "weight_hh row of 39", shortRow ("rec.weight_hh_l0", 159, 39), Error::outOfRange },
        { "bias_ih 159", truncatedArray ("rec.bias_ih_l0", 159), Error::outOfRange },
        { "bias_hh 0", truncatedArray ("rec.bias_hh_l0", 0), Error::outOfRange },
        { "lin.weight row of 39", shortRow ("lin.weight", 0, 39), Error::outOfRange },
        { "lin.weight no rows", truncatedArray ("lin.weight", 0), Error::outOfRange },
        { "lin.bias empty", truncatedArray ("lin.bias", 0), Error::outOfRange },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto model = std::make_unique<ValveModel>();
        // Wraps the bytes without a terminator; the empty text gives a zero-size block.
        const juce::MemoryBlock text (c.text.data(), c.text.size());

        switch (c.expected)
        {
            case Error::parse:      EXPECT_THROW (model->loadFromJson (text), nlohmann::json::parse_error); break;
            case Error::outOfRange: EXPECT_THROW (model->loadFromJson (text), nlohmann::json::out_of_range); break;
            case Error::type:       EXPECT_THROW (model->loadFromJson (text), nlohmann::json::type_error); break;
        }
    }
}

TEST (ValveModelLoading, InputSizeChoosesTheNetworkAndIsReadLikeTheLibraryConvertsIt)
{
    struct Case
    {
        const char* name;
        nlohmann::json inputSize;
        int expectedSize;
        int loadedNetwork; // 0: none
    };

    // input_size converts the way nlohmann's get<int> does, so 2.9 becomes 2 and true becomes 1. A
    // value outside 1 to 3 is stored but loads no network.
    const Case cases[] = {
        { "1", 1, 1, 1 },
        { "2", 2, 2, 2 },
        { "3", 3, 3, 3 },
        { "1.0 reads as 1", 1.0, 1, 1 },
        { "2.9 truncates to 2", 2.9, 2, 2 },
        { "true counts as 1", true, 1, 1 },
        { "7 loads nothing", 7, 7, 0 },
        { "0 loads nothing", 0, 0, 0 },
        { "-1 loads nothing", -1, -1, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Unsupported sizes get a size-1 state_dict, which the loader then leaves unread.
        auto document = makeSyntheticModel (c.expectedSize >= 1 && c.expectedSize <= 3 ? c.expectedSize : 1, 5);
        document["model_data"]["input_size"] = c.inputSize;

        auto model = std::make_unique<ValveModel>();
        ASSERT_NO_THROW (model->loadFromJson (toMemoryBlock (document)));
        EXPECT_EQ (model->inputSize, c.expectedSize);
        // Exactly one network, the one numbered by the input size, may hold anything after
        // loading.
        EXPECT_EQ (networkIsZero (model->network1), c.loadedNetwork != 1);
        EXPECT_EQ (networkIsZero (model->network2), c.loadedNetwork != 2);
        EXPECT_EQ (networkIsZero (model->network3), c.loadedNetwork != 3);
    }
}

TEST (ValveModelLoading, AnUnsupportedInputSizeNeedsNoStateDict)
{
    auto model = std::make_unique<ValveModel>();
    // With an unsupported size the state_dict is never read, so its absence raises nothing.
    const std::string text = R"({"model_data": {"input_size": 7}})";
    ASSERT_NO_THROW (model->loadFromJson (juce::MemoryBlock (text.data(), text.size())));
    EXPECT_EQ (model->inputSize, 7);
    EXPECT_TRUE (networkIsZero (model->network1));
    EXPECT_TRUE (networkIsZero (model->network2));
    EXPECT_TRUE (networkIsZero (model->network3));
}

TEST (ValveModelLoading, MapsPyTorchGateRowsToForgetInputOutputCandidate)
{
    // Every weight is marked with its text row (and column), so a swapped gate block shows.
    constexpr int numInputs = 2;
    nlohmann::json document;
    document["model_data"]["input_size"] = numInputs;
    auto& dict = document["state_dict"];

    // Each weight's value encodes its position: input weights are 1000*n + r and recurrent weights
    // are 64*r + k. For example, row 41 column 3 of weight_hh holds 2627; since k < 40 < 64, no
    // two cells share a value.
    std::vector<std::vector<float>> wih (160, std::vector<float> (numInputs)), whh (160, std::vector<float> (40));
    std::vector<float> bih (160), bhh (160);
    for (int r = 0; r < 160; ++r)
    {
        for (int n = 0; n < numInputs; ++n)
            wih[(size_t) r][(size_t) n] = (float) (1000 * n + r);
        for (int k = 0; k < 40; ++k)
            whh[(size_t) r][(size_t) k] = (float) (64 * r + k);
        bih[(size_t) r] = (float) r;
        // bias_hh is half of bias_ih, so the loaded bias, their sum, is 1.5 times the row, as
        // checked below.
        bhh[(size_t) r] = 0.5f * (float) r;
    }

    std::vector<float> linearWeights (40);
    for (int j = 0; j < 40; ++j)
        linearWeights[(size_t) j] = (float) (j + 1);

    dict["rec.weight_ih_l0"] = wih;
    dict["rec.weight_hh_l0"] = whh;
    dict["rec.bias_ih_l0"] = bih;
    dict["rec.bias_hh_l0"] = bhh;
    dict["lin.weight"] = { linearWeights };
    dict["lin.bias"] = { 7.0f };

    auto model = std::make_unique<ValveModel>();
    model->loadFromJson (toMemoryBlock (document));
    // Input size 2 loads into the second network.
    const auto& lstm = model->network2.lstm;

    using G = ValveKernels::Gate;
    // PyTorch stacks the gate blocks as input, forget, candidate, output, so they start at rows 0,
    // 40, 80 and 120.
    const std::pair<G, int> firstRows[] = { { G::forgetGate, 40 }, { G::inputGate, 0 }, { G::outputGate, 120 }, { G::candidateGate, 80 } };

    for (auto [gate, firstRow] : firstRows)
    {
        for (int j = 0; j < 40; ++j)
        {
            const int row = firstRow + j;
            for (int n = 0; n < numInputs; ++n)
                ASSERT_EQ (lstm.getInputWeight (gate, n, j), (float) (1000 * n + row)) << "gate " << gate << " unit " << j;
            for (int k = 0; k < 40; ++k)
                ASSERT_EQ (lstm.getRecurrentWeight (gate, k, j), (float) (64 * row + k)) << "gate " << gate << " unit " << j;
            ASSERT_EQ (lstm.getBias (gate, j), 1.5f * (float) row);
        }
    }

    for (int j = 0; j < 40; ++j)
        EXPECT_EQ (model->network2.dense.weights[j], (float) (j + 1));
    EXPECT_EQ (model->network2.dense.bias, 7.0f);
}

TEST (ValveModelLoading, TransposeMatrix)
{
    EXPECT_TRUE (transposeMatrix ({}).empty());

    const std::vector<std::vector<float>> m { { 1, 2, 3 }, { 4, 5, 6 } };
    const std::vector<std::vector<float>> expected { { 1, 4 }, { 2, 5 }, { 3, 6 } };
    // Transposing two rows of three gives three rows of two.
    EXPECT_EQ (transposeMatrix (m), expected);

    // Rows shorter than the first would be read beyond their end.
    EXPECT_THROW (transposeMatrix ({ { 1, 2, 3 }, { 4, 5 } }), nlohmann::json::out_of_range);
}

TEST (ValveModelLoading, SetInputKernelRejectsAShortMatrix)
{
    LstmLayer<2> layer;
    // setInputKernel takes one row per input with 160 columns (4 gates of 40): too few rows or a
    // 159-wide row both throw.
    EXPECT_THROW (layer.setInputKernel (std::vector<std::vector<float>> (1, std::vector<float> (160))), nlohmann::json::out_of_range);
    EXPECT_THROW (layer.setInputKernel (std::vector<std::vector<float>> (2, std::vector<float> (159))), nlohmann::json::out_of_range);
    EXPECT_NO_THROW (layer.setInputKernel (std::vector<std::vector<float>> (2, std::vector<float> (160, 1.0f))));
}

//==============================================================================
TEST (ValveActivations, StayCloseToTheExactFunctionsOnEveryPath)
{
    std::vector<float> grid;
    // 1,200,001 points, spaced 1e-4 apart from -60 to 60.
    for (int i = -600000; i <= 600000; ++i)
        grid.push_back ((float) i * 1.0e-4f); // -60 to 60

    for (auto path : supportedPaths())
    {
        SCOPED_TRACE (nameOf (path));
        const auto& kernels = ValveKernels::table (path);
        std::vector<float> s (grid.size()), t (grid.size());
        kernels.sigmoid (grid.data(), s.data(), (int) grid.size());
        kernels.tanh (grid.data(), t.data(), (int) grid.size());

        double maxSigmoidError = 0.0, maxTanhError = 0.0, maxBeyondLimit = 0.0;
        for (size_t i = 0; i < grid.size(); ++i)
        {
            const double z = grid[i];
            const double sigmoidError = std::abs (s[i] - 1.0 / (1.0 + std::exp (-z)));
            const double tanhError = std::abs (t[i] - std::tanh (z));
            maxSigmoidError = std::max (maxSigmoidError, sigmoidError);
            maxTanhError = std::max (maxTanhError, tanhError);
            // Beyond |z| = 20 the bound is a hundred times tighter, so the tails must saturate to
            // within float rounding of 0, 1 and -1.
            if (std::abs (z) > 20.0)
                maxBeyondLimit = std::max ({ maxBeyondLimit, sigmoidError, tanhError });
        }

        EXPECT_LT (maxSigmoidError, 2.0e-5);
        EXPECT_LT (maxTanhError, 2.0e-5);
        EXPECT_LT (maxBeyondLimit, 2.0e-7);

        // At zero, exact values are required, not just values within the bound.
        const float zero = 0.0f;
        float s0 = -1.0f, t0 = -1.0f;
        kernels.sigmoid (&zero, &s0, 1);
        kernels.tanh (&zero, &t0, 1);
        EXPECT_EQ (s0, 0.5f);
        EXPECT_EQ (t0, 0.0f);
    }
}

TEST (ValveActivations, AreSymmetric)
{
    std::vector<float> positive, negative;
    // 0 to 30 in steps of 1e-3, with an exact negative mirror of each point.
    for (int i = 0; i <= 30000; ++i)
    {
        positive.push_back ((float) i * 1.0e-3f);
        negative.push_back (-(float) i * 1.0e-3f);
    }

    for (auto path : supportedPaths())
    {
        SCOPED_TRACE (nameOf (path));
        const auto& kernels = ValveKernels::table (path);
        const auto n = (int) positive.size();
        std::vector<float> sp (positive.size()), sn (positive.size()), tp (positive.size()), tn (positive.size());
        kernels.sigmoid (positive.data(), sp.data(), n);
        kernels.sigmoid (negative.data(), sn.data(), n);
        kernels.tanh (positive.data(), tp.data(), n);
        kernels.tanh (negative.data(), tn.data(), n);

        for (size_t i = 0; i < positive.size(); ++i)
        {
            // sigmoid(x) + sigmoid(-x) = 1 and tanh is odd; 1.2e-7 is about one float epsilon at
            // 1.
            ASSERT_NEAR (sp[i] + sn[i], 1.0f, 1.2e-7f) << positive[i];
            ASSERT_NEAR (tp[i] + tn[i], 0.0f, 1.2e-7f) << positive[i];
        }
    }
}

TEST (ValveActivations, NeverYieldNaN)
{
    const float inf = std::numeric_limits<float>::infinity();
    // Magnitudes up to infinity, plus a NaN, on both sides of zero.
    const float extremes[] = { 1.8e3f, 3.7e3f, 1.0e6f, 1.0e30f, std::numeric_limits<float>::max(), inf,
                               -1.8e3f, -3.7e3f, -1.0e6f, -1.0e30f, -std::numeric_limits<float>::max(), -inf,
                               std::numeric_limits<float>::quiet_NaN() };
    const int n = (int) std::size (extremes);

    for (auto path : supportedPaths())
    {
        SCOPED_TRACE (nameOf (path));
        std::vector<float> s ((size_t) n), t ((size_t) n);
        ValveKernels::table (path).sigmoid (extremes, s.data(), n);
        ValveKernels::table (path).tanh (extremes, t.data(), n);

        for (int i = 0; i < n; ++i)
        {
            EXPECT_TRUE (std::isfinite (s[(size_t) i])) << extremes[i];
            EXPECT_TRUE (std::isfinite (t[(size_t) i])) << extremes[i];
            // For NaN input only a finite result is required; every other input must saturate to
            // its side's limit.
            if (! std::isnan (extremes[i]))
            {
                EXPECT_NEAR (s[(size_t) i], extremes[i] > 0 ? 1.0f : 0.0f, 2.0e-7f);
                EXPECT_NEAR (t[(size_t) i], extremes[i] > 0 ? 1.0f : -1.0f, 2.0e-7f);
            }
        }
    }
}

//==============================================================================
TEST (ValveModelInference, EveryPathMatchesTheScalarReference)
{
    constexpr int numSamples = 4096;
    const auto signal = makeTestSignal (numSamples, 11);

    for (int inputSize = 1; inputSize <= 3; ++inputSize)
    {
        // Larger weights than a trained model usually has push the gates into saturation too.
        for (float scale : { 0.158f, 0.6f })
        {
            const auto document = makeSyntheticModel (inputSize, 100u + (unsigned) inputSize, scale);
            // The reference steps one sample at a time on doubles-free scalar code, with its
            // approximation option for the activations.
            ReferenceLstm reference (document, ReferenceLstm::Activation::approximation);
            // The same two conditioning values are used for every input size and every block.
            const float conditioning[] = { 0.2344f, -0.4f };

            std::vector<float> expected (numSamples);
            for (int i = 0; i < numSamples; ++i)
            {
                const float x[] = { signal[(size_t) i], conditioning[0], conditioning[1] };
                expected[(size_t) i] = reference.step (x);
            }

            for (auto path : supportedPaths())
            {
                SCOPED_TRACE (nameOf (path) + ", inputs " + std::to_string (inputSize) + ", scale " + std::to_string (scale));
                auto model = loadedModel (document, path);
                std::vector<float> out (numSamples);

                // Blocks of uneven length, so state carries across blocks.
                for (int start = 0; start < numSamples;)
                {
                    // Lengths follow 1 + (start * 7) % 509: starts 0, 1, 9 and 73 give 1, 8, 64
                    // and 3. Blocks range from 1 to 509 samples, and state must carry across each
                    // boundary.
                    const int length = std::min (numSamples - start, 1 + (start * 7) % 509);
                    const float* in = signal.data() + start;

                    if (inputSize == 1)
                        model->process (in, out.data() + start, length);
                    else if (inputSize == 2)
                    {
                        // Setting lastParameter to the incoming value keeps processConditioned
                        // from ramping, so each block sees the constant value the reference uses.
                        model->lastParameter = conditioning[0]; // no ramp
                        model->processConditioned (in, conditioning[0], out.data() + start, length);
                    }
                    else
                        model->processConditioned2 (in, conditioning[0], conditioning[1], out.data() + start, length);

                    start += length;
                }

                double maxError = 0.0;
                for (int i = 0; i < numSamples; ++i)
                    maxError = std::max (maxError, (double) std::abs (out[(size_t) i] - expected[(size_t) i]));

                EXPECT_LT (maxError, 1.0e-5);
            }
        }
    }
}

TEST (ValveModelInference, ZeroWeightsPassTheInputThroughExactly)
{
    auto in = makeTestSignal (1000, 3, 4.0f);
    // Values near the float limit check that the pass-through does not overflow.
    in[10] = 1.0e20f;
    in[11] = -3.0e38f;

    for (auto path : supportedPaths())
    {
        SCOPED_TRACE (nameOf (path));
        auto model = std::make_unique<ValveModel>();
        // A default-constructed model has all-zero weights and state. Hidden and cell stay zero
        // and the dense output is 0, so only the input itself may reach the output.
        model->setKernelPath (path);

        const std::function<void (const float*, float*, int)> operations[] = {
            [&] (const float* i, float* o, int n) { model->process (i, o, n); },
            [&] (const float* i, float* o, int n) { model->processConditioned (i, 0.5f, o, n); },
            [&] (const float* i, float* o, int n) { model->processConditioned2 (i, 0.5f, -2.0f, o, n); },
        };

        for (const auto& operation : operations)
        {
            // Filled with 123 so that any sample an operation fails to write shows up.
            std::vector<float> out (in.size(), 123.0f);
            operation (in.data(), out.data(), (int) in.size());
            for (size_t i = 0; i < in.size(); ++i)
                ASSERT_EQ (out[i], in[i]) << i;
        }
    }
}

TEST (ValveModelInference, ConditioningRampsAcrossABlockWhenTheValueChanges)
{
    const auto document = makeSyntheticModel (2, 21, 0.5f);
    const float in[] = { 0.1f, -0.3f, 0.25f, 0.6f, 0.2f, -0.1f, 0.0f, 0.4f };

    for (auto path : supportedPaths())
    {
        SCOPED_TRACE (nameOf (path));
        auto ramped = loadedModel (document, path);
        auto stepped = loadedModel (document, path);

        // Previous value 0.2; the new value 0.6 is reached over four samples.
        ramped->lastParameter = 0.2f;
        float out[8];
        ramped->processConditioned (in, 0.6f, out, 4);
        EXPECT_TRUE (ramped->smoothing);
        EXPECT_NEAR (ramped->parameterStep, 0.1f, 1.0e-7f);
        EXPECT_EQ (ramped->lastParameter, 0.6f);

        // The same value again: no ramp, 0.6 throughout.
        ramped->processConditioned (in + 4, 0.6f, out + 4, 4);
        EXPECT_FALSE (ramped->smoothing);

        const float values[] = { 0.3f, 0.4f, 0.5f, 0.6f, 0.6f, 0.6f, 0.6f, 0.6f };
        for (int i = 0; i < 8; ++i)
        {
            float expected;
            // One sample per call with lastParameter already at the value means no ramp, and state
            // carries between calls, so this replays the expected ramp sample by sample.
            stepped->lastParameter = values[i]; // unchanged value: used as it is
            stepped->processConditioned (in + i, values[i], &expected, 1);
            EXPECT_NEAR (out[i], expected, 1.0e-6f) << "sample " << i;
        }

        // The conditioning values must matter for this check to mean anything.
        auto other = loadedModel (document, path);
        other->lastParameter = 0.6f;
        float constant[4];
        other->processConditioned (in, 0.6f, constant, 4);
        // On the first sample the conditioning is 0.3 in one model and 0.6 in the other, and the
        // outputs must differ by more than 1e-4.
        EXPECT_GT (std::abs (constant[0] - out[0]), 1.0e-4f);
    }
}

TEST (ValveModelInference, AnEmptyBlockStillTakesTheNewConditioningValue)
{
    auto model = loadedModel (makeSyntheticModel (2, 22), ValveKernels::bestPath());
    float sample = 0.5f;

    // A zero-length block leaves the sample and every network state unchanged, yet it stores the
    // new value as lastParameter.
    model->processConditioned (&sample, 0.3f, &sample, 0);
    EXPECT_EQ (sample, 0.5f);
    EXPECT_EQ (model->lastParameter, 0.3f);
    EXPECT_TRUE (networkIsZero (model->network1));
    EXPECT_TRUE (allZero (model->network2.lstm.hidden, 40));

    model->processConditioned (&sample, 0.3f, &sample, 1);
    EXPECT_FALSE (model->smoothing);

    // A NaN counts as a change on either side.
    model->processConditioned (&sample, std::numeric_limits<float>::quiet_NaN(), &sample, 0);
    EXPECT_TRUE (model->smoothing);
    model->processConditioned (&sample, std::numeric_limits<float>::quiet_NaN(), &sample, 0);
    EXPECT_TRUE (model->smoothing);

    // Nothing at all happens for an empty block of the other operations.
    model->process (nullptr, nullptr, 0);
    model->processConditioned2 (nullptr, 1.0f, 2.0f, nullptr, -5);
}

TEST (ValveModelInference, InPlaceEqualsOutOfPlace)
{
    const auto signal = makeTestSignal (777, 4);

    for (int inputSize = 1; inputSize <= 3; ++inputSize)
    {
        const auto document = makeSyntheticModel (inputSize, 30u + (unsigned) inputSize);

        for (auto path : supportedPaths())
        {
            SCOPED_TRACE (nameOf (path) + ", inputs " + std::to_string (inputSize));
            auto a = loadedModel (document, path);
            auto b = loadedModel (document, path);

            std::vector<float> outOfPlace (signal.size());
            auto inPlace = signal;
            const int n = (int) signal.size();

            switch (inputSize)
            {
                case 1: a->process (signal.data(), outOfPlace.data(), n); b->process (inPlace.data(), inPlace.data(), n); break;
                case 2: a->processConditioned (signal.data(), 0.4f, outOfPlace.data(), n); b->processConditioned (inPlace.data(), 0.4f, inPlace.data(), n); break;
                default: a->processConditioned2 (signal.data(), 0.4f, 0.1f, outOfPlace.data(), n); b->processConditioned2 (inPlace.data(), 0.4f, 0.1f, inPlace.data(), n); break;
            }

            // Exact equality: reading and writing the same buffer must not change any result.
            EXPECT_EQ (inPlace, outOfPlace);
        }
    }
}

TEST (ValveModelInference, TwoModelsOfOneTextGiveIdenticalOutputsAndKeepSeparateStates)
{
    const auto document = makeSyntheticModel (1, 40);
    auto left = loadedModel (document, ValveKernels::bestPath());
    auto right = loadedModel (document, ValveKernels::bestPath());

    const auto signal = makeTestSignal (512, 5);
    std::vector<float> a (signal.size()), b (signal.size());
    left->process (signal.data(), a.data(), 512);
    right->process (signal.data(), b.data(), 512);
    EXPECT_EQ (a, b);

    // Running one does not touch the other.
    const auto rightHidden = std::vector<float> (right->network1.lstm.hidden, right->network1.lstm.hidden + 40);
    left->process (signal.data(), a.data(), 512);
    EXPECT_EQ (std::vector<float> (right->network1.lstm.hidden, right->network1.lstm.hidden + 40), rightHidden);
}

TEST (ValveModelInference, LoudOrBrokenInputNeverMakesTheStateNaN)
{
    const auto document = makeSyntheticModel (1, 50, 0.6f);

    for (auto path : supportedPaths())
    {
        SCOPED_TRACE (nameOf (path));
        auto model = loadedModel (document, path);

        // Includes infinity, NaN and values near the float limit.
        std::vector<float> loud { 1.0e4f, -1.0e9f, 3.0e38f, -3.0e38f, std::numeric_limits<float>::infinity(),
                                  std::numeric_limits<float>::quiet_NaN(), 1.0e6f };
        std::vector<float> out (loud.size());
        model->process (loud.data(), out.data(), (int) loud.size());

        for (int j = 0; j < 40; ++j)
        {
            ASSERT_TRUE (std::isfinite (model->network1.lstm.hidden[j]));
            ASSERT_TRUE (std::isfinite (model->network1.lstm.cell[j]));
        }

        // Afterwards ordinary audio comes out as ordinary numbers again.
        const auto signal = makeTestSignal (256, 6);
        std::vector<float> after (signal.size());
        model->process (signal.data(), after.data(), (int) signal.size());
        for (float v : after)
            ASSERT_TRUE (std::isfinite (v));
    }
}

TEST (ValveModelInference, ResetClearsTheNetworkTheProcessorRuns)
{
    const auto signal = makeTestSignal (64, 7);
    std::vector<float> out (signal.size());

    for (int inputSize : { 1, 2, 3 })
    {
        SCOPED_TRACE (inputSize);
        auto model = std::make_unique<ValveModel>();

        // Give every network some state.
        for (int size = 1; size <= 3; ++size)
            model->loadFromJson (toMemoryBlock (makeSyntheticModel (size, 60u + (unsigned) size)));
        model->process (signal.data(), out.data(), 64);
        model->processConditioned (signal.data(), 0.5f, out.data(), 64);
        model->processConditioned2 (signal.data(), 0.5f, 0.5f, out.data(), 64);
        // Set after processing, so that only reset's choice of network depends on it.
        model->inputSize = inputSize;

        const auto lastParameter = model->lastParameter;
        const auto gate = model->network1.lstm.gates[0];
        model->reset();

        // Reset clears hidden and cell of the first network for input size 1 and of the second
        // network for sizes 2 and 3. The third network's state, lastParameter and the gate buffer
        // are kept in every case.
        const bool clearsFirst = inputSize == 1;
        EXPECT_EQ (allZero (model->network1.lstm.hidden, 40) && allZero (model->network1.lstm.cell, 40), clearsFirst);
        EXPECT_EQ (allZero (model->network2.lstm.hidden, 40) && allZero (model->network2.lstm.cell, 40), ! clearsFirst);
        EXPECT_FALSE (allZero (model->network3.lstm.hidden, 40));
        EXPECT_EQ (model->lastParameter, lastParameter);
        EXPECT_EQ (model->network1.lstm.gates[0], gate);
    }
}

TEST (ValveModelInference, LstmForwardIsOneStepOfTheNetwork)
{
    const auto document = makeSyntheticModel (1, 70);
    auto model = loadedModel (document, ValveKernels::bestPath());
    // A copy taken before processing; one forward step on it must reproduce the model's LSTM state
    // after one sample exactly.
    LstmLayer<1> layer = model->network1.lstm;

    const float x = 0.3f;
    float y;
    model->process (&x, &y, 1);
    layer.forward (&x);

    for (int j = 0; j < 40; ++j)
    {
        EXPECT_EQ (layer.hidden[j], model->network1.lstm.hidden[j]);
        EXPECT_EQ (layer.cell[j], model->network1.lstm.cell[j]);
    }
}

TEST (ValveKernelDispatch, TheBestPathIsSupportedAndTheBaselineAlwaysIs)
{
    // The SSE path must be supported on every machine, and a new model starts on the best
    // supported path.
    EXPECT_TRUE (ValveKernels::isSupported (Path::sse));
    EXPECT_TRUE (ValveKernels::isSupported (ValveKernels::bestPath()));
    EXPECT_EQ (ValveKernels::bestTable().path, ValveKernels::bestPath());

    auto model = std::make_unique<ValveModel>();
    EXPECT_EQ (model->getKernelPath(), ValveKernels::bestPath());

    for (auto path : allPaths)
    {
        const bool supported = ValveKernels::isSupported (path);
        // setKernelPath reports whether the path was taken; the path is read back only when it
        // was.
        EXPECT_EQ (model->setKernelPath (path), supported);
        if (supported)
        {
            EXPECT_EQ (model->getKernelPath(), path);
        }
    }
}
