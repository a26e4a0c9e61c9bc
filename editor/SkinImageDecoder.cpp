#include "editor/SkinImageDecoder.h"

#include <algorithm>

SkinImageDecoder* SkinImageDecoder::instance = nullptr;

SkinImageDecoder::SkinImageDecoder()
    // A few cores at most: the host plays audio meanwhile, and the largest strip alone takes
    // most of the time anyway.
    : maxWorkers (juce::jlimit (1, 4, juce::SystemStats::getNumCpus() - 1))
{
}

SkinImageDecoder::~SkinImageDecoder()
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        stopping = true;
        queue.clear();
    }

    for (auto& worker : workers)
        worker.join();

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

juce::int64 SkinImageDecoder::cacheKeyFor (const void* data) noexcept
{
    // The key juce::ImageCache::getFromMemory files the image under.
    return (juce::int64) (juce::pointer_sized_int) data;
}

juce::Image SkinImageDecoder::findCached (const void* data)
{
    return juce::ImageCache::getFromHashCode (cacheKeyFor (data));
}

juce::Image SkinImageDecoder::getOrRequest (const void* data, int size, Client& client)
{
    if (auto cached = findCached (data); cached.isValid())
        return cached;

    if (std::find (clients.begin(), clients.end(), &client) == clients.end())
        clients.push_back (&client);

    auto& waiters = waiting[data];

    if (std::find (waiters.begin(), waiters.end(), &client) == waiters.end())
        waiters.push_back (&client);

    if (waiters.size() == 1)
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            queue.push_back ({ data, size });
        }

        startWorkersIfNeeded();
    }

    return {};
}

void SkinImageDecoder::removeClient (Client& client)
{
    clients.erase (std::remove (clients.begin(), clients.end(), &client), clients.end());

    for (auto it = waiting.begin(); it != waiting.end();)
    {
        auto& waiters = it->second;
        waiters.erase (std::remove (waiters.begin(), waiters.end(), &client), waiters.end());

        if (waiters.empty())
        {
            const std::lock_guard<std::mutex> lock (mutex);
            const auto data = it->first;
            const auto queued = std::find_if (queue.begin(), queue.end(), [data] (const Job& j) { return j.data == data; });

            if (queued != queue.end())
            {
                queue.erase (queued);
                it = waiting.erase (it);
                continue;
            }
        }

        ++it;
    }
}

void SkinImageDecoder::finishPendingDecodes()
{
    {
        std::unique_lock<std::mutex> lock (mutex);
        decodeFinished.wait (lock, [this] { return queue.empty() && decodesUnderWay == 0 && busyWorkers == 0; });
    }

    handleUpdateNowIfNeeded();
    joinIdleWorkers();
}

int SkinImageDecoder::getNumPendingDecodes() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return (int) queue.size() + decodesUnderWay;
}

void SkinImageDecoder::startWorkersIfNeeded()
{
    joinIdleWorkers();

    const std::lock_guard<std::mutex> lock (mutex);

    while (busyWorkers < maxWorkers && busyWorkers < (int) queue.size() + decodesUnderWay)
    {
        ++busyWorkers;
        workers.emplace_back ([this] { runWorker(); });
    }
}

void SkinImageDecoder::joinIdleWorkers()
{
    {
        const std::lock_guard<std::mutex> lock (mutex);

        // Only when every worker has left its loop: then each join returns at once.
        if (busyWorkers > 0)
            return;
    }

    for (auto& worker : workers)
        worker.join();

    workers.clear();
}

void SkinImageDecoder::runWorker()
{
    for (;;)
    {
        Job job;

        {
            const std::lock_guard<std::mutex> lock (mutex);

            if (stopping || queue.empty())
            {
                --busyWorkers;
                decodeFinished.notify_all();
                break;
            }

            // The largest first: the last one to finish decides when the skin is complete.
            const auto largest = std::max_element (queue.begin(), queue.end(),
                                                   [] (const Job& a, const Job& b) { return a.size < b.size; });
            job = *largest;
            queue.erase (largest);
            ++decodesUnderWay;
        }

        auto image = juce::ImageFileFormat::loadFrom (job.data, (size_t) job.size);

        {
            const std::lock_guard<std::mutex> lock (mutex);
            decoded.push_back ({ job.data, std::move (image) });
            --decodesUnderWay;
        }

        decodeFinished.notify_all();
        triggerAsyncUpdate();
    }

    // Lets the message thread join this thread.
    triggerAsyncUpdate();
}

void SkinImageDecoder::handleAsyncUpdate()
{
    std::vector<Decoded> arrived;

    {
        const std::lock_guard<std::mutex> lock (mutex);
        arrived.swap (decoded);
    }

    for (auto& item : arrived)
    {
        if (item.image.isValid())
            juce::ImageCache::addImageToCache (item.image, cacheKeyFor (item.data));

        const auto entry = waiting.find (item.data);

        if (entry == waiting.end())
            continue;

        const auto waiters = entry->second;
        waiting.erase (entry);

        // A client may go (or ask again) while an earlier one is told.
        for (auto* client : waiters)
            if (std::find (clients.begin(), clients.end(), client) != clients.end())
                client->skinImageArrived (item.data, item.image);
    }

    joinIdleWorkers();
}
