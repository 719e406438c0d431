// Reports what Windows itself knows of a window of another process, for the
// Wine tests on the Linux side, which see only the X side of it.
//
//   winprobe window TITLE   class, outer frame, client size and origin of
//                           the top-level window titled TITLE
//   winprobe box CAPTION    the texts of the message box titled CAPTION
//
// One "key value" line per fact on standard output; exit code 0 when the
// window was found, 2 when not, 1 on a usage error.
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

int reportWindow(const char* title)
{
    HWND window = FindWindowA(nullptr, title);
    if (!window)
        return 2;
    char className[256] = {};
    GetClassNameA(window, className, sizeof className);
    RECT frame{}, client{};
    GetWindowRect(window, &frame);
    GetClientRect(window, &client);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    std::printf("class %s\n", className);
    std::printf("frame %ld %ld %ld %ld\n", frame.left, frame.top, frame.right, frame.bottom);
    std::printf("client %ld %ld\n", client.right - client.left, client.bottom - client.top);
    std::printf("origin %ld %ld\n", origin.x, origin.y);
    std::printf("style 0x%08lx\n", static_cast<unsigned long>(GetWindowLongA(window, GWL_STYLE)));
    std::printf("exstyle 0x%08lx\n", static_cast<unsigned long>(GetWindowLongA(window, GWL_EXSTYLE)));
    std::printf("visible %d\n", IsWindowVisible(window) ? 1 : 0);
    return 0;
}

BOOL CALLBACK printStaticText(HWND child, LPARAM)
{
    char className[64] = {};
    GetClassNameA(child, className, sizeof className);
    if (lstrcmpiA(className, "Static") == 0) {
        char text[512] = {};
        GetWindowTextA(child, text, sizeof text);
        if (text[0])
            std::printf("text %s\n", text);
    } else if (lstrcmpiA(className, "Button") == 0) {
        char text[64] = {};
        GetWindowTextA(child, text, sizeof text);
        std::printf("button %s\n", text);
    }
    return TRUE;
}

int reportBox(const char* caption)
{
    // Message boxes are dialogs of the system's dialog class.
    HWND box = FindWindowA("#32770", caption);
    if (!box)
        return 2;
    HWND owner = GetWindow(box, GW_OWNER);
    std::printf("owner %d\n", owner ? 1 : 0);
    EnumChildWindows(box, printStaticText, 0);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    int result = 1;
    if (argc == 3 && std::strcmp(argv[1], "window") == 0)
        result = reportWindow(argv[2]);
    else if (argc == 3 && std::strcmp(argv[1], "box") == 0)
        result = reportBox(argv[2]);
    else
        std::fprintf(stderr, "usage: winprobe window TITLE | winprobe box CAPTION\n");
    std::fflush(stdout);
    return result;
}
