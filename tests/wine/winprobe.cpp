// Reports what Windows itself knows of a window of another process, for the
// Wine tests on the Linux side, which see only the X side of it.
//
//   winprobe window TITLE   class, outer frame, client size and origin of
//                           the top-level window titled TITLE
//   winprobe box CAPTION    the visible texts and buttons of the message box
//                           titled CAPTION
//
// One "key value" line per fact on standard output; exit code 0 when the
// window was found, 2 when not, 1 on a usage error.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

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

// The visible texts of a dialog's children: the message, and the buttons in
// the order of their creation.
struct BoxTexts {
    std::string message;
    std::string buttons;
};

BOOL CALLBACK collectText(HWND child, LPARAM parameter)
{
    BoxTexts* texts = reinterpret_cast<BoxTexts*>(parameter);
    if (!IsWindowVisible(child))
        return TRUE;
    char className[64] = {};
    GetClassNameA(child, className, sizeof className);
    char text[512] = {};
    GetWindowTextA(child, text, sizeof text);
    if (lstrcmpiA(className, "Static") == 0 && text[0]) {
        texts->message += text;
    } else if (lstrcmpiA(className, "Button") == 0) {
        if (!texts->buttons.empty())
            texts->buttons += ",";
        texts->buttons += text;
    }
    return TRUE;
}

int reportBox(const char* caption)
{
    // Message boxes are dialogs of the system's dialog class; one that is
    // not shown yet is still being made.
    HWND box = FindWindowA("#32770", caption);
    if (!box || !IsWindowVisible(box))
        return 2;
    BoxTexts texts;
    EnumChildWindows(box, collectText, reinterpret_cast<LPARAM>(&texts));
    std::printf("owner %d\n", GetWindow(box, GW_OWNER) ? 1 : 0);
    std::printf("text %s\n", texts.message.c_str());
    std::printf("buttons %s\n", texts.buttons.c_str());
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
