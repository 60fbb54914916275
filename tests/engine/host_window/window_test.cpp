// The desktop window: opened on an X server started for the tests (Xvfb), its GLES 3 context, the
// SDL events it turns into engine input, the sound device, and `ecshell run --window` itself.
#include <gtest/gtest.h>

#include <GLES3/gl3.h>
#include <SDL2/SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/app/application.h"
#include "engine/assets/texture2d.h"
#include "engine/host/gl_context.h"
#include "engine/audio/audio_mixer.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/sound_device.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/events/event_system.h"
#include "engine/host/window/window_host.h"
#include "engine/host/window/window_module.h"
#include "engine/input/input.h"
#include "engine/render/capture.h"
#include "engine/render/device.h"
#include "engine/scene/resources.h"
#include "engine/ui/controls.h"
#include "harness/player_harness.h"
#include "log_capture.h"
#include "temp_dir.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
// GL calls made by the test itself allocate inside Mesa, which frees some only at unload.
#define MESA_ALLOCATIONS() __lsan::ScopedDisabler lsanOff
#else
#define MESA_ALLOCATIONS() (void)0
#endif

namespace fs = std::filesystem;
using namespace engine;

namespace {

// An Xvfb server of our own for the whole program; its display number is read from -displayfd.
class XServer {
public:
    static XServer& Get() {
        static XServer server;
        return server;
    }
    bool ok() const { return !display_.empty(); }
    const std::string& display() const { return display_; }
    const std::string& why() const { return why_; }
    // What the server shows: its screen as an XWD file that it keeps up to date (-fbdir).
    fs::path screenFile() const { return fbdir_.path() / "Xvfb_screen0"; }
    ~XServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }

private:
    XServer() {
        int fds[2];
        if (::pipe(fds) != 0) {
            why_ = "no pipe";
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            const int devnull = ::open("/dev/null", O_WRONLY);
            if (devnull >= 0) {
                ::dup2(devnull, 1);
                ::dup2(devnull, 2);
            }
            const std::string fd = std::to_string(fds[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-fbdir",
                     fbdir_.str().c_str(), "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (std::chrono::steady_clock::now() < end) {
            if (::poll(&p, 1, 200) <= 0) continue;
            char c;
            const ssize_t n = ::read(fds[0], &c, 1);
            if (n <= 0) break;
            if (c == '\n') break;
            number += c;
        }
        ::close(fds[0]);
        if (number.empty()) {
            why_ = "no X server could be started (Xvfb, Debian package xvfb, did not report a display)";
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
            return;
        }
        display_ = ":" + number;
    }
    testing_support::TempDir fbdir_;
    pid_t pid_ = -1;
    std::string display_;
    std::string why_;
};

// An XWD screen file of 32-bit pixels as RGBA, rows bottom first like the renderer's read-back.
bool ReadXwdScreen(const fs::path& file, RgbaImage* out, std::string* error) {
    const std::string d = testing_support::TempDir::Read(file);
    auto word = [&](size_t i) {
        const auto* p = reinterpret_cast<const unsigned char*>(d.data()) + i * 4;
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
    };
    if (d.size() < 100) {
        *error = "no screen file " + file.string();
        return false;
    }
    const uint32_t headerSize = word(0), width = word(4), height = word(5), byteOrder = word(7), bitsPerPixel = word(11),
                   bytesPerLine = word(12), redMask = word(14), greenMask = word(15), blueMask = word(16),
                   colours = word(19);
    const size_t start = size_t(headerSize) + size_t(colours) * 12;
    if (bitsPerPixel != 32 || d.size() < start + size_t(bytesPerLine) * height) {
        *error = "unexpected screen file (" + std::to_string(bitsPerPixel) + " bits per pixel)";
        return false;
    }
    auto channel = [](uint32_t v, uint32_t mask) { return uint8_t((v & mask) >> __builtin_ctz(mask)); };
    out->width = int(width);
    out->height = int(height);
    out->pixels.assign(size_t(width) * height * 4, 0);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const auto* p = reinterpret_cast<const unsigned char*>(d.data()) + start + size_t(y) * bytesPerLine + x * 4;
            const uint32_t v = byteOrder == 0 ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24
                                              : uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 24;
            uint8_t* q = &out->pixels[(size_t(height - 1 - y) * width + x) * 4];
            q[0] = channel(v, redMask);
            q[1] = channel(v, greenMask);
            q[2] = channel(v, blueMask);
            q[3] = 255;
        }
    return true;
}

// The demo's first scene at any screen size: sample points as fractions of the 1080x1920 layout
// (from the top left) and the colour each must show.
void ExpectDemoFirstScene(const RgbaImage& img) {
    struct Sample {
        const char* what;
        float x, y;
        int r, g, b;
    };
    const Sample samples[] = {
        {"the camera's background between two cards", 370, 360, 41, 51, 82},
        {"the orange card", 70, 360, 242, 115, 89},
        {"the blue card", 1010, 360, 89, 140, 242},
        {"the header", 40, 40, 31, 36, 57},
    };
    for (const Sample& s : samples) {
        const int x = int(s.x / 1080 * float(img.width)), y = img.height - 1 - int(s.y / 1920 * float(img.height));
        const uint8_t* p = img.At(x, y);
        EXPECT_NEAR(p[0], s.r, 12) << s.what;
        EXPECT_NEAR(p[1], s.g, 12) << s.what;
        EXPECT_NEAR(p[2], s.b, 12) << s.what;
    }
}

// Points DISPLAY at the test server for a test's lifetime; skips the test without one.
#define REQUIRE_X_SERVER()                                                                 \
    do {                                                                                   \
        if (!XServer::Get().ok()) GTEST_SKIP() << XServer::Get().why();                    \
    } while (0)

class DisplayEnv {
public:
    explicit DisplayEnv(const std::string& display) {
        Save("DISPLAY");
        Save("WAYLAND_DISPLAY");
        Save("SDL_VIDEODRIVER");
        ::unsetenv("WAYLAND_DISPLAY");
        ::unsetenv("SDL_VIDEODRIVER");
        if (display.empty())
            ::unsetenv("DISPLAY");
        else
            ::setenv("DISPLAY", display.c_str(), 1);
    }
    ~DisplayEnv() {
        for (auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

private:
    void Save(const char* name) {
        const char* v = std::getenv(name);
        saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

void Push(const SDL_Event& e) {
    SDL_Event copy = e;
    ASSERT_EQ(SDL_PushEvent(&copy), 1) << SDL_GetError();
}

SDL_Event MouseButton(WindowHost& w, bool down, int x, int y, Uint8 button = SDL_BUTTON_LEFT) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = SDL_GetWindowID(w.window());
    e.button.which = 0;
    e.button.button = button;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    return e;
}

// Runs a shell command; returns its exit code and its output (stdout and stderr).
int RunCommand(const std::string& command, const fs::path& output, std::string* text) {
    const int status = std::system((command + " >" + output.string() + " 2>&1").c_str());
    std::ifstream in(output);
    std::stringstream ss;
    ss << in.rdbuf();
    *text = ss.str();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(WindowHost, RefusesToOpenWithoutADisplay) {
    DisplayEnv env("");
    std::string error;
    auto host = WindowHost::Open({}, &error);
    EXPECT_FALSE(host);
    EXPECT_NE(error.find("no display to open a window on"), std::string::npos) << error;
    EXPECT_NE(error.find("without --window"), std::string::npos) << error;
}

TEST(WindowHost, OpensAGles3ContextWhoseDefaultFramebufferIsTheScreen) {
    REQUIRE_X_SERVER();
    DisplayEnv env(XServer::Get().display());
    Screen::Reset();
    std::string error;
    std::shared_ptr<WindowHost> host = WindowHost::Open({.title = "t", .width = 1080, .height = 1920}, &error);
    ASSERT_TRUE(host) << error;
    host::SetCurrentContext(host);
    struct Release {
        ~Release() {
            render::Device::Forget();
            host::SetCurrentContext(nullptr);
        }
    } release;
    EXPECT_EQ(host->Kind(), "window");
    EXPECT_EQ(host->defaultFramebuffer(), 0u);
    EXPECT_EQ(host->videoDriver(), "x11");
    EXPECT_NE(host->glRenderer().find("OpenGL ES 3"), std::string::npos) << host->glRenderer();
    // 1080x1920 does not fit nine tenths of 1280x1024: halved, then thirded.
    const glm::ivec2 size = host->drawableSize();
    EXPECT_EQ(size, glm::ivec2(360, 640));
    EXPECT_EQ(Screen::width(), 360);
    EXPECT_EQ(Screen::height(), 640);
    EXPECT_FALSE(WindowHost::Open({}, &error));
    EXPECT_EQ(error, "a window is open already");

    // Clear the bottom half green with a scissor, the rest red; the read-back's rows start at the top.
    MESA_ALLOCATIONS();
    glViewport(0, 0, size.x, size.y);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, size.x, size.y / 2);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    RgbaImage img;
    ASSERT_TRUE(FrameCapture::ReadScreen(&img, &error)) << error;
    ASSERT_EQ(img.width, 360);
    ASSERT_EQ(img.height, 640);
    auto at = [&](int x, int y) { return std::vector<int>(img.At(x, y), img.At(x, y) + 4); };
    EXPECT_EQ(at(10, 10), (std::vector<int>{0, 255, 0, 255}));  // rows from the bottom
    EXPECT_EQ(at(10, 630), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(host->width(), 360);
    EXPECT_EQ(host->height(), 640);
    host->Present();

    // A resize becomes the screen's size.
    SDL_SetWindowSize(host->window(), 300, 200);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (Screen::width() != 300 && std::chrono::steady_clock::now() < end) {
        host->PumpEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(Screen::width(), 300);
    EXPECT_EQ(Screen::height(), 200);
}

TEST(WindowHost, SdlEventsBecomeEngineInput) {
    REQUIRE_X_SERVER();
    DisplayEnv env(XServer::Get().display());
    testing_support::PlayerHarness h;
    std::string error;
    auto host = WindowHost::Open({.width = 400, .height = 300}, &error);
    ASSERT_TRUE(host) << error;
    ASSERT_EQ(host->drawableSize(), glm::ivec2(400, 300));
    Input::SetSimulateMouseWithTouches(false);
    // The X server's pointer goes where the test's events say, so its own motion events agree.
    SDL_WarpMouseInWindow(host->window(), 100, 50);
    for (int i = 0; i < 10; ++i) {
        host->PumpEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    h.Frame();

    // The mouse: window coordinates from the top left, engine pixels from the bottom left.
    Push(MouseButton(*host, true, 100, 50));
    host->PumpEvents();
    h.Frame();
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    EXPECT_EQ(Input::mousePosition(), glm::vec2(100, 249));
    Push(MouseButton(*host, false, 100, 50));
    Push(MouseButton(*host, true, 5, 5, SDL_BUTTON_RIGHT));
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.windowID = SDL_GetWindowID(host->window());
    motion.motion.x = 30;
    motion.motion.y = 299;
    Push(motion);
    host->PumpEvents();
    h.Frame();
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    EXPECT_TRUE(Input::GetMouseButtonDown(1));
    EXPECT_EQ(Input::mousePosition(), glm::vec2(30, 0));

    // The wheel: one notch away from the user scrolls up, a flipped wheel reports it turned back.
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.windowID = SDL_GetWindowID(host->window());
    wheel.wheel.y = 1;
    wheel.wheel.preciseY = 1.0f;
    wheel.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    Push(wheel);
    host->PumpEvents();
    h.Frame();
    EXPECT_EQ(Input::mouseScrollDelta(), glm::vec2(0, -1));

    // Keys, with repeats ignored; an unmapped key is dropped.
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.windowID = SDL_GetWindowID(host->window());
    key.key.state = SDL_PRESSED;
    for (SDL_Keycode k : {SDLK_ESCAPE, SDLK_a, SDLK_LEFT, SDLK_F5, SDLK_CAPSLOCK}) {
        key.key.keysym.sym = k;
        Push(key);
    }
    host->PumpEvents();
    h.Frame();
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Escape));
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::A));
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::F5));
    EXPECT_EQ(Input::GetAxisRaw("Horizontal"), -1.0f);
    key.key.repeat = 1;
    Push(key);
    key.type = SDL_KEYUP;
    key.key.repeat = 0;
    key.key.keysym.sym = SDLK_ESCAPE;
    Push(key);
    host->PumpEvents();
    h.Frame();
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::Escape));
    EXPECT_TRUE(Input::GetKey(KeyCode::A));

    // Typed text other than letters, digits and spaces goes to the focused input field.
    GameObject::Create("EventSystem")->AddComponent<EventSystem>();
    auto fieldGo = GameObject::Create("Name");
    fieldGo->AddComponent<RectTransform>();
    auto* field = fieldGo->AddComponent<InputField>();
    EventSystem::current()->SetSelectedGameObject(fieldGo.get());
    field->ActivateInputField();
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    text.text.windowID = SDL_GetWindowID(host->window());
    std::strcpy(text.text.text, "a\xe4\xbd\xa0, b!");  // "a你, b!"
    Push(text);
    host->PumpEvents();
    EXPECT_EQ(field->text(), "\xe4\xbd\xa0,!");

    // Fingers: numbered from 0 as they go down, positions from the normalised coordinates.
    SDL_Event finger{};
    finger.type = SDL_FINGERDOWN;
    finger.tfinger.touchId = 1;
    finger.tfinger.fingerId = 777;
    finger.tfinger.x = 0.5f;
    finger.tfinger.y = 0.25f;
    Push(finger);
    finger.tfinger.fingerId = 901;
    finger.tfinger.x = 0.0f;
    Push(finger);
    host->PumpEvents();
    h.Frame();
    ASSERT_EQ(Input::touchCount(), 2);
    EXPECT_EQ(Input::GetTouch(0).fingerId, 0);
    EXPECT_EQ(Input::GetTouch(0).position, glm::vec2(200, 224));
    EXPECT_EQ(Input::GetTouch(1).fingerId, 1);
    finger.type = SDL_FINGERUP;
    finger.tfinger.fingerId = 777;
    Push(finger);
    finger.type = SDL_FINGERMOTION;
    finger.tfinger.fingerId = 12345;  // never went down here
    Push(finger);
    host->PumpEvents();
    h.Frame();
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
    EXPECT_EQ(Input::touchCount(), 2);

    // Closing the window is the platform's quit.
    EXPECT_FALSE(Application::isQuitting());
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    Push(quit);
    EXPECT_FALSE(host->PumpEvents());
    EXPECT_TRUE(host->closed());
    EXPECT_TRUE(Application::isQuitting());
}

// A button on a canvas clicked by SDL mouse events through the window module's frame systems, then
// the frame captured.
TEST(WindowModule, ClicksAButtonWithSdlMouseEventsAndCapturesTheFrame) {
    REQUIRE_X_SERVER();
    DisplayEnv env(XServer::Get().display());
    testing_support::PlayerHarness::Options options;
    options.settings = {{"screen", {{"width", 400}, {"height", 300}}}};
    testing_support::PlayerHarness h(options);
    testing_support::LogCapture log(true);
    testing_support::TempDir tmp;
    engine::ModuleList list;
    auto& window = list.Add<WindowModule>(WindowModule::Options{.title = "click", .sound = false});
    list.Install(h.player());
    ASSERT_TRUE(list.Start()) << log.All();
    ASSERT_TRUE(window.host());
    ASSERT_EQ(Screen::width(), 400);

    h.Write("resources/Prefabs/Panel.json", R"({"name":"Panel","rectTransform":{"sizeDelta":[0,0]},
      "components":[{"type":"Canvas"},{"type":"GraphicRaycaster"}],
      "children":[{"name":"OK","rectTransform":{"anchoredPosition":[100,0],"sizeDelta":[100,50]},
        "components":[{"type":"Image"},{"type":"Button"}]}]})");
    GameObject::Create("EventSystem")->AddComponent<EventSystem>();
    auto tpl = Resources::LoadTemplate("Prefabs/Panel");
    ASSERT_TRUE(tpl);
    auto panel = Object::Instantiate(tpl.get());
    auto* button = panel->transform()->Find("OK")->gameObject()->GetComponent<Button>();
    int clicks = 0;
    button->onClick.AddListener([&] { ++clicks; });
    h.Frame();

    // The button's centre is 100 px right of the screen's centre: (300, 150) from the top left.
    const int capture = Time::frameCount() + 2;
    Screenshots::Schedule(capture, (tmp.path() / "clicked.png").string());
    Push(MouseButton(*window.host(), true, 300, 150));
    h.Frame();
    Push(MouseButton(*window.host(), false, 300, 150));
    h.Frame();
    h.Frame();
    EXPECT_EQ(clicks, 1);
    // A click beside it does nothing.
    Push(MouseButton(*window.host(), true, 50, 150));
    h.Frame();
    Push(MouseButton(*window.host(), false, 50, 150));
    h.Frame();
    EXPECT_EQ(clicks, 1);

    // The frame drawn by the renderer into the window: the button's image is white.
    ASSERT_EQ(Screenshots::pending(), 0) << log.All();
    RgbaImage shot;
    std::string error;
    ASSERT_TRUE(RgbaImage::DecodeFile((tmp.path() / "clicked.png").string(), &shot, &error)) << error;
    EXPECT_EQ(shot.width, 400);
    EXPECT_EQ(shot.height, 300);
    for (int c = 0; c < 3; ++c) {
        EXPECT_GE(shot.At(300, 150)[c], 240);  // white, highlighted under the pointer
        EXPECT_LT(shot.At(50, 150)[c], 200);
    }
    EXPECT_EQ(host::CurrentContext(), window.host());
    list.End();
    EXPECT_FALSE(window.host());
    EXPECT_EQ(host::CurrentContext(), nullptr);
}

// The mix reaches the sound device: SDL's disk driver writes what the device plays to a file.
TEST(SoundDevice, PlaysTheMixersOutput) {
    testing_support::TempDir tmp;
    const fs::path out = tmp.path() / "device.raw";
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
    testing_support::PlayerHarness h;
    AudioMixer& mixer = AudioMixer::Instance();
    mixer.Install(h.player());
    std::string error;
    ASSERT_TRUE(SoundDevice::Open(&error)) << error;
    EXPECT_EQ(SoundDevice::driver(), "disk");
    ::unsetenv("SDL_AUDIODRIVER");

    auto go = GameObject::Create("music");
    auto* source = go->AddComponent<AudioSource>();
    std::vector<int16_t> samples(44100 / 2 * 2, int16_t(8192));  // 0.5 s at a quarter of full scale
    source->SetClip(AudioClip::DecodeWav("tone", EncodeWav16(samples, 2, 44100)));
    source->Play();
    h.Frames(12);  // 0.2 s of mix queued
    EXPECT_GT(SoundDevice::queuedFrames(), 0);
    EXPECT_LE(SoundDevice::queuedFrames(), SoundDevice::kMaxQueuedFrames);

    // Wait until the device has written the level (floats of 0.25).
    bool heard = false;
    std::ifstream in;
    std::streamoff read = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!heard && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!in.is_open()) in.open(out, std::ios::binary);
        in.clear();
        in.seekg(read);
        float v;
        while (!heard && in.read(reinterpret_cast<char*>(&v), sizeof v)) {
            read += std::streamoff(sizeof v);
            heard = std::fabs(v - 0.25f) < 0.01f;
        }
    }
    SoundDevice::Close();
    EXPECT_FALSE(SoundDevice::isOpen());
    EXPECT_TRUE(heard);
    mixer.Reset();
    // Decoding still works on the silent driver.
    EXPECT_TRUE(InstallAudioDecoders());
}

// The real program: a window run of the demo under xvfb-run, and the clear failure without a display.
// In a window the demo's first scene does not quit after its routine: it runs until --frames.
TEST(EcshellWindow, RunsTheDemoInAWindowUnderXvfbRun) {
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run (Debian package xvfb) is not installed";
    testing_support::TempDir tmp;
    std::string text;
    const std::string run = std::string("LP_NUM_THREADS=0 SDL_AUDIODRIVER=dummy xvfb-run -a -s '-screen 0 1280x1024x24' ") +
                            ECS_ECSHELL_BINARY + " run " + ECS_CONTENT_DIR + "/demo --window --frames 20 --fps 0 --screenshot 10:" + (tmp.path() / "shot.png").string() +
                            " --data-dir " + (tmp.path() / "data").string();
    const int code = RunCommand(run, tmp.path() / "out.txt", &text);
    if (code != 0 && text.find("xvfb-run: error") != std::string::npos) GTEST_SKIP() << "no X server starts: " << text;
    EXPECT_EQ(code, 0) << text;
    EXPECT_NE(text.find("window: 360x640 on x11"), std::string::npos) << text;
    RgbaImage shot;
    std::string error;
    ASSERT_TRUE(RgbaImage::DecodeFile((tmp.path() / "shot.png").string(), &shot, &error)) << error << "\n" << text;
    EXPECT_EQ(shot.width, 360);
    EXPECT_EQ(shot.height, 640);
    ExpectDemoFirstScene(shot);
}

// What the window shows on the X server is the frame drawn (not only what a read-back finds), and
// the first scene stays on screen after its routine instead of quitting at once.
TEST(EcshellWindow, ShowsTheFirstSceneOnTheDisplayUntilTheRunEnds) {
    REQUIRE_X_SERVER();
    testing_support::TempDir tmp;
    const fs::path shot = tmp.path() / "shot.png";
    // The scene's routine ends after 0.5 s of game time, frame 15 at 30 frames a second.
    const std::string run = "env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=" + XServer::Get().display() +
                            " SDL_AUDIODRIVER=dummy LP_NUM_THREADS=0 " + ECS_ECSHELL_BINARY + " run " + ECS_CONTENT_DIR +
                            "/demo --window --frames 60 --fps 30 --screenshot 20:" + shot.string() + " --data-dir " +
                            (tmp.path() / "data").string();
    std::string text;
    int code = -1;
    std::atomic<bool> ended{false};
    std::thread child([&] {
        code = RunCommand(run, tmp.path() / "out.txt", &text);
        ended = true;
    });
    // A few frames after the screenshot the window still shows the same picture.
    RgbaImage screen;
    std::string error;
    bool read = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(shot) && !ended && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (fs::exists(shot)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        read = ReadXwdScreen(XServer::Get().screenFile(), &screen, &error);
    }
    child.join();
    ASSERT_EQ(code, 0) << text;
    ASSERT_TRUE(read) << error << "\n" << text;
    EXPECT_NE(text.find("playing in a window: it runs until the window is closed"), std::string::npos) << text;
    EXPECT_NE(text.find("Stopped after 60 frames"), std::string::npos) << text;

    // The window is the part of the screen that is not the server's black.
    int x0 = screen.width, y0 = screen.height, x1 = -1, y1 = -1;
    for (int y = 0; y < screen.height; ++y)
        for (int x = 0; x < screen.width; ++x) {
            const uint8_t* p = screen.At(x, y);
            if (p[0] + p[1] + p[2] == 0) continue;
            x0 = std::min(x0, x);
            y0 = std::min(y0, y);
            x1 = std::max(x1, x);
            y1 = std::max(y1, y);
        }
    ASSERT_EQ(x1 - x0 + 1, 360) << "nothing of the window is on the screen";
    ASSERT_EQ(y1 - y0 + 1, 640);
    RgbaImage window;
    window.width = 360;
    window.height = 640;
    for (int y = 0; y < 640; ++y)
        for (int x = 0; x < 360; ++x) {
            const uint8_t* p = screen.At(x0 + x, y0 + y);
            window.pixels.insert(window.pixels.end(), p, p + 4);
        }
    ExpectDemoFirstScene(window);
    RgbaImage drawn;
    ASSERT_TRUE(RgbaImage::DecodeFile(shot.string(), &drawn, &error)) << error;
    int differing = 0;
    for (int y = 0; y < 640; ++y)
        for (int x = 0; x < 360; ++x)
            for (int c = 0; c < 3; ++c) differing += std::abs(int(window.At(x, y)[c]) - int(drawn.At(x, y)[c])) > 8;
    EXPECT_LT(differing, 360 * 640 * 3 / 100) << "the window does not show the frame read back";
}

TEST(EcshellWindow, FailsClearlyWithoutADisplay) {
    testing_support::TempDir tmp;
    std::string text;
    const std::string run = std::string("env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER ") + ECS_ECSHELL_BINARY +
                            " run " + ECS_CONTENT_DIR + "/demo --window --frames 5 --data-dir " +
                            (tmp.path() / "data").string();
    const int code = RunCommand(run, tmp.path() / "out.txt", &text);
    EXPECT_EQ(code, 1) << text;
    EXPECT_NE(text.find("window: no display to open a window on"), std::string::npos) << text;
}
