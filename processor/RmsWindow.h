#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

//==============================================================================
/** A ring of squared values, one per block, with a root-mean-square read-out.

    prepare allocates (set-up thread only); push and getRms are real-time safe.
*/
class RmsWindow
{
public:
    /** Set-up thread; allocates. Sizes the ring to windowMs of blocks of blockSize samples at
        sampleRate (Hz), truncated, and clears it.
    */
    void prepare (float sampleRate, float blockSize, int windowMs);

    /** Real-time safe. Stores value squared at the write position; does nothing when empty. */
    void push (float value);

    /** Real-time safe. The root mean square of the ring; 0 when it is empty. */
    float getRms() const;

    std::size_t size() const noexcept { return squares.size(); }

private:
    std::uint64_t writeIndex = 0;
    std::vector<float> squares;
};
