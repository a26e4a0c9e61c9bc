// The skin's film strips come from worker threads: an editor that is never shown decodes nothing,
// editors (and the decoder itself) may go while decodes run, and the skin that arrives is the one
// a synchronous decode gives.
#include "common/ImageHelpers.h"
#include "editor/EditorTestSupport.h"
#include "editor/SkinImageDecoder.h"

#include <BinaryData.h>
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

class SkinDecodingTest : public EditorFixture
{
protected:
    std::unique_ptr<GuipluginAudioProcessorEditor> makeEditor()
    {
        auto e = std::make_unique<GuipluginAudioProcessorEditor> (*processor);
        e->setSize (892, 359);
        return e;
    }
};
} // namespace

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

    // An editor painted once (the strips go to the workers) and destroyed at once; the decoder
    // may not hand it anything afterwards.
    startCold();
    snapshotOf (*makeEditor());
    EXPECT_GT (numPendingDecodes() + numCached(), 0) << "the paint asked for nothing";
    EXPECT_EQ (SkinImageDecoder::getInstance().getNumClients(), 0);
    runMessageLoopFor (20);

    // The decoder itself deleted while decoding, as at the framework's shutdown before the
    // library is unloaded: it waits for its workers.
    auto e = makeEditor();
    snapshotOf (*e);
    e.reset();
    delete SkinImageDecoder::getInstanceIfExists();
    EXPECT_EQ (SkinImageDecoder::getInstanceIfExists(), nullptr);

    // A new editor, shown, gets the whole skin through a new decoder, drawn as the synchronous one.
    juce::ImageCache::releaseUnusedImages();
    e = makeEditor();
    e->addToDesktop (0);
    e->setVisible (true);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return e->isSkinComplete(); }, 60000));
    e->removeFromDesktop();

    const auto asyncLook = snapshotOf (*e);
    ASSERT_EQ (asyncLook.getBounds(), synchronousLook.getBounds());

    int differentPixels = 0;
    for (int y = 0; y < asyncLook.getHeight(); ++y)
        for (int x = 0; x < asyncLook.getWidth(); ++x)
            differentPixels += asyncLook.getPixelAt (x, y) != synchronousLook.getPixelAt (x, y) ? 1 : 0;

    EXPECT_EQ (differentPixels, 0);

    // Once the editor is gone, the workers are too.
    e.reset();
    SkinImageDecoder::getInstance().finishPendingDecodes();
    EXPECT_EQ (SkinImageDecoder::getInstance().getNumWorkerThreads(), 0);
}
