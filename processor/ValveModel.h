#pragma once

#include "DenseLayer.h"
#include "LstmLayer.h"
#include "ValveKernels.h"

#include <juce_core/juce_core.h>
#include <nlohmann/json_fwd.hpp>

//==============================================================================
/** One network of a valve model: an LSTM of 40 units with numInputs inputs (the audio sample,
    then the conditioning values) and a dense output of one value. */
template <int numInputs>
struct ValveNetwork
{
    alignas (16) float input[(size_t) numInputs] {};
    LstmLayer<numInputs> lstm;
    DenseLayer dense;

    /** The kernels' view of this network. */
    ValveKernels::NetworkView makeView() noexcept
    {
        auto view = lstm.makeView (input);
        view.denseWeights = dense.weights;
        view.denseBias = dense.bias;
        view.denseOutput = &dense.output;
        return view;
    }
};

//==============================================================================
/** A neural model of one valve stage: the input sample plus the output of a one-layer LSTM of
    40 units and a dense layer. It holds three fixed-shape networks (1, 2 and 3 inputs); the model
    text's "input_size" says which one holds the weights. All storage lives inside the object: a
    model never allocates, so it is real-time safe to run. A model with all-zero weights passes its
    input through unchanged.
*/
class ValveModel
{
public:
    /** All weights and states zero, inputSize 1; runs on the fastest path this machine supports. */
    ValveModel() noexcept;
    ~ValveModel() = default;

    ValveModel (const ValveModel&) = default;
    ValveModel& operator= (const ValveModel&) = default;

    //==============================================================================
    /** Message thread. Parses a model text ({"model_data": {"input_size": N, ...}, "state_dict":
        {...}}) and loads it. Throws the JSON library's exceptions (parse_error, out_of_range,
        type_error). */
    void loadFromJson (const juce::MemoryBlock& text);

    /** Message thread. Loads an already parsed model text; same rules and errors as loadFromJson.
        inputSize takes the text's value before any weight is read; a value other than 1, 2 or 3
        loads no weights and raises no error. */
    void loadFromDocument (const nlohmann::json& document);

    //==============================================================================
    /** Runs network 1 (the sample only) over numSamples samples. out may equal in.
        Real-time safe. */
    void process (const float* in, float* out, int numSamples) noexcept;

    /** Runs network 2 (the sample and one conditioning value). When the value differs from the
        previous call's, it ramps linearly across the block from one step above the previous value to
        this one. out may equal in. Real-time safe. */
    void processConditioned (const float* in, float parameter, float* out, int numSamples) noexcept;

    /** Runs network 3 (the sample and two conditioning values, held constant). out may equal in.
        Real-time safe. */
    void processConditioned2 (const float* in, float parameter1, float parameter2, float* out, int numSamples) noexcept;

    /** Clears the recurrent state of the network the processor runs for this model: network 1 for
        inputSize 1, else network 2. Real-time safe. */
    void reset() noexcept;

    //==============================================================================
    /** Chooses the instruction set of the inference, for tests and benchmarks; the default is
        the widest this machine supports. Not while audio runs. Returns false (and changes nothing)
        when the machine cannot run the path. */
    bool setKernelPath (ValveKernels::Path path) noexcept;
    ValveKernels::Path getKernelPath() const noexcept { return kernels->path; }

    //==============================================================================
    int inputSize = 1;
    float lastParameter = 0.0f;
    float parameterStep = 0.0f;
    bool smoothing = false;

    ValveNetwork<1> network1;
    ValveNetwork<2> network2;
    ValveNetwork<3> network3;

private:
    const ValveKernels::Table* kernels;

    template <int numInputs>
    void run (ValveNetwork<numInputs>& network, const ValveKernels::Block& block) noexcept;
};
