// Inside the browser build's host: the contexts that host/web/backend.cpp asks
// host/web/gl.cpp for on the page's canvas. Program code never includes this.
#pragma once

// A WebGL context on the canvas with the buffers asked for, not current;
// its number, or 0 when the browser gives none. Called by the backend.
int makeCanvasContext(bool depth, bool stencil);

// Makes the context current for the GL calls (0: none). Called by the backend.
void webGlContextMakeCurrent(int context);

// Forgets a context that is not current. Called by the backend.
void webGlContextDelete(int context);
