#include "StateTreeReader.h"

#include <optional>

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

/** One pass over one stream; once damage is seen, nothing more is read. */
class TreeStreamReader
{
public:
    explicit TreeStreamReader (juce::InputStream& source) : input (source) {}

    juce::ValueTree readTree (int depth)
    {
        const auto type = input.readString();

        if (type.isEmpty())
            return {};

        if (depth > StateTreeReader::maxDepth)
        {
            damaged = true;
            return {};
        }

        if (--treesLeft < 0)
        {
            damaged = true;
            return {};
        }

        juce::ValueTree tree (type);
        auto numProperties = readCount();

        if (numProperties > propertiesLeft)
        {
            damaged = true;
            numProperties = 0;
        }

        propertiesLeft -= numProperties;

        for (int i = 0; i < numProperties && ! damaged; ++i)
        {
            const auto name = input.readString();

            // Identifiers are never empty: the framework's writer cannot have written this.
            if (name.isEmpty())
            {
                damaged = true;
                break;
            }

            auto value = readVar (depth);

            if (! damaged)
                tree.setProperty (name, std::move (value), nullptr);
        }

        const auto numChildren = damaged ? 0 : readCount();

        for (int i = 0; i < numChildren && ! damaged; ++i)
        {
            auto child = readTree (depth + 1);

            if (! child.isValid())
                break;

            tree.appendChild (child, nullptr);
        }

        return tree;
    }

private:
    /** The format of juce::OutputStream::writeCompressedInt: one byte holding the sign (top bit)
        and the number of little-endian bytes that follow (at most 4), then those bytes. Worked out
        in 64 bits, so that no data can overflow it (the framework's reader negates INT_MIN for
        84 00 00 00 80). */
    std::optional<juce::int64> readCompressedInt()
    {
        const auto sizeByte = (juce::uint8) input.readByte();
        const auto numBytes = (int) (sizeByte & 0x7f);
        juce::uint8 bytes[4] = {};

        if (numBytes > 4 || input.read (bytes, numBytes) != numBytes)
        {
            damaged = true;
            return {};
        }

        juce::int64 magnitude = 0;

        for (int i = numBytes; --i >= 0;)
            magnitude = (magnitude << 8) | bytes[i];

        return (sizeByte & 0x80) != 0 ? -magnitude : magnitude;
    }

    /** A count of items that take at least one byte each. A negative one, or one beyond the bytes
        left, can only come from damage; 0 is returned for it. */
    int readCount()
    {
        const auto count = readCompressedInt();

        if (! count.has_value() || *count < 0 || *count > input.getNumBytesRemaining())
        {
            damaged = true;
            return 0;
        }

        return (int) *count;
    }

    juce::var readVar (int depth)
    {
        const auto numBytes = readCount();

        if (numBytes == 0)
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
                juce::MemoryBlock block ((size_t) (numBytes - 1));
                const auto numRead = input.read (block.getData(), (int) block.getSize());
                block.setSize ((size_t) juce::jmax (0, numRead));
                return block;
            }

            case varMarkerArray:
            {
                if (depth >= StateTreeReader::maxDepth)
                {
                    damaged = true;
                    return {};
                }

                juce::Array<juce::var> items;
                const auto count = readCount();

                for (int i = 0; i < count && ! damaged; ++i)
                    items.add (readVar (depth + 1));

                return items;
            }

            default:
                input.skipNextBytes (numBytes - 1);
                return {};
        }
    }

    juce::InputStream& input;
    bool damaged = false;
    int propertiesLeft = StateTreeReader::maxProperties;
    int treesLeft = StateTreeReader::maxTrees;
};
} // namespace

juce::ValueTree StateTreeReader::readFromData (const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes == 0)
        return {};

    juce::MemoryInputStream input (data, numBytes, false);
    return TreeStreamReader (input).readTree (0);
}
