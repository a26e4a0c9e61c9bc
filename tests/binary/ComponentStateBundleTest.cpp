// The plug-in's own part of a project (its VST3 component state) as a host hands it over: the
// framework's wrapper ends it with a trailer ("JUCEPrivateData") that holds the host's Bypass.
// Damaged or crafted data must load nothing, fast and without a crash; valid data must load
// exactly as saved.
#include "binary/HostRun.h"
#include "binary/TreeBytes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <map>
#include <sstream>

using namespace dromlith::test;

namespace
{
const std::string trailerMagic = "JUCEPrivateData";

/** The trailer the wrapper writes: zeros, the private data, its size, the magic. */
std::string trailer (const std::string& privateData, std::uint64_t sizeField)
{
    return std::string (8, '\0') + privateData + int64LittleEndian (sizeField) + trailerMagic;
}

/** The private tree: type "JUCEPrivateData", then the given property count and properties, then
    the given child count. */
std::string privateTree (std::int64_t numProperties, const std::string& properties, std::int64_t numChildren = 0)
{
    return trailerMagic + '\0' + compressedInt (numProperties) + properties + compressedInt (numChildren);
}

const std::string bypassOn = "Bypass" + std::string (1, '\0') + boolVar (true);

/** The plug-in's own bytes of a saved component state: all before the wrapper's trailer. */
std::string ownPart (const std::string& state)
{
    std::uint64_t privateSize = 0;
    std::memcpy (&privateSize, state.data() + state.size() - trailerMagic.size() - 8, 8);
    return state.substr (0, state.size() - trailerMagic.size() - 16 - (size_t) privateSize);
}

/** Byte offsets where a and b differ (a shorter one differs from its end on). */
std::vector<size_t> differences (const std::string& a, const std::string& b)
{
    std::vector<size_t> at;
    for (size_t i = 0; i < std::max (a.size(), b.size()); ++i)
        if (i >= a.size() || i >= b.size() || a[i] != b[i])
            at.push_back (i);
    return at;
}

/** Whether a equals b but for bytes within 8 of offset (the one value a flipped bit hit). */
bool equalButNear (const std::string& a, const std::string& b, size_t offset)
{
    for (const auto i : differences (a, b))
        if (i + 8 < offset || i > offset + 8)
            return false;
    return true;
}

// Host runs with a private HOME, so that no run touches the user's presets or settings.
class PrivateHomeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        home = makeTempFolder();
        setenv ("HOME", home.c_str(), 1);
        setenv ("DROMLITH3_SETTINGS_DIR", (home + "/common-settings").c_str(), 1);
    }

    void TearDown() override { std::system (("rm -rf '" + home + "'").c_str()); }

    std::string home;
};

class ComponentStateBundleTest : public PrivateHomeTest
{
protected:
    void SetUp() override
    {
        PrivateHomeTest::SetUp();

        // What was saved (with and without the host's Bypass), and what the plug-in holds before
        // each load: different values everywhere, so that a load that changed anything shows.
        const std::string saved = "--set driveKnob=0.7 --set lpKnob=12000 --set typeP1button=1 --set outputKnob=0.3";
        state = saveComponentState (saved + " --set Bypass=1");
        stateWithoutBypass = saveComponentState (saved);
        before = saveComponentState ("--set driveKnob=0.2 --set hpKnob=200 --set ultraButton=1 --set intrimKnob=0.6");
        writeFile (home + "/before.bin", before);
    }

    std::string saveComponentState (const std::string& steps)
    {
        const auto file = home + "/saved.bin";
        const auto r = runHost (steps + " --save-component-state '" + file + "'");
        EXPECT_EQ (r.exitCode, 0) << r.output;
        return readFile (file);
    }

    /** Loads every case into one host, each from the state "before", and returns the component
        state after each load; fails a case that took 1 s or more. */
    std::map<std::string, std::string> loadEach (const std::map<std::string, std::string>& cases)
    {
        const auto folder = home + "/cases";
        std::system (("rm -rf '" + folder + "' && mkdir '" + folder + "'").c_str());

        for (const auto& [name, bytes] : cases)
            writeFile (folder + "/" + name, bytes);

        // A hang ends at the time limit, a crash ends the host: either fails the run.
        const auto r = runProgram ("timeout", std::string ("300 '") + DROMLITH_HOST_EXE + "' --plugin '" + DROMLITH_BUNDLE_DIR
                                                   + "' --load-component-state '" + home + "/before.bin' --try-component-states '"
                                                   + folder + "'");
        EXPECT_EQ (r.exitCode, 0) << r.output.substr (r.output.size() > 4000 ? r.output.size() - 4000 : 0);

        std::map<std::string, std::string> after;
        std::istringstream lines (r.output);

        for (std::string line; std::getline (lines, line);)
        {
            const auto colon = line.find (": loaded in ");
            if (colon == std::string::npos)
                continue;

            const auto name = line.substr (0, colon);
            const auto ms = std::stod (line.substr (colon + 12));
            EXPECT_LT (ms, 1000.0) << name;
            maxLoadMs = std::max (maxLoadMs, ms);
            loadMs[name] = ms;
            after[name] = readFile (folder + "/" + name + ".after");
        }

        EXPECT_EQ (after.size(), cases.size()) << "loads that did not finish";
        return after;
    }

    std::string state, stateWithoutBypass, before;
    double maxLoadMs = 0.0;
    std::map<std::string, double> loadMs;
};
} // namespace

TEST_F (ComponentStateBundleTest, SavedStatesKeepTheirFormatAndTheHostsBypass)
{
    ASSERT_GT (state.size(), 64u);
    ASSERT_NE (state, before);

    // The plug-in's tree, then the wrapper's trailer holding the Bypass, which is all that differs.
    EXPECT_EQ (state.substr (0, 9), "Dromlith3");
    EXPECT_EQ (state, ownPart (state) + trailer (privateTree (1, bypassOn), 29));
    EXPECT_EQ (differences (state, stateWithoutBypass).size(), 1u);

    const auto after = loadEach ({ { "saved", state }, { "saved-without-bypass", stateWithoutBypass } });
    EXPECT_EQ (after.at ("saved"), state);
    EXPECT_EQ (after.at ("saved-without-bypass"), stateWithoutBypass);
}

TEST_F (ComponentStateBundleTest, CraftedTrailersLoadNothingAndReturnQuickly)
{
    const auto own = ownPart (state);
    const auto tree = privateTree (1, bypassOn);
    const auto withSize = [&] (const std::string& privateData, std::uint64_t size) { return own + trailer (privateData, size); };
    const auto withTrailer = [&] (const std::string& privateData) { return withSize (privateData, privateData.size()); };
    const auto arrayBypass = [] (std::int64_t count)
    {
        const auto items = compressedInt (count) + boolVar (true);
        return "Bypass" + std::string (1, '\0') + compressedInt ((std::int64_t) items.size() + 1) + '\x07' + items;
    };
    const auto maxInt = (std::int64_t) std::numeric_limits<std::int32_t>::max();

    // Loads that nothing in them can be trusted for leave the state as it was ("before").
    const std::map<std::string, std::string> damaged {
        { "size-equal-to-the-data", withSize (tree, own.size() + tree.size() + 31) },
        { "size-beyond-the-data", withSize (tree, own.size() + tree.size() + 1000) },
        { "size-2^31-1", withSize (tree, (std::uint64_t) maxInt) },
        { "size-2^63-1", withSize (tree, (std::uint64_t) std::numeric_limits<std::int64_t>::max()) },
        { "size-2^64-1", withSize (tree, std::numeric_limits<std::uint64_t>::max()) },
        { "size-one-short", withSize (tree, tree.size() - 1) },
        { "property-count-2^31-1", withTrailer (privateTree (maxInt, bypassOn)) },
        { "property-count-negative", withTrailer (privateTree (-maxInt, bypassOn)) },
        { "child-count-2^31-1", withTrailer (privateTree (1, bypassOn, maxInt)) },
        { "child-count-negative", withTrailer (privateTree (1, bypassOn, -maxInt)) },
        { "array-count-2^31-1", withTrailer (privateTree (1, arrayBypass (maxInt))) },
        { "array-count-negative", withTrailer (privateTree (1, arrayBypass (-maxInt))) },
        { "private-tree-cut-short", withTrailer (tree.substr (0, tree.size() - 1)) },
        { "private-tree-of-another-type", withTrailer ("Another" + tree.substr (trailerMagic.size())) },
        { "magic-alone", trailerMagic },
        { "size-and-magic-alone", int64LittleEndian (0) + trailerMagic },
        { "empty", "" },
    };

    for (const auto& [name, after] : loadEach (damaged))
        EXPECT_EQ (after, before) << name;

    // The plug-in's own part stays readable when the trailer is empty or not recognised as one; the
    // host's Bypass then stays as it was (off).
    const auto kept = loadEach ({ { "size-0", withTrailer ("") }, { "magic-cut-short", state.substr (0, state.size() - 4) } });
    EXPECT_EQ (kept.at ("size-0"), stateWithoutBypass);
    EXPECT_EQ (kept.at ("magic-cut-short"), stateWithoutBypass);
    RecordProperty ("slowest_load_ms", std::to_string (maxLoadMs));
}

// The framework's reader sets each property by a search through those before it (and sorts each
// new name into its string pool): a state of 100,000 extra properties took seconds to load. Far
// more properties or trees than any state of ours holds are damage: nothing loads, at once.
TEST_F (ComponentStateBundleTest, StatesWithManyPropertiesLoadNothingAndReturnQuickly)
{
    const auto own = ownPart (state);
    const auto typeEnd = own.find ('\0') + 1;
    ASSERT_EQ (own.substr (0, typeEnd), std::string ("Dromlith3") + '\0');

    // Names in no order, as the pool sorts them in; each with a bool value (100,000 take 900 kB).
    auto properties = [] (int count)
    {
        std::string out;
        for (int i = 0; i < count; ++i)
            out += "p" + std::to_string ((std::int64_t) i * 7919 % count) + '\0' + boolVar (true);
        return out;
    };

    // Our tree with the extra properties in front of its own (after the type comes the count of
    // its properties, a few, as a one-byte compressed integer).
    ASSERT_EQ (own[typeEnd], '\x01');
    auto ownWithExtra = [&] (int extra)
    {
        const auto count = (unsigned char) own[typeEnd + 1];
        return own.substr (0, typeEnd) + compressedInt (count + extra) + properties (extra) + own.substr (typeEnd + 2);
    };
    auto withPrivate = [&] (int extra)
    {
        const auto tree = privateTree (extra + 1, bypassOn + properties (extra));
        return own + trailer (tree, tree.size());
    };

    // A tree of 2,000 children with 2 properties each (4,001 in all).
    std::string manyTrees = std::string ("Dromlith3") + '\0' + compressedInt (0) + compressedInt (2000);
    for (int i = 0; i < 2000; ++i)
        manyTrees += std::string ("PARAM") + '\0' + compressedInt (2) + "id" + '\0' + stringVar ("x" + std::to_string (i))
                   + "value" + '\0' + doubleVar (1.0) + compressedInt (0);

    const std::map<std::string, std::string> cases {
        { "own-100000", ownWithExtra (100000) },
        { "own-200000", ownWithExtra (200000) },
        { "own-200000-with-trailer", ownWithExtra (200000) + trailer (privateTree (1, bypassOn), 29) },
        { "private-100000", withPrivate (100000) },
        { "private-200000", withPrivate (200000) },
        { "own-2000-trees", manyTrees },
    };

    // The same number of zero bytes, which the plug-in ignores at once: what the host's and the
    // wrapper's handling of so much data costs by itself.
    std::map<std::string, std::string> withZeros = cases;
    for (const auto& [name, bytes] : cases)
        withZeros["zeros-as-" + name] = std::string (bytes.size(), '\0');

    for (const auto& [name, after] : loadEach (withZeros))
    {
        // The wrapper's own trailer is read apart from our part: its Bypass may come in.
        if (name == "own-200000-with-trailer")
        {
            EXPECT_EQ (ownPart (after), ownPart (before)) << name;
        }
        else
        {
            EXPECT_EQ (after, before) << name;
        }
    }

    for (const auto& [name, ms] : loadMs)
        RecordProperty ("load_ms_" + name, std::to_string (ms));

    // A property count within the limit still loads as saved.
    EXPECT_EQ (loadEach ({ { "own-1000", ownWithExtra (1000) + trailer (privateTree (1, bypassOn), 29) } }).at ("own-1000"), state);
    RecordProperty ("slowest_load_ms", std::to_string (maxLoadMs));
}

TEST_F (ComponentStateBundleTest, SingleBitFlipsNearTheEndLoadTheStateOrNothing)
{
    ASSERT_GT (state.size(), 64u);
    std::map<std::string, std::string> cases;
    std::map<std::string, size_t> offsets;

    for (auto offset = state.size() - 64; offset < state.size(); ++offset)
        for (int bit = 0; bit < 8; ++bit)
        {
            auto flipped = state;
            flipped[offset] = (char) (flipped[offset] ^ (1 << bit));
            const auto name = "flip-" + std::to_string (offset) + "-" + std::to_string (bit);
            cases[name] = flipped;
            offsets[name] = offset;
        }

    int unchanged = 0, loaded = 0;

    for (const auto& [name, after] : loadEach (cases))
    {
        // Either nothing changed, or the saved state came in, at most with the one value the bit
        // hit read differently (a number of the last parameter, the Bypass), and with or without
        // the host's Bypass when the flip hid the trailer.
        const auto offset = offsets.at (name);
        const auto ok = after == before || equalButNear (after, state, offset) || equalButNear (after, stateWithoutBypass, offset);
        EXPECT_TRUE (ok) << name << ": differs from the saved state at " << ::testing::PrintToString (differences (after, state));
        (after == before ? unchanged : loaded)++;
    }

    // Both outcomes occur: the flips that damage the trailer load nothing.
    EXPECT_GT (unchanged, 0);
    EXPECT_GT (loaded, 0);
    RecordProperty ("slowest_load_ms", std::to_string (maxLoadMs));
}

// A crafted trailer that makes the framework's own wrapper read far outside the data (a
// segmentation fault): it passes only when the bundle was built from the patched wrapper.
TEST_F (ComponentStateBundleTest, TheBundleRunsThePatchedWrapper)
{
    const auto size = (std::uint64_t) std::numeric_limits<std::int64_t>::max();
    const auto after = loadEach ({ { "size-2^63-1", ownPart (state) + trailer (privateTree (1, bypassOn), size) } });
    EXPECT_EQ (after.at ("size-2^63-1"), before);
}

class HostStateCallsBundleTest : public PrivateHomeTest
{
};

// A host that loads states and switches processing off and on from its own thread while audio runs
// and the plug-in's timers run on the plug-in's own message thread, then with the editor open (the
// host's thread is then the message thread), then closed again: no deadlock, no crash.
TEST_F (HostStateCallsBundleTest, LoadingAndPreparingWhileProcessingNeverDeadlocks)
{
    const auto r = runProgram ("timeout", std::string ("120 '") + DROMLITH_HOST_EXE + "' --plugin '" + DROMLITH_BUNDLE_DIR
                                              + "' --state-rounds 12");

    ASSERT_EQ (r.exitCode, 0) << r.output;
    EXPECT_NE (r.output.find ("rounds with the editor never opened: 12"), std::string::npos) << r.output;
    EXPECT_NE (r.output.find ("rounds with the editor open: 12"), std::string::npos) << r.output;
    EXPECT_NE (r.output.find ("rounds after the editor closed: 12"), std::string::npos) << r.output;
}

// A host built on the framework makes its state and set-up calls from a worker thread holding its
// own message-thread lock, which parks its UI thread: once the editor has been open, that is the
// plug-in's message thread too. No call may wait for it (a wait that lasted 500 ms per call), with
// the editor never opened, open, closed, and with the UI thread busy 700 ms at a time.
TEST_F (HostStateCallsBundleTest, CallsFromAWorkerNeverWaitForTheHostsUiThread)
{
    const auto r = runProgram ("timeout", std::string ("120 '") + DROMLITH_HOST_EXE + "' --plugin '" + DROMLITH_BUNDLE_DIR
                                              + "' --state-call-times 3");
    ASSERT_EQ (r.exitCode, 0) << r.output;

    // "PHASE: host lock wait a / b / c ms; getState a / b / c ms; setState ...": the longest call.
    auto longest = [&r] (const std::string& phase, const std::string& call)
    {
        const auto line = r.output.find (phase + ": ");
        const auto at = r.output.find ("; " + call + " ", line);
        if (line == std::string::npos || at == std::string::npos || at > r.output.find ('\n', line))
            return -1.0;
        std::istringstream fields (r.output.substr (at + call.size() + 3));
        double least = 0.0, median = 0.0, most = 0.0;
        std::string slash;
        fields >> least >> slash >> median >> slash >> most;
        return most;
    };

    for (const auto* phase : { "editor never opened", "editor open", "editor open, UI thread busy", "editor closed",
                               "editor closed, UI thread busy" })
    {
        for (const auto* call : { "getState", "setState", "releaseResources" })
        {
            const auto ms = longest (phase, call);
            EXPECT_GE (ms, 0.0) << phase << " " << call << "\n" << r.output;
            EXPECT_LT (ms, 250.0) << phase << " " << call << "\n" << r.output;
        }
    }
}

// A validating host sets random normalised values on every parameter (switches get in-between
// ones such as 0.43), saves, sets others and restores: it must read back what it read before
// saving (within 0.1), and get the restored state back byte for byte.
TEST_F (HostStateCallsBundleTest, RandomNormalisedValuesComeBackAfterARestore)
{
    for (int seed = 1; seed <= 5; ++seed)
    {
        const auto r = runProgram ("timeout", std::string ("60 '") + DROMLITH_HOST_EXE + "' --plugin '" + DROMLITH_BUNDLE_DIR
                                                  + "' --restoration-check " + std::to_string (seed));
        EXPECT_EQ (r.exitCode, 0) << "seed " << seed << "\n" << r.output;
        EXPECT_NE (r.output.find ("restoration check, seed " + std::to_string (seed) + ": passed"), std::string::npos) << r.output;
    }
}
