#pragma once

// How closely the plug-in's inference must follow the training tool's PyTorch output on a
// model's fixture.
//
// The fast sigmoid and tanh differ from exact ones by about 1e-6. Most models pass that on
// unchanged, but F_96 learned cells with forget gates close to 1 (its stage has slow
// low-frequency high-passes), which integrate the difference to about 2.6e-4 over the fixture;
// with exact activations it matches within 4e-7. So F_96 gets a wider bound on the largest
// difference. The error-to-signal bound holds every model tightly: a format or gate-order fault
// gives errors of the signal's own size.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace dromlith::test
{
inline double fixtureMaxErrorBound (const std::string& modelName)
{
    return modelName == "F_96" ? 3.0e-4 : 1.0e-4;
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
