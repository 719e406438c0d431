// qtx: inspect, convert and make the program's .qtx texture files.
#include "tools/qtx/gllimit.h"
#include "tools/qtxfile/pngfile.h"
#include "tools/qtxfile/qtxfile.h"
#include "tools/qtx/texset.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace {

const char* const USAGE =
    "usage: qtx COMMAND ...\n"
    "\n"
    "  qtx info FILE                 size, alpha, pixel bytes and whether FILE is\n"
    "                                complete; exit status 1 when the program\n"
    "                                would refuse it (cut short, a size over 32\n"
    "                                bits, a side beyond this machine's OpenGL)\n"
    "  qtx to-png IN.qtx OUT.png     convert a texture to PNG\n"
    "  qtx from-png IN.png OUT.qtx   convert a PNG (RGB, or RGBA when it has\n"
    "                                transparency) to a texture\n"
    "  qtx make-set DIR [FONT]       write the program's thirteen textures into DIR\n"
    "                                (FONT defaults to the DejaVu Sans Bold face)\n"
    "  qtx --help                    this text\n"
    "\n"
    "A .qtx file is width and height (16-bit little-endian), an alpha byte (0: RGB,\n"
    "else RGBA) and the pixels, 8 bits a channel, bottom row first. A file output\n"
    "is written whole or not at all, keeping its mode (a link is followed); a\n"
    "character device or FIFO is written directly; the input is never the output.\n";

// Hints for a picture that loads but will not show as meant.
void warnAboutShape(const std::string& path, int width, int height, int channels)
{
    if (width > 0 && height > 0 && (!isPowerOfTwo(width) || !isPowerOfTwo(height)))
        std::cerr << "qtx: warning: " << path << ": " << width << " x " << height
                  << " is not a power of two in both directions; OpenGL 1.1 refuses it\n";
    if (channels == 3 && (width * 3) % 4 != 0)
        std::cerr << "qtx: warning: " << path << ": RGB rows of " << width * 3
                  << " bytes are not a multiple of 4; the program shows such a picture skewed\n";
}

int info(const std::string& path)
{
    const QtxInfo info = inspectQtx(path);
    std::cout << path << ":\n";
    if (info.headerBytes < 5) {
        std::cout << "  header:      incomplete (" << info.headerBytes << " of 5 bytes)\n"
                  << "  complete:    no\n";
        std::cerr << "qtx: " << path << ": ends inside its 5-byte header\n";
        return 1;
    }
    std::cout << "  size:        " << info.width << " x " << info.height << "\n"
              << "  alpha:       " << int(info.alpha) << " (" << (info.alpha ? "RGBA" : "RGB") << ", "
              << info.bytesPerPixel() << " bytes per pixel)\n"
              << "  pixel bytes: " << info.pixelBytes << "\n"
              << "  file bytes:  " << (info.fileBytesKnown ? "" : "at least ") << info.fileBytes;
    if (info.complete && info.fileBytes > 5 + info.pixelBytes)
        std::cout << " (" << (info.fileBytesKnown ? "" : "at least ") << info.fileBytes - 5 - info.pixelBytes
                  << " trailing, ignored)";
    std::cout << "\n"
              << "  complete:    " << (info.complete ? "yes" : "no") << "\n"
              << "  overflows:   "
              << (info.overflows ? "yes, the pixel size does not fit in 32 bits" : "no") << "\n";
    if (info.overflows) {
        std::cerr << "qtx: " << path << ": pixel size " << info.pixelBytes
                  << " overflows 32 bits; the program refuses it\n";
        return 1;
    }
    if (!info.complete) {
        std::cerr << "qtx: " << path << ": truncated: " << info.fileBytes - 5 << " of " << info.pixelBytes
                  << " pixel bytes\n";
        return 1;
    }
    // The program asks OpenGL for its largest texture before it reads the
    // pixels, and refuses a file with a longer side.
    const TextureLimit limit = largestTexture();
    const bool tooLarge = info.width > limit.side || info.height > limit.side;
    std::cout << "  largest:     " << limit.side << " x " << limit.side << " (" << limit.source << ")"
              << (tooLarge ? ", exceeded" : "") << "\n";
    if (tooLarge) {
        std::cerr << "qtx: " << path << ": " << info.width << " x " << info.height
                  << " is beyond the largest texture OpenGL takes (" << limit.side << " x " << limit.side << ", "
                  << limit.source << "); the program refuses it\n";
        return 1;
    }
    warnAboutShape(path, info.width, info.height, info.bytesPerPixel());
    return 0;
}

int toPng(const std::string& in, const std::string& out)
{
    InputFile input(in);
    const Image image = readQtx(input);
    if (image.width == 0 || image.height == 0)
        throw ToolError(in + ": " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                        " has no pixels, and a PNG cannot be empty");
    OutputFile output(out, &input);
    writePng(output, image);
    return 0;
}

int fromPng(const std::string& in, const std::string& out)
{
    const PngShape shape = convertPngToQtx(in, out);
    warnAboutShape(in, int(shape.width), int(shape.height), shape.channels);
    return 0;
}

int run(const std::vector<std::string>& args)
{
    if (args.empty()) {
        std::cerr << USAGE;
        return 2;
    }
    const std::string& command = args[0];
    if (command == "--help" || command == "-h" || command == "help") {
        std::cout << USAGE;
        return 0;
    }
    if (command == "info" && args.size() == 2)
        return info(args[1]);
    if (command == "to-png" && args.size() == 3)
        return toPng(args[1], args[2]);
    if (command == "from-png" && args.size() == 3)
        return fromPng(args[1], args[2]);
    if (command == "make-set" && (args.size() == 2 || args.size() == 3)) {
        writeTextureSet(args[1], args.size() == 3 ? args[2] : TEXTURE_FONT);
        return 0;
    }
    std::cerr << "qtx: bad command line: ";
    for (const std::string& arg : args)
        std::cerr << arg << ' ';
    std::cerr << "\n\n" << USAGE;
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    removeTemporaryOnSignal();
    try {
        return run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const ToolError& error) {
        std::cerr << "qtx: " << error.what() << "\n";
        return 1;
    } catch (const std::exception& error) {
        std::cerr << "qtx: " << error.what() << "\n";
        return 1;
    }
}
