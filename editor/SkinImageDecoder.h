#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

//==============================================================================
/** Decodes embedded skin images on a few low-priority pool threads, each image once however many
    editors ask for it, and hands the images over on the message thread. Every decoded image also
    goes into the framework's image cache under the key juce::ImageCache::getFromMemory uses, so an
    image the cache still holds is never decoded again and other code finds it there.

    One per process, made on first use and deleted when the framework shuts down. It holds no
    image of its own. When the last client goes, the decodes under way finish and, releaseDelayMs
    after (or once they have finished), every image nobody holds leaves the cache. A thread of its
    own sees to that, and decoded images go into the cache on the decoding thread: a host that
    keeps the plug-in's view after closing it runs none of the plug-in's messages or timers, so
    neither the cache's own timeout nor a message would ever come. The pool exists only while
    there is something to decode. Decodes run row by row and stop within a row, so the destructor
    never waits long. When no thread can be started, the images are decoded on the message
    thread, one per message, and the cache is emptied at the first message after the last
    client went.

    Everything but the decoding itself runs on the message thread.
*/
class SkinImageDecoder : private juce::AsyncUpdater,
                         private juce::DeletedAtShutdown
{
public:
    /** Receives the images requested through getOrRequest. */
    class Client
    {
    public:
        virtual ~Client() = default;

        /** An image this client asked for; empty when its data could not be decoded. data is the
            address given to getOrRequest. Message thread. */
        virtual void skinImageArrived (const void* data, const juce::Image& image) = 0;
    };

    /** The process's decoder. Message thread. */
    static SkinImageDecoder& getInstance();

    /** The process's decoder if there is one, else null. Message thread. */
    static SkinImageDecoder* getInstanceIfExists() noexcept;

    /** The image cache's copy of the image stored at data, or an empty image. Any thread. */
    static juce::Image findCached (const void* data);

    /** The image stored at data (size bytes), pixel for pixel as juce::ImageFileFormat::loadFrom
        gives it; a PNG is read row by row and an empty image comes back as soon as shouldStop
        (asked between rows) says so. Any thread; not real-time safe. */
    static juce::Image decode (const void* data, size_t size, const std::function<bool()>& shouldStop = {});

    /** Counts client as one that shows the skin (an editor on screen); a release of the cache
        planned for when the last one went is called off. Message thread. */
    void addClient (Client& client);

    /** The cached image for data if there is one; otherwise an empty image, and the image is
        decoded (once, however many clients ask) and handed to client on the message thread
        later. client is added if it was not. Never blocks. Message thread. */
    juce::Image getOrRequest (const void* data, int size, Client& client);

    /** Tells client nothing more. Decodes that no client waits for any more and that have not
        started are dropped; one under way finishes (an editor reopened soon finds it). When it
        was the last client, the release of the cache is planned. Never blocks. Message thread. */
    void removeClient (Client& client);

    /** How long the images stay in the cache after the last client has gone, unless a client
        comes back: an editor reopened at once finds its skin. */
    static constexpr int releaseDelayMs = 5000;

    /** Blocks until every requested decode has finished and been handed over, and the pool has
        gone. Message thread; for tests and measurements. */
    void finishPendingDecodes();

    /** Decodes queued or under way. Message thread. */
    int getNumPendingDecodes() const noexcept { return (int) pending.size(); }

    /** Decodes running on the pool's threads now (tests). Message thread. */
    int getNumDecodesUnderWay() const;

    /** Decodes of the image at data in this process, finished or under way (a queued one counts
        until it is dropped) (tests). Message thread. */
    int getNumDecodesStarted (const void* data) const;

    /** Clients that may still be told of an image (tests). Message thread. */
    int getNumClients() const noexcept { return (int) clients.size(); }

    /** Pool threads (0 while there is nothing to decode, or while the pool is the releaser's). Message thread. */
    int getNumWorkerThreads() const noexcept { return pool != nullptr ? pool->getNumThreads() : 0; }

    /** Makes every later attempt to start a thread fail, as under a thread limit (tests). */
    static void refuseThreadsForTests (bool refuse) noexcept;

    /** True while the release of the cache after the last client is planned (tests). */
    bool isReleasePlanned() const noexcept { return releaser != nullptr; }

    /** Stops the decodes under way and waits for them at most 200 ms. Message thread. */
    ~SkinImageDecoder() override;

    /** The name of the pool's threads while they decode (a host's tools may wait for them). */
    static constexpr const char* decodingThreadName = "Dromlith3 skin";

private:
    SkinImageDecoder();

    struct Shared;
    class DecodeJob;
    class Releaser;

    struct Pending
    {
        int size = 0;
        std::vector<Client*> waiters;
    };

    static juce::int64 cacheKeyFor (const void* data) noexcept;

    bool startPool();
    bool stopPool();
    void request (const void* data);
    void cancelRelease();
    void releaseWhenUnused();
    void dropQueuedJobsFor (const void* data);
    void decodeOneHere();
    void handleAsyncUpdate() override;

    // Message thread only.
    std::map<const void*, Pending> pending; // an entry per decode queued or under way
    std::map<const void*, int> decodesStarted;
    std::vector<Client*> clients;
    std::unique_ptr<juce::ThreadPool> pool;
    std::unique_ptr<Releaser> releaser;
    bool decodeHere = false; // no thread could be started
    bool releaseAtNextUpdate = false;
    const int maxWorkers;

    // Shared with the pool's jobs, which may outlive this decoder if they do not stop in time.
    std::shared_ptr<Shared> shared;

    static SkinImageDecoder* instance;

    JUCE_DECLARE_NON_COPYABLE (SkinImageDecoder)
};
