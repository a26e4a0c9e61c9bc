// GuipluginAudioProcessor: saving and restoring the plug-in state.

#include "GuipluginAudioProcessor.h"

#include "FiniteParameter.h"
#include "ParameterIds.h"
#include "ProcessorChain.h"
#include "StateTreeReader.h"

#include <cmath>

using namespace ProcessorChain;

//==============================================================================
namespace
{
const juce::Identifier stateType ("Dromlith3");
const juce::Identifier currentPresetProperty ("Current_Selected_Preset");
const juce::Identifier presetModifiedProperty ("Preset_Has_Been_Modified");
const juce::Identifier playingSlotProperty ("Playing_Model_Slot");
const juce::Identifier parameterType ("PARAM");
const juce::Identifier idProperty ("id");
const juce::Identifier valueProperty ("value");

bool isNumber (const juce::var& v)
{
    return v.isBool() || v.isInt() || v.isInt64() || v.isDouble();
}

// A stored value a parameter can take: a number that stays finite as a float.
bool isUsableValue (const juce::var& v)
{
    return isNumber (v) && std::isfinite ((float) (double) v);
}
} // namespace

juce::ValueTree GuipluginAudioProcessor::makeStateTree (const juce::ValueTree& loaded) const
{
    const auto& current = valueTreeState->state;
    juce::ValueTree tree (stateType);

    // Each preset property comes from the loaded tree when it is usable, else it stays as it is.
    const auto& name = loaded[currentPresetProperty];
    tree.setProperty (currentPresetProperty,
                      name.isString() ? name : juce::var (current[currentPresetProperty].toString()),
                      nullptr);

    const auto& modified = loaded[presetModifiedProperty];
    const auto& currentModified = current[presetModifiedProperty];
    tree.setProperty (presetModifiedProperty,
                      (bool) (isUsableValue (modified) ? modified : isUsableValue (currentModified) ? currentModified : juce::var (false)),
                      nullptr);

    // One child per parameter, ordered by id comparing character codes, as the framework's tree
    // state keeps them. A loaded child without a value means the default; a missing child, or a
    // value that is not a finite number, leaves the parameter as it is.
    juce::Array<juce::RangedAudioParameter*> parameters;

    for (auto* param : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            parameters.add (ranged);

    std::sort (parameters.begin(), parameters.end(),
               [] (auto* a, auto* b) { return a->getParameterID().compare (b->getParameterID()) < 0; });

    for (auto* param : parameters)
    {
        auto value = param->convertFrom0to1 (param->getValue());
        const auto stored = loaded.getChildWithProperty (idProperty, param->getParameterID());

        if (stored.isValid() && ! stored.hasProperty (valueProperty))
            value = param->convertFrom0to1 (param->getDefaultValue());
        else if (isUsableValue (stored[valueProperty]))
            value = (float) (double) stored[valueProperty];

        juce::ValueTree child (parameterType);
        child.setProperty (idProperty, param->getParameterID(), nullptr);
        child.setProperty (valueProperty, value, nullptr);
        tree.appendChild (child, nullptr);
    }

    return tree;
}

void GuipluginAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const juce::ScopedLock stateGuard (stateLock);

    // Built from the parameters themselves, not from the tree: the saved state always has the
    // same shape and holds the values in effect, whatever a load left in the tree.
    juce::MemoryOutputStream stream (destData, false);
    auto tree = makeStateTree ({});
    // After the properties that older builds know: they rebuild the state without it.
    tree.setProperty (playingSlotProperty, slotToSave(), nullptr);
    tree.writeToStream (stream);
}

int GuipluginAudioProcessor::slotToSave() const noexcept
{
    // With a type on, the switches name the pair (it plays once any switch is done), so the same
    // parameters always save the same bytes, prepared or not.
    if (const auto switches = slotForCurrentParameters(); switches >= 0)
        return switches;

    // The request first: the audio thread clears it only after selecting its slot.
    const auto requested = restoredSlot.load();
    return requested >= 0 ? requested : selectedSlot.load();
}

void GuipluginAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    restoreState (data, sizeInBytes);
}

bool GuipluginAudioProcessor::restoreState (const void* data, int sizeInBytes)
{
    const auto loaded = StateTreeReader::readFromData (data, (size_t) juce::jmax (0, sizeInBytes));

    // Only our own tree is a state: anything else (another plug-in's data, a damaged type name)
    // would replace the preset name and be carried into every later save.
    if (! loaded.hasType (stateType))
        return false;

    const juce::ScopedLock stateGuard (stateLock);

    // The tree state limits each value to its range and step; the tree it keeps holds what is in
    // effect. The tree state's timer writes the tree it holds on the message thread, under a lock
    // of its own that we can take only through replaceState: so the values are put right in a tree
    // of ours and handed over by a second replaceState (which changes no parameter), never written
    // into the live tree.
    auto tree = makeStateTree (loaded);
    valueTreeState->replaceState (tree.createCopy());

    for (auto child : tree)
        if (auto* value = valueTreeState->getRawParameterValue (child[idProperty].toString()))
            child.setProperty (valueProperty, value->load(), nullptr);

    valueTreeState->replaceState (tree);

    // With every type off the pair that played when the state was saved plays again; a state
    // without it (an older build's) leaves whichever pair runs, as that build did.
    const auto& saved = loaded[playingSlotProperty];
    const auto savedSlot = saved.isInt() ? (int) saved : -1;
    restoredSlot = slotForCurrentParameters() < 0 && juce::isPositiveAndBelow (savedSlot, numTrainedSlots) ? savedSlot : -1;

    return true;
}
