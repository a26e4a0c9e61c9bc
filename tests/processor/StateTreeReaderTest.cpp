// Our reader of the framework's tree format: exactly the framework's tree for valid data, and a
// clean stop, without undefined behaviour, at damaged counts.
#include "processor/StateTreeReader.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using Bytes = std::vector<juce::uint8>;

juce::var randomVar (juce::Random& random, int depth)
{
    switch (random.nextInt (depth > 2 ? 7 : 8))
    {
        case 0:  return random.nextInt();
        case 1:  return random.nextInt64();
        case 2:  return random.nextBool();
        case 3:  return random.nextDouble() * 1.0e6 - 5.0e5;
        case 4:  return juce::String::repeatedString ("ab\xc3\xa9", random.nextInt (40));
        case 5:  return juce::var();
        case 6:
        {
            // Not empty: the framework's comparison of two empty blocks passes memcmp a null pointer.
            juce::MemoryBlock block ((size_t) (1 + random.nextInt (300)));
            random.fillBitsRandomly (block.getData(), block.getSize());
            return block;
        }
        default:
        {
            juce::Array<juce::var> items;
            for (int i = random.nextInt (5); --i >= 0;)
                items.add (randomVar (random, depth + 1));
            return items;
        }
    }
}

juce::ValueTree randomTree (juce::Random& random, int depth)
{
    juce::ValueTree tree ("T" + juce::String (random.nextInt (1000)));

    for (int i = random.nextInt (6); --i >= 0;)
        tree.setProperty ("p" + juce::String (i), randomVar (random, 0), nullptr);

    if (depth < 4)
        for (int i = random.nextInt (4); --i >= 0;)
            tree.appendChild (randomTree (random, depth + 1), nullptr);

    return tree;
}

/** "Dromlith3" with one property "a" = 1, then what follows. */
Bytes treeStart()
{
    juce::MemoryOutputStream out;
    out.writeString ("Dromlith3");
    out.writeCompressedInt (1);
    out.writeString ("a");
    juce::var (1).writeToStream (out);
    const auto* data = static_cast<const juce::uint8*> (out.getData());
    return Bytes (data, data + out.getDataSize());
}

juce::ValueTree read (const Bytes& bytes)
{
    return StateTreeReader::readFromData (bytes.data(), bytes.size());
}
} // namespace

TEST (StateTreeReader, ValidDataGivesTheFrameworksTree)
{
    juce::Random random (77);

    for (int i = 0; i < 200; ++i)
    {
        const auto tree = randomTree (random, 0);
        juce::MemoryOutputStream out;
        tree.writeToStream (out);

        const auto ours = StateTreeReader::readFromData (out.getData(), out.getDataSize());
        const auto theirs = juce::ValueTree::readFromData (out.getData(), out.getDataSize());
        ASSERT_TRUE (ours.isEquivalentTo (theirs)) << i;
        ASSERT_TRUE (ours.isEquivalentTo (tree)) << i;
    }
}

TEST (StateTreeReader, DamagedCountsStopTheRead)
{
    // Compressed integers as juce::OutputStream::writeCompressedInt would write them, and two it
    // never writes. INT_MIN made the framework's reader negate it (undefined behaviour).
    const std::pair<const char*, Bytes> counts[] = {
        { "INT_MIN", { 0x84, 0x00, 0x00, 0x00, 0x80 } },
        { "-1", { 0x81, 0x01 } },
        { "-2^32+1", { 0x84, 0xff, 0xff, 0xff, 0xff } },
        { "huge", { 0x84, 0xf0, 0xff, 0xff, 0x7f } },
        { "2^32-1", { 0x04, 0xff, 0xff, 0xff, 0xff } },
        { "five bytes long", { 0x05, 0x01, 0x00, 0x00, 0x00, 0x00 } },
        { "cut short", { 0x04, 0x01 } },
    };

    // Where a count stands: after it, the bytes of a good child, which must not be read.
    auto goodChild = []
    {
        juce::MemoryOutputStream out;
        juce::ValueTree ("Child").writeToStream (out);
        const auto* data = static_cast<const juce::uint8*> (out.getData());
        return Bytes (data, data + out.getDataSize());
    }();

    for (const auto& [name, count] : counts)
    {
        SCOPED_TRACE (name);

        auto append = [] (Bytes a, const Bytes& b) { a.insert (a.end(), b.begin(), b.end()); return a; };
        const auto start = treeStart();

        // The number of properties.
        Bytes properties = { 'D', 'r', 'o', 'm', 'l', 'i', 't', 'h', '3', 0 };
        auto tree = read (append (append (properties, count), goodChild));
        ASSERT_TRUE (tree.hasType ("Dromlith3"));
        EXPECT_EQ (tree.getNumProperties(), 0);
        EXPECT_EQ (tree.getNumChildren(), 0);

        // The number of children.
        tree = read (append (append (start, count), goodChild));
        EXPECT_EQ ((int) tree["a"], 1);
        EXPECT_EQ (tree.getNumChildren(), 0);

        // The size of a property's value.
        Bytes property = { 0x01, 'b', 0 };
        tree = read (append (append (append (append (properties, property), count), { 0x01, 0x07, 0, 0, 0 }), { 0x00 }));
        EXPECT_FALSE (tree.hasProperty ("b"));

        // The number of items of an array value.
        const Bytes arrayValue = { 0x01, (juce::uint8) (1 + count.size()), 0x07 };
        tree = read (append (append (append (properties, property), arrayValue), count));
        EXPECT_FALSE (tree.hasProperty ("b"));
        EXPECT_EQ (tree.getNumChildren(), 0);
    }
}

// Setting a property searches those set before it: without a limit a crafted state of 100,000
// properties took seconds. Up to the limits a tree reads as the framework reads it; past them the
// read stops where the count that crosses them stands.
TEST (StateTreeReader, PropertiesAndTreesPastTheLimitsStopTheRead)
{
    auto treeOf = [] (int numChildren, int propertiesEach, int rootProperties)
    {
        juce::ValueTree root ("Dromlith3");
        for (int i = 0; i < rootProperties; ++i)
            root.setProperty ("r" + juce::String (i), i, nullptr);
        for (int c = 0; c < numChildren; ++c)
        {
            juce::ValueTree child ("PARAM");
            for (int i = 0; i < propertiesEach; ++i)
                child.setProperty ("c" + juce::String (i), i, nullptr);
            root.appendChild (child, nullptr);
        }
        return root;
    };

    constexpr auto maxProperties = StateTreeReader::maxProperties;
    constexpr auto maxTrees = StateTreeReader::maxTrees;

    struct Case
    {
        const char* name;
        juce::ValueTree tree;
        int properties, children; // of the root as read
        bool whole;               // read exactly as the framework reads it
    };
    const Case cases[] = {
        { "all properties on the root", treeOf (0, 0, maxProperties), maxProperties, 0, true },
        { "one too many on the root", treeOf (0, 0, maxProperties + 1), 0, 0, false },
        { "all in children", treeOf (maxProperties / 8, 8, 0), 0, maxProperties / 8, true },
        // The last child is read without its properties, and the read stops there.
        { "one too many in the last child", treeOf (maxProperties / 8, 8, 1), 1, maxProperties / 8, false },
        { "every tree", treeOf (maxTrees - 1, 1, 0), 0, maxTrees - 1, true },
        { "one tree too many", treeOf (maxTrees, 1, 0), 0, maxTrees - 1, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::MemoryOutputStream out;
        c.tree.writeToStream (out);
        const auto tree = StateTreeReader::readFromData (out.getData(), out.getDataSize());

        ASSERT_TRUE (tree.hasType ("Dromlith3"));
        EXPECT_EQ (tree.getNumProperties(), c.properties);
        EXPECT_EQ (tree.getNumChildren(), c.children);

        EXPECT_EQ (tree.isEquivalentTo (c.tree), c.whole);
    }
}
