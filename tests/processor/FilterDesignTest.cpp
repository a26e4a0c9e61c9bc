#include "processor/FilterDesign.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace
{
using Coefficients = juce::dsp::IIR::Coefficients<float>;

void expectSameCoefficients (const Coefficients& ours, const Coefficients& framework)
{
    ASSERT_EQ (ours.coefficients.size(), framework.coefficients.size());
    for (int i = 0; i < ours.coefficients.size(); ++i)
        EXPECT_EQ (ours.coefficients[i], framework.coefficients[i]) << "coefficient " << i;
}
} // namespace

TEST (FilterDesign, InPlaceDesignsEqualTheFrameworkDesigns)
{
    for (const double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
    {
        for (const float f : { 5.0f, 10.0f, 20.0f, 200.0f, 8000.0f, 15000.0f, 20000.0f })
        {
            Coefficients c1 (0, 0, 0, 0), c2 (0, 0, 0, 0, 0, 0);

            FilterDesign::setFirstOrderHighPass (c1, rate, f);
            expectSameCoefficients (c1, *Coefficients::makeFirstOrderHighPass (rate, f));
            FilterDesign::setFirstOrderLowPass (c1, rate, f);
            expectSameCoefficients (c1, *Coefficients::makeFirstOrderLowPass (rate, f));
            FilterDesign::setHighPass (c2, rate, f);
            expectSameCoefficients (c2, *Coefficients::makeHighPass (rate, f));
            FilterDesign::setLowPass (c2, rate, f);
            expectSameCoefficients (c2, *Coefficients::makeLowPass (rate, f));
        }
    }
}

TEST (FilterDesign, RedesignReusesTheStorage)
{
    auto c = Coefficients::makeLowPass (48000.0, 15000.0f);
    const auto* storage = c->getRawCoefficients();
    FilterDesign::setLowPass (*c, 48000.0, 20000.0f);
    EXPECT_EQ (c->getRawCoefficients(), storage);
}

TEST (FilterDesign, CutOffsStayBelowNyquistAtLowRates)
{
    for (const double rate : { 8000.0, 22050.0, 32000.0, 40000.0 })
    {
        for (const float f : { 15000.0f, 20000.0f })
        {
            Coefficients c (0, 0, 0, 0, 0, 0);
            FilterDesign::setLowPass (c, rate, f);

            const auto* k = c.getRawCoefficients(); // b0 b1 b2 a1 a2
            for (int i = 0; i < 5; ++i)
                EXPECT_TRUE (std::isfinite (k[i])) << rate << " " << f;

            // Poles of z^2 + a1 z + a2 strictly inside the unit circle.
            const std::complex<double> a1 (k[3]), a2 (k[4]);
            const auto root = std::sqrt (a1 * a1 - 4.0 * a2);
            EXPECT_LT (std::abs ((-a1 + root) / 2.0), 1.0) << rate << " " << f;
            EXPECT_LT (std::abs ((-a1 - root) / 2.0), 1.0) << rate << " " << f;

            Coefficients c1 (0, 0, 0, 0);
            FilterDesign::setFirstOrderLowPass (c1, rate, f);
            EXPECT_LT (std::abs (c1.getRawCoefficients()[2]), 1.0f) << rate << " " << f;
        }
    }

    // Untouched from 44.1 kHz up: the limit does not act on any of the plug-in's designs there.
    EXPECT_EQ (FilterDesign::limitCutoff (44100.0, 20000.0f), 20000.0f);
}
