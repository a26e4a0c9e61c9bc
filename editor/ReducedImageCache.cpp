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

/** Where each channel of a pixel format lies in its bytes; -1 for a channel it does not store. */
template <typename PixelType> struct ChannelOffsets;
template <> struct ChannelOffsets<juce::PixelARGB>
{
    static constexpr int b = juce::PixelARGB::indexB, g = juce::PixelARGB::indexG,
                         r = juce::PixelARGB::indexR, a = juce::PixelARGB::indexA;
};
template <> struct ChannelOffsets<juce::PixelRGB>
{
    static constexpr int b = juce::PixelRGB::indexB, g = juce::PixelRGB::indexG, r = juce::PixelRGB::indexR, a = -1;
};
template <> struct ChannelOffsets<juce::PixelAlpha>
{
    static constexpr int b = -1, g = -1, r = -1, a = juce::PixelAlpha::indexA;
};

template <typename PixelType>
void reduceRows (const juce::Image::BitmapData& src, juce::Image::BitmapData& dest,
                 const AxisTaps& xTaps, const AxisTaps& yTaps)
{
    using Offsets = ChannelOffsets<PixelType>;

    // First the rows under each destination row are summed byte by byte over the whole width, in
    // integers with weights in 1/4096 (a loop the compiler turns into vector code), then the few
    // summed rows are averaged across.
    constexpr float fixedOne = 4096.0f;
    const auto rowBytes = (size_t) src.width * (size_t) src.pixelStride;
    std::vector<std::uint32_t> summed (rowBytes);
    size_t yWeight = 0;

    for (int j = 0; j < dest.height; ++j)
    {
        std::fill (summed.begin(), summed.end(), 0u);
        std::uint32_t rowCoverage = 0;

        for (int t = 0; t < yTaps.count[(size_t) j]; ++t)
        {
            const auto weight = (std::uint32_t) juce::roundToInt (yTaps.weights[yWeight++] * fixedOne);
            const auto* line = src.getLinePointer (yTaps.first[(size_t) j] + t);
            rowCoverage += weight;

            for (size_t n = 0; n < rowBytes; ++n)
                summed[n] += weight * line[n];
        }

        auto* out = dest.getLinePointer (j);
        size_t xWeight = 0;

        for (int i = 0; i < dest.width; ++i, out += dest.pixelStride)
        {
            float v[4] = { 0.0f, 0.0f, 0.0f, 0.0f }; // b, g, r, a
            float coverage = 0.0f;
            const auto* p = summed.data() + (size_t) xTaps.first[(size_t) i] * (size_t) src.pixelStride;

            for (int t = 0; t < xTaps.count[(size_t) i]; ++t, p += src.pixelStride)
            {
                const auto w = xTaps.weights[xWeight++];
                coverage += w;

                if constexpr (Offsets::b >= 0)
                {
                    v[0] += w * (float) p[Offsets::b];
                    v[1] += w * (float) p[Offsets::g];
                    v[2] += w * (float) p[Offsets::r];
                }

                if constexpr (Offsets::a >= 0)
                    v[3] += w * (float) p[Offsets::a];
            }

            // A format without alpha is opaque: only the covered part of the pixel shows.
            if constexpr (Offsets::a < 0)
                v[3] = 255.0f * coverage * (float) rowCoverage;

            const auto alpha = (juce::uint8) juce::jlimit (0, 255, juce::roundToInt (v[3] / fixedOne));
            auto channel = [alpha] (float value)
            {
                return (juce::uint8) juce::jlimit (0, (int) alpha, juce::roundToInt (value / fixedOne));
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
