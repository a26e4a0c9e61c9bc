// The model runner used to check trained models: the committed fixtures through it on every path
// this machine has, and its refusals.
#include "binary/HostRun.h"
#include "common/FixtureTolerance.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using dromlith::test::makeTempFolder;
using dromlith::test::runProgram;

namespace
{
// Fixture JSON files and model files are both looked up under this root, so the test always reads
// the committed copies.
const std::string repo = DROMLITH_REPO_DIR;

// Writes raw float32 samples in this machine's byte order, with no header; the model runner reads
// and writes this format.
void writeSamples (const std::string& path, const std::vector<float>& samples)
{
    std::ofstream out (path, std::ios::binary);
    out.write (reinterpret_cast<const char*> (samples.data()), (std::streamsize) (samples.size() * sizeof (float)));
}

// Reads raw float32 samples back. Trailing bytes that do not fill a float are dropped: 10 bytes
// give 2 samples. A missing file gives an empty vector, which the size assertion in the test then
// rejects.
std::vector<float> readSamples (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    const std::vector<char> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    std::vector<float> samples (bytes.size() / sizeof (float));
    std::memcpy (samples.data(), bytes.data(), samples.size() * sizeof (float));
    return samples;
}
} // namespace

TEST (ModelRun, FixturesMatchOnEveryPath)
{
    const auto folder = makeTempFolder();

    // Each name selects both tests/processor/fixtures/<name>_fixture.json and
    // resources/models/<name>.json.
    for (const std::string name : { "A_96", "D_96", "F_96" })
    {
        SCOPED_TRACE (name);
        std::ifstream fixtureFile (repo + "/tests/processor/fixtures/" + name + "_fixture.json");
        ASSERT_TRUE (fixtureFile.good());
        const auto fixture = nlohmann::json::parse (fixtureFile);
        const auto input = fixture.at ("input").get<std::vector<float>>();
        const auto expected = fixture.at ("output").get<std::vector<float>>();
        // The input is written once per fixture and shared by every path, while out.f32 is
        // overwritten by each run.
        writeSamples (folder + "/in.f32", input);

        int pathsRun = 0;
        for (const std::string path : { "sse", "avx2", "avx512" })
        {
            SCOPED_TRACE (path);
            const auto r = runProgram (DROMLITH_MODEL_RUN_EXE, "\"" + repo + "/resources/models/" + name + ".json\" \"" + folder
                                                                   + "/in.f32\" \"" + folder + "/out.f32\" --path " + path);
            // A path is skipped only when the runner fails and says "cannot run". Any other
            // failure reaches the assertion below.
            if (r.exitCode != 0 && r.output.find ("cannot run") != std::string::npos)
                continue;

            ASSERT_EQ (r.exitCode, 0) << r.output;
            const auto output = readSamples (folder + "/out.f32");
            // The length is checked first because measureFixtureDifference compares only up to the
            // shorter vector, so a truncated output would otherwise pass.
            ASSERT_EQ (output.size(), expected.size());

            const auto difference = dromlith::test::measureFixtureDifference (output, expected);
            EXPECT_LT (difference.maxErrorToPeak, dromlith::test::fixtureMaxErrorToPeakBound);
            EXPECT_LT (difference.errorToSignal, dromlith::test::fixtureErrorToSignalBound);
            ++pathsRun;
        }
        // This stops a fixture from passing when every path was skipped.
        EXPECT_GE (pathsRun, 1);
    }
}

TEST (ModelRun, RefusesBadArguments)
{
    const auto folder = makeTempFolder();
    // Two samples make an 8-byte input, a whole number of float32.
    writeSamples (folder + "/in.f32", { 0.1f, 0.2f });
    {
        std::ofstream odd (folder + "/odd.f32", std::ios::binary);
        // Five bytes cannot be divided into 4-byte floats, so the runner must refuse this input.
        odd << "abcde";
    }
    {
        std::ofstream broken (folder + "/broken.json");
        // This is truncated JSON, so the model file can be read but not loaded.
        broken << "{\"model_data\": ";
    }
    const auto model = "\"" + repo + "/resources/models/D_96.json\"";

    struct Case
    {
        std::string arguments, message;
    };
    // Each case pairs its arguments with a message fragment. The last case fails because the
    // folder "no/such" does not exist, so the output cannot be created.
    const Case cases[] = {
        { "", "usage" },
        { "\"" + folder + "/missing.json\" " + folder + "/in.f32 " + folder + "/out.f32", "cannot read" },
        { model + " " + folder + "/odd.f32 " + folder + "/out.f32", "whole number of float32" },
        { "\"" + folder + "/broken.json\" " + folder + "/in.f32 " + folder + "/out.f32", "cannot load" },
        { model + " " + folder + "/in.f32 " + folder + "/out.f32 --path neon", "unknown path" },
        { model + " " + folder + "/in.f32 " + folder + "/no/such/out.f32", "cannot write" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.arguments);
        const auto r = runProgram (DROMLITH_MODEL_RUN_EXE, c.arguments);
        EXPECT_EQ (r.exitCode, 1);
        EXPECT_NE (r.output.find (c.message), std::string::npos) << r.output;
    }
}
