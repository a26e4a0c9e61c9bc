#pragma once

// The hot loop of the valve models: one LSTM step of 40 units plus the dense output, compiled once
// per instruction set (4-wide SSE, which every x86-64 has; 8-wide AVX2/FMA; 16-wide AVX-512) and
// chosen at run time. This header is included by the per-instruction-set translation units, so it
// includes nothing that could bring inline library code into them.

namespace ValveKernels
{
constexpr int numUnits = 40;
constexpr int numGates = 4;
constexpr int numColumns = numGates * numUnits; // one row of every gate's weights, 160 values

// Gate order of every stored array.
enum Gate
{
    forgetGate = 0,
    inputGate = 1,
    outputGate = 2,
    candidateGate = 3
};

// Arguments beyond this are clamped before the sigmoid and tanh approximations: their results
// there are 0, 1 or -1 to within 2e-7, and much larger arguments would overflow into NaN.
constexpr float activationLimit = 20.0f;

/** The storage of one network, as pointers into an LstmLayer and a DenseLayer. Every array is
    64-byte aligned; rows are numColumns long, gate g of unit j at column g * numUnits + j. */
struct NetworkView
{
    const float* recurrentWeights; // [numUnits source units][numColumns]
    const float* inputWeights;     // [numInputs][numColumns]
    const float* bias;             // [numColumns]
    const float* denseWeights;     // [numUnits]
    float denseBias;
    float* input;                  // [numInputs]: the inputs of the last step
    float* hidden;                 // [numUnits]
    float* cell;                   // [numUnits]
    float* gates;                  // [numColumns]: forget, input and output gate values of the last step
    float* denseOutput;            // network output of the last step, before the skip
};

/** One block of samples. Input 0 of every step is the sample; inputs 1 and 2 are the conditioning
    values: input 1 is (i + 1) * rampStep + rampStart for sample i when ramp is set, else
    conditioning[0]; input 2 is conditioning[1]. out may equal in. */
struct Block
{
    const float* in;
    float* out;
    int numSamples;
    float conditioning[2];
    bool ramp;
    float rampStart;
    float rampStep;
};

enum class Path
{
    sse,    // 4 wide, the x86-64 baseline
    avx2,   // 8 wide with fused multiply-add
    avx512  // 16 wide with fused multiply-add
};

/** The entry points of one path. All are real-time safe and allocate nothing. */
struct Table
{
    Path path;
    const char* name;

    // Runs a network with 1, 2 or 3 inputs over a block: every step's output plus the sample.
    void (*run[3]) (const NetworkView&, const Block&) noexcept;

    // One LSTM step (no dense layer) for a network with 1, 2 or 3 inputs; x holds its inputs.
    void (*step[3]) (const NetworkView&, const float* x) noexcept;

    // The sigmoid and tanh approximations over an array, in place allowed.
    void (*sigmoid) (const float* in, float* out, int count) noexcept;
    void (*tanh) (const float* in, float* out, int count) noexcept;
};

/** True when this machine can run the path. Thread-safe. */
bool isSupported (Path path) noexcept;

/** The widest path this machine supports, detected once. Thread-safe. */
Path bestPath() noexcept;

/** The entry points of a path; only call them when isSupported (path). */
const Table& table (Path path) noexcept;

/** The entry points of bestPath(). */
const Table& bestTable() noexcept;

// The tables of the individual translation units.
const Table& sseTable() noexcept;
const Table& avx2Table() noexcept;
const Table& avx512Table() noexcept;
} // namespace ValveKernels
