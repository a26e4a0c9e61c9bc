#pragma once

// The framework's tree stream format (juce::ValueTree::writeToStream), written by hand: the bundle
// tests do not link the framework.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace dromlith::test
{
/** juce::OutputStream::writeCompressedInt: a byte with the sign (top bit) and the number of
    little-endian bytes that follow, then those bytes. */
inline std::string compressedInt (std::int64_t value)
{
    auto magnitude = (std::uint64_t) (value < 0 ? -value : value);
    std::string out (1, '\0');
    for (; magnitude > 0; magnitude >>= 8)
        out += (char) (magnitude & 0xff);
    out[0] = (char) ((out.size() - 1) | (value < 0 ? 0x80 : 0));
    return out;
}

inline std::string stringVar (const std::string& text)
{
    return compressedInt ((std::int64_t) text.size() + 2) + '\x05' + text + '\0';
}

inline std::string doubleVar (double value)
{
    std::string bytes (8, '\0');
    std::memcpy (bytes.data(), &value, 8); // the format is little-endian, as this machine
    return compressedInt (9) + '\x04' + bytes;
}

inline std::string boolVar (bool value)
{
    return compressedInt (1) + (value ? '\x02' : '\x03');
}

inline std::string int64LittleEndian (std::uint64_t value)
{
    std::string bytes (8, '\0');
    std::memcpy (bytes.data(), &value, 8);
    return bytes;
}

inline void writeFile (const std::string& path, const std::string& bytes)
{
    std::ofstream (path, std::ios::binary) << bytes;
}

/** The file's bytes; empty when it cannot be read. */
inline std::string readFile (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}
} // namespace dromlith::test
