#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Reads a tree written by juce::ValueTree::writeToStream, like juce::ValueTree::readFromData, but
    never trusts a count in the data. The first sign of damage stops the read, and the tree read up
    to there is the result: a negative count, a count beyond the remaining bytes, a malformed
    compressed integer, nesting deeper than maxDepth, more than maxProperties properties or
    maxTrees trees in all. The framework's reader would loop for minutes, ask for gigabytes or
    overflow on such data, and takes seconds for a hundred thousand properties (each one set is
    looked up among those before it, and each new name is sorted into the global string pool).
    Valid data within the limits gives exactly the framework's result.

    Message thread or any thread; allocates; not real-time safe.
*/
struct StateTreeReader
{
    static constexpr int maxDepth = 64;
    /** Our state holds about thirty properties in fifteen trees; these leave room for far more
        while keeping the quadratic cost of setting properties to a few milliseconds. */
    static constexpr int maxProperties = 4096;
    static constexpr int maxTrees = 1024;

    /** An invalid tree when no tree can be read (no data, or data starting with a zero byte). */
    static juce::ValueTree readFromData (const void* data, size_t numBytes);
};
