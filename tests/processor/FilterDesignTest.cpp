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
            FilterDesign::setLowPass (c2, rate, f);
            expectSameCoefficients (c2, *Coefficients::makeLowPass (rate, f));

            // The second-order high-pass is the framework's (bit for bit) except far below the
            // rate, where it is designed in double precision.
            if (f >= rate * FilterDesign::frameworkHighPassRatio)
            {
                FilterDesign::setHighPass (c2, rate, f);
                expectSameCoefficients (c2, *Coefficients::makeHighPass (rate, f));
            }
        }
    }
}

namespace
{
/** The largest pole radius of a first- or second-order design (a1, a2 after b0..b2 or b0, b1). */
double largestPoleRadius (const Coefficients& c)
{
    const auto* k = c.getRawCoefficients();
    if (c.getFilterOrder() == 1)
        return std::abs ((double) k[2]);

    const std::complex<double> a1 (k[3]), a2 (k[4]);
    const auto root = std::sqrt (a1 * a1 - 4.0 * a2);
    return std::max (std::abs ((-a1 + root) / 2.0), std::abs ((-a1 - root) / 2.0));
}
} // namespace

// Every design the chain makes, at every rate from 8 kHz to 768 kHz: the DC high-pass at 10 Hz and
// at 5 Hz (after a swap), the post low-pass, the user's high-pass and low-pass over their ranges.
TEST (FilterDesign, EveryDesignOfTheChainIsStableFrom8To768Kilohertz)
{
    for (const double rate : { 8000.0, 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0,
                               352800.0, 384000.0, 500000.0, 705600.0, 768000.0 })
    {
        SCOPED_TRACE (rate);
        Coefficients first (0, 0, 0, 0), second (0, 0, 0, 0, 0, 0);

        for (const float f : { 5.0f, 10.0f })
        {
            FilterDesign::setHighPass (second, rate, f);
            EXPECT_LT (largestPoleRadius (second), 1.0) << "high-pass " << f;
            // Still a high-pass: no gain at DC, unity well above the cut-off.
            const auto* k = second.getRawCoefficients();
            EXPECT_EQ (k[0] + k[1] + k[2], 0.0f);
            EXPECT_NEAR (second.getMagnitudeForFrequency (1000.0, rate), 1.0, 1.0e-3);
        }
        for (const float f : { 15000.0f, 20000.0f })
        {
            FilterDesign::setLowPass (second, (double) (int) rate, f);
            EXPECT_LT (largestPoleRadius (second), 1.0) << "low-pass " << f;
        }
        for (const float f : { 20.0f, 110.0f, 200.0f })
        {
            FilterDesign::setFirstOrderHighPass (first, rate, f);
            EXPECT_LT (largestPoleRadius (first), 1.0) << "first-order high-pass " << f;
        }
        for (const float f : { 8000.0f, 14000.0f, 20000.0f })
        {
            FilterDesign::setFirstOrderLowPass (first, rate, f);
            EXPECT_LT (largestPoleRadius (first), 1.0) << "first-order low-pass " << f;
        }
    }
}

// The same over a fine grid of rates (every 50 Hz), for the designs whose precision runs out first.
TEST (FilterDesign, DcHighPassIsStableAtEveryRate)
{
    Coefficients c (0, 0, 0, 0, 0, 0);
    for (double rate = 8000.0; rate <= 768000.0; rate += 50.0)
        for (const float f : { 5.0f, 10.0f })
        {
            FilterDesign::setHighPass (c, rate, f);
            ASSERT_LT (largestPoleRadius (c), 1.0) << rate << " " << f;
        }
}

// Far below the rate the DC high-pass keeps its cut-off where float allows it and is raised to
// minHighPassRatio of the rate where it does not: the response at the design frequency is that of
// a Butterworth (-3 dB) within the rounding of the coefficients.
TEST (FilterDesign, HighRateHighPassKeepsItsShape)
{
    for (const double rate : { 88200.0, 96000.0, 176400.0, 192000.0, 352800.0, 768000.0 })
        for (const float f : { 5.0f, 10.0f })
        {
            Coefficients c (0, 0, 0, 0, 0, 0);
            FilterDesign::setHighPass (c, rate, f);
            const auto designed = std::max ((double) f, rate * FilterDesign::minHighPassRatio);
            EXPECT_NEAR (c.getMagnitudeForFrequency (designed, rate), std::sqrt (0.5), 0.15) << rate << " " << f;
            EXPECT_LT (c.getMagnitudeForFrequency (designed / 10.0, rate), 0.05) << rate << " " << f;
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
