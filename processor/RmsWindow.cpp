/*
 * A ring of squares overwritten in order; getRms averages every slot, and slots not yet written
 * count as zero.
 */
#include "RmsWindow.h"

#include <cmath>

void RmsWindow::prepare (float sampleRate, float blockSize, int windowMs)
{
    // 300 ms at 48000 Hz in blocks of 512 gives 28.125, truncated to 28 slots.
    const auto count = (float) windowMs * sampleRate / (blockSize * 1000.0f);
    squares.assign (count > 0.0f ? (size_t) count : 0u, 0.0f);
    writeIndex = 0;
}

void RmsWindow::push (float value)
{
    if (squares.empty())
        return;

    squares[(size_t) writeIndex] = value * value;
    writeIndex = (writeIndex + 1) % squares.size();
}

float RmsWindow::getRms() const
{
    if (squares.empty())
        return 0.0f;

    float sum = 0.0f;
    for (auto s : squares)
        sum += s;

    return std::sqrt (sum / (float) squares.size());
}
