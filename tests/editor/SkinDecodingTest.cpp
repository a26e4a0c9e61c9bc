// The skin's images come from worker threads: an editor that is never shown decodes nothing,
// editors (and the decoder itself) may go while decodes run, each image is decoded once however
// quickly an editor is closed and reopened, the skin leaves memory after the last editor even
// when no message is dispatched, without threads it is decoded on the message thread, and the
// skin that arrives is the one a synchronous decode gives.
#include "common/ImageHelpers.h"
#include "editor/EditorTestSupport.h"
#include "editor/SkinImageDecoder.h"

#include <BinaryData.h>
#include <cstring>
#include <iterator>
#include <gtest/gtest.h>

using namespace dromlith::test;

namespace
{
// Every image the editor shows or holds, as the framework's cache keys them.
const std::pair<const char*, int> skinResources[] = {
    { BinaryData::Base_IMAGE_png, BinaryData::Base_IMAGE_pngSize },
    { BinaryData::Butter_Chicken_Knob_png, BinaryData::Butter_Chicken_Knob_pngSize },
    { BinaryData::Middle_Knob_png, BinaryData::Middle_Knob_pngSize },
    { BinaryData::Right_Output_Knob_png, BinaryData::Right_Output_Knob_pngSize },
    { BinaryData::Input_adj_png, BinaryData::Input_adj_pngSize },
    { BinaryData::Output_adj_png, BinaryData::Output_adj_pngSize },
    { BinaryData::_2k_to_20k_png, BinaryData::_2k_to_20k_pngSize },
    { BinaryData::_20hz_to_2k_png, BinaryData::_20hz_to_2k_pngSize },
    { BinaryData::valve_ani_png, BinaryData::valve_ani_pngSize },
    { BinaryData::VU_right_png, BinaryData::VU_right_pngSize },
    { BinaryData::_6_T_Off7_T_On_png, BinaryData::_6_T_Off7_T_On_pngSize },
    { BinaryData::_1_P1_Off2_P1_On_png, BinaryData::_1_P1_Off2_P1_On_pngSize },
    { BinaryData::_3_P2_Off4_P2_On_png, BinaryData::_3_P2_Off4_P2_On_pngSize },
    { BinaryData::switch_Off_On_png, BinaryData::switch_Off_On_pngSize },
    { BinaryData::link_button_png, BinaryData::link_button_pngSize },
    { BinaryData::UltraX_png, BinaryData::UltraX_pngSize },
    { BinaryData::Light_Bulb_Off_On_png, BinaryData::Light_Bulb_Off_On_pngSize },
    { BinaryData::Website_Logo_png, BinaryData::Website_Logo_pngSize },
};

int numCached()
{
    int n = 0;
    for (const auto& [data, size] : skinResources)
        n += SkinImageDecoder::findCached (data).isValid() ? 1 : 0;
    return n;
}

// Lets running decodes end and empties the image cache, as at the first opening in a session.
void startCold()
{
    if (auto* decoder = SkinImageDecoder::getInstanceIfExists())
        decoder->finishPendingDecodes();

    juce::ImageCache::releaseUnusedImages();
    ASSERT_EQ (numCached(), 0);
}

int numPendingDecodes()
{
    auto* decoder = SkinImageDecoder::getInstanceIfExists();
    return decoder != nullptr ? decoder->getNumPendingDecodes() : 0;
}

// Decodes of each image started so far in this process.
std::vector<int> decodesStarted()
{
    std::vector<int> counts;
    for (const auto& [data, size] : skinResources)
        counts.push_back (SkinImageDecoder::getInstance().getNumDecodesStarted (data));
    return counts;
}

// Threads of this process that decode the skin now.
int numDecodingThreads()
{
    int n = 0;
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        n += task.getChildFile ("comm").loadFileAsString().trim() == SkinImageDecoder::decodingThreadName ? 1 : 0;
    return n;
}

bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds() || a.getFormat() != b.getFormat())
        return false;

    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly), pb (b, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < a.getHeight(); ++y)
        if (std::memcmp (pa.getLinePointer (y), pb.getLinePointer (y), (size_t) (a.getWidth() * pa.pixelStride)) != 0)
            return false;

    return true;
}

class SkinDecodingTest : public EditorFixture
{
protected:
    std::unique_ptr<GuipluginAudioProcessorEditor> makeEditor()
    {
        auto e = std::make_unique<GuipluginAudioProcessorEditor> (*processor);
        e->setSize (892, 359);
        return e;
    }

    // Painted once: the skin is asked for, and the images go to the workers.
    std::unique_ptr<GuipluginAudioProcessorEditor> makePaintedEditor()
    {
        auto e = makeEditor();
        snapshotOf (*e);
        return e;
    }
};
} // namespace

TEST (SkinImageDecoding, GivesTheFrameworksPixelsAndStopsWhenAsked)
{
    for (const auto& [data, size] : skinResources)
    {
        const auto expected = juce::ImageFileFormat::loadFrom (data, (size_t) size);
        EXPECT_TRUE (samePixels (SkinImageDecoder::decode (data, (size_t) size), expected)) << size;

        // Asked to stop after a few rows: nothing comes back.
        int rowsRead = 0;
        EXPECT_FALSE (SkinImageDecoder::decode (data, (size_t) size, [&rowsRead] { return ++rowsRead > 3; }).isValid());
        EXPECT_EQ (rowsRead, 4);
    }

    // Data in the heap is read as well, and left as it was (the embedded data's pages are given back
    // to the system once read; these must not be).
    const juce::MemoryBlock copy (BinaryData::Light_Bulb_Off_On_png, (size_t) BinaryData::Light_Bulb_Off_On_pngSize);
    EXPECT_TRUE (samePixels (SkinImageDecoder::decode (copy.getData(), copy.getSize()),
                             juce::ImageFileFormat::loadFrom (BinaryData::Light_Bulb_Off_On_png, copy.getSize())));
    EXPECT_EQ (std::memcmp (copy.getData(), BinaryData::Light_Bulb_Off_On_png, copy.getSize()), 0);

    // Damaged data gives nothing, as the framework's reader does.
    const juce::MemoryBlock truncated (BinaryData::UltraX_png, (size_t) BinaryData::UltraX_pngSize / 2);
    EXPECT_FALSE (SkinImageDecoder::decode (truncated.getData(), truncated.getSize()).isValid());
    EXPECT_FALSE (SkinImageDecoder::decode ("not an image", 12).isValid());
}

TEST_F (SkinDecodingTest, EditorsBuiltAndThrownAwayDecodeNothing)
{
    startCold();

    // As a host asks whether there is an editor: built, never shown, destroyed, again and again.
    for (int i = 0; i < 3; ++i)
    {
        auto e = makeEditor();
        EXPECT_FALSE (e->isSkinComplete());
        EXPECT_EQ (numPendingDecodes(), 0);
    }

    runMessageLoopFor (20);
    EXPECT_EQ (numPendingDecodes(), 0);
    EXPECT_EQ (numCached(), 0);
}

TEST_F (SkinDecodingTest, EditorsAndTheDecoderGoingWhileDecodingLeaveTheSkinWhole)
{
    // The look with every image decoded on the message thread, as the framework's cache does it.
    startCold();
    std::vector<juce::Image> heldSynchronously;
    for (const auto& [data, size] : skinResources)
        heldSynchronously.push_back (juce::ImageCache::getFromMemory (data, size));

    const auto synchronousLook = [&]
    {
        auto e = makeEditor();
        EXPECT_TRUE (e->isSkinComplete());
        return snapshotOf (*e);
    }();
    heldSynchronously.clear();

    // An editor painted once (every image goes to the workers) and destroyed at once; the decoder
    // may not hand it anything afterwards.
    startCold();
    auto painted = makePaintedEditor();
    EXPECT_EQ (numPendingDecodes(), (int) std::size (skinResources)) << "the paint did not ask for every image";
    painted.reset();
    EXPECT_EQ (SkinImageDecoder::getInstance().getNumClients(), 0);
    runMessageLoopFor (20);

    // The decoder itself deleted while a strip is being decoded, as at the framework's shutdown
    // before the library is unloaded: the decodes stop, and no decoding thread is left.
    startCold();
    auto e = makePaintedEditor();
    ASSERT_TRUE (runMessageLoopUntil ([] { return SkinImageDecoder::getInstance().getNumDecodesUnderWay() > 0; }, 60000));
    delete SkinImageDecoder::getInstanceIfExists();
    EXPECT_EQ (SkinImageDecoder::getInstanceIfExists(), nullptr);
    EXPECT_EQ (numDecodingThreads(), 0);
    e.reset();

    // A new editor, shown, gets the whole skin through a new decoder, drawn as the synchronous one.
    juce::ImageCache::releaseUnusedImages();
    e = makeEditor();
    e->addToDesktop (0);
    e->setVisible (true);
    ASSERT_TRUE (waitForWholeSkin (*e));
    e->removeFromDesktop();
    EXPECT_TRUE (samePixels (snapshotOf (*e), synchronousLook));

    // Once the editor is gone, the workers are too.
    e.reset();
    SkinImageDecoder::getInstance().finishPendingDecodes();
    EXPECT_EQ (SkinImageDecoder::getInstance().getNumWorkerThreads(), 0);
    EXPECT_EQ (numDecodingThreads(), 0);
}

TEST_F (SkinDecodingTest, AnEditorClosedAndReopenedWhileDecodingDecodesEachImageOnce)
{
    startCold();
    const auto before = decodesStarted();

    auto e = makePaintedEditor();
    ASSERT_TRUE (runMessageLoopUntil ([] { return SkinImageDecoder::getInstance().getNumDecodesUnderWay() > 0; }, 60000));
    e.reset();
    e = makePaintedEditor();
    ASSERT_TRUE (waitForWholeSkin (*e));

    const auto after = decodesStarted();
    for (size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ (after[i], before[i] + 1) << "image " << i;
}

TEST_F (SkinDecodingTest, TheSkinLeavesMemoryAfterTheLastEditorWithoutAnyMessage)
{
    startCold();
    auto e = makePaintedEditor();
    ASSERT_TRUE (waitForWholeSkin (*e));
    auto second = makePaintedEditor();
    EXPECT_TRUE (second->isSkinComplete());

    // One of two closed: nothing is planned yet.
    e.reset();
    EXPECT_FALSE (SkinImageDecoder::getInstance().isReleasePlanned());

    // Reopened soon after the last one closed: the skin is still there, and stays.
    second.reset();
    EXPECT_TRUE (SkinImageDecoder::getInstance().isReleasePlanned());
    e = makePaintedEditor();
    EXPECT_TRUE (e->isSkinComplete());
    EXPECT_FALSE (SkinImageDecoder::getInstance().isReleasePlanned());

    // Closed for good, and the message thread dispatches nothing (a host that keeps the
    // plug-in's view after closing it): the images still leave the cache, and with them memory.
    e.reset();
    for (int i = 0; i < 600 && numCached() > 0; ++i)
        juce::Thread::sleep (50);

    EXPECT_EQ (numCached(), 0);
}

TEST_F (SkinDecodingTest, WithoutThreadsTheSkinIsDecodedOnTheMessageThread)
{
    delete SkinImageDecoder::getInstanceIfExists();
    startCold();
    SkinImageDecoder::refuseThreadsForTests (true);

    auto e = makePaintedEditor();
    EXPECT_EQ (SkinImageDecoder::getInstance().getNumWorkerThreads(), 0);
    EXPECT_TRUE (waitForWholeSkin (*e));
    EXPECT_EQ (numDecodingThreads(), 0);
    e.reset();

    // The release needs no thread either.
    EXPECT_TRUE (runMessageLoopUntil ([] { return numCached() == 0; }, 60000));

    SkinImageDecoder::refuseThreadsForTests (false);
    delete SkinImageDecoder::getInstanceIfExists();
}
