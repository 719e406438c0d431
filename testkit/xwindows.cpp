/*
 * Finds windows by title and examines what they show, over the session's X connection. A search
 * walks the tree from the root and yields the id that the geometry, grab and wait functions take.
 * Grabs become packed RGB bytes, which the waits compare and savePng writes. The waits poll every
 * 50 ms rather than listen for events. A window that vanishes midway gives an empty result,
 * provided that the X error handler does not end the process.
 */
#include "testkit/xdrive.h"

#include "testkit/xconnection.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Prefers the UTF-8 title and falls back to the older WM_NAME property when that is missing, empty
// or of another type.
std::string windowTitle(Display* display, Window window)
{
    Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    std::string title;
    // The length 1024 counts 32-bit units, so a title is cut at 4096 bytes.
    if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count, &remaining,
                           &data) == Success &&
        data && type == utf8 && format == 8) {
        title.assign(reinterpret_cast<const char*>(data), count);
    }
    // Xlib may hand over data of an unexpected type too, so it is freed whether or not it was
    // used.
    if (data)
        XFree(data);
    if (!title.empty())
        return title;
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name) {
        title = name;
        XFree(name);
    }
    return title;
}

// Depth first, a window before its children, and the first match ends the search. Only viewable
// windows match, those mapped along with all their ancestors. XQueryTree lists siblings from the
// bottom of the stack up, so the lowest of several equal titles wins.
Window searchTree(Display* display, Window window, const std::string& title)
{
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable &&
        windowTitle(display, window) == title)
        return window;
    Window root = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return None;
    Window found = None;
    for (unsigned int i = 0; i < count && found == None; ++i)
        found = searchTree(display, children[i], title);
    if (children)
        XFree(children);
    return found;
}

// 0xff00 gives 8. A zero mask gives 0, where the loop would otherwise never end.
int shiftOf(unsigned long mask)
{
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// Scales a field of any width to 0..255. With mask 0xf800, pixel 0x8000 has value 16 of 31 and
// gives 16 * 255 / 31 = 131. The zero check also prevents a division by zero.
uint8_t channel(unsigned long pixel, unsigned long mask)
{
    if (!mask)
        return 0;
    unsigned long value = (pixel & mask) >> shiftOf(mask);
    unsigned long top = mask >> shiftOf(mask);
    return uint8_t(value * 255 / top);
}

} // namespace

XWindow findWindowByTitle(const XSession& session, const std::string& title, Milliseconds timeout)
{
    Display* display = xOf(session);
    Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        Window found = searchTree(display, DefaultRootWindow(display), title);
        // The search comes before the deadline check, so a zero timeout still looks once; running
        // out of time returns None.
        if (found != None || Clock::now() >= deadline)
            return found;
        std::this_thread::sleep_for(Milliseconds(50));
    }
}

bool windowWithTitleExists(const XSession& session, const std::string& title)
{
    Display* display = xOf(session);
    return searchTree(display, DefaultRootWindow(display), title) != None;
}

WindowGeometry windowGeometry(const XSession& session, XWindow window)
{
    Display* display = xOf(session);
    WindowGeometry geometry = {};
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes))
        return geometry;
    Window child = None;
    // The x and y in the attributes are relative to the parent, which may be a window manager's
    // frame; this gives the position on the screen.
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &geometry.x, &geometry.y, &child);
    geometry.width = attributes.width;
    geometry.height = attributes.height;
    return geometry;
}

// Returns 0xRRGGBB. x and y must lie inside the image: in one 4 pixels wide, (1, 2) starts at byte
// (2 * 4 + 1) * 3 = 27.
uint32_t RgbImage::at(int x, int y) const
{
    size_t i = (size_t(y) * size_t(width) + size_t(x)) * 3;
    return uint32_t(pixels[i]) << 16 | uint32_t(pixels[i + 1]) << 8 | uint32_t(pixels[i + 2]);
}

// The image stays empty when the window is gone or the server refuses the grab, as it does for a
// window that is unmapped or partly off the screen.
RgbImage grabWindow(const XSession& session, XWindow window)
{
    Display* display = xOf(session);
    RgbImage image;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes))
        return image;
    XImage* grabbed = XGetImage(display, window, 0, 0, unsigned(attributes.width), unsigned(attributes.height),
                                AllPlanes, ZPixmap);
    if (!grabbed)
        return image;
    image.width = attributes.width;
    image.height = attributes.height;
    image.pixels.resize(size_t(image.width) * size_t(image.height) * 3);
    const Visual* visual = attributes.visual;
    size_t i = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            unsigned long pixel = XGetPixel(grabbed, x, y);
            image.pixels[i++] = channel(pixel, visual->red_mask);
            image.pixels[i++] = channel(pixel, visual->green_mask);
            image.pixels[i++] = channel(pixel, visual->blue_mask);
        }
    }
    XDestroyImage(grabbed);
    return image;
}

// Any pixel that is not black counts, so this relies on the black root that startXvfb asks for. An
// area larger than the screen cannot be grabbed and gives false.
bool screenShowsAnything(const XSession& session, int width, int height)
{
    Display* display = xOf(session);
    XImage* image =
        XGetImage(display, DefaultRootWindow(display), 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!image)
        return false;
    // The bytes as they are where each pixel takes four, the fourth unused
    // (a 24-bit screen): no call per pixel.
    const unsigned long colour = image->red_mask | image->green_mask | image->blue_mask;
    bool seen = false;
    for (int y = 0; y < image->height && !seen; ++y) {
        const auto* row = reinterpret_cast<const unsigned char*>(image->data) + size_t(y) * size_t(image->bytes_per_line);
        for (int x = 0; x < image->width && !seen; ++x) {
            // In this layout red 0xff0000 is stored as 00 00 ff 00, so the first three bytes hold
            // the whole colour. Other layouts go through XGetPixel, masked so that unused bits
            // cannot pass for a picture.
            if (image->bits_per_pixel == 32 && image->byte_order == LSBFirst && colour == 0xffffff)
                seen = (row[4 * x] | row[4 * x + 1] | row[4 * x + 2]) != 0;
            else
                seen = (XGetPixel(image, x, y) & colour) != 0;
        }
    }
    XDestroyImage(image);
    return seen;
}

// One nonzero sample is enough; a window that stays black, or cannot be grabbed, runs into the
// timeout.
bool waitForPicture(const XSession& session, XWindow window, Milliseconds timeout)
{
    Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        RgbImage image = grabWindow(session, window);
        for (uint8_t value : image.pixels)
            if (value != 0)
                return true;
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(Milliseconds(50));
    }
}

bool waitForChange(const XSession& session, XWindow window, const RgbImage& before, Milliseconds timeout)
{
    Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        RgbImage now = grabWindow(session, window);
        // A failed grab is not a change. If `before` is itself empty, the first successful grab
        // counts as one.
        if (!now.pixels.empty() && now.pixels != before.pixels)
            return true;
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(Milliseconds(50));
    }
}

bool savePng(const RgbImage& image, const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports errors by jumping back to this setjmp, so a failure in a later libpng call
    // also cleans up here. An empty image ends here too, as libpng refuses a zero width.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y)
        png_write_row(png, image.pixels.data() + size_t(y) * size_t(image.width) * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may reach the file only now, so a failed close means a failed save.
    return std::fclose(file) == 0;
}
