#include "editor/TypeToggleAttachments.h"

TypeToggleAttachments::TypeToggleAttachments (juce::AudioProcessorValueTreeState& tree,
                                              const std::vector<Binding>& bindings)
{
    for (const auto& binding : bindings)
    {
        if (auto* parameter = tree.getParameter (binding.parameterId))
        {
            Attached entry;
            entry.toggle = &binding.toggle;
            entry.parameter = parameter;
            attached.push_back (std::move (entry));
        }
    }

    for (size_t i = 0; i < attached.size(); ++i)
        attached[i].attachment = std::make_unique<juce::ParameterAttachment> (
            *attached[i].parameter, [this, i] (float newValue) { followParameter (i, newValue); }, nullptr);

    // Done here rather than by the attachments, which post it when the editor is not made on the
    // plug-in's own message thread (as in a host with a message thread of its own). The last one
    // first: with several parameters on, the radio group leaves the first of them shown, the one
    // the processor plays. Nothing listens to the toggles yet, so nothing is written.
    for (auto i = attached.size(); i-- > 0;)
        followParameter (i, attached[i].parameter->getValue() >= 0.5f ? 1.0f : 0.0f);

    for (auto& entry : attached)
        entry.toggle->addListener (this);

    listening = true;
}

TypeToggleAttachments::~TypeToggleAttachments()
{
    cancelPendingUpdate();

    for (auto& entry : attached)
        entry.toggle->removeListener (this);
}

//==============================================================================
void TypeToggleAttachments::followParameter (size_t index, float newValue)
{
    auto& entry = attached[index];
    const auto isOn = newValue >= 0.5f;

    // Hosts send values again that have not changed (for example when a view opens): those must
    // not undo what the radio group shows.
    if (listening && isOn == entry.parameterOn)
        return;

    entry.parameterOn = isOn;
    const auto wasShown = entry.toggle->getToggleState();

    ++parameterUpdatesInProgress;
    entry.toggle->setToggleState (isOn, juce::sendNotificationSync);
    --parameterUpdatesInProgress;

    if (! listening)
        return;

    if (isOn && ! wasShown)
    {
        // The radio group has switched the others off; their parameters follow once the host's
        // call (if this is one) has returned.
        triggerAsyncUpdate();
    }
    else if (! isOn && wasShown)
    {
        // The type shown went off while another type's parameter is still on (a state made while
        // the editor was closed): show the one the processor plays, writing nothing.
        for (auto& other : attached)
        {
            if (other.parameterOn)
            {
                other.toggle->setToggleState (true, juce::dontSendNotification);
                break;
            }
        }
    }
}

void TypeToggleAttachments::writeTogglesThatDiffer()
{
    for (auto& entry : attached)
    {
        const auto shown = entry.toggle->getToggleState();

        if (shown != (entry.parameter->getValue() >= 0.5f))
            entry.attachment->setValueAsCompleteGesture (shown ? 1.0f : 0.0f);
    }
}

void TypeToggleAttachments::buttonClicked (juce::Button*)
{
    // Clicks that only follow a parameter write nothing now (see followParameter).
    if (parameterUpdatesInProgress > 0)
        return;

    // A user's click: the toggles shown are what the user chose.
    writeTogglesThatDiffer();
}

void TypeToggleAttachments::handleAsyncUpdate()
{
    writeTogglesThatDiffer();
}
