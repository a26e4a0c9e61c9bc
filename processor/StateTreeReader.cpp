#include "StateTreeReader.h"

namespace
{
// Markers of juce::var's stream format.
enum VarMarker
{
    varMarkerInt = 1,
    varMarkerBoolTrue = 2,
    varMarkerBoolFalse = 3,
    varMarkerDouble = 4,
    varMarkerString = 5,
    varMarkerInt64 = 6,
    varMarkerArray = 7,
    varMarkerBinary = 8
};

// Every element of a list takes at least one byte, so a count larger than what is left can only
// come from corrupt data; what the framework would read past the end is empty anyway.
int boundedCount (int count, juce::InputStream& input)
{
    return (int) juce::jmin ((juce::int64) count, juce::jmax ((juce::int64) 0, input.getNumBytesRemaining()));
}

juce::var readVar (juce::InputStream& input, int depth)
{
    const int numBytes = input.readCompressedInt();

    if (numBytes <= 0)
        return {};

    switch (input.readByte())
    {
        case varMarkerInt:       return input.readInt();
        case varMarkerInt64:     return input.readInt64();
        case varMarkerBoolTrue:  return true;
        case varMarkerBoolFalse: return false;
        case varMarkerDouble:    return input.readDouble();

        case varMarkerString:
        {
            juce::MemoryOutputStream text;
            text.writeFromInputStream (input, numBytes - 1);
            return text.toUTF8();
        }

        case varMarkerBinary:
        {
            juce::MemoryBlock block ((size_t) boundedCount (numBytes - 1, input));
            const auto numRead = input.read (block.getData(), (int) block.getSize());
            block.setSize ((size_t) juce::jmax (0, numRead));
            return block;
        }

        case varMarkerArray:
        {
            juce::Array<juce::var> items;
            const auto count = boundedCount (input.readCompressedInt(), input);

            for (int i = 0; i < count && depth < StateTreeReader::maxDepth; ++i)
                items.add (readVar (input, depth + 1));

            return items;
        }

        default:
            input.skipNextBytes (numBytes - 1);
            return {};
    }
}

juce::ValueTree readTree (juce::InputStream& input, int depth)
{
    const auto type = input.readString();

    if (type.isEmpty() || depth > StateTreeReader::maxDepth)
        return {};

    juce::ValueTree tree (type);
    const auto numProperties = input.readCompressedInt();

    if (numProperties < 0)
        return tree;

    for (int i = 0, n = boundedCount (numProperties, input); i < n; ++i)
    {
        const auto name = input.readString();

        if (name.isNotEmpty())
            tree.setProperty (name, readVar (input, depth), nullptr);
    }

    const auto numChildren = boundedCount (input.readCompressedInt(), input);

    for (int i = 0; i < numChildren; ++i)
    {
        auto child = readTree (input, depth + 1);

        if (! child.isValid())
            break;

        tree.appendChild (child, nullptr);
    }

    return tree;
}
} // namespace

juce::ValueTree StateTreeReader::readFromData (const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes == 0)
        return {};

    juce::MemoryInputStream input (data, numBytes, false);
    return readTree (input, 0);
}
