// Counts heap allocations made by the audio thread. This file replaces the global operator new and
// delete of the whole ProcessorTests binary and, with glibc, also interposes malloc and friends
// (JUCE's HeapBlock, behind AudioBuffer and the filters, calls malloc directly). Nothing changes
// for the other tests: allocations are only counted on a thread that has switched counting on.
#include "ChainTestHelpers.h"
#include "ProcessorInspector.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
// Each thread has its own flag, so allocations made by gtest, JUCE or other tests' threads stay
// uncounted unless that thread switches counting on itself.
thread_local bool countingOnThisThread = false;
// The count is shared by all threads. It uses relaxed increments because only the final total is
// read, after the counting scope has ended.
std::atomic<long> allocationCount { 0 };

// Every replaced allocator calls this first. It adds one only while the calling thread's flag is
// set.
inline void noteAllocation() noexcept
{
    if (countingOnThisThread)
        allocationCount.fetch_add (1, std::memory_order_relaxed);
}

// Turns counting on for the current thread while it is alive. Nesting doesn't work: the inner
// destructor switches counting off even while an outer counter still exists.
struct ScopedAllocationCounter
{
    ScopedAllocationCounter() { countingOnThisThread = true; }
    ~ScopedAllocationCounter() { countingOnThisThread = false; }
};
} // namespace

// Sanitizer runtimes interpose malloc themselves and call it before they are set up: there the
// counting covers operator new only.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define DROMLITH_COUNTS_MALLOC 0
#elif defined(__GLIBC__)
 // glibc exports __libc_malloc and its siblings, so the replacements below can reach the real
 // allocator without calling themselves.
 #define DROMLITH_COUNTS_MALLOC 1
#else
 #define DROMLITH_COUNTS_MALLOC 0
#endif

#if DROMLITH_COUNTS_MALLOC
// C linkage gives these definitions the C library's names, so they take the place of malloc and
// friends for the whole binary.
extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);

void* malloc (size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

void* calloc (size_t count, size_t size)
{
    noteAllocation();
    return __libc_calloc (count, size);
}

// Counts one allocation per call, whether it grows, shrinks or starts from a null pointer.
void* realloc (void* pointer, size_t size)
{
    noteAllocation();
    return __libc_realloc (pointer, size);
}

void* memalign (size_t alignment, size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

// Routed through __libc_memalign, like memalign, because no separate aligned entry point is
// declared here.
void* aligned_alloc (size_t alignment, size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, size_t alignment, size_t size)
{
    noteAllocation();
    *result = __libc_memalign (alignment, size);
    return *result != nullptr ? 0 : ENOMEM;
}
}
#endif

namespace
{
// Size 0 becomes 1 so that new still gets a distinct non-null block. With interposition,
// std::malloc counts again, so each operator new adds 2 to the count.
void* allocate (std::size_t size)
{
    noteAllocation();
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

// posix_memalign needs an alignment that is a multiple of sizeof(void*), so a smaller request is
// raised: 4 becomes 8 on a 64-bit build. A zero size is replaced by that alignment. With
// interposition, posix_memalign also counts.
void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    noteAllocation();
    void* p = nullptr;
    const auto a = juce::jmax ((std::size_t) alignment, sizeof (void*));
    if (posix_memalign (&p, a, size == 0 ? a : size) != 0)
        throw std::bad_alloc();
    return p;
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
// The nothrow forms turn the bad_alloc from allocate into a null return.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
// Both allocation routes get their memory from malloc or posix_memalign, so every delete form
// releases it with free. Frees are never counted.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

using namespace dromlith::test;

// Checks that both routes are seen: operator new and JUCE's direct malloc calls.
TEST (AudioThreadAllocation, CounterSeesAllocations)
{
    if (! DROMLITH_COUNTS_MALLOC)
        GTEST_SKIP() << "malloc is not interposed in this build";

    allocationCount = 0;
    {
        ScopedAllocationCounter counting;
        auto* p = new int (3);
        delete p;
        juce::HeapBlock<float> block (16); // malloc, not operator new
    }
    // new int adds 2 (allocate, then malloc) and the HeapBlock adds 1, so at least 2 are expected.
    EXPECT_GE (allocationCount.load(), 2);
}

TEST (AudioThreadAllocation, SteadyStateAllocatesNothing)
{
    struct Case
    {
        double rate;
        int block, channels;
    };
    // The cases cover three host rates, several block sizes and a mono layout.
    for (const auto& c : { Case { 44100.0, 512, 2 }, Case { 48000.0, 256, 2 }, Case { 96000.0, 512, 2 },
                           Case { 44100.0, 128, 1 }, Case { 32000.0, 512, 2 } })
    {
        SCOPED_TRACE (juce::String (c.rate) + " " + juce::String (c.block) + " " + juce::String (c.channels));
        auto p = makeProcessor (c.rate, c.block, c.channels);
        auto& tree = p->getValueTreeState();

        // Parameters are written straight into the values the audio thread reads, so the count only
        // covers processBlock itself.
        auto set = [&tree] (const char* id, float v) { tree.getRawParameterValue (id)->store (v); };

        // Three times the prepared block size, so processBlock has to split it into pieces.
        juce::AudioBuffer<float> big (c.channels, c.block * 3); // longer than announced: split
        juce::AudioBuffer<float> buffer (c.channels, c.block);
        juce::MidiBuffer midi;
        long blocks = 0;

        // Reset after construction and preparation, so only the loop is measured.
        allocationCount = 0;
        for (int k = 0; k < 600; ++k)
        {
            // Each parameter uses a different period, so the combinations keep changing over the
            // 600 blocks.
            set (ParameterIds::driveKnob, 0.7889f * (float) (k % 37) / 36.0f);
            set (ParameterIds::outputKnob, 0.7889f * (float) (k % 23) / 22.0f);
            set (ParameterIds::intrimKnob, -12.0f + (float) (k % 25));
            set (ParameterIds::outtrimKnob, 12.0f - (float) (k % 25));
            set (ParameterIds::drymixKnob, (float) (k % 101));
            set (ParameterIds::lpKnob, 8000.0f + 120.0f * (float) (k % 101));
            set (ParameterIds::hpKnob, 20.0f + 1.8f * (float) (k % 101));

            // Model switches every 40 blocks (a whole sequence each time), Ultra every 100,
            // the power switch now and then.
            const auto slot = (k / 40) % 7; // 6: no type on
            set (ParameterIds::typeTbutton, slot % 3 == 0 && slot < 6 ? 1.0f : 0.0f);
            set (ParameterIds::typeP1button, slot % 3 == 1 ? 1.0f : 0.0f);
            set (ParameterIds::typeP2button, slot % 3 == 2 ? 1.0f : 0.0f);
            set (ParameterIds::overDriveButton, (k / 40) % 2 == 0 ? 1.0f : 0.0f);
            set (ParameterIds::ultraButton, (k / 100) % 2 == 1 ? 1.0f : 0.0f);
            // Power is on when k % 97 is 91 to 96.
            set (ParameterIds::powerButton, k % 97 > 90 ? 1.0f : 0.0f);

            // The oversized buffer is used when k is 7, 57, 107 and so on.
            auto& target = k % 50 == 7 ? big : buffer;
            // k = 3 gives an empty block. k = 5 gives block / 3 samples (170 for 512). Otherwise
            // the whole target is used.
            const auto n = k % 61 == 3 ? 0 : k % 13 == 5 ? c.block / 3 : target.getNumSamples();
            juce::AudioBuffer<float> view (target.getArrayOfWritePointers(), c.channels, 0, n);
            for (int ch = 0; ch < c.channels; ++ch)
                for (int i = 0; i < n; ++i)
                    view.setSample (ch, i, 0.8f * std::sin (0.05f * (float) (i + k * 7)));

            // Created after the buffers are filled and destroyed at the end of each pass, so only
            // processBlock is counted.
            ScopedAllocationCounter counting;
            p->processBlock (view, midi);
            ++blocks;
        }

        EXPECT_EQ (allocationCount.load(), 0) << "over " << blocks << " blocks";
    }
}
