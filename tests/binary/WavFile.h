/*
 * Converts between 32-bit float WAV files and per-channel sample vectors. readFloatWav walks the
 * RIFF chunks after the 12-byte header, remembers the format fields from "fmt ", and decodes the
 * first "data" chunk that appears after a float format; otherwise it returns zero channels.
 * writeFloatWav builds a fixed 44-byte header (RIFF, a 16-byte fmt chunk, data) followed by
 * interleaved samples. Both functions copy header fields in this machine's byte order.
 */
#pragma once

// Reads the 32-bit float WAV files that our command-line host writes, and writes such files as its input.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace dromlith::test
{
// samples holds one vector per channel, each of the same length.
struct FloatWav
{
    int channels = 0;
    int sampleRate = 0;
    std::vector<std::vector<float>> samples; // [channel][frame]
};

/** Empty result (channels 0) when the file is missing or not 32-bit float PCM. */
inline FloatWav readFloatWav (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    const std::vector<char> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    FloatWav wav;

    // These helpers read at the given offset without a bounds check, so the callers below check
    // sizes before using them.
    auto u32 = [&bytes] (size_t at) { std::uint32_t v; std::memcpy (&v, bytes.data() + at, 4); return v; };
    auto u16 = [&bytes] (size_t at) { std::uint16_t v; std::memcpy (&v, bytes.data() + at, 2); return v; };

    // Only the "RIFF" tag is checked; the "WAVE" tag at offset 8 is not read.
    if (bytes.size() < 12 || std::string (bytes.data(), 4) != "RIFF")
        return wav;

    int bits = 0, format = 0;
    for (size_t at = 12; at + 8 <= bytes.size();)
    {
        const std::string id (bytes.data() + at, 4);
        const auto size = (size_t) u32 (at + 4);

        // A format chunk needs 16 body bytes past its 8-byte header, giving at+24.
        if (id == "fmt " && at + 24 <= bytes.size())
        {
            format = u16 (at + 8);
            wav.channels = u16 (at + 10);
            wav.sampleRate = (int) u32 (at + 12);
            bits = u16 (at + 22);
        }
        else if (id == "data" && wav.channels > 0 && bits == 32 && (format == 3 || format == 0xfffe))
        {
            // The frame count comes from the chunk's declared size: 16000 bytes of stereo data
            // give 16000/(4*2) = 2000 frames.
            const auto frames = size / (4 * (size_t) wav.channels);
            wav.samples.assign ((size_t) wav.channels, std::vector<float> (frames));
            // The file stores samples interleaved by frame; this loop splits them into one vector
            // per channel.
            for (size_t f = 0; f < frames; ++f)
                for (int ch = 0; ch < wav.channels; ++ch)
                    std::memcpy (&wav.samples[(size_t) ch][f], bytes.data() + at + 8 + (f * (size_t) wav.channels + (size_t) ch) * 4, 4);
            return wav;
        }
        // Odd-sized chunks carry a pad byte, so a 5-byte chunk at offset 36 moves the next read to
        // offset 50.
        at += 8 + size + (size & 1);
    }

    // With no usable data chunk, channels is reset so a parsed fmt chunk alone does not look like
    // a valid result.
    wav.channels = 0;
    return wav;
}

/** Writes samples[channel][frame] (every channel as long as the first) as 32-bit float PCM; false
    when the file cannot be written. */
inline bool writeFloatWav (const std::string& path, int sampleRate, const std::vector<std::vector<float>>& samples)
{
    const auto channels = (std::uint32_t) samples.size();
    // Frames are taken from the first channel, and every other channel is indexed to that length.
    const auto frames = channels > 0 ? (std::uint32_t) samples[0].size() : 0u;
    const auto dataBytes = frames * channels * 4u;
    std::vector<char> bytes;

    auto text = [&bytes] (const char* s) { bytes.insert (bytes.end(), s, s + 4); };
    auto u32 = [&bytes] (std::uint32_t v) { const auto* b = reinterpret_cast<const char*> (&v); bytes.insert (bytes.end(), b, b + 4); };
    auto u16 = [&bytes] (std::uint16_t v) { const auto* b = reinterpret_cast<const char*> (&v); bytes.insert (bytes.end(), b, b + 2); };

    text ("RIFF");
    // The RIFF size is the file length minus 8, that is 36 header bytes plus the data.
    u32 (36u + dataBytes);
    text ("WAVE");
    text ("fmt ");
    u32 (16u);
    u16 (3); // IEEE float
    u16 ((std::uint16_t) channels);
    u32 ((std::uint32_t) sampleRate);
    // The byte rate is rate × channels × 4, for example 48000 × 2 × 4 = 384000.
    u32 ((std::uint32_t) sampleRate * channels * 4u);
    u16 ((std::uint16_t) (channels * 4u));
    u16 (32);
    text ("data");
    u32 (dataBytes);

    for (std::uint32_t f = 0; f < frames; ++f)
        for (std::uint32_t ch = 0; ch < channels; ++ch)
        {
            const auto v = samples[ch][f];
            const auto* b = reinterpret_cast<const char*> (&v);
            bytes.insert (bytes.end(), b, b + 4);
        }

    std::ofstream out (path, std::ios::binary);
    out.write (bytes.data(), (std::streamsize) bytes.size());
    // Returns false when the file cannot be opened or the write fails.
    return (bool) out;
}
} // namespace dromlith::test
