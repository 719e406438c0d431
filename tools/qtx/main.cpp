// qtx: inspect, convert and make the program's .qtx texture files.
#include "tools/qtx/gllimit.h"
#include "tools/qtxfile/pngfile.h"
#include "tools/qtxfile/qtxfile.h"
#include "tools/qtx/texset.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Goes to standard output for a help command and to standard error after a bad command line. The
// exit status 1 it names for info is what info() returns, and the default font is filled in at the
// end of run(), so a change there needs a change here.
const char* const USAGE =
    "usage: qtx COMMAND ...\n"
    "\n"
    "  qtx info FILE                 what the program makes of FILE: its size,\n"
    "                                alpha and pixel bytes, whether it is complete,\n"
    "                                and whether the program loads it, judged by\n"
    "                                the program's own rules; exit status 1 when\n"
    "                                it would refuse it (not a regular file, cut\n"
    "                                short, a size over 32 bits, a side of a\n"
    "                                picture with pixels beyond this machine's\n"
    "                                OpenGL)\n"
    "  qtx to-png IN.qtx OUT.png     convert a texture to PNG\n"
    "  qtx from-png IN.png OUT.qtx   convert a PNG (RGB, or RGBA when it has\n"
    "                                transparency) to a texture\n"
    "  qtx make-set DIR [FONT]       write the program's thirteen textures into DIR\n"
    "                                (FONT defaults to the DejaVu Sans Bold face)\n"
    "  qtx --help                    this text\n"
    "\n"
    "A .qtx file is width and height (16-bit little-endian), an alpha byte (0: RGB,\n"
    "else RGBA) and the pixels, 8 bits a channel, bottom row first. A file output\n"
    "is written whole or not at all, keeping its mode (a link is followed); like\n"
    "cp, qtx does not replace a file you may not write to (write-protected). A\n"
    "character device or FIFO is written directly; the input is never the output.\n";

// Hints for a picture that will not show as meant everywhere.
void warnAboutShape(const std::string& path, int width, int height, int channels)
{
    // An empty picture gets no warning about its sides, as there is nothing to show.
    if (width > 0 && height > 0 && (!isPowerOfTwo(width) || !isPowerOfTwo(height)))
        std::cerr << "qtx: warning: " << path << ": " << width << " x " << height
                  << " is not a power of two in both directions: OpenGL 2.0 and later (Mesa's among them) "
                     "takes it, but OpenGL 1.1 (Windows' own, where no graphics driver brings a newer one) "
                     "refuses it, and the program then stops with \"Could not find textures!\"; a browser with "
                     "only WebGL 1 draws it black\n";
    // As 3 and 4 share no factor, this holds for any width that is not a multiple of 4: 5 gives
    // rows of 15 bytes and a warning, 8 gives 24 and none. Widths 1 and 2 are powers of two and
    // still warn here. RGBA rows are multiples of 4 at any width.
    if (channels == 3 && (width * 3) % 4 != 0)
        std::cerr << "qtx: warning: " << path << ": RGB rows of " << width * 3
                  << " bytes are not a multiple of 4; the program shows such a picture skewed\n";
}

// The report's words for why the program refuses a file.
std::string refusal(const QtxJudgement& judged, const QtxFileFacts& facts, const TextureLimit& limit)
{
    // The switch has no default, so a compiler can point out a verdict added without words for it.
    // QTX_LOADS falls through to the empty string; info() calls this only for the other verdicts.
    const QtxHeader& h = judged.header;
    switch (judged.verdict) {
    case QTX_LOADS:
        break;
    case QTX_NO_HEADER:
        // Two cases share this verdict: some header bytes were read but not all five, or none were
        // read and only the size from the system can be quoted.
        if (facts.headerBytes > 0)
            return "it ends inside its 5-byte header (" + std::to_string(facts.headerBytes) + " bytes read)";
        return "its size, " + std::to_string(facts.fileBytes) +
               " bytes as the system gives it, is less than its 5-byte header";
    case QTX_SIZE_WRAPS:
        return "pixel size " + std::to_string(h.trueBytes) + " overflows 32 bits";
    case QTX_SIDE_TOO_LONG:
        return std::to_string(h.width) + " x " + std::to_string(h.height) +
               " is beyond the largest texture OpenGL takes (" + std::to_string(limit.side) + " x " +
               std::to_string(limit.side) + ", " + limit.source + ")";
    case QTX_CUT_SHORT:
        return "truncated: " + std::to_string(facts.fileBytes - QTX_HEADER_BYTES) + " of " +
               std::to_string(h.pixelBytes) + " pixel bytes";
    }
    return "";
}

// Prints the report on standard output and returns the exit status: 0 when the program would load
// the file, 1 when it would refuse it. A refusal also goes to standard error in one line, so it is
// seen when the report is redirected.
int info(const std::string& path)
{
    const QtxFileFacts facts = inspectQtx(path);
    std::cout << path << ":\n";
    // This kind of path has no header or size to judge, so the report ends here, before the other
    // facts are used.
    if (facts.notAFile) {
        std::cout << "  kind:        " << facts.notAFile << ", not a regular file\n"
                  << "  program:     refuses it, unread\n";
        std::cerr << "qtx: " << path << ": " << facts.notAFile
                  << ", not a regular file: the program reads only regular files and refuses it\n";
        return 1;
    }
    // The program asks OpenGL for its largest texture once it has a header.
    const bool headerRead = facts.headerBytes == QTX_HEADER_BYTES;
    // Without a whole header no OpenGL context is made; the limit then stays at side 0 with an
    // empty source, and the report below leaves out its "largest" line.
    const TextureLimit limit = headerRead ? largestTexture() : TextureLimit{};
    const QtxJudgement judged = judgeQtx(headerRead ? facts.header : nullptr, facts.fileBytes, limit.side);
    const QtxHeader& h = judged.header;
    std::cout << "  file bytes:  " << facts.fileBytes;
    if (!headerRead) {
        // The program goes by the size the system gives, as for a file of
        // /proc, which says 0 however much it holds.
        const int64_t present = facts.headerBytes > 0 ? int64_t(facts.headerBytes)
                                                       : std::clamp<int64_t>(facts.fileBytes, 0, QTX_HEADER_BYTES);
        std::cout << "\n  header:      incomplete (" << present << " of " << QTX_HEADER_BYTES << " bytes)\n"
                  << "  complete:    no\n";
    } else {
        // What follows the 5 header bytes. For a 2 x 2 RGB picture, 12 pixel bytes are needed: a
        // file of 20 bytes holds 15, so it is complete with 3 trailing.
        const uint64_t held = uint64_t(facts.fileBytes) - QTX_HEADER_BYTES;
        const bool complete = held >= h.trueBytes;
        if (complete && held > h.trueBytes)
            std::cout << " (" << held - h.trueBytes << " trailing, ignored)";
        std::cout << "\n"
                  << "  size:        " << h.width << " x " << h.height << "\n"
                  << "  alpha:       " << int(facts.header[4]) << " (" << (h.alpha ? "RGBA" : "RGB") << ", "
                  << h.bytesPerPixel << " bytes per pixel)\n"
                  << "  pixel bytes: " << h.trueBytes << "\n"
                  << "  complete:    " << (complete ? "yes" : "no") << "\n"
                  << "  overflows:   " << (h.sizeWraps ? "yes, the pixel size does not fit in 32 bits" : "no")
                  << "\n"
                  << "  largest:     " << limit.side << " x " << limit.side << " (" << limit.source << ")"
                  << (judged.verdict == QTX_SIDE_TOO_LONG ? ", exceeded" : "") << "\n";
    }
    // The report's last line follows the verdict alone, not the "complete" and "overflows" lines
    // above, which are worked out separately for the reader.
    if (judged.verdict != QTX_LOADS) {
        const std::string why = refusal(judged, facts, limit);
        std::cout << "  program:     refuses it: " << why << "\n";
        std::cerr << "qtx: " << path << ": " << why << "; the program refuses it\n";
        return 1;
    }
    std::cout << "  program:     loads it";
    // The upload size can differ from the header's for a picture that loads, so the report gives
    // both: the header's above and the cut one here.
    if (judged.uploadWidth != h.width || judged.uploadHeight != h.height)
        std::cout << ", empty, as " << judged.uploadWidth << " x " << judged.uploadHeight
                  << " (an empty picture's sides are cut to the largest)";
    std::cout << "\n";
    // Reached only for a file that loads. The hints leave the exit status at 0.
    warnAboutShape(path, int(h.width), int(h.height), int(h.bytesPerPixel));
    return 0;
}

// Reads and checks the whole input before the output object is made, so an unreadable or empty
// texture throws before then.
int toPng(const std::string& in, const std::string& out)
{
    InputFile input(in);
    const Image image = readQtx(input);
    if (image.width == 0 || image.height == 0)
        throw ToolError(in + ": " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                        " has no pixels, and a PNG cannot be empty");
    // The output is given a pointer to the input, so the input has to be declared first: locals
    // are destroyed in reverse order, which keeps it alive for as long as the output.
    OutputFile output(out, &input);
    writePng(output, image);
    return 0;
}

// The shape is known only once the conversion has returned, so the hints come after it; they name
// the PNG, and the exit status stays 0.
int fromPng(const std::string& in, const std::string& out)
{
    const PngShape shape = convertPngToQtx(in, out);
    warnAboutShape(in, int(shape.width), int(shape.height), shape.channels);
    return 0;
}

// The line that refuses a command line, then the usage; exit status 2.
int badCommandLine(const std::string& why)
{
    std::cerr << "qtx: " << why << "\n\n" << USAGE;
    return 2;
}

// Checks the command line in steps, each relying on the one before: a command is present, help is
// dealt with, the command is known with the right number of arguments, and none of them is empty.
// Only then does a command run. Its exceptions pass through to main().
int run(const std::vector<std::string>& args)
{
    if (args.empty())
        return badCommandLine("no command");
    const std::string& command = args[0];
    // What each command's arguments are, for a message about an empty one.
    const std::vector<std::pair<std::string, std::vector<const char*>>> commands = {
        {"info", {"input"}},
        {"to-png", {"input", "output"}},
        {"from-png", {"input", "output"}},
        {"make-set", {"folder", "font"}},
    };
    // Help is handled before the table is searched, as it has no entry there.
    if (command == "--help" || command == "-h" || command == "help") {
        if (args.size() != 1)
            return badCommandLine(command + " takes no arguments: " + args[1]);
        std::cout << USAGE;
        return 0;
    }
    const auto known = std::find_if(commands.begin(), commands.end(),
                                    [&](const auto& entry) { return entry.first == command; });
    // Cannot wrap, because an empty args has already returned.
    const size_t given = args.size() - 1;
    // The table lists make-set with its font, so the short form needs its own exception: "make-set
    // DIR" gives 1 against the table's 2 and passes, while "make-set" alone gives 0 and is
    // refused.
    const bool optionalFont = command == "make-set" && given == 1;
    // The test for end() must stay first, since known may be dereferenced only when the command
    // was found.
    if (known == commands.end() || (given != known->second.size() && !optionalFont)) {
        std::string line = "bad command line:";
        for (const std::string& arg : args)
            line += " '" + arg + "'";
        return badCommandLine(line);
    }
    // args[0] is the command, so argument i is described by entry i - 1: an empty args[2] of
    // to-png is reported as the output path. The count check above keeps the index within the
    // list. An empty font is refused too, not replaced by the default.
    for (size_t i = 1; i < args.size(); ++i)
        if (args[i].empty())
            return badCommandLine(std::string("the ") + known->second[i - 1] + " path is empty");
    if (command == "info")
        return info(args[1]);
    if (command == "to-png")
        return toPng(args[1], args[2]);
    if (command == "from-png")
        return fromPng(args[1], args[2]);
    // Only make-set is left here. A size of 3 means the command, the folder and a font.
    writeTextureSet(args[1], args.size() == 3 ? args[2] : TEXTURE_FONT);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Called before run(), so that it is in place before any command starts writing.
    removeTemporaryOnSignal();
    try {
        return run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const ToolError& error) {
        std::cerr << "qtx: " << error.what() << "\n";
        return 1;
    } catch (const std::exception& error) {
        // Also takes what the standard library throws, such as std::bad_alloc, so that it ends in
        // a message and status 1 instead of std::terminate.
        std::cerr << "qtx: " << error.what() << "\n";
        return 1;
    }
}
