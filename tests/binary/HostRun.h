#pragma once

// Runs our command-line host on the built bundle, as a DAW would load it, and captures its output.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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

/** runProgram, also giving the peak resident memory of the program (with any children it waited
    for) in kilobytes; -1 when it could not be started. */
inline HostResult runProgramMeasuringMemory (const std::string& program, const std::string& arguments, long& peakKilobytes)
{
    peakKilobytes = -1;
    std::string pattern = "/tmp/dromlith-output-XXXXXX";
    const auto fd = mkstemp (pattern.data());
    HostResult result;

    if (fd < 0)
        return result;

    const auto pid = fork();

    if (pid == 0)
    {
        dup2 (fd, 1);
        dup2 (fd, 2);
        const std::string command = "exec \"" + program + "\" " + arguments;
        execl ("/bin/sh", "sh", "-c", command.c_str(), (char*) nullptr);
        _exit (127);
    }

    int status = 0;
    struct rusage usage {};

    if (pid > 0 && wait4 (pid, &status, 0, &usage) == pid)
    {
        result.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
        peakKilobytes = usage.ru_maxrss;
    }

    close (fd);
    std::ifstream in (pattern);
    result.output.assign (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>());
    unlink (pattern.c_str());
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
