#include "editor/ReducedImageCache.h"

#include <algorithm>
#include <cmath>

namespace
{
/** The source pixels under each destination pixel along one axis, with their weights (the
    covered length in destination pixels, so a fully covered pixel's weights sum to 1). */
struct AxisTaps
{
    std::vector<int> first, count;
    std::vector<float> weights;

    AxisTaps (int sourceSize, int destSize, double scale, double offset)
    {
        first.resize ((size_t) destSize);
        count.resize ((size_t) destSize);

        for (int i = 0; i < destSize; ++i)
        {
            const auto lo = juce::jmax (0.0, ((double) i - offset) / scale);
            const auto hi = juce::jmin ((double) sourceSize, ((double) i + 1.0 - offset) / scale);
            const auto k0 = (int) std::floor (lo);
            const auto k1 = juce::jmin (sourceSize, (int) std::ceil (hi));

            first[(size_t) i] = k0;
            count[(size_t) i] = 0;

            for (int k = k0; k < k1; ++k)
            {
                const auto covered = juce::jmin (hi, (double) k + 1.0) - juce::jmax (lo, (double) k);

                if (covered > 0.0)
                {
                    weights.push_back ((float) (covered * scale));
                    ++count[(size_t) i];
                }
                else if (count[(size_t) i] == 0)
                {
                    ++first[(size_t) i];
                }
            }
        }
    }
};

/** Reads one source pixel as premultiplied (b, g, r, a) floats. */
template <typename PixelType>
inline void readPixel (const juce::uint8* p, float* out) noexcept
{
    const auto& pixel = *reinterpret_cast<const PixelType*> (p);
    out[0] = (float) pixel.getBlue();
    out[1] = (float) pixel.getGreen();
    out[2] = (float) pixel.getRed();
    out[3] = (float) pixel.getAlpha();
}

template <typename PixelType>
void reduceRows (const juce::Image::BitmapData& src, juce::Image::BitmapData& dest,
                 const AxisTaps& xTaps, const AxisTaps& yTaps)
{
    const auto destW = dest.width;
    std::vector<float> row ((size_t) destW * 4), sum ((size_t) destW * 4);
    int rowInBuffer = -1;
    size_t yWeight = 0;

    auto reduceRow = [&] (int y)
    {
        const auto* line = src.getLinePointer (y);
        size_t xWeight = 0;
        float pixel[4];

        for (int i = 0; i < destW; ++i)
        {
            float acc[4] = { 0.0f, 0.0f, 0.0f, 0.0f };
            const auto* p = line + (size_t) xTaps.first[(size_t) i] * (size_t) src.pixelStride;

            for (int t = 0; t < xTaps.count[(size_t) i]; ++t, p += src.pixelStride)
            {
                const auto w = xTaps.weights[xWeight++];
                readPixel<PixelType> (p, pixel);

                for (int c = 0; c < 4; ++c)
                    acc[c] += w * pixel[c];
            }

            std::copy (acc, acc + 4, row.begin() + (ptrdiff_t) i * 4);
        }
    };

    for (int j = 0; j < dest.height; ++j)
    {
        std::fill (sum.begin(), sum.end(), 0.0f);

        for (int t = 0; t < yTaps.count[(size_t) j]; ++t)
        {
            const auto y = yTaps.first[(size_t) j] + t;
            const auto w = yTaps.weights[yWeight++];

            // Neighbouring destination rows share at most their boundary row: keep the last one.
            if (y != rowInBuffer)
            {
                reduceRow (y);
                rowInBuffer = y;
            }

            for (size_t n = 0; n < sum.size(); ++n)
                sum[n] += w * row[n];
        }

        auto* out = dest.getLinePointer (j);

        for (int i = 0; i < destW; ++i, out += dest.pixelStride)
        {
            const auto* v = sum.data() + (size_t) i * 4;
            const auto alpha = (juce::uint8) juce::jlimit (0, 255, juce::roundToInt (v[3]));
            auto channel = [alpha] (float value)
            {
                return (juce::uint8) juce::jlimit (0, (int) alpha, juce::roundToInt (value));
            };

            reinterpret_cast<juce::PixelARGB*> (out)->setARGB (alpha, channel (v[2]), channel (v[1]), channel (v[0]));
        }
    }
}
} // namespace

//==============================================================================
juce::Image ReducedImageCache::reduce (const juce::Image& source, juce::Rectangle<int> sourceArea,
                                       double scaleX, double scaleY, juce::Point<double> offset)
{
    sourceArea = sourceArea.getIntersection (source.getBounds());

    if (sourceArea.isEmpty() || ! (scaleX > 0.0 && scaleX <= 1.0 && scaleY > 0.0 && scaleY <= 1.0))
        return {};

    // A hair of tolerance, so that an exact fit does not grow an empty column.
    const auto destW = juce::jmax (1, (int) std::ceil (offset.x + sourceArea.getWidth() * scaleX - 1.0e-6));
    const auto destH = juce::jmax (1, (int) std::ceil (offset.y + sourceArea.getHeight() * scaleY - 1.0e-6));

    const AxisTaps xTaps (sourceArea.getWidth(), destW, scaleX, offset.x);
    const AxisTaps yTaps (sourceArea.getHeight(), destH, scaleY, offset.y);

    juce::Image result (juce::Image::ARGB, destW, destH, false, juce::SoftwareImageType());
    const juce::Image::BitmapData src (source, sourceArea.getX(), sourceArea.getY(),
                                       sourceArea.getWidth(), sourceArea.getHeight());
    juce::Image::BitmapData dest (result, juce::Image::BitmapData::writeOnly);

    switch (source.getFormat())
    {
        case juce::Image::ARGB:         reduceRows<juce::PixelARGB> (src, dest, xTaps, yTaps); break;
        case juce::Image::RGB:          reduceRows<juce::PixelRGB> (src, dest, xTaps, yTaps); break;
        case juce::Image::SingleChannel: reduceRows<juce::PixelAlpha> (src, dest, xTaps, yTaps); break;
        case juce::Image::UnknownFormat:
        default:                        return {};
    }

    return result;
}

//==============================================================================
void ReducedImageCache::drawImage (juce::Graphics& g, const juce::Component& owner, const juce::Image& source,
                                   juce::Rectangle<int> sourceArea, juce::Rectangle<int> destArea)
{
    auto drawAsTheFrameworkDoes = [&]
    {
        g.drawImage (source, destArea.getX(), destArea.getY(), destArea.getWidth(), destArea.getHeight(),
                     sourceArea.getX(), sourceArea.getY(), sourceArea.getWidth(), sourceArea.getHeight(), false);
    };

    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();

    if (! source.isValid() || sourceArea.isEmpty() || destArea.isEmpty() || ! (scale > 0.0f)
        || ! source.getBounds().contains (sourceArea))
    {
        drawAsTheFrameworkDoes();
        return;
    }

    const auto scaleX = (double) scale * destArea.getWidth() / sourceArea.getWidth();
    const auto scaleY = (double) scale * destArea.getHeight() / sourceArea.getHeight();

    // Shown at full size or larger: nothing to average.
    if (scaleX >= 1.0 || scaleY >= 1.0 || (reduceWhen == Reduce::whenComponentIsShrunk && scale >= 1.0f))
    {
        drawAsTheFrameworkDoes();
        return;
    }

    if (scale != currentScale || destArea != currentDestArea)
    {
        clear();
        currentScale = scale;
        currentDestArea = destArea;
    }

    // Where the area's corner falls inside a screen pixel, from the component's place in its
    // top-level window (whose corner sits on a whole pixel), in 1/64 pixel.
    const auto* top = owner.getTopLevelComponent();
    const auto corner = top->getLocalPoint (&owner, destArea.getTopLeft().toFloat());
    const auto scaleInTop = juce::Component::getApproximateScaleFactorForComponent (&owner)
                          / juce::Component::getApproximateScaleFactorForComponent (top);
    const auto pixelsPerTopUnit = scaleInTop > 0.0f ? (double) scale / scaleInTop : (double) scale;

    auto sixtyFourths = [] (double position)
    {
        return juce::roundToInt ((position - std::floor (position)) * 64.0) & 63;
    };

    const auto offsetX = sixtyFourths (corner.x * pixelsPerTopUnit);
    const auto offsetY = sixtyFourths (corner.y * pixelsPerTopUnit);

    auto found = std::find_if (entries.begin(), entries.end(), [&] (const Entry& e)
    {
        return e.source.getPixelData() == source.getPixelData() && e.sourceArea == sourceArea
            && e.destArea == destArea && e.offsetX == offsetX && e.offsetY == offsetY;
    });

    if (found == entries.end())
    {
        Entry entry;
        entry.source = source;
        entry.sourceArea = sourceArea;
        entry.destArea = destArea;
        entry.offsetX = offsetX;
        entry.offsetY = offsetY;
        entry.image = reduce (source, sourceArea, scaleX, scaleY, { offsetX / 64.0, offsetY / 64.0 });
        ++numReductions;

        if (! entry.image.isValid())
        {
            drawAsTheFrameworkDoes();
            return;
        }

        cachedBytes += (size_t) entry.image.getWidth() * (size_t) entry.image.getHeight() * 4u;
        entries.push_back (std::move (entry));
        found = entries.end() - 1;
    }

    found->lastUse = ++useCounter;

    // One image pixel per screen pixel, its corner on a whole pixel: the renderer blits it. The
    // 1/128 pixel nudge keeps rounding errors from pushing it just below that pixel.
    const auto nudge = 1.0f / 128.0f;
    const auto transform = juce::AffineTransform::translation (nudge - (float) offsetX / 64.0f,
                                                               nudge - (float) offsetY / 64.0f)
                               .scaled (1.0f / scale)
                               .translated ((float) destArea.getX(), (float) destArea.getY());
    g.drawImageTransformed (found->image, transform, false);

    // Keep the copies within their budget, the least recently drawn first (never the one just drawn).
    while (cachedBytes > maxCachedBytes && entries.size() > 1)
    {
        auto oldest = std::min_element (entries.begin(), entries.end(),
                                        [] (const Entry& a, const Entry& b) { return a.lastUse < b.lastUse; });
        cachedBytes -= (size_t) oldest->image.getWidth() * (size_t) oldest->image.getHeight() * 4u;
        entries.erase (oldest);
    }
}

void ReducedImageCache::clear()
{
    entries.clear();
    cachedBytes = 0;
}
