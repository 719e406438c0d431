// For the page's status line (web/index.html.in) when the program has said
// it could not find its textures: what is wrong with a texture file, judged
// by the loader's own rules (gfx/qtxrules.h) on the file as the program was
// given it, in the page's file system, against the largest texture side
// that the program's GL gives, as the loader asks it.
#include "gfx/qtxrules.h"
#include "host/win32.h"

#include <emscripten/emscripten.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

// Called by the page's onBox for each texture, while the box is up: "" when
// the loader takes the file `name`, else what is wrong with it in a person's
// words ("is missing", ...). The text lives until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* pageTextureFault(const char* name)
{
    static std::string words;
    const int file = open(name, O_RDONLY);
    if (file < 0)
        return "is missing";
    struct stat facts = {};
    uint8_t header[QTX_HEADER_BYTES];
    const bool whole = fstat(file, &facts) == 0 && read(file, header, sizeof header) == ssize_t(sizeof header);
    close(file);
    GLint largestSide = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largestSide);
    const QtxJudgement judged = judgeQtx(whole ? header : nullptr, facts.st_size, largestSide);
    switch (judged.verdict) {
    case QTX_LOADS:
        return "";
    case QTX_NO_HEADER:
        return "is too short to be a texture";
    case QTX_SIZE_WRAPS:
        return "is not a texture";
    case QTX_SIDE_TOO_LONG:
        words = "is too large for this browser (" + std::to_string(judged.header.width) + " by " +
                std::to_string(judged.header.height) + ")";
        return words.c_str();
    case QTX_CUT_SHORT:
        return "is short: it ends before its pixels do";
    }
    return "";
}
