// Runs one model text through the plug-in's own inference, for checking trained models against
// the training tool: raw float32 samples in, raw float32 out, from zero state.
//
//   DromlithModelRun MODEL.json IN.f32 OUT.f32 [--path sse|avx2|avx512]
#include "processor/ValveModel.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{
int fail (const std::string& message)
{
    std::fprintf (stderr, "DromlithModelRun: %s\n", message.c_str());
    return 1;
}

bool readFile (const char* path, std::vector<char>& bytes)
{
    std::ifstream in (path, std::ios::binary);
    if (! in)
        return false;
    bytes.assign (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>());
    return ! in.bad();
}
} // namespace

int main (int argc, char** argv)
{
    // Accepts exactly three arguments, or five when the fourth is "--path"; with any other count,
    // or a different fourth word, it prints the usage line and exits with 1.
    if (argc != 4 && ! (argc == 6 && std::strcmp (argv[4], "--path") == 0))
        return fail ("usage: DromlithModelRun MODEL.json IN.f32 OUT.f32 [--path sse|avx2|avx512]");

    std::vector<char> text, input;
    if (! readFile (argv[1], text))
        return fail (std::string ("cannot read ") + argv[1]);
    if (! readFile (argv[2], input))
        return fail (std::string ("cannot read ") + argv[2]);
    // The input is read as raw float32 in the machine's byte order, so its length must be a
    // multiple of four bytes; a 10-byte file fails here.
    if (input.size() % sizeof (float) != 0)
        return fail (std::string (argv[2]) + " is not a whole number of float32 samples");

    auto model = std::make_unique<ValveModel>();

    try
    {
        // A malformed model text surfaces as a thrown std::exception, which is turned into exit
        // code 1 with its message.
        model->loadFromJson (juce::MemoryBlock (text.data(), text.size()));
    }
    catch (const std::exception& e)
    {
        return fail (std::string ("cannot load ") + argv[1] + ": " + e.what());
    }

    if (model->inputSize != 1)
        return fail ("only models of input size 1 run here");

    if (argc == 6)
    {
        const std::string name = argv[5];
        // An unknown name maps to the sentinel -1, which the next check rejects before
        // setKernelPath ever sees it.
        const auto path = name == "sse" ? ValveKernels::Path::sse
                        : name == "avx2" ? ValveKernels::Path::avx2
                        : name == "avx512" ? ValveKernels::Path::avx512
                                           : (ValveKernels::Path) -1;
        if ((int) path < 0)
            return fail ("unknown path " + name);
        if (! model->setKernelPath (path))
            return fail ("this machine cannot run the " + name + " path");
    }

    std::vector<float> samples (input.size() / sizeof (float));
    // Copies the bytes into a float vector rather than reinterpreting the char buffer, so the
    // samples are correctly aligned floats.
    std::memcpy (samples.data(), input.data(), input.size());

    // reset gives the zero starting state that the comparison relies on; process then runs the
    // whole file as one block, in place.
    model->reset();
    // Denormal flushing lasts only for this scope, which covers the process call.
    juce::ScopedNoDenormals noDenormals;
    model->process (samples.data(), samples.data(), (int) samples.size());

    std::ofstream out (argv[3], std::ios::binary);
    out.write (reinterpret_cast<const char*> (samples.data()), (std::streamsize) (samples.size() * sizeof (float)));
    if (! out)
        return fail (std::string ("cannot write ") + argv[3]);

    // Reports the path the model actually used, which is the machine's default when no --path was
    // given.
    std::fprintf (stdout, "%s: %zu samples on the %s path\n", argv[1], samples.size(), ValveKernels::table (model->getKernelPath()).name);
    return 0;
}
