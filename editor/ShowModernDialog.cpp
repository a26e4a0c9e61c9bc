#include "ShowModernDialog.h"

#include "CustomDialogWindow.h"
#include "DimmedOverlay.h"
#include "ModernStyledDialog.h"

namespace
{
/** Ends a dialog's modal loop when the dialog's parent is deleted under it (a host may close the
    plug-in window while the dialog is open), and remembers that it happened. */
class ParentDeletionWatcher : private juce::ComponentListener
{
public:
    ParentDeletionWatcher (juce::Component& parentToWatch, juce::Component& modalWindow)
        : parent (&parentToWatch), window (modalWindow)
    {
        parentToWatch.addComponentListener (this);
    }

    ~ParentDeletionWatcher() override
    {
        if (auto* p = parent.getComponent())
            p->removeComponentListener (this);
    }

    bool parentWasDeleted() const noexcept { return deleted; }

private:
    void componentBeingDeleted (juce::Component& component) override
    {
        component.removeComponentListener (this);
        parent = nullptr;
        deleted = true;
        window.exitModalState (0);
    }

    juce::Component::SafePointer<juce::Component> parent;
    juce::Component& window;
    bool deleted = false;
};

/** While a dialog runs modally, sends the keyboard focus back to it whenever it lands in a window
    of ours that the dialog blocks (the parent's, mostly): a window manager that hands the focus
    to the parent's window after the dialog took it would otherwise leave the keys nowhere. */
class ModalFocusKeeper : private juce::FocusChangeListener
{
public:
    ModalFocusKeeper (juce::Component& modalWindow, juce::Component& dialogToFocus)
        : window (modalWindow), dialog (dialogToFocus)
    {
        juce::Desktop::getInstance().addFocusChangeListener (this);
    }

    ~ModalFocusKeeper() override { juce::Desktop::getInstance().removeFocusChangeListener (this); }

private:
    void globalFocusChanged (juce::Component* focused) override
    {
        if (focused == nullptr || window.isParentOf (focused) || ! window.isCurrentlyModal()
            || ! focused->isCurrentlyBlockedByAnotherModalComponent())
            return;

        window.toFront (true);
        dialog.grabKeyboardFocus();
    }

    juce::Component& window;
    juce::Component& dialog;
};
} // namespace

DialogResult showModernDialog (juce::Component* parent, DialogOptions options)
{
    if (parent == nullptr)
        return {};

    auto overlay = std::make_unique<DimmedOverlay>();
    overlay->alpha = 0.6f;
    overlay->setBounds (parent->getLocalBounds());
    parent->addAndMakeVisible (*overlay);

    auto* dialog = new ModernStyledDialog (options);
    auto window = std::make_unique<CustomDialogWindow> (dialog);

    auto* topLevel = parent->getTopLevelComponent();

    if (topLevel != nullptr && topLevel->isOnDesktop())
        centreOverComponent (*window, topLevel, window->getWidth(), window->getHeight());
    else
        window->centreWithSize (window->getWidth(), window->getHeight());

    if (options.hasTextInput)
        dialog->getTextField().selectAll();

    // Always on top before the window exists: set afterwards, the framework replaces the window
    // with a new one, and the first, which already took the keyboard focus, goes while focused.
    // The window manager then hands the focus to a window of its choice, on a busy machine only
    // after the second window has taken it, and the framework never learns that it was lost.
    window->setAlwaysOnTop (true);
    window->addToDesktop (juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowHasDropShadow);
    window->setVisible (true);
    window->toFront (true);
    window->grabKeyboardFocus();
    dialog->grabKeyboardFocus();

    DialogResult result;
    {
        ParentDeletionWatcher watcher (*parent, *window);
        ModalFocusKeeper focusKeeper (*window, *dialog);
        window->runModalLoop();

        // A dialog whose parent went away counts as dismissed, whatever was clicked.
        if (! watcher.parentWasDeleted())
        {
            result = dialog->getResult();

            // Hands the keyboard focus back to the parent's window before this one goes, for the
            // same reason: otherwise the window manager's choice can come after a dialog opened
            // next (the message after a refused name) has taken the focus, and take it away again.
            if (auto* peer = window->getPeer(); peer != nullptr && peer->isFocused())
                if (auto* parentPeer = parent->getPeer())
                    parentPeer->grabFocus();
        }
    }

    overlay.reset(); // leaves the parent, if the parent still exists
    window.reset();
    return result;
}

void centreOverComponent (juce::Component& component, juce::Component* target, int width, int height)
{
    if (target == nullptr)
        return;

    const auto targetBounds = target->getScreenBounds();
    const juce::Point<int> centre (targetBounds.getX() + targetBounds.getWidth() / 2,
                                   targetBounds.getY() + targetBounds.getHeight() / 2);

    if (width > 0 && height > 0)
        component.setSize (width, height);

    if (auto* parent = component.getParentComponent())
    {
        component.setCentrePosition (parent->getLocalPoint (nullptr, centre));
    }
    else
    {
        const auto w = component.getWidth();
        const auto h = component.getHeight();
        component.setBounds (centre.x - w / 2, centre.y - h / 2, w, h);
    }
}
