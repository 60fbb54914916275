/*
 * Opens a single SDL window with an OpenGL ES 3 context and feeds its events to the engine. Open
 * starts SDL video, picks a size that fits the display, creates the window and then its context,
 * and sets the engine's screen resolution from the drawable size. After that PumpEvents drains
 * SDL's queue through HandleEvent, which turns positions into bottom-up pixels and passes input,
 * focus, pause and quit on to the engine. Fingers hold numbered slots from touch down to touch up,
 * so the engine sees small stable touch numbers. The destructor takes SDL down again and lets
 * another window be opened.
 */
#include "engine/host/window/window_host.h"

#include <GLES3/gl3.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <cstdlib>
#include <cstring>

#include "engine/app/application.h"
#include "engine/core/game_object.h"
#include "engine/events/event_system.h"
#include "engine/input/input.h"
#include "engine/log/log.h"
#include "engine/ui/controls.h"

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <sanitizer/lsan_interface.h>

#include <fstream>
// The X, GLX and Mesa libraries SDL loads keep (and lose at unload) allocations of their own; the
// leak checker of sanitizer builds is told to look away while they are set up and taken down.
#define ECS_LIBRARY_ALLOCATIONS() __lsan::ScopedDisabler lsanOff
// D-Bus (which SDL's video uses for the screen saver and input methods) keeps a buffer on a
// thread of its own until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
namespace {
// The GL driver keeps what it allocated for the process; unloaded with the window it would look
// lost. Its libraries, once loaded, stay.
void KeepDriverLoaded() {
    // Each mapped file appears in this list with its path at the end of the line, so the text from
    // the first slash on is the library's path. Lines without a slash are anonymous or special
    // mappings.
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        const size_t at = line.find('/');
        if (at == std::string::npos) continue;
        const std::string path = line.substr(at);
        for (const char* part : {"dri", "mesa", "LLVM", "GLX", "EGL", "gallium", "glapi", "GLdispatch"})
            if (path.find(part) != std::string::npos) {
                // RTLD_NOLOAD loads nothing new; it only finds the library already in memory, and
                // RTLD_NODELETE then marks it to stay. The handle is not needed afterwards.
                dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
                break;
            }
    }
}
}  // namespace
#else
#define ECS_LIBRARY_ALLOCATIONS() (void)0
namespace {
void KeepDriverLoaded() {}
}  // namespace
#endif

namespace engine {

namespace {

bool g_windowOpen = false;

std::optional<KeyCode> MapKey(SDL_Keycode k) {
    // SDL gives letters and digits their ASCII codes, lower case for letters, and the cast relies
    // on KeyCode using the same numbers: the A key arrives as 97 with or without shift.
    if ((k >= SDLK_a && k <= SDLK_z) || (k >= SDLK_0 && k <= SDLK_9)) return KeyCode(k);
    switch (k) {
        case SDLK_BACKSPACE: return KeyCode::Backspace;
        case SDLK_TAB: return KeyCode::Tab;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return KeyCode::Return;
        case SDLK_ESCAPE:
        case SDLK_AC_BACK: return KeyCode::Escape;  // a phone's back key
        case SDLK_SPACE: return KeyCode::Space;
        case SDLK_DELETE: return KeyCode::Delete;
        case SDLK_UP: return KeyCode::UpArrow;
        case SDLK_DOWN: return KeyCode::DownArrow;
        case SDLK_RIGHT: return KeyCode::RightArrow;
        case SDLK_LEFT: return KeyCode::LeftArrow;
        case SDLK_INSERT: return KeyCode::Insert;
        case SDLK_HOME: return KeyCode::Home;
        case SDLK_END: return KeyCode::End;
        case SDLK_PAGEUP: return KeyCode::PageUp;
        case SDLK_PAGEDOWN: return KeyCode::PageDown;
        case SDLK_RSHIFT: return KeyCode::RightShift;
        case SDLK_LSHIFT: return KeyCode::LeftShift;
        case SDLK_RCTRL: return KeyCode::RightControl;
        case SDLK_LCTRL: return KeyCode::LeftControl;
        case SDLK_RALT: return KeyCode::RightAlt;
        case SDLK_LALT: return KeyCode::LeftAlt;
        case SDLK_MENU:
        case SDLK_APPLICATION: return KeyCode::Menu;
        default: break;
    }
    // The F keys are consecutive in SDL and are taken to be so in KeyCode: F3 is two past SDLK_F1
    // and becomes KeyCode::F1 plus 2. A key with no match gives nullopt and is not reported.
    if (k >= SDLK_F1 && k <= SDLK_F12) return KeyCode(int(KeyCode::F1) + (k - SDLK_F1));
    return std::nullopt;
}

// SDL buttons 1 left, 2 middle, 3 right -> the engine's 0 left, 1 right, 2 middle.
int MapButton(Uint8 b) {
    switch (b) {
        case SDL_BUTTON_LEFT: return 0;
        case SDL_BUTTON_RIGHT: return 1;
        case SDL_BUTTON_MIDDLE: return 2;
        // Extra buttons, such as the side buttons of a mouse, give -1, and the caller drops them.
        default: return -1;
    }
}

std::string SdlError(const char* what) { return std::string(what) + ": " + SDL_GetError(); }

}  // namespace

std::unique_ptr<WindowHost> WindowHost::Open(const WindowOptions& options, std::string* error) {
    // Stores the message if the caller wants one and returns a null pointer, which becomes the
    // empty unique_ptr that Open returns.
    auto fail = [&](const std::string& message) {
        if (error) *error = message;
        return nullptr;
    };
    if (g_windowOpen) return fail("a window is open already");
    if (options.width <= 0 || options.height <= 0)
        return fail("the window size " + std::to_string(options.width) + "x" + std::to_string(options.height) +
                    " is not a size");
    // In sanitizer builds this declares a local object, so leak checking is off until the function
    // returns; in other builds it does nothing.
    ECS_LIBRARY_ALLOCATIONS();
    // A finger is a touch, never also the mouse; the mouse is never a touch.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        return fail("no display to open a window on (" + SdlError("SDL video cannot start") +
                    "); run without --window to play headless");
    }
    std::unique_ptr<WindowHost> host(new WindowHost());
    host->driver_ = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    // SDL falls back to these invisible drivers when it finds no real display. They are accepted
    // only when SDL_VIDEODRIVER names exactly that driver: offscreen with the variable unset is
    // refused, offscreen with it set to offscreen goes on.
    if ((host->driver_ == "offscreen" || host->driver_ == "dummy") && (asked == nullptr || host->driver_ != asked)) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return fail("no display to open a window on (SDL found only its " + host->driver_ +
                    " video driver; set DISPLAY or WAYLAND_DISPLAY, or run without --window to play headless)");
    }
    g_windowOpen = true;  // from here the destructor undoes everything

    // Fit the display: 1/1, 1/2, 1/3 ... of the asked size.
    int w = options.width, h = options.height;
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
        // Whole divisors keep the proportions, apart from rounding. The window may take at most
        // nine tenths of the usable area each way: 1080x1920 on a usable 1920x1040 fails at 1/1
        // and at 1/2 (960 is over 936) and opens at 1/3, 360x640. If nothing fits, the 1/16 size
        // is used. If the bounds are unknown, the asked size stays.
        for (int div = 1; div <= 16; ++div) {
            w = std::max(1, options.width / div);
            h = std::max(1, options.height / div);
            if (w * 10 <= usable.w * 9 && h * 10 <= usable.h * 9) break;
        }
    }

    // SDL reads these attributes when it creates the window and the context, so they must be set
    // before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    host->window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                     SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (host->window_ == nullptr) return fail(SdlError("cannot open a window"));
    host->context_ = SDL_GL_CreateContext(host->window_);
    if (host->context_ == nullptr) return fail(SdlError("cannot create an OpenGL ES 3.0 context for the window"));
    if (SDL_GL_MakeCurrent(host->window_, host->context_) != 0) return fail(SdlError("cannot use the window's context"));
    SDL_GL_SetSwapInterval(options.vsync ? 1 : 0);
    // The driver's libraries are mapped by now, since the context exists and is current; any
    // earlier they might not be found.
    KeepDriverLoaded();
    const GLubyte* renderer = glGetString(GL_RENDERER);
    const GLubyte* version = glGetString(GL_VERSION);
    host->renderer_ = std::string(renderer ? reinterpret_cast<const char*>(renderer) : "?") + " | " +
                      (version ? reinterpret_cast<const char*>(version) : "?");
    // The resolution comes from the pixels really obtained, which can differ from the asked size
    // after fitting or on a high-density display.
    const glm::ivec2 size = host->drawableSize();
    Screen::SetResolution(size.x, size.y);
    Log::Info("window: " + std::to_string(size.x) + "x" + std::to_string(size.y) + " on " + host->driver_ + " (" +
              host->renderer_ + ")");
    return host;
}

WindowHost::~WindowHost() {
    ECS_LIBRARY_ALLOCATIONS();
    // The context goes before the window it was made for, and SDL itself last. Either pointer is
    // null when Open stopped early.
    if (context_ != nullptr) SDL_GL_DeleteContext(context_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    g_windowOpen = false;
}

bool WindowHost::MakeCurrent() {
    ECS_LIBRARY_ALLOCATIONS();
    return SDL_GL_MakeCurrent(window_, context_) == 0;
}

void WindowHost::Present() {
    ECS_LIBRARY_ALLOCATIONS();
    SDL_GL_SwapWindow(window_);
}

// The size in pixels, as GL needs it. On a high-density display it is larger than windowSize(),
// which is in the units SDL uses for mouse positions.
glm::ivec2 WindowHost::drawableSize() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    return {w, h};
}

glm::ivec2 WindowHost::windowSize() const {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    return {w, h};
}

// Scales window units to pixels and turns the y axis over, as SDL counts down from the top and the
// engine up from the bottom. In an 800x600 window with 1600x1200 pixels, (100, 50) becomes x 200
// and y 1200 - 1 - 100 = 1099. A window side of zero uses scale 1, which avoids dividing by zero.
glm::vec2 WindowHost::ToScreen(float x, float y) const {
    const glm::ivec2 win = windowSize();
    const glm::ivec2 px = drawableSize();
    const float sx = win.x > 0 ? float(px.x) / float(win.x) : 1.0f;
    const float sy = win.y > 0 ? float(px.y) / float(win.y) : 1.0f;
    return {x * sx, float(px.y) - 1.0f - y * sy};
}

// Finds the slot that holds this SDL finger id. With create set, a new finger takes the first free
// slot, marked -1, and the list grows only when none is free: if fingers 0 and 1 are down and 0
// lifts, the next finger gets slot 0 while the other stays 1. Without create, an unknown finger
// gives -1.
int WindowHost::FingerSlot(long long sdlFinger, bool create) {
    for (size_t i = 0; i < fingers_.size(); ++i)
        if (fingers_[i] == sdlFinger) return int(i);
    if (!create) return -1;
    for (size_t i = 0; i < fingers_.size(); ++i)
        if (fingers_[i] == -1) {
            fingers_[i] = sdlFinger;
            return int(i);
        }
    fingers_.push_back(sdlFinger);
    return int(fingers_.size() - 1);
}

bool WindowHost::PumpEvents() {
    ECS_LIBRARY_ALLOCATIONS();
    SDL_Event e;
    while (SDL_PollEvent(&e)) HandleEvent(&e);
    // Turns false once a quit event has been handled and stays so, as closed_ is not reset here.
    return !closed_;
}

void WindowHost::HandleEvent(const void* raw) {
    const SDL_Event& e = *static_cast<const SDL_Event*>(raw);
    switch (e.type) {
        case SDL_QUIT:
            // A repeated quit event does nothing, and a quit the application has already begun is
            // not asked for a second time.
            if (!closed_) {
                closed_ = true;
                if (!Application::isQuitting()) {
                    Log::Info("window: closed, quitting");
                    Application::Quit();
                }
            }
            break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_SIZE_CHANGED: {
                    // The event carries window units, so the pixel size is asked for afresh. An
                    // empty size is ignored, and so is one the screen already has.
                    const glm::ivec2 size = drawableSize();
                    if (size.x > 0 && size.y > 0 && (size.x != Screen::width() || size.y != Screen::height()))
                        Screen::SetResolution(size.x, size.y);
                    break;
                }
                case SDL_WINDOWEVENT_FOCUS_GAINED: Application::SetFocused(true); break;
                case SDL_WINDOWEVENT_FOCUS_LOST: Application::SetFocused(false); break;
                case SDL_WINDOWEVENT_MINIMIZED: Application::SetPaused(true); break;
                case SDL_WINDOWEVENT_RESTORED: Application::SetPaused(false); break;
                default: break;
            }
            break;
        case SDL_MOUSEMOTION:
            if (e.motion.which != SDL_TOUCH_MOUSEID)
                Input::InjectMousePosition(ToScreen(float(e.motion.x), float(e.motion.y)));
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            // Mouse events that SDL makes up from touches are dropped, because the finger cases
            // below already report them.
            if (e.button.which == SDL_TOUCH_MOUSEID) break;
            const int button = MapButton(e.button.button);
            if (button >= 0)
                Input::InjectMouseButton(button, e.type == SDL_MOUSEBUTTONDOWN,
                                         ToScreen(float(e.button.x), float(e.button.y)));
            break;
        }
        case SDL_MOUSEWHEEL: {
            if (e.wheel.which == SDL_TOUCH_MOUSEID) break;
            // With reversed (natural) scrolling SDL delivers the values with opposite sign;
            // multiplying by -1 gives the same direction on either setting.
            const float sign = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
            Input::InjectMouseScroll(glm::vec2(e.wheel.preciseX, e.wheel.preciseY) * sign);
            break;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            const glm::ivec2 px = drawableSize();
            // Finger positions are fractions of the window, so they are scaled by the pixel size
            // directly instead of through ToScreen. At (0.25, 0.5) on 1600x1200 pixels this gives
            // x 400 and y 1200 - 1 - 600 = 599.
            const glm::vec2 pos{e.tfinger.x * float(px.x), float(px.y) - 1.0f - e.tfinger.y * float(px.y)};
            const int slot = FingerSlot(e.tfinger.fingerId, e.type == SDL_FINGERDOWN);
            if (slot < 0) break;  // a finger that went down before the window saw it
            if (e.type == SDL_FINGERDOWN) {
                Input::InjectTouch(slot, TouchPhase::Began, pos);
            } else if (e.type == SDL_FINGERMOTION) {
                Input::InjectTouch(slot, TouchPhase::Moved, pos);
            } else {
                Input::InjectTouch(slot, TouchPhase::Ended, pos);
                // The slot is freed only after the Ended touch is sent, so that the touch ends
                // under the number it began with.
                fingers_[size_t(slot)] = -1;
            }
            break;
        }
        case SDL_TEXTINPUT: {
            // Letters, digits and spaces reach an input field as key presses; the rest of the typed
            // text (punctuation, an input method's characters) goes to the focused field here.
            std::string text;
            // Works byte by byte on UTF-8: all bytes of a non-ASCII character are 0x80 or above
            // and are kept together in order, while ASCII letters, digits and spaces are left out
            // so they are not entered twice. Typing "a-1" passes on only "-".
            for (const char* p = e.text.text; *p != 0; ++p) {
                const unsigned char c = static_cast<unsigned char>(*p);
                if (c >= 0x80 || !(std::isalnum(c) || c == ' ')) text.push_back(char(c));
            }
            EventSystem* es = EventSystem::current();
            GameObject* selected = es ? es->currentSelectedGameObject() : nullptr;
            InputField* field = selected ? selected->GetComponent<InputField>() : nullptr;
            if (!text.empty() && field && field->isFocused()) field->ProcessText(text);
            break;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            // SDL repeats the key-down event while a key is held; skipping the repeats gives one
            // press and one release per key.
            if (e.key.repeat) break;
            if (auto key = MapKey(e.key.keysym.sym)) Input::InjectKey(*key, e.type == SDL_KEYDOWN);
            break;
        default: break;
    }
}

}  // namespace engine
