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

/** Runs a program with the given (shell-quoted) arguments and captures stdout and stderr. */
inline HostResult runProgram (const std::string& program, const std::string& arguments)
{
    const std::string command = "\"" + program + "\" " + arguments + " 2>&1";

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

/** Runs DromlithHost with the given arguments (the bundle is passed for you unless omitBundle). */
inline HostResult runHost (const std::string& arguments, bool omitBundle = false)
{
    std::string all;
    if (! omitBundle)
        all += std::string ("--plugin \"") + DROMLITH_BUNDLE_DIR + "\" ";
    return runProgram (DROMLITH_HOST_EXE, all + arguments);
}

/** A fresh folder for output files of one test. */
inline std::string makeTempFolder()
{
    std::string pattern = "/tmp/dromlith-binary-XXXXXX";
    return mkdtemp (pattern.data());
}
} // namespace dromlith::test
