// The framework's questions about windows of other clients (a window manager's frames, a host's
// windows, the focus window) while those clients destroy them: in a plug-in every X error goes to
// the host's handler, which exits, so a window that is gone must simply be "no answer".
// The framework's window system and the X headers, whose macros must come after the test framework.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include <gtest/gtest.h>

#include "common/TestHelpers.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <future>
#include <type_traits>
#include <utility>
#include <vector>

namespace
{
struct ReachedError
{
    Display* display;
    int request;
    XID resource;
};

std::vector<ReachedError> reachedErrors;

// Like a GTK host's handler: every error that reaches it counts (GDK's would exit).
int recordError (Display* display, XErrorEvent* event)
{
    reachedErrors.push_back ({ display, event->request_code, event->resourceid });
    return 0;
}

class HostErrorHandler
{
public:
    HostErrorHandler() : previous (XSetErrorHandler (recordError)) { reachedErrors.clear(); }
    ~HostErrorHandler() { XSetErrorHandler (previous); }

private:
    XErrorHandler previous;
};

std::string describe (const std::vector<ReachedError>& errors)
{
    std::string text;

    for (const auto& e : errors)
        text += "request " + std::to_string (e.request) + " on 0x" + juce::String::toHexString ((juce::int64) e.resource).toStdString() + "; ";

    return text;
}

// Runs an action just after each request of one kind that the framework makes, by replacing the
// request's function in the framework's table of Xlib functions while it lives.
template <auto member, typename Function = std::remove_reference_t<decltype (std::declval<juce::X11Symbols&>().*member)>>
class AfterEachRequest;

template <auto member, typename Result, typename... Args>
class AfterEachRequest<member, Result (*) (Args...)>
{
public:
    explicit AfterEachRequest (std::function<void()> toRun)
    {
        action = std::move (toRun);
        original = std::exchange (juce::X11Symbols::getInstance()->*member, request);
    }

    ~AfterEachRequest() { juce::X11Symbols::getInstance()->*member = original; }

private:
    static Result request (Args... args)
    {
        if constexpr (std::is_void_v<Result>)
        {
            original (args...);
            action();
        }
        else
        {
            const auto result = original (args...);
            action();
            return result;
        }
    }

    static inline Result (*original) (Args...) = nullptr;
    static inline std::function<void()> action;
};

// Another client's connection with windows of its own, all unmapped: parent at (10, 20) on the root
// with a child 30 x 40 at (5, 7) in it, and another top-level window beside the parent.
struct OtherClient
{
    OtherClient()
    {
        const auto root = DefaultRootWindow (display);
        parent = XCreateSimpleWindow (display, root, 10, 20, 200, 100, 0, 0, 0);
        child = XCreateSimpleWindow (display, parent, 5, 7, 30, 40, 0, 0, 0);
        sibling = XCreateSimpleWindow (display, root, 0, 0, 50, 50, 0, 0, 0);
        destroyed = XCreateSimpleWindow (display, parent, 0, 0, 10, 10, 0, 0, 0);
        XSync (display, False);
        XDestroyWindow (display, destroyed);
        XSync (display, False);

        // An id of this client's that names nothing (Xlib takes a fresh one from the server after a request).
        neverCreated = XAllocID (display);
    }

    ~OtherClient() { XCloseDisplay (display); }

    Display* display = XOpenDisplay (nullptr);
    Window parent = 0, child = 0, sibling = 0, neverCreated = 0, destroyed = 0;
};
} // namespace

TEST (X11WindowQueries, AWindowThatIsGoneIsNoAnswerAndRaisesNoErrorForTheHost)
{
    auto& windowSystem = *juce::XWindowSystem::getInstance();
    ASSERT_NE (windowSystem.getDisplay(), nullptr);

    OtherClient other;
    ASSERT_NE (other.display, nullptr);

    struct Case
    {
        const char* name;
        Window window;
        bool exists;
        juce::Rectangle<int> bounds;
    };

    const Case cases[] = {
        { "an id never created", other.neverCreated, false, {} },
        { "a window just destroyed", other.destroyed, false, {} },
        { "a live window (the answers still come)", other.child, true, { 15, 27, 30, 40 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        HostErrorHandler host;

        EXPECT_EQ (windowSystem.isParentWindowOf (other.parent, c.window), c.exists);
        EXPECT_EQ (windowSystem.getWindowBounds (c.window, 0), c.bounds);
        EXPECT_EQ (windowSystem.contains (c.window, { 1, 1 }), c.exists);
        EXPECT_FALSE (windowSystem.isMinimised (c.window));
        EXPECT_FALSE (windowSystem.getBorderSize (c.window));
        windowSystem.toBehind (c.window, other.sibling);

        // Unmapped or gone: no focus to take, nothing to copy.
        EXPECT_FALSE (windowSystem.grabFocus (c.window));
        EXPECT_TRUE (juce::createSnapshotOfNativeWindow ((void*) c.window).isNull());

        XSync (windowSystem.getDisplay(), False);
        EXPECT_TRUE (reachedErrors.empty()) << describe (reachedErrors);
    }

    // The host's own errors still reach its handler: one raised while the framework waits for an
    // answer about a window, and one after.
    HostErrorHandler host;
    const auto raiseHostError = [&]
    {
        XMapWindow (other.display, other.destroyed);
        XSync (other.display, False);
    };

    {
        bool raised = false;
        AfterEachRequest<&juce::X11Symbols::xQueryTree> duringQuery ([&] { if (! std::exchange (raised, true)) raiseHostError(); });
        windowSystem.isParentWindowOf (other.sibling, other.child);
    }

    raiseHostError();

    ASSERT_EQ (reachedErrors.size(), 2u) << describe (reachedErrors);

    for (const auto& e : reachedErrors)
    {
        EXPECT_EQ (e.display, other.display);
        EXPECT_EQ (e.request, X_MapWindow);
        EXPECT_EQ (e.resource, other.destroyed);
    }
}

namespace
{
// The window manager of the test display (tools/private-display.sh), held still until released.
class StoppedWindowManager
{
public:
    StoppedWindowManager (pid_t wmPid, Display* probe) : pid (wmPid)
    {
        for (;;)
        {
            kill (pid, SIGSTOP);

            // The signal takes effect asynchronously: wait until the process is seen stopped.
            while (state() != 'T')
                juce::Thread::sleep (1);

            // Stopped while it grabs the server, it would hold every other client still: the
            // server answering shows no grab; otherwise let it finish and stop it again.
            auto answer = std::async (std::launch::async, [probe] { XSync (probe, False); });

            if (answer.wait_for (std::chrono::milliseconds (500)) == std::future_status::ready)
                return;

            resume();
            answer.wait();
        }
    }

    ~StoppedWindowManager() { resume(); }

    void resume() { kill (pid, SIGCONT); }

private:
    char state() const
    {
        std::ifstream stat ("/proc/" + std::to_string (pid) + "/stat");
        std::string text ((std::istreambuf_iterator<char> (stat)), std::istreambuf_iterator<char>());
        const auto end = text.rfind (')');
        return end != std::string::npos && end + 2 < text.size() ? text[end + 2] : '?';
    }

    pid_t pid;
};

bool isTopLevelWindow (Display* display, Window window)
{
    Window root, parent, *children = nullptr;
    unsigned int numChildren = 0;
    XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &numChildren);
    const auto found = std::find (children, children + numChildren, window) != children + numChildren;
    XFree (children);
    return found;
}

Window parentOf (Display* display, Window window)
{
    Window root, parent = 0, *children = nullptr;
    unsigned int numChildren = 0;
    XQueryTree (display, window, &root, &parent, &children, &numChildren);
    XFree (children);
    return parent != root ? parent : 0;
}

Window focusOf (Display* display)
{
    Window focus = 0;
    int revertTo = 0;
    XGetInputFocus (display, &focus, &revertTo);
    return focus;
}
} // namespace

// What crashed hosts on a busy machine: a focused window goes, the focus reverts to its parent (the
// window manager's frame), the next focus check is told that frame, and the window manager destroys
// it before the framework walks up from it. Staged every time by holding the window manager still
// while the window goes and letting it destroy the frame just after the focus is asked.
TEST (X11WindowQueries, AFocusCheckWhileTheWindowManagerDestroysTheOldFrameRaisesNoError)
{
    const auto* wmPid = std::getenv ("PRIVATE_DISPLAY_WM_PID");

    if (wmPid == nullptr)
        GTEST_SKIP() << "needs the window manager of tools/private-display.sh";

    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    Display* probe = XOpenDisplay (nullptr);
    ASSERT_NE (probe, nullptr);

    juce::Component next;
    next.addToDesktop (0);

    auto first = std::make_unique<juce::Component>();
    first->setBounds (100, 100, 200, 150);
    first->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    first->setVisible (true);
    const auto firstWindow = (Window) first->getWindowHandle();

    Window frame = 0;
    ASSERT_TRUE (dromlith::test::runMessageLoopUntil ([&]
    {
        XWindowAttributes attributes {};
        frame = parentOf (probe, firstWindow);
        return frame != 0 && XGetWindowAttributes (probe, firstWindow, &attributes) && attributes.map_state == IsViewable;
    }, 10000)) << "the window manager never framed and showed the window";

    // Focused with the framework's own revert mode, so the focus goes to the frame with the window.
    XSetInputFocus (display, firstWindow, RevertToParent, CurrentTime);
    ASSERT_TRUE (dromlith::test::runMessageLoopUntil ([&] { return first->getPeer()->isFocused(); }, 10000));

    HostErrorHandler host;
    bool frameDestroyedMidCheck = false;

    {
        StoppedWindowManager windowManager ((pid_t) std::atoi (wmPid), probe);
        first = nullptr;

        // The framework has just been told the focus (the window manager, stopped, cannot move it).
        AfterEachRequest<&juce::X11Symbols::xGetInputFocus> afterFocusAnswer ([&]
        {
            if (focusOf (probe) != frame || frameDestroyedMidCheck)
                return;

            windowManager.resume();

            for (int waited = 0; waited < 10000 && isTopLevelWindow (probe, frame); ++waited)
                juce::Thread::sleep (1);

            frameDestroyedMidCheck = ! isTopLevelWindow (probe, frame);
        });

        EXPECT_FALSE (next.getPeer()->isFocused());
    }

    XSync (display, False);
    XCloseDisplay (probe);

    ASSERT_TRUE (frameDestroyedMidCheck) << "the focus did not revert to the window manager's frame, or the frame stayed";
    EXPECT_TRUE (reachedErrors.empty()) << describe (reachedErrors);
}
