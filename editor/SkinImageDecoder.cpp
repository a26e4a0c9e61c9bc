#include "editor/SkinImageDecoder.h"

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <utility>

#include <dlfcn.h>
#include <png.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
std::atomic<bool> threadsRefused { false };

// Asked before the pool is made: the pool's own threads fail silently, and jobs would wait forever.
bool canStartThread()
{
    if (threadsRefused)
        return false;

    pthread_t thread;

    if (pthread_create (&thread, nullptr, [] (void*) -> void* { return nullptr; }, nullptr) != 0)
        return false;

    pthread_join (thread, nullptr);
    return true;
}

// Below the host's UI thread, so that a busy machine gives the host its share first.
void lowerThisThreadsPriority()
{
    thread_local bool lowered = false;

    if (lowered)
        return;

    lowered = true;
    const auto tid = (id_t) ::syscall (SYS_gettid);
    errno = 0;
    const auto nice = ::getpriority (PRIO_PROCESS, tid);

    if (errno == 0)
        ::setpriority (PRIO_PROCESS, tid, juce::jmin (19, nice + 5));
}

// A job that did not stop in time runs on after the framework has gone: the library must stay.
void keepThisLibraryLoaded()
{
    Dl_info info;

    if (::dladdr (reinterpret_cast<void*> (&keepThisLibraryLoaded), &info) != 0 && info.dli_fname != nullptr)
        ::dlopen (info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

// True when [start, end) lies in one read-only mapping of a file (a library's constant data).
bool isReadOnlyFileData (juce::pointer_sized_uint start, juce::pointer_sized_uint end)
{
    std::ifstream maps ("/proc/self/maps");
    std::string range, perms, offset, device;
    unsigned long inode = 0;

    while (maps >> range >> perms >> offset >> device >> inode)
    {
        std::string rest;
        std::getline (maps, rest);
        const auto dash = range.find ('-');
        const auto from = std::stoull (range.substr (0, dash), nullptr, 16);
        const auto to = std::stoull (range.substr (dash + 1), nullptr, 16);

        if (from <= start && end <= to)
            return inode != 0 && perms.size() >= 2 && perms[1] == '-';
    }

    return false;
}

// The embedded data's pages came into the process's memory as the image was read; they are
// file pages (the library's read-only data), read again from the file should they be needed.
// Anything else (data in the heap, say) is left alone: dropping it would zero it.
void forgetPagesOf (const void* data, size_t size)
{
    const auto pageSize = (juce::pointer_sized_uint) ::sysconf (_SC_PAGESIZE);
    const auto start = (juce::pointer_sized_uint) data;
    const auto first = (start + pageSize - 1) / pageSize * pageSize;
    const auto end = (start + size) / pageSize * pageSize;

    if (end > first && isReadOnlyFileData (first, end))
        ::madvise (reinterpret_cast<void*> (first), (size_t) (end - first), MADV_DONTNEED);
}

//==============================================================================
/** Pixels in memory mapped for this image alone, laid out as the framework's software images.
    The allocator would keep freed strips of a few megabytes in a worker's arena for good; an
    unmapped image is back with the system at once. */
class MappedPixelData : public juce::ImagePixelData
{
public:
    static juce::Image create (juce::Image::PixelFormat format, int w, int h)
    {
        const auto pixelStride = format == juce::Image::RGB ? 3 : (format == juce::Image::ARGB ? 4 : 1);
        const auto lineStride = (pixelStride * juce::jmax (1, w) + 3) & ~3;
        const auto bytes = (size_t) lineStride * (size_t) juce::jmax (1, h);
        auto* memory = ::mmap (nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);

        if (memory == MAP_FAILED)
            return juce::Image (format, w, h, true, juce::SoftwareImageType());

        return juce::Image (*new MappedPixelData (format, w, h, pixelStride, lineStride, memory, bytes));
    }

    ~MappedPixelData() override { ::munmap (pixels, bytes); }

    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override
    {
        sendDataChangeMessage();
        return std::make_unique<juce::LowLevelGraphicsSoftwareRenderer> (juce::Image (*this));
    }

    void initialiseBitmapData (juce::Image::BitmapData& bitmap, int x, int y, juce::Image::BitmapData::ReadWriteMode mode) override
    {
        const auto offset = (size_t) x * (size_t) pixelStride + (size_t) y * (size_t) lineStride;
        bitmap.data = static_cast<juce::uint8*> (pixels) + offset;
        bitmap.size = (size_t) height * (size_t) lineStride - offset;
        bitmap.pixelFormat = pixelFormat;
        bitmap.lineStride = lineStride;
        bitmap.pixelStride = pixelStride;

        if (mode != juce::Image::BitmapData::readOnly)
            sendDataChangeMessage();
    }

    juce::ImagePixelData::Ptr clone() override
    {
        auto copy = create (pixelFormat, width, height);
        const juce::Image::BitmapData dest (copy, juce::Image::BitmapData::writeOnly);
        std::memcpy (dest.data, pixels, (size_t) lineStride * (size_t) height);
        return copy.getPixelData();
    }

    std::unique_ptr<juce::ImageType> createType() const override { return std::make_unique<juce::SoftwareImageType>(); }

private:
    MappedPixelData (juce::Image::PixelFormat format, int w, int h, int pixelStrideIn, int lineStrideIn, void* memory, size_t size)
        : juce::ImagePixelData (format, w, h), pixels (memory), bytes (size), pixelStride (pixelStrideIn), lineStride (lineStrideIn) {}

    void* const pixels;
    const size_t bytes;
    const int pixelStride, lineStride;
};

//==============================================================================
// libpng reports errors by a long jump: the functions that set the jump point hold nothing that
// needs a destructor, and nothing of ours is skipped by it.
struct PngSource
{
    const juce::uint8* data;
    size_t size;
    size_t position;
};

void readPngBytes (png_structp png, png_bytep out, png_size_t length)
{
    auto& source = *static_cast<PngSource*> (png_get_io_ptr (png));

    if (length > source.size - source.position)
        png_error (png, "truncated");

    std::memcpy (out, source.data + source.position, length);
    source.position += length;
}

void onPngError (png_structp png, png_const_charp) { png_longjmp (png, 1); }
void onPngWarning (png_structp, png_const_charp) {}

struct PngHeader
{
    png_uint_32 width = 0, height = 0;
    bool hasAlpha = false;
};

// The same transformations as the framework's PNG reader: 8-bit RGB with a filler or alpha byte.
bool readPngHeader (png_structp png, png_infop info, PngSource* source, PngHeader* header)
{
    if (setjmp (png_jmpbuf (png)) != 0)
        return false;

    png_set_read_fn (png, source, readPngBytes);
    png_read_info (png, info);

    int bitDepth = 0, colorType = 0, interlaceType = 0;
    png_get_IHDR (png, info, &header->width, &header->height, &bitDepth, &colorType, &interlaceType, nullptr, nullptr);

    // Rows of an interlaced image come in several passes: left to the framework's reader.
    if (interlaceType != PNG_INTERLACE_NONE)
        return false;

    if (bitDepth == 16)
        png_set_strip_16 (png);

    if (colorType == PNG_COLOR_TYPE_PALETTE || bitDepth < 8)
        png_set_expand (png);

    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb (png);

    png_bytep transAlpha = nullptr;
    png_color_16p transColour = nullptr;
    int numTrans = 0;
    png_get_tRNS (png, info, &transAlpha, &numTrans, &transColour);

    if (png_get_valid (png, info, PNG_INFO_tRNS))
        png_set_expand (png);

    png_set_add_alpha (png, 0xff, PNG_FILLER_AFTER);
    png_read_update_info (png, info);

    header->hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || numTrans != 0;
    return header->width > 0 && header->height > 0 && png_get_rowbytes (png, info) == (size_t) header->width * 4;
}

struct PngRows
{
    png_bytep row;          // one row of RGBA as libpng gives it
    juce::uint8* firstLine; // of the image
    int lineStride, pixelStride;
    bool hasAlpha;
};

bool readPngRows (png_structp png, png_infop info, const PngHeader* header, const PngRows* rows,
                  const std::function<bool()>* shouldStop)
{
    if (setjmp (png_jmpbuf (png)) != 0)
        return false;

    for (png_uint_32 y = 0; y < header->height; ++y)
    {
        if (*shouldStop && (*shouldStop)())
            return false;

        png_read_row (png, rows->row, nullptr);

        const auto* src = rows->row;
        auto* dest = rows->firstLine + (size_t) y * (size_t) rows->lineStride;

        for (png_uint_32 x = 0; x < header->width; ++x, src += 4, dest += rows->pixelStride)
        {
            if (rows->hasAlpha)
            {
                reinterpret_cast<juce::PixelARGB*> (dest)->setARGB (src[3], src[0], src[1], src[2]);
                reinterpret_cast<juce::PixelARGB*> (dest)->premultiply();
            }
            else
            {
                reinterpret_cast<juce::PixelRGB*> (dest)->setARGB (0, src[0], src[1], src[2]);
            }
        }
    }

    png_read_end (png, info);
    return true;
}

juce::Image decodePng (const void* data, size_t size, const std::function<bool()>& shouldStop, bool& handled)
{
    handled = false;
    auto* png = png_create_read_struct (PNG_LIBPNG_VER_STRING, nullptr, onPngError, onPngWarning);

    if (png == nullptr)
        return {};

    auto* info = png_create_info_struct (png);
    juce::Image image;
    PngSource source { static_cast<const juce::uint8*> (data), size, 0 };
    PngHeader header;

    if (info != nullptr && readPngHeader (png, info, &source, &header))
    {
        handled = true;
        image = MappedPixelData::create (header.hasAlpha ? juce::Image::ARGB : juce::Image::RGB,
                                         (int) header.width, (int) header.height);
        image.getProperties()->set ("originalImageHadAlpha", image.hasAlphaChannel());

        std::vector<png_byte> row ((size_t) header.width * 4);
        bool complete = false;

        {
            const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
            const PngRows rows { row.data(), pixels.getLinePointer (0), pixels.lineStride, pixels.pixelStride,
                                 image.hasAlphaChannel() };
            complete = readPngRows (png, info, &header, &rows, &shouldStop);
        }

        if (! complete)
            image = {};
    }

    png_destroy_read_struct (&png, info != nullptr ? &info : nullptr, nullptr);
    return image;
}
} // namespace

//==============================================================================
struct SkinImageDecoder::Shared
{
    std::mutex mutex;
    SkinImageDecoder* owner = nullptr; // null once the decoder has gone

    struct Decoded
    {
        const void* data = nullptr;
        bool ok = false; // in the image cache (or it could not be decoded)
    };

    std::vector<Decoded> decoded;

    // The image goes into the cache here, on the decoding thread: a host that no longer runs
    // the plug-in's messages (its view closed) would otherwise hold it in this list for good.
    void deliver (const void* data, const juce::Image& image)
    {
        if (image.isValid())
            juce::ImageCache::addImageToCache (image, cacheKeyFor (data));

        const std::lock_guard<std::mutex> lock (mutex);

        if (owner == nullptr)
            return;

        decoded.push_back ({ data, image.isValid() });
        owner->triggerAsyncUpdate();
    }
};

class SkinImageDecoder::DecodeJob : public juce::ThreadPoolJob
{
public:
    DecodeJob (std::shared_ptr<Shared> s, const void* d, int n)
        : juce::ThreadPoolJob ("skin image"), data (d), shared (std::move (s)), size (n) {}

    const void* const data;

    JobStatus runJob() override
    {
        lowerThisThreadsPriority();
        juce::Thread::setCurrentThreadName (decodingThreadName);
        const auto image = decode (data, (size_t) size, [this] { return shouldExit(); });

        if (! shouldExit())
            shared->deliver (data, image);

        // The name stays: the pool and its threads end once every image is there.
        return jobHasFinished;
    }

private:
    const std::shared_ptr<Shared> shared;
    const int size;
};

// Once the last client has gone: lets the decodes under way finish (an editor reopened soon
// finds them), ends the pool, and releaseDelayMs after the last client went empties the image
// cache of what nobody holds. Stopped at once when a client comes back.
class SkinImageDecoder::Releaser : public juce::Thread
{
public:
    explicit Releaser (std::unique_ptr<juce::ThreadPool> p)
        : juce::Thread ("Dromlith3 skin release"), pool (std::move (p)) {}

    ~Releaser() override { stopThread (1000); }

    /** The pool if it has not ended yet. Only once the thread has stopped. */
    std::unique_ptr<juce::ThreadPool> takePool() { return std::move (pool); }

    void run() override
    {
        const auto start = juce::Time::getMillisecondCounter();

        if (pool != nullptr)
        {
            while (! threadShouldExit() && ! pool->removeAllJobs (false, 20))
            {
            }

            if (threadShouldExit())
                return;

            pool.reset();
        }

        const auto elapsed = (int) (juce::Time::getMillisecondCounter() - start);

        if (elapsed < releaseDelayMs)
            wait (releaseDelayMs - elapsed);

        if (! threadShouldExit())
            juce::ImageCache::releaseUnusedImages();
    }

private:
    std::unique_ptr<juce::ThreadPool> pool;
};

//==============================================================================
SkinImageDecoder* SkinImageDecoder::instance = nullptr;

SkinImageDecoder::SkinImageDecoder()
    // A few cores at most: the host plays audio meanwhile, and the largest strip alone takes
    // most of the time anyway.
    : maxWorkers (juce::jlimit (1, 4, juce::SystemStats::getNumCpus() - 1)),
      shared (std::make_shared<Shared>())
{
    shared->owner = this;
}

SkinImageDecoder::~SkinImageDecoder()
{
    {
        const std::lock_guard<std::mutex> lock (shared->mutex);
        shared->owner = nullptr;
        shared->decoded.clear();
    }

    cancelRelease();

    // A decode that does not stop in time (a starved thread) is left to end on its own: the
    // host's UI thread is not held for it.
    if (! stopPool())
    {
        keepThisLibraryLoaded();
        (void) pool.release();
    }

    cancelPendingUpdate();

    if (instance == this)
        instance = nullptr;
}

SkinImageDecoder& SkinImageDecoder::getInstance()
{
    if (instance == nullptr)
        instance = new SkinImageDecoder();

    return *instance;
}

SkinImageDecoder* SkinImageDecoder::getInstanceIfExists() noexcept
{
    return instance;
}

void SkinImageDecoder::refuseThreadsForTests (bool refuse) noexcept
{
    threadsRefused = refuse;
}

juce::int64 SkinImageDecoder::cacheKeyFor (const void* data) noexcept
{
    // The key juce::ImageCache::getFromMemory files the image under.
    return (juce::int64) (juce::pointer_sized_int) data;
}

juce::Image SkinImageDecoder::findCached (const void* data)
{
    return juce::ImageCache::getFromHashCode (cacheKeyFor (data));
}

juce::Image SkinImageDecoder::decode (const void* data, size_t size, const std::function<bool()>& shouldStop)
{
    bool handled = false;
    auto image = decodePng (data, size, shouldStop, handled);

    if (! handled && ! (shouldStop && shouldStop()))
        image = juce::ImageFileFormat::loadFrom (data, size);

    forgetPagesOf (data, size);
    return image;
}

int SkinImageDecoder::getNumDecodesStarted (const void* data) const
{
    const auto found = decodesStarted.find (data);
    return found != decodesStarted.end() ? found->second : 0;
}

int SkinImageDecoder::getNumDecodesUnderWay() const
{
    int count = 0;

    if (pool != nullptr)
        for (int i = 0; i < pool->getNumJobs(); ++i)
            if (auto* job = pool->getJob (i); job != nullptr && job->isRunning())
                ++count;

    return count;
}

bool SkinImageDecoder::stopPool()
{
    // Each decode stops at its next row.
    if (pool != nullptr && ! pool->removeAllJobs (true, 200))
        return false;

    pool.reset();
    return true;
}

void SkinImageDecoder::cancelRelease()
{
    releaseAtNextUpdate = false;

    if (releaser == nullptr)
        return;

    releaser->stopThread (1000);

    if (pool == nullptr)
        pool = releaser->takePool();

    releaser.reset();

    // A pool with nothing left to decode ends at the next update.
    triggerAsyncUpdate();
}

bool SkinImageDecoder::startPool()
{
    if (pool != nullptr)
        return true;

    if (decodeHere || ! canStartThread())
    {
        decodeHere = true;
        return false;
    }

    pool = std::make_unique<juce::ThreadPool> (maxWorkers);
    return true;
}

void SkinImageDecoder::request (const void* data)
{
    if (startPool())
    {
        ++decodesStarted[data];
        pool->addJob (new DecodeJob (shared, data, pending[data].size), true);
    }
    else
    {
        triggerAsyncUpdate();
    }
}

void SkinImageDecoder::addClient (Client& client)
{
    if (std::find (clients.begin(), clients.end(), &client) != clients.end())
        return;

    cancelRelease();
    clients.push_back (&client);

    // Images that arrived while nobody was here are handed over before anything is asked again.
    handleUpdateNowIfNeeded();
}

juce::Image SkinImageDecoder::getOrRequest (const void* data, int size, Client& client)
{
    addClient (client);

    if (auto cached = findCached (data); cached.isValid())
        return cached;

    const auto isNew = pending.find (data) == pending.end();
    auto& entry = pending[data];
    entry.size = size;

    if (std::find (entry.waiters.begin(), entry.waiters.end(), &client) == entry.waiters.end())
        entry.waiters.push_back (&client);

    if (isNew)
        request (data);

    return {};
}

void SkinImageDecoder::dropQueuedJobsFor (const void* data)
{
    if (pool == nullptr)
    {
        pending.erase (data);
        return;
    }

    struct QueuedFor : juce::ThreadPool::JobSelector
    {
        explicit QueuedFor (const void* d) : data (d) {}
        const void* data;
        bool removed = false;

        // Asked under the pool's lock: a job not running now is removed.
        bool isJobSuitable (juce::ThreadPoolJob* job) override
        {
            const auto suitable = ! job->isRunning() && static_cast<DecodeJob*> (job)->data == data;
            removed = removed || suitable;
            return suitable;
        }
    } queuedFor (data);

    // Only a job that has not started goes; one under way is kept for an editor reopened soon.
    pool->removeAllJobs (false, 0, &queuedFor);

    if (queuedFor.removed)
    {
        --decodesStarted[data];
        pending.erase (data);
    }
}

void SkinImageDecoder::removeClient (Client& client)
{
    const auto found = std::find (clients.begin(), clients.end(), &client);

    if (found == clients.end())
        return;

    clients.erase (found);
    std::vector<const void*> unwanted;

    for (auto& [data, entry] : pending)
    {
        entry.waiters.erase (std::remove (entry.waiters.begin(), entry.waiters.end(), &client), entry.waiters.end());

        if (entry.waiters.empty())
            unwanted.push_back (data);
    }

    for (auto* data : unwanted)
        dropQueuedJobsFor (data);

    if (clients.empty())
        releaseWhenUnused();
}

void SkinImageDecoder::releaseWhenUnused()
{
    releaser = std::make_unique<Releaser> (std::move (pool));

    if (decodeHere || ! releaser->startThread())
    {
        // No thread to wait on: the images go once the client has let go of them.
        pool = releaser->takePool();
        releaser.reset();
        releaseAtNextUpdate = true;
        triggerAsyncUpdate();
    }
}

void SkinImageDecoder::finishPendingDecodes()
{
    cancelRelease();

    while (! pending.empty())
    {
        if (pool == nullptr)
            decodeOneHere();
        else
            juce::Thread::sleep (1);

        handleUpdateNowIfNeeded();
    }

    pool.reset();
}

void SkinImageDecoder::decodeOneHere()
{
    // The largest first, while the editor draws what it has.
    const auto largest = std::max_element (pending.begin(), pending.end(),
                                           [] (const auto& a, const auto& b) { return a.second.size < b.second.size; });

    if (largest == pending.end())
        return;

    ++decodesStarted[largest->first];
    shared->deliver (largest->first, decode (largest->first, (size_t) largest->second.size));
}

void SkinImageDecoder::handleAsyncUpdate()
{
    if (std::exchange (releaseAtNextUpdate, false) && clients.empty())
        juce::ImageCache::releaseUnusedImages();

    if (decodeHere && pool == nullptr && ! clients.empty())
    {
        const auto anyDelivered = [this]
        {
            const std::lock_guard<std::mutex> lock (shared->mutex);
            return ! shared->decoded.empty();
        }();

        if (! anyDelivered)
            decodeOneHere();
    }

    std::vector<Shared::Decoded> arrived;

    {
        const std::lock_guard<std::mutex> lock (shared->mutex);
        arrived.swap (shared->decoded);
    }

    for (const auto& item : arrived)
    {
        const auto entry = pending.find (item.data);

        if (entry == pending.end())
            continue;

        const auto image = item.ok ? findCached (item.data) : juce::Image();

        // Released from the cache while nobody was here, and wanted again since.
        if (item.ok && ! image.isValid() && ! entry->second.waiters.empty())
        {
            request (item.data);
            continue;
        }

        const auto waiters = entry->second.waiters;
        pending.erase (entry);

        // A client may go (or ask again) while an earlier one is told.
        for (auto* client : waiters)
            if (std::find (clients.begin(), clients.end(), client) != clients.end())
                client->skinImageArrived (item.data, image);
    }

    if (pending.empty() && releaser == nullptr)
    {
        // Every job has handed its image over: the threads are idle and end at once.
        pool.reset();
    }
    else if (decodeHere && pool == nullptr && ! clients.empty())
    {
        // One image per message, so that the host's own events get through in between.
        triggerAsyncUpdate();
    }
}
