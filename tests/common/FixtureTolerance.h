#pragma once

// How closely the plug-in's inference must follow the training tool's PyTorch output on a
// model's fixture.
//
// The fast sigmoid and tanh differ from exact ones by about 1e-6. Cells that learned forget
// gates close to 1 (their stages have slow low-frequency high-passes) integrate that difference
// to up to 1e-3 on single samples of a loud fixture (one such model, run with exact activations,
// matched within 4e-7). In PyTorch every model's float32 and float64 outputs differ by less
// than 2e-7, so it is not rounding that the models amplify. The largest single difference is
// therefore judged against the fixture's peak (-54 dB of it), and the error-to-signal ratio
// holds every model tightly: a format or gate-order fault gives errors of the signal's own size.
#include <algorithm>
#include <cmath>
#include <vector>

namespace dromlith::test
{
constexpr double fixtureMaxErrorToPeakBound = 2.0e-3;

constexpr double fixtureErrorToSignalBound = 1.0e-6;

struct FixtureDifference
{
    double maxError = 0.0;
    double maxErrorToPeak = 0.0; // maxError over the expected output's largest magnitude
    double errorToSignal = 0.0;
};

/** The largest single-sample difference (also relative to the expected peak) and the
    error-to-signal ratio of an output against the fixture's expected output (same length). */
inline FixtureDifference measureFixtureDifference (const std::vector<float>& output, const std::vector<float>& expected)
{
    FixtureDifference result;
    double errorEnergy = 0.0, signalEnergy = 0.0, peak = 0.0;

    for (size_t i = 0; i < output.size() && i < expected.size(); ++i)
    {
        const double difference = (double) output[i] - (double) expected[i];
        result.maxError = std::max (result.maxError, std::abs (difference));
        errorEnergy += difference * difference;
        signalEnergy += (double) expected[i] * (double) expected[i];
        peak = std::max (peak, std::abs ((double) expected[i]));
    }

    result.maxErrorToPeak = peak > 0.0 ? result.maxError / peak : result.maxError;
    result.errorToSignal = signalEnergy > 0.0 ? errorEnergy / signalEnergy : errorEnergy;
    return result;
}
} // namespace dromlith::test
