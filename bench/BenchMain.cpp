// Entry point of the benchmark executable: a private HOME (constructing a processor writes the
// "Default" preset under ~/Documents) and JUCE's GUI and message manager, as a host provides them.
#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <string>

int main (int argc, char** argv)
{
    std::string homeTemplate = "/tmp/dromlith-bench-home-XXXXXX";
    if (auto* home = mkdtemp (homeTemplate.data()))
        setenv ("HOME", home, 1);
    else
        return 2;

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    {
        juce::ScopedJuceInitialiser_GUI juce;
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        juce::DeletedAtShutdown::deleteAll();
    }

    juce::File (homeTemplate).deleteRecursively();
    return 0;
}
