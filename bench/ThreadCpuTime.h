#pragma once

#include <ctime>

/** CPU seconds the calling thread has spent so far (user and system): unlike the wall clock, not
    stretched by other processes on a busy machine. */
inline double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}
