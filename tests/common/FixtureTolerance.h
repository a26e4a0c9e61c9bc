#pragma once

// How closely the plug-in's inference must follow the training tool's PyTorch output on a
// model's fixture.
//
// The fast sigmoid and tanh differ from exact ones by about 1e-6. Most models pass that on
// unchanged, but some learned cells with forget gates close to 1 (their stages have slow
// low-frequency high-passes), which integrate the difference to about 2e-4 over the fixture:
// F_96 with exact activations matches within 4e-7, and in PyTorch the float32 and float64
// outputs of C_96, E_96 and F_96 differ by less than 2e-7, so it is not rounding that these
// models amplify. So they get a wider bound on the largest difference. The error-to-signal
// bound holds every model tightly: a format or gate-order fault gives errors of the signal's
// own size.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace dromlith::test
{
inline double fixtureMaxErrorBound (const std::string& modelName)
{
    return modelName == "C_96" || modelName == "E_96" || modelName == "F_96" ? 3.0e-4 : 1.0e-4;
}

constexpr double fixtureErrorToSignalBound = 1.0e-6;

struct FixtureDifference
{
    double maxError = 0.0;
    double errorToSignal = 0.0;
};

/** The largest single-sample difference and the error-to-signal ratio of an output against the
    fixture's expected output (same length). */
inline FixtureDifference measureFixtureDifference (const std::vector<float>& output, const std::vector<float>& expected)
{
    FixtureDifference result;
    double errorEnergy = 0.0, signalEnergy = 0.0;

    for (size_t i = 0; i < output.size() && i < expected.size(); ++i)
    {
        const double difference = (double) output[i] - (double) expected[i];
        result.maxError = std::max (result.maxError, std::abs (difference));
        errorEnergy += difference * difference;
        signalEnergy += (double) expected[i] * (double) expected[i];
    }

    result.errorToSignal = signalEnergy > 0.0 ? errorEnergy / signalEnergy : errorEnergy;
    return result;
}
} // namespace dromlith::test
