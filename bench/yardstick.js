// What both yardstick pages (bench/yardstick_page.html for the processor
// share, bench/first_frame_page.html.in for the first frame) do as any WebGL
// page must: a textured quad over the whole canvas, and .qtx files made
// into textures. Sets `gl` on the page's canvas.
var gl = (function () {
  var canvas = document.getElementById('canvas');
  var attributes = {antialias: false};
  var context = canvas.getContext('webgl', attributes);

  function compile(type, source) {
    var shader = context.createShader(type);
    context.shaderSource(shader, source);
    context.compileShader(shader);
    return shader;
  }

  var program = context.createProgram();
  context.attachShader(program, compile(context.VERTEX_SHADER,
    'attribute vec2 corner;\n' +
    'varying vec2 coordinate;\n' +
    'void main() {\n' +
    '  coordinate = corner;\n' +
    '  gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);\n' +
    '}\n'));
  context.attachShader(program, compile(context.FRAGMENT_SHADER,
    'precision mediump float;\n' +
    'uniform sampler2D picture;\n' +
    'varying vec2 coordinate;\n' +
    'void main() {\n' +
    '  gl_FragColor = texture2D(picture, coordinate);\n' +
    '}\n'));
  context.bindAttribLocation(program, 0, 'corner');
  context.linkProgram(program);
  context.useProgram(program);
  context.bindBuffer(context.ARRAY_BUFFER, context.createBuffer());
  context.bufferData(context.ARRAY_BUFFER, new Float32Array([0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1]),
                     context.STATIC_DRAW);
  context.enableVertexAttribArray(0);
  context.vertexAttribPointer(0, 2, context.FLOAT, false, 0, 0);
  context.pixelStorei(context.UNPACK_ALIGNMENT, 1);
  return context;
})();

// A .qtx file made into a texture, left bound: width and height as 16-bit
// little-endian values, an alpha byte, then the rows bottom first, as GL
// takes them.
function uploadQtx(data) {
  var bytes = new Uint8Array(data);
  var width = bytes[0] | bytes[1] << 8;
  var height = bytes[2] | bytes[3] << 8;
  var format = bytes[4] ? gl.RGBA : gl.RGB;
  var texture = gl.createTexture();
  gl.bindTexture(gl.TEXTURE_2D, texture);
  gl.texImage2D(gl.TEXTURE_2D, 0, format, width, height, 0, format, gl.UNSIGNED_BYTE, bytes.subarray(5));
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.LINEAR);
  return texture;
}

// One frame of the quad with the bound texture.
function drawQuad() {
  gl.clear(gl.COLOR_BUFFER_BIT);
  gl.drawArrays(gl.TRIANGLES, 0, 6);
}
