/*
 * Turns the command line into an Options value and holds the usage text that run prints on help or
 * a parse error. parseArguments walks the arguments once: each flag fills one field, and a flag
 * that takes a value consumes the argument after it. Repeatable flags append to lists, and for the
 * others the last occurrence wins. After the walk it checks the rules that need the whole line: a
 * plug-in given, a known signal name, and a channel count of 0, 1 or 2.
 */
#include "HostOptions.h"

namespace host
{
// A raw string literal, so its quotes and line breaks are printed exactly as written. It is the
// only place where the defaults are spelled out for the user, so it must be kept in step with
// Options and with the fallbacks in run.
const char* const usageText = R"(usage: DromlithHost --plugin BUNDLE [options]

  --info                      print identity, buses, layouts, latency and parameters (default)
  --set NAME=VALUE            set a parameter by id ("driveKnob"), name ("Drive") or index;
                              VALUE is the plain value ("0.5", "12000", "1", "on"); repeatable
  --load-state FILE           restore a state blob saved with --save-state
  --load-component-state FILE hand the file's raw bytes to the plug-in's IComponent::setState, as a
                              DAW does with the plug-in's own part of a project; prints how long it took
  --save-component-state FILE save the bytes of the plug-in's IComponent::getState after all other
                              steps (the plug-in's own part of a project)
  --try-component-states DIR  load each file in DIR as the component state, each time from the state
                              before the first, and save the component state after it as FILE.after;
                              prints each load's time
  --set-normalised NAME=VALUE set a parameter's normalised value (0 to 1) as host automation does;
                              VALUE is read as a float ("nan" and "inf" included); repeatable
  --save-state FILE           save the plug-in's state blob after all other steps
  --render OUT.wav            render audio through the plug-in into a 32-bit float WAV file
      --input IN.wav          audio to render (default: a generated signal)
      --signal TYPE           sine | sweep | impulse | silence | square (default sine)
      --frequency HZ          sine/square frequency (default 440)
      --level LINEAR          peak level of the generated signal (default 0.5)
      --seconds S             length of the generated signal (default 1)
      --rate HZ               sample rate (default 48000, or the input file's rate)
      --block N               block size (default 512)
      --announce-block N      prepare the plug-in for blocks of N samples, then send --block
                              anyway, as hosts do after a buffer change without a new set-up
      --channels 1|2          channel count (default 2, or the input file's)
      --warmup-blocks N       silent blocks processed and discarded before rendering (default 0)
      --at SAMPLE:NAME=VALUE  from that sample of the render on, set a parameter as --set does, or
                              switch the host's own bypass ("Bypass=1" or "Bypass=0"); the block
                              is split there; repeatable
  --editor-screenshot OUT.png open the plug-in's editor in a window and save what the X server
                              shows of it (ImageMagick's import; needs an X display)
      --editor-ms MS          how long the editor is shown before the capture (default 2000)
  --editor-cycles N           open and close the editor N times; prints window counts and memory
                              (the first opening waits for the whole skin; ends 10 s after the last close)
  --editor-state-check        open the editor, resize it, close it, open and close it again; prints
                              whether the plug-in's state blob and the host's parameters changed
  --editor-automate ID=VALUE  with the editor open, set a parameter from the host side as automation
                              does, run the message loop, and print every parameter as the host and
                              as the plug-in hold it; repeatable (one step each)
  --remove-second-instance    open the editors of this plug-in and of a second instance, click a type
                              toggle in the first, then close the second's editor, delete the second
                              instance and click another toggle in the first; prints what each click
                              changed in the parameters and on screen (needs an X display)
  --state-rounds N            while an audio thread processes, N rounds of automating a parameter,
                              saving and loading states and switching processing off and on again
                              at another rate, first
                              with the editor never opened, then with it open, then closed again
  --state-call-times N        N rounds of saving, loading, switching processing off and preparing,
                              made from a worker thread as hosts built on JUCE make them (holding
                              the host's message-thread lock); with the editor never opened, open,
                              open while the UI thread is busy 700 ms at a time, closed, closed and
                              busy; prints per call the wait for the host's lock and the call itself
                              (min / median / max ms)
  --restoration-check SEED    a validating host's state restoration check: random normalised values
                              (seeded) on every parameter but Bypass, save, other values, restore,
                              compare what the host reads (within 0.1), then the same one parameter
                              at a time, then the state saved again against the one restored; prints
                              every mismatch, exit code 2 when there is one
)";

// Returns true only when error is still empty at the end. On false, error holds either a message
// or the word "help", which run turns into exit code 0. Fields that no flag names keep their
// Options defaults.
bool parseArguments (const juce::StringArray& args, Options& o, juce::String& error)
{
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        // Captures i by reference and advances it, so a value such as "-5" is never taken for an
        // option. When the value is missing it sets error and returns an empty string. The branch
        // still stores that string, but the check after the branch returns false before the stored
        // value matters.
        auto next = [&]() -> juce::String
        {
            if (i + 1 >= args.size())
            {
                error = "missing value after " + a;
                return {};
            }
            return args[++i];
        };

        // Relative paths are resolved against the working directory at parse time. getChildFile
        // keeps an absolute path as given.
        if (a == "--plugin")              o.plugin = juce::File::getCurrentWorkingDirectory().getChildFile (next());
        else if (a == "--info")           o.info = true;
        else if (a == "--set")            o.sets.add (next());
        else if (a == "--load-state")     o.loadState = juce::File::getCurrentWorkingDirectory().getChildFile (next());
        else if (a == "--load-component-state") o.loadComponentState = juce::File::getCurrentWorkingDirectory().getChildFile (next());
        else if (a == "--save-component-state") o.saveComponentState = juce::File::getCurrentWorkingDirectory().getChildFile (next());
        else if (a == "--try-component-states") o.tryComponentStates = juce::File::getCurrentWorkingDirectory().getChildFile (next());
        else if (a == "--set-normalised") o.normalisedSets.add (next());
        else if (a == "--save-state")     o.saveState = juce::File::getCurrentWorkingDirectory().getChildFile (next());
        else if (a == "--render")         o.renderOut = juce::File::getCurrentWorkingDirectory().getChildFile (next());
        else if (a == "--input")          o.input = juce::File::getCurrentWorkingDirectory().getChildFile (next());
        else if (a == "--signal")         o.signal = next();
        else if (a == "--frequency")      o.frequency = next().getDoubleValue();
        else if (a == "--level")          o.level = next().getDoubleValue();
        else if (a == "--seconds")        o.seconds = next().getDoubleValue();
        else if (a == "--rate")           o.rate = next().getDoubleValue();
        else if (a == "--block")          o.block = next().getIntValue();
        else if (a == "--announce-block") o.announceBlock = next().getIntValue();
        else if (a == "--channels")       o.channels = next().getIntValue();
        else if (a == "--warmup-blocks")  o.warmupBlocks = next().getIntValue();
        else if (a == "--at")             o.changesAt.add (next());
        else if (a == "--editor-screenshot") o.editorScreenshot = juce::File::getCurrentWorkingDirectory().getChildFile (next());
        else if (a == "--editor-ms")      o.editorMs = next().getIntValue();
        else if (a == "--editor-cycles")  o.editorCycles = next().getIntValue();
        else if (a == "--editor-state-check") o.editorStateCheck = true;
        else if (a == "--editor-automate") o.editorAutomation.add (next());
        else if (a == "--state-rounds")   o.stateRounds = next().getIntValue();
        else if (a == "--remove-second-instance") o.removeSecondInstance = true;
        else if (a == "--state-call-times") o.stateCallTimes = next().getIntValue();
        else if (a == "--restoration-check") o.restorationSeed = next().getIntValue();
        else if (a == "--help" || a == "-h")
        {
            // Returns at once, so arguments after --help are not examined.
            error = "help";
            return false;
        }
        else
        {
            // The first unknown option ends parsing; anything after it is not examined.
            error = "unknown option " + a;
            return false;
        }

        // Catches the missing value that next() reported for the option just handled.
        if (error.isNotEmpty())
            return false;
    }

    // Checked in order, and only the first rule that fails is reported. For example, a line with
    // no --plugin and a bad --signal names only the plug-in.
    if (o.plugin == juce::File())
        error = "no --plugin given";
    else if (! juce::StringArray { "sine", "sweep", "impulse", "silence", "square" }.contains (o.signal))
        error = "unknown signal " + o.signal;
    else if (o.channels != 0 && o.channels != 1 && o.channels != 2)
        error = "--channels must be 1 or 2";

    // Also false when one of the checks above set error, even though the loop itself finished.
    return error.isEmpty();
}
} // namespace host
