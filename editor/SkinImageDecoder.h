#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

//==============================================================================
/** Decodes embedded skin images on a few worker threads, each image once however many editors
    ask for it, and hands the images over on the message thread. Every decoded image also goes
    into the framework's image cache under the key juce::ImageCache::getFromMemory uses, so an
    image the cache still holds is never decoded again and other code finds it there.

    One per process, made on first use and deleted when the framework shuts down. It holds no
    image of its own: what nobody holds any more leaves with the cache's timeout. The workers
    exist only while there is something to decode; a decode that nobody waits for any more is
    dropped unless it has started, and the destructor joins the workers, so nothing of this
    library runs once the framework has shut down.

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

    /** The cached image for data if there is one; otherwise an empty image, and the image is
        decoded on a worker (once, however many clients ask) and handed to client on the message
        thread later. Never blocks. Message thread. */
    juce::Image getOrRequest (const void* data, int size, Client& client);

    /** Tells client nothing more. Decodes that no client waits for any more and that have not
        started are dropped; one under way finishes and goes into the cache. Never blocks.
        Message thread. */
    void removeClient (Client& client);

    /** Blocks until every requested decode has finished and the workers have ended, then hands
        the images over. Message thread; for tests and measurements. */
    void finishPendingDecodes();

    /** Decodes queued or under way. Message thread. */
    int getNumPendingDecodes() const;

    /** Clients that may still be told of an image (tests). Message thread. */
    int getNumClients() const noexcept { return (int) clients.size(); }

    /** Worker threads started and not yet joined (tests). Message thread. */
    int getNumWorkerThreads() const noexcept { return (int) workers.size(); }

    /** Joins the workers; a decode under way is finished first. Message thread. */
    ~SkinImageDecoder() override;

private:
    SkinImageDecoder();

    struct Job
    {
        const void* data = nullptr;
        int size = 0;
    };

    static juce::int64 cacheKeyFor (const void* data) noexcept;

    struct Decoded
    {
        const void* data = nullptr;
        juce::Image image;
    };

    void startWorkersIfNeeded();
    void joinIdleWorkers();
    void runWorker();
    void handleAsyncUpdate() override;

    // Shared with the workers, under mutex.
    mutable std::mutex mutex;
    std::condition_variable decodeFinished;
    std::deque<Job> queue;
    std::vector<Decoded> decoded;
    int decodesUnderWay = 0;
    int busyWorkers = 0;
    bool stopping = false;

    // Message thread only.
    std::map<const void*, std::vector<Client*>> waiting; // an entry per decode queued or under way
    std::vector<Client*> clients;
    std::vector<std::thread> workers;
    const int maxWorkers;

    static SkinImageDecoder* instance;

    JUCE_DECLARE_NON_COPYABLE (SkinImageDecoder)
};
