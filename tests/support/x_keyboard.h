// Key presses and mouse clicks for tests under the harness's Xvfb. Include it last: Xlib's macros
// (None, Bool, Status) clash with declarations of other headers.
#pragma once

#include <dlfcn.h>
#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>

#include <vector>

#include <X11/keysym.h>

namespace trellisbay::testing {

// Input as the X server delivers it, through the XTest extension that Xvfb carries. GDK has libX11
// loaded already; the tests link neither library, so both are looked up here.
class XTestLibraries {
public:
    XTestLibraries(const XTestLibraries&) = delete;
    XTestLibraries& operator=(const XTestLibraries&) = delete;

protected:
    XTestLibraries()
    {
        GdkDisplay* display = gdk_display_get_default();
        if (!display || !GDK_IS_X11_DISPLAY(display))
            return;
        display_ = gdk_x11_display_get_xdisplay(display);
        x11_ = dlopen("libX11.so.6", RTLD_NOW);
        // Kept loaded: its per-display record stays reachable for the leak checker.
        xtest_ = dlopen("libXtst.so.6", RTLD_NOW | RTLD_NODELETE);
        if (!x11_ || !xtest_)
            return;
        sync_ = reinterpret_cast<Sync>(dlsym(x11_, "XSync"));
    }
    ~XTestLibraries()
    {
        if (xtest_)
            dlclose(xtest_);
        if (x11_)
            dlclose(x11_);
    }

    // A function of libX11 (`fromXTest`: of libXtst); null when it or the library is missing.
    template <class Function> Function lookUp(const char* name, bool fromXTest = false) const
    {
        void* library = fromXTest ? xtest_ : x11_;
        return library ? reinterpret_cast<Function>(dlsym(library, name)) : nullptr;
    }

    bool loaded() const { return display_ && sync_; }
    void flush() const { sync_(display_, False); }

    Display* display_ = nullptr;

private:
    using Sync = int (*)(Display*, int);

    void* x11_ = nullptr;
    void* xtest_ = nullptr;
    Sync sync_ = nullptr;
};

class XKeyboard : XTestLibraries {
public:
    XKeyboard()
        : fake_(lookUp<FakeKey>("XTestFakeKeyEvent", true))
        , setFocus_(lookUp<SetFocus>("XSetInputFocus"))
        , keycode_(lookUp<Keycode>("XKeysymToKeycode"))
    {
    }

    bool available() const { return loaded() && fake_ && setFocus_ && keycode_; }

    // Gives the surface the X input focus; there is no window manager to do it.
    void focus(GdkSurface* surface)
    {
        GdkDisplay* display = gdk_display_get_default();
        gdk_x11_display_error_trap_push(display);
        setFocus_(display_, gdk_x11_surface_get_xid(surface), RevertToParent, CurrentTime);
        flush();
        gdk_x11_display_error_trap_pop_ignored(display);
    }

    // Holds the modifiers, taps the key, lets go in reverse order.
    void press(const std::vector<KeySym>& modifiers, KeySym key)
    {
        for (KeySym modifier : modifiers)
            fake_(display_, keycode_(display_, modifier), True, 0);
        fake_(display_, keycode_(display_, key), True, 0);
        fake_(display_, keycode_(display_, key), False, 0);
        for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
            fake_(display_, keycode_(display_, *it), False, 0);
        flush();
    }

private:
    using FakeKey = int (*)(Display*, unsigned int, int, unsigned long);
    using SetFocus = int (*)(Display*, Window, int, Time);
    using Keycode = KeyCode (*)(Display*, KeySym);

    FakeKey fake_ = nullptr;
    SetFocus setFocus_ = nullptr;
    Keycode keycode_ = nullptr;
};

class XPointer : XTestLibraries {
public:
    XPointer()
        : button_(lookUp<FakeButton>("XTestFakeButtonEvent", true))
        , warp_(lookUp<Warp>("XWarpPointer"))
    {
    }

    bool available() const { return loaded() && button_ && warp_; }

    // A left click at (x, y) of the surface.
    void click(GdkSurface* surface, int x, int y)
    {
        warp_(display_, None, gdk_x11_surface_get_xid(surface), 0, 0, 0, 0, x, y);
        button_(display_, 1, True, 0);
        button_(display_, 1, False, 0);
        flush();
    }

private:
    using FakeButton = int (*)(Display*, unsigned int, int, unsigned long);
    using Warp = int (*)(Display*, Window, Window, int, int, unsigned int, unsigned int, int, int);

    FakeButton button_ = nullptr;
    Warp warp_ = nullptr;
};

} // namespace trellisbay::testing
