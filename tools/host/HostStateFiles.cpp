/*
 * Checks and loads the hosted plug-in's state blobs, keeping JUCE's readers away from blobs that
 * would overflow their stack or their allocation. findStateFileDamage first scans the raw text
 * with isNestedDeeperThan, then parses it and checks each child's size.base64 text against its
 * stated size. loadComponentState and readComponentState wrap and unwrap raw component bytes as
 * the IComponent child of such a blob. tryComponentStates uses that pair to load each file of a
 * folder and record what the plug-in reports right after the load.
 */
#include "HostStateFiles.h"

#include "HostSupport.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <limits>

namespace host
{
bool isNestedDeeperThan (const char* text, size_t length, int maxDepth)
{
    const auto* const end = text + length;
    // Gives the position just past the marker's first occurrence, or end when the marker never
    // occurs, which ends the scan.
    auto skipPast = [end] (const char* from, const char* marker)
    {
        const auto* found = std::search (from, end, marker, marker + std::strlen (marker));
        return found == end ? end : found + std::strlen (marker);
    };
    auto startsWith = [end] (const char* at, const char* marker)
    {
        // True only when the marker fits in the bytes left, so the comparison never reads past
        // end.
        return (size_t) (end - at) >= std::strlen (marker) && std::memcmp (at, marker, std::strlen (marker)) == 0;
    };

    int depth = 0;

    for (const auto* p = std::find (text, end, '<'); p != end; p = std::find (p, end, '<'))
    {
        // These four forms are tested before a plain tag, longest prefix first, so "<!--" is not
        // taken for a declaration.
        if (startsWith (p, "<!--"))        { p = skipPast (p, "-->"); continue; }
        if (startsWith (p, "<![CDATA["))   { p = skipPast (p, "]]>"); continue; }
        if (startsWith (p, "<?"))          { p = skipPast (p, "?>"); continue; }
        if (startsWith (p, "<!"))          { p = skipPast (p, ">"); continue; }

        const auto closing = startsWith (p, "</");
        auto selfClosing = false;
        char quote = 0;

        // Walks to the tag's closing '>' outside quotes; selfClosing ends up telling whether the
        // last unquoted character before it was '/'.
        for (++p; p != end; ++p)
        {
            if (quote != 0)
                quote = *p == quote ? 0 : quote;
            else if (*p == '"' || *p == '\'')
                quote = *p;
            else if (*p == '>')
                break;
            else
                selfClosing = *p == '/';
        }

        // A closing tag never drives depth below 0. Example: "<a><b/><c>" reaches depth 2 at c, so
        // with maxDepth 1 the scan returns true there.
        if (closing)
            depth = juce::jmax (0, depth - 1);
        else if (! selfClosing && ++depth > maxDepth)
            return true;
    }

    return false;
}

juce::String findStateFileDamage (const juce::MemoryBlock& blob)
{
    // Far beyond any plug-in's state; what a damaged size says is usually far beyond this.
    constexpr juce::int64 maxStateBytes = 256 * 1024 * 1024;
    // A state file holds two levels; the framework's reader must never see thousands.
    constexpr int maxXmlDepth = 64;
    constexpr size_t xmlHeaderBytes = 8; // "VC2!" and the text's length

    // The scan runs on the raw text before getXmlFromBinary parses it, so a deeply nested blob
    // never reaches the recursive reader; a blob of 8 bytes or fewer skips the scan.
    if (blob.getSize() > xmlHeaderBytes
        && isNestedDeeperThan (static_cast<const char*> (blob.getData()) + xmlHeaderBytes, blob.getSize() - xmlHeaderBytes, maxXmlDepth))
        return "elements nested deeper than " + juce::String (maxXmlDepth) + " levels";

    // The size is capped at the int maximum for the call.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) juce::jmin ((size_t) std::numeric_limits<int>::max(), blob.getSize()));

    if (xml == nullptr || ! xml->hasTagName ("VST3PluginState"))
        return "not a VST3PluginState blob saved by this host";

    // A VST3PluginState with no children passes every check.
    for (auto* part : xml->getChildIterator())
    {
        const auto text = part->getAllSubText().trim();
        const auto sizeText = text.upToFirstOccurrenceOf (".", false, false);
        const auto encoded = text.fromFirstOccurrenceOf (".", false, false);
        const auto name = part->getTagName();

        // Twelve digits at most keep the value far inside int64, so size * 8 cannot overflow.
        if (! text.contains (".") || sizeText.isEmpty() || ! sizeText.containsOnly ("0123456789") || sizeText.length() > 12)
            return name + " size \"" + sizeText.substring (0, 40) + "\" is not a byte count";

        const auto size = sizeText.getLargeIntValue();

        // The stated size must then match the text exactly as (size*8+5)/6 characters, the bit
        // count rounded up to 6-bit characters: 10 bytes are 80 bits, so (80+5)/6 = 14.
        if (size > maxStateBytes)
            return name + " states " + sizeText + " bytes, more than any state holds";

        // JUCE writes exactly the characters the size needs, from its own alphabet; its decoder
        // would write past the block for more.
        if (! encoded.containsOnly (".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+")
            || encoded.length() != (size * 8 + 5) / 6)
            return name + " states " + sizeText + " bytes but holds " + juce::String (encoded.length()) + " characters of data";
    }

    return {};
}

double loadComponentState (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& raw)
{
    // The raw bytes become the only child of a fresh VST3PluginState, in toBase64Encoding's
    // size.base64 form, which is the form findStateFileDamage checks.
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (raw.toBase64Encoding());

    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (state, blob);

    // Only the setStateInformation call is timed, not the wrapping.
    const auto started = juce::Time::getMillisecondCounterHiRes();
    plugin.setStateInformation (blob.getData(), (int) blob.getSize());
    return juce::Time::getMillisecondCounterHiRes() - started;
}

juce::MemoryBlock readComponentState (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock blob, data;
    plugin.getStateInformation (blob);
    const auto xml = juce::AudioPluginInstance::getXmlFromBinary (blob.getData(), (int) blob.getSize());

    // The result stays empty when the blob does not parse, has no IComponent child, or holds text
    // that does not decode.
    if (auto* component = xml != nullptr ? xml->getChildByName ("IComponent") : nullptr)
        if (! data.fromBase64Encoding (component->getAllSubText()))
            data.reset();

    return data;
}

int tryComponentStates (juce::AudioPluginInstance& plugin, const juce::File& folder)
{
    // Captured once, so every file is loaded over the same starting state.
    const auto before = readComponentState (plugin);
    auto files = folder.findChildFiles (juce::File::findFiles, false);
    files.sort();

    for (const auto& file : files)
    {
        // Skips the outputs of an earlier run, so they are never loaded as inputs.
        if (file.hasFileExtension ("after"))
            continue;

        juce::MemoryBlock raw;
        if (! file.loadFileAsData (raw))
            return fail ("cannot read component state file " + file.getFullPathName());

        std::cout << file.getFileName() << ": loaded in " << juce::String (loadComponentState (plugin, raw), 1) << " ms\n";
        std::cout.flush();

        const auto after = readComponentState (plugin);
        // Overwrites any NAME.after file already there.
        if (! file.getSiblingFile (file.getFileName() + ".after").replaceWithData (after.getData(), after.getSize()))
            return fail ("cannot write beside " + file.getFullPathName());

        // Returns to the starting state before the next file.
        loadComponentState (plugin, before);
    }

    return 0;
}
} // namespace host
