#include "gfx/scene.h"

#include "gfx/texture.h"
#include "host/win32.h"

void setupScene()
{
    // At z = -1 this frustum shows x and y from 0 to 2.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(0, 1, 0, 1, 0.5, 2);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Black primary colour with alpha 1: GL_DECAL then gives the texel colour
    // times its alpha, and the blend adds that to the frame.
    glColor3f(0, 0, 0);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glEnable(GL_BLEND);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
    glEnable(GL_TEXTURE_2D);
    glClearColor(0, 0, 0, 0);
}

void drawQuad(int index, float x0, float y0, float x1, float y1, float z)
{
    // '-' and '.' come here as -3 and -2: no picture, and no table read.
    if (index < 0 || index >= TEX_COUNT)
        return;
    glBindTexture(GL_TEXTURE_2D, GLuint(TextureTable[index]));
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex3f(x0, y0, z);
    glTexCoord2f(1, 0);
    glVertex3f(x1, y0, z);
    glTexCoord2f(1, 1);
    glVertex3f(x1, y1, z);
    glTexCoord2f(0, 1);
    glVertex3f(x0, y1, z);
    glEnd();
}

void drawBackground(int index)
{
    drawQuad(index, 0.0f, 0.0f, 2.0f, 2.0f, -1.0f);
}

void drawEntryDigit(int index, const Vec3& pos)
{
    drawQuad(index, pos.x, pos.y, pos.x + 0.2f, pos.y + 0.5f, pos.z);
}

void drawResultDigit(int index, float x, float y, float z)
{
    drawQuad(index, x, y, x + 0.1f, y + 0.4f, z);
}
