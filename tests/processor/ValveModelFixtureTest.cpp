// The shipped models against the training tool: for each embedded text, the output of the model in
// its processor slot on the committed fixture input must equal the PyTorch output (full model with
// the input skip, zero initial state) within the bounds of FixtureTolerance.h on every
// instruction-set path. This checks the text
// format, the gate order, the slot mapping and the inference together.
#include "common/FixtureTolerance.h"
#include "processor/GuipluginAudioProcessor.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <iomanip>
#include <iostream>
#include <memory>
#include <vector>

#if __has_include(<BinaryData.h>)
 #include <BinaryData.h>
#endif

namespace
{
// A name's index here is its processor slot. The fixture file name and the embedded resource name
// are both built from it.
const char* const slotNames[] = { "A_96", "B_96", "C_96", "D_96", "E_96", "F_96" };

// Resolves to "<name>_fixture.json" under processor/fixtures in the test source directory, which
// is fixed at build time.
juce::File fixtureFile (const char* name)
{
    return juce::File (DROMLITH_TEST_SOURCE_DIR).getChildFile ("processor/fixtures").getChildFile (juce::String (name) + "_fixture.json");
}

// The resource is looked up as "<name>_json". A build without the BinaryData header treats every
// model as not embedded.
bool isEmbedded (const char* name)
{
   #if __has_include(<BinaryData.h>)
    int size = 0;
    return BinaryData::getNamedResource ((juce::String (name) + "_json").toRawUTF8(), size) != nullptr;
   #else
    juce::ignoreUnused (name);
    return false;
   #endif
}
} // namespace

TEST (ValveModelFixtures, ShippedModelsMatchThePyTorchOutput)
{
    // Counts both fixtures and embedded texts over all six slots. Only when none exist is the test
    // skipped; a partial set fails at the ASSERTs below.
    int present = 0;
    for (auto* name : slotNames)
        present += (fixtureFile (name).existsAsFile() ? 1 : 0) + (isEmbedded (name) ? 1 : 0);

    if (present == 0)
        GTEST_SKIP() << "neither model texts nor fixtures are in this build";

    auto processor = std::make_unique<GuipluginAudioProcessor>();

    for (int slot = 0; slot < 6; ++slot)
    {
        const auto* name = slotNames[slot];
        SCOPED_TRACE (name);
        // An ASSERT here ends the whole test at the first slot that is missing a text or a
        // fixture.
        ASSERT_TRUE (isEmbedded (name)) << "model text not embedded";
        ASSERT_TRUE (fixtureFile (name).existsAsFile()) << "fixture missing: " << fixtureFile (name).getFullPathName();

        const auto fixture = nlohmann::json::parse (fixtureFile (name).loadFileAsString().toStdString());
        // The fixture names its own model, which catches a fixture saved under the wrong slot's
        // name.
        EXPECT_EQ (fixture.at ("model").get<std::string>(), name);
        const auto input = fixture.at ("input").get<std::vector<float>>();
        const auto expected = fixture.at ("output").get<std::vector<float>>();
        ASSERT_EQ (input.size(), expected.size());
        ASSERT_GT (input.size(), 0u);

        for (auto path : { ValveKernels::Path::sse, ValveKernels::Path::avx2, ValveKernels::Path::avx512 })
        {
            if (! ValveKernels::isSupported (path))
                continue;

            SCOPED_TRACE (ValveKernels::table (path).name);

            for (int channel = 0; channel < 2; ++channel)
            {
                // Copy-constructs the slot's model, so the kernel path can be changed and state
                // advanced without touching the processor. Each path and channel then starts from
                // the same state.
                auto model = std::make_unique<ValveModel> (processor->getModel (channel, slot));
                ASSERT_TRUE (model->setKernelPath (path));

                std::vector<float> output (input.size());
                model->process (input.data(), output.data(), (int) input.size());

                const auto difference = dromlith::test::measureFixtureDifference (output, expected);
                EXPECT_LT (difference.maxErrorToPeak, dromlith::test::fixtureMaxErrorToPeakBound) << "channel " << channel;
                EXPECT_LT (difference.errorToSignal, dromlith::test::fixtureErrorToSignalBound) << "channel " << channel;

                // Only channel 0 is printed, to keep the log to one line per model and path.
                if (channel == 0)
                    std::cout << "  " << name << ", " << ValveKernels::table (path).name << ": max |error| "
                              << std::setprecision (3) << difference.maxError << ", ESR " << difference.errorToSignal << std::endl;
            }
        }
    }
}
