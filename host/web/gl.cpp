// The browser build's OpenGL: the GL 1.1 state the program draws with
// (matrices, the current colour and texture coordinate, quads between
// glBegin and glEnd, the texture environment, the error flag) kept here, and
// drawn through host/web/gl.js with a shader program for each texture
// environment on WebGL. Texture names are the program's own: WebGL has no
// texture that was not generated, so the names map to WebGL objects on the
// script side.
#include "host/web/gl.h"

#include "host/web/context.h"
#include "host/web/shown.h"

#include <cstdint>
#include <vector>

extern "C" {
int webGlCreateContext(int depth, int stencil);
void webGlMakeCurrent(int context);
void webGlDeleteContext(int context);
void webGlClear(int color, int depth, float red, float green, float blue, float alpha);
void webGlBlend(int enabled, GLenum source, GLenum destination);
void webGlTexImage(GLuint name, int hasAlpha, GLsizei width, GLsizei height, GLenum format, const void* pixels,
                   uint32_t bytes);
GLenum webGlUploadError();
void webGlTexParameter(GLuint name, GLenum parameter, GLint value);
void webGlDraw(GLuint textureName, int mode, const float* transform, const float* vertices, int count, float red,
               float green, float blue, float alpha);
GLint webGlMaxTextureSize();
void webGlFinish();
}

namespace {

// Element (row, column) sits at m[column * 4 + row], so a translation occupies m[12] to m[14]. The
// array goes to webGlDraw and shownNoteQuads as it is, so both depend on this order.
struct Matrix {
    float m[16]; // column by column, as GL keeps it
};

constexpr Matrix IDENTITY = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

// What the fragment shader does with a texel (see host/web/gl.js).
enum ShaderMode { SHADE_COLOR = 0, SHADE_DECAL = 1, SHADE_MODULATE = 2, SHADE_REPLACE = 3 };

// Five packed floats. glEnd hands arrays of these over as plain float pointers, and shownNoteQuads
// steps through them five floats at a time, so a field added or moved here must be matched there.
struct Vertex {
    float x, y, z, s, t;
};

// One context's state; the browser build has one context at a time.
struct GlState {
    // While false, the GL calls return without effect and without recording an error.
    bool current = false;
    GLenum error = GL_NO_ERROR;
    float clearColor[4] = {0, 0, 0, 0};
    bool blend = false;
    GLenum blendSource = GL_ONE;
    GLenum blendDestination = 0; // GL_ZERO
    bool texture2d = false;
    GLenum envMode = GL_MODULATE;
    GLenum matrixMode = GL_MODELVIEW;
    Matrix modelview = IDENTITY;
    Matrix projection = IDENTITY;
    float color[4] = {1, 1, 1, 1};
    float texCoord[2] = {0, 0};
    GLuint boundTexture = 0;
    bool inBegin = false;
    GLenum primitive = 0;
    // Kept past glEnd until the next glBegin, because shownNoteQuads needs the corners in fours
    // after the triangles are drawn.
    std::vector<Vertex> vertices; // since glBegin
    std::vector<Vertex> triangles; // what glEnd draws
};

GlState gl;

// GL keeps the first error until it is read.
void setError(GLenum error)
{
    // Passing GL_NO_ERROR is harmless: it leaves the flag as it was. glGetError relies on this.
    if (gl.error == GL_NO_ERROR)
        gl.error = error;
}

// Most calls are not allowed between glBegin and glEnd.
bool usable()
{
    if (!gl.current)
        return false;
    if (gl.inBegin) {
        setError(GL_INVALID_OPERATION);
        return false;
    }
    return true;
}

// Hands out a reference, so glLoadIdentity and glFrustum change the selected matrix in place.
Matrix& currentMatrix()
{
    return gl.matrixMode == GL_PROJECTION ? gl.projection : gl.modelview;
}

// a × b, both column by column.
Matrix multiply(const Matrix& a, const Matrix& b)
{
    // Built apart from both operands, so a caller may assign the result over one of them, as
    // glFrustum does.
    Matrix product = {};
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row) {
            float sum = 0;
            // For row 0 of column 3 this sums a.m[0] * b.m[12], a.m[4] * b.m[13], a.m[8] * b.m[14]
            // and a.m[12] * b.m[15].
            for (int k = 0; k < 4; ++k)
                sum += a.m[k * 4 + row] * b.m[column * 4 + k];
            product.m[column * 4 + row] = sum;
        }
    return product;
}

ShaderMode shaderMode()
{
    // Disabled texturing wins over the environment mode, which stays stored for when texturing is
    // enabled again.
    if (!gl.texture2d)
        return SHADE_COLOR;
    switch (gl.envMode) {
    case GL_DECAL:
        return SHADE_DECAL;
    case GL_REPLACE:
        return SHADE_REPLACE;
    // Only GL_MODULATE gets here, since glTexEnvf stores no mode but the three.
    default:
        return SHADE_MODULATE;
    }
}

// False alone is ambiguous, so `known` tells a format without alpha from one that is not
// supported. The plain numbers 3 and 4 are OpenGL 1.0's component counts.
bool hasAlpha(GLint internalFormat, bool* known)
{
    *known = true;
    switch (internalFormat) {
    case 3:
    case GL_RGB:
        return false;
    case 4:
    case GL_RGBA:
        return true;
    default:
        *known = false;
        return false;
    }
}

} // namespace

// ---- For the backend -----------------------------------------------------------

int makeCanvasContext(bool depth, bool stencil)
{
    return webGlCreateContext(depth ? 1 : 0, stencil ? 1 : 0);
}

// Switches only the flag on this side: matrices, colour, bindings and any pending error survive a
// release and a later make-current.
void webGlContextMakeCurrent(int context)
{
    webGlMakeCurrent(context);
    gl.current = context != 0;
}

void webGlContextDelete(int context)
{
    webGlDeleteContext(context);
    // Puts everything back to GL's initial values, so the next context does not inherit matrices,
    // blending or an unread error.
    gl = GlState{};
}

// ---- OpenGL --------------------------------------------------------------------

void glClearColor(GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha)
{
    if (!usable())
        return;
    const float values[4] = {red, green, blue, alpha};
    // Clamped when stored, so 1.5 is kept as 1 and -0.2 as 0; glClear then passes the values on
    // unchanged.
    for (int i = 0; i < 4; ++i)
        gl.clearColor[i] = values[i] < 0 ? 0 : values[i] > 1 ? 1 : values[i];
}

void glClear(GLbitfield mask)
{
    if (!usable())
        return;
    // One unsupported bit refuses the whole clear, even when the colour or depth bit is set too.
    if (mask & ~GLbitfield(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT)) {
        setError(GL_INVALID_VALUE);
        return;
    }
    webGlClear(mask & GL_COLOR_BUFFER_BIT ? 1 : 0, mask & GL_DEPTH_BUFFER_BIT ? 1 : 0, gl.clearColor[0],
               gl.clearColor[1], gl.clearColor[2], gl.clearColor[3]);
}

namespace {

void setCapability(GLenum capability, bool on)
{
    if (!usable())
        return;
    if (capability == GL_BLEND) {
        gl.blend = on;
        // The switch and both factors travel together, so factors set while blending was off are
        // in force once it is enabled.
        webGlBlend(gl.blend, gl.blendSource, gl.blendDestination);
    } else if (capability == GL_TEXTURE_2D) {
        // Nothing is sent here: glEnd reads the flag when it picks the shader mode.
        gl.texture2d = on;
    } else {
        setError(GL_INVALID_ENUM);
    }
}

} // namespace

void glEnable(GLenum capability)
{
    setCapability(capability, true);
}

void glDisable(GLenum capability)
{
    setCapability(capability, false);
}

void glBlendFunc(GLenum source, GLenum destination)
{
    if (!usable())
        return;
    gl.blendSource = source;
    gl.blendDestination = destination;
    webGlBlend(gl.blend, gl.blendSource, gl.blendDestination);
}

void glTexEnvf(GLenum target, GLenum name, GLfloat value)
{
    if (!usable())
        return;
    // The mode arrives as a float. GL's enum values are small enough to be exact in one, so
    // GL_DECAL comes back as 0x2101.
    const GLenum mode = GLenum(value);
    if (target != GL_TEXTURE_ENV || name != GL_TEXTURE_ENV_MODE ||
        (mode != GL_DECAL && mode != GL_MODULATE && mode != GL_REPLACE)) {
        setError(GL_INVALID_ENUM);
        return;
    }
    gl.envMode = mode;
}

void glMatrixMode(GLenum mode)
{
    if (!usable())
        return;
    if (mode != GL_MODELVIEW && mode != GL_PROJECTION) {
        setError(GL_INVALID_ENUM);
        return;
    }
    gl.matrixMode = mode;
}

void glLoadIdentity()
{
    if (usable())
        currentMatrix() = IDENTITY;
}

void glFrustum(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear, GLdouble zFar)
{
    if (!usable())
        return;
    // Checked before anything is divided or stored, so refused bounds leave the current matrix
    // untouched.
    if (zNear <= 0 || zFar <= 0 || left == right || bottom == top || zNear == zFar) {
        setError(GL_INVALID_VALUE);
        return;
    }
    // In single precision from the single-precision bounds, as desktop GL
    // computes it.
    const float l = float(left), r = float(right), b = float(bottom), t = float(top);
    const float n = float(zNear), f = float(zFar);
    Matrix frustum = {};
    frustum.m[0] = (2.0f * n) / (r - l);
    frustum.m[5] = (2.0f * n) / (t - b);
    frustum.m[8] = (r + l) / (r - l);
    frustum.m[9] = (t + b) / (t - b);
    // With near 1 and far 3, m[10] is -2 and m[14] is -3. A point at z = -1 gets clip z -1 and w
    // 1, hence depth -1; one at z = -3 gets 3 and 3, hence depth 1.
    frustum.m[10] = -(f + n) / (f - n);
    frustum.m[11] = -1.0f;
    frustum.m[14] = -(2.0f * f * n) / (f - n);
    // Multiplies onto the matrix already there, so repeated calls accumulate unless glLoadIdentity
    // comes between them.
    currentMatrix() = multiply(currentMatrix(), frustum);
}

void glColor3f(GLfloat red, GLfloat green, GLfloat blue)
{
    // Tests only for a context, not usable(), because a colour may be set between glBegin and
    // glEnd.
    if (!gl.current)
        return;
    gl.color[0] = red;
    gl.color[1] = green;
    gl.color[2] = blue;
    gl.color[3] = 1.0f;
}

void glBegin(GLenum mode)
{
    if (!usable())
        return;
    if (mode != GL_QUADS && mode != GL_TRIANGLES) {
        setError(GL_INVALID_ENUM);
        return;
    }
    gl.inBegin = true;
    gl.primitive = mode;
    // Drops the previous batch's vertices but keeps their storage for this one.
    gl.vertices.clear();
}

void glTexCoord2f(GLfloat s, GLfloat t)
{
    if (!gl.current)
        return;
    gl.texCoord[0] = s;
    gl.texCoord[1] = t;
}

void glVertex3f(GLfloat x, GLfloat y, GLfloat z)
{
    // Outside glBegin and glEnd a vertex does nothing.
    if (!gl.current || !gl.inBegin)
        return;
    // Copies the texture coordinate current now, so glTexCoord2f has to come before its vertex.
    // Vertices that follow without a new one repeat it.
    gl.vertices.push_back({x, y, z, gl.texCoord[0], gl.texCoord[1]});
}

void glEnd()
{
    // usable() would not do here: it refuses calls inside a glBegin, which is just where glEnd
    // belongs.
    if (!gl.current)
        return;
    if (!gl.inBegin) {
        setError(GL_INVALID_OPERATION);
        return;
    }
    gl.inBegin = false;
    gl.triangles.clear();
    if (gl.primitive == GL_QUADS) {
        // Each whole quad as two triangles; a partial one draws nothing.
        for (size_t i = 0; i + 4 <= gl.vertices.size(); i += 4) {
            const Vertex* q = &gl.vertices[i];
            // The two triangles share the diagonal from corner 0 to corner 2. Eight vertices
            // become twelve; seven become six, the last three being dropped.
            for (const Vertex& v : {q[0], q[1], q[2], q[0], q[2], q[3]})
                gl.triangles.push_back(v);
        }
    } else {
        // Integer division cuts the count to whole triangles: 7 / 3 * 3 is 6.
        gl.triangles.assign(gl.vertices.begin(), gl.vertices.begin() + gl.vertices.size() / 3 * 3);
    }
    // Must precede the draw, which takes the address of the first triangle vertex. It also ensures
    // that the quad vertices read below are not empty.
    if (gl.triangles.empty())
        return;
    // The modelview stands on the right so that it acts on each vertex before the projection does.
    const Matrix transform = multiply(gl.projection, gl.modelview);
    // One colour goes with the whole batch: the one current at glEnd.
    webGlDraw(gl.boundTexture, shaderMode(), transform.m, &gl.triangles[0].x, int(gl.triangles.size()), gl.color[0],
              gl.color[1], gl.color[2], gl.color[3]);
    // Only textured quads are reported, as corners in drawing order rather than as triangles. The
    // count may include a partial quad, which shownNoteQuads skips.
    if (gl.primitive == GL_QUADS && gl.texture2d)
        shownNoteQuads(gl.boundTexture, transform.m, &gl.vertices[0].x, int(gl.vertices.size()));
}

void glBindTexture(GLenum target, GLuint texture)
{
    if (!usable())
        return;
    if (target != GL_TEXTURE_2D) {
        setError(GL_INVALID_ENUM);
        return;
    }
    gl.boundTexture = texture;
}

void glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border,
                  GLenum format, GLenum type, const GLvoid* pixels)
{
    if (!usable())
        return;
    bool known = false;
    // Whether the texture keeps alpha follows from the internal format; `format` describes only
    // the pixels in memory. Internal format 3 with GL_RGBA pixels still reads four bytes a pixel.
    const bool alpha = hasAlpha(internalFormat, &known);
    if (target != GL_TEXTURE_2D || (format != GL_RGB && format != GL_RGBA) || type != GL_UNSIGNED_BYTE) {
        setError(GL_INVALID_ENUM);
        return;
    }
    // Only the base level: the program's textures have no mipmaps.
    if (!known || level != 0 || border != 0 || width < 0 || height < 0) {
        setError(GL_INVALID_VALUE);
        return;
    }
    if (width > webGlMaxTextureSize() || height > webGlMaxTextureSize()) {
        setError(GL_INVALID_VALUE);
        return;
    }
    // The rows are read at GL's default unpack alignment of 4 bytes.
    const uint64_t rowBytes = uint64_t(width) * (format == GL_RGBA ? 4 : 3);
    // Rounds up to a multiple of 4: five RGB pixels take 15 bytes, and the next row starts at 16.
    const uint64_t rowStride = (rowBytes + 3) & ~uint64_t(3);
    // The last row counts without padding, so nothing past the caller's pixels is asked for: three
    // such rows make 2 * 16 + 15 = 47 bytes. Height 0 is handled apart, as height - 1 would turn
    // into a huge unsigned number.
    const uint64_t bytes = height == 0 ? 0 : rowStride * uint64_t(height - 1) + rowBytes;
    // The script takes a 32-bit length, so the size is worked out in 64 bits and checked before it
    // is narrowed.
    if (bytes > UINT32_MAX) {
        setError(GL_OUT_OF_MEMORY);
        return;
    }
    webGlTexImage(gl.boundTexture, alpha ? 1 : 0, width, height, format, pixels, uint32_t(bytes));
}

void glTexParameteri(GLenum target, GLenum name, GLint value)
{
    if (!usable())
        return;
    // Filters that need mipmaps are refused, in keeping with glTexImage2D, which takes level 0
    // alone.
    if (target != GL_TEXTURE_2D || (name != GL_TEXTURE_MAG_FILTER && name != GL_TEXTURE_MIN_FILTER) ||
        (value != GL_LINEAR && value != GL_NEAREST)) {
        setError(GL_INVALID_ENUM);
        return;
    }
    webGlTexParameter(gl.boundTexture, name, value);
}

void glGetIntegerv(GLenum name, GLint* values)
{
    if (!usable())
        return;
    if (name == GL_MAX_TEXTURE_SIZE) {
        values[0] = webGlMaxTextureSize();
        return;
    }
    // The caller's array is left unwritten for a name that is not supported.
    setError(GL_INVALID_ENUM);
}

GLenum glGetError()
{
    if (!gl.current)
        return GL_NO_ERROR;
    // What the GPU side refused of the uploads comes only when asked for.
    setError(webGlUploadError());
    // An error recorded earlier on this side takes precedence over the upload's, since setError
    // does not overwrite. Reading clears the flag, so the next error can be recorded.
    const GLenum error = gl.error;
    gl.error = GL_NO_ERROR;
    return error;
}

void glFinish()
{
    if (usable())
        webGlFinish();
}
