#pragma once

// Runs our command-line host on the built bundle, as a DAW would load it, and captures its output.
#include <array>
#include <sys/wait.h>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace dromlith::test
{
struct HostResult
{
    int exitCode = -1;
    std::string output;
};

/** Runs DromlithHost with the given arguments (the bundle is passed for you unless omitBundle). */
inline HostResult runHost (const std::string& arguments, bool omitBundle = false)
{
    std::string command = std::string ("\"") + DROMLITH_HOST_EXE + "\" ";
    if (! omitBundle)
        command += std::string ("--plugin \"") + DROMLITH_BUNDLE_DIR + "\" ";
    command += arguments + " 2>&1";

    HostResult result;
    if (auto* pipe = popen (command.c_str(), "r"))
    {
        std::array<char, 4096> chunk {};
        while (fgets (chunk.data(), (int) chunk.size(), pipe) != nullptr)
            result.output += chunk.data();
        const auto status = pclose (pipe);
        result.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    }
    return result;
}

/** A fresh folder for output files of one test. */
inline std::string makeTempFolder()
{
    std::string pattern = "/tmp/dromlith-binary-XXXXXX";
    return mkdtemp (pattern.data());
}
} // namespace dromlith::test
