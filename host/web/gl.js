// The WebGL side of the browser build's OpenGL (host/web/gl.cpp keeps the
// GL state and calls these): the canvas's context, a shader program for each
// of the fixed pipeline's texture environments, the textures by the
// program's own names, and the draws. The browser may take the context away
// at any time (a GPU reset, a tab put to sleep): the program then goes on
// without drawing, and when the context comes back everything it had made
// is made again from the copies kept here, by the program's own names.
mergeInto(LibraryManager.library, {
  $webGl: {
    contexts: {},   // host context number -> record
    current: null,  // the record of the current context
    nextContext: 1,
    shownSize: null,   // the canvas's size in the page's layout, once known (fitBuffer)
    refitting: false,  // fitBuffer follows the canvas's size
    // The size of an upload from which WebGL is asked whether it took it:
    // a 1024 by 1024 picture with alpha (webGlTexImage).
    askedUploadBytes: 1024 * 1024 * 4,

    vertexSource:
      'attribute vec3 position;\n' +
      'attribute vec2 texcoord;\n' +
      'uniform mat4 transform;\n' +
      'varying vec2 coordinate;\n' +
      'void main() {\n' +
      '  coordinate = texcoord;\n' +
      '  gl_Position = transform * vec4(position, 1.0);\n' +
      '}\n',

    // What each texture environment makes of the texel, by the modes of
    // host/web/gl.cpp: 0 no texture, 1 GL_DECAL, 2 GL_MODULATE, 3 GL_REPLACE.
    // Each mode has a program of its own: SwiftShader runs a shader that
    // chose its mode by branching at twice the cost of a straight one.
    modeColors: [
      'color',
      'vec4(mix(color.rgb, texel.rgb, texel.a), color.a)',
      'color * texel',
      'texel',
    ],

    // A texture whose internal format has no alpha reads alpha 1: its
    // alphaFloor is 1, the others' 0.
    fragmentSource: function(modeColor) {
      return 'precision highp float;\n' +
        'uniform sampler2D picture;\n' +
        'uniform vec4 color;\n' +
        'uniform float alphaFloor;\n' +
        'varying vec2 coordinate;\n' +
        'void main() {\n' +
        '  vec4 texel = texture2D(picture, coordinate);\n' +
        '  texel.a = max(texel.a, alphaFloor);\n' +
        '  gl_FragColor = ' + modeColor + ';\n' +
        '}\n';
    },

    // A shader given its source and compiled; its status is for link to ask.
    compile: function(gl, type, source) {
      var shader = gl.createShader(type);
      gl.shaderSource(shader, source);
      gl.compileShader(shader);
      return shader;
    },

    // One mode's shader program, with its uniforms' places. Each status or
    // place asked for waits for the GPU process to catch up, so only the
    // link's status is asked, and the shaders' only when it failed.
    link: function(gl, mode) {
      var program = gl.createProgram();
      var vertex = webGl.compile(gl, gl.VERTEX_SHADER, webGl.vertexSource);
      var fragment = webGl.compile(gl, gl.FRAGMENT_SHADER, webGl.fragmentSource(webGl.modeColors[mode]));
      gl.attachShader(program, vertex);
      gl.attachShader(program, fragment);
      gl.bindAttribLocation(program, 0, 'position');
      gl.bindAttribLocation(program, 1, 'texcoord');
      gl.linkProgram(program);
      if (!gl.getProgramParameter(program, gl.LINK_STATUS) && !gl.isContextLost()) {
        [vertex, fragment].forEach(function(shader) {
          if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS))
            throw new Error('shader: ' + gl.getShaderInfoLog(shader));
        });
        throw new Error('shader program: ' + gl.getProgramInfoLog(program));
      }
      gl.useProgram(program);
      gl.uniform1i(gl.getUniformLocation(program, 'picture'), 0);
      return {
        program: program,
        transform: gl.getUniformLocation(program, 'transform'),
        color: gl.getUniformLocation(program, 'color'),
        alphaFloor: gl.getUniformLocation(program, 'alphaFloor'),
      };
    },

    // The program of a mode, linked when a draw first needs it: a program
    // draws with one or two of the modes, and each link costs the first
    // frame a shader compile on the GPU side. Leaves it in use.
    useMode: function(record, mode) {
      var program = record.programs[mode];
      if (!program) {
        program = webGl.link(record.gl, mode);
        record.programs[mode] = program;
      } else if (mode != record.mode) {
        record.gl.useProgram(program.program);
      }
      record.mode = mode;
      return program;
    },

    // The vertex buffer of a new or restored context; its shader programs
    // come as they are needed (useMode).
    prepare: function(gl) {
      var buffer = gl.createBuffer();
      gl.bindBuffer(gl.ARRAY_BUFFER, buffer);
      gl.enableVertexAttribArray(0);
      gl.enableVertexAttribArray(1);
      // Five floats a vertex: x, y, z, s, t.
      gl.vertexAttribPointer(0, 3, gl.FLOAT, false, 20, 0);
      gl.vertexAttribPointer(1, 2, gl.FLOAT, false, 20, 12);
      gl.activeTexture(gl.TEXTURE0);
      // Kept, since a lost context answers no questions.
      return {gl: gl, textures: {}, programs: webGl.modeColors.map(function() { return null; }), mode: -1,
              bound: null, lost: false, unchecked: null, maxTextureSize: gl.getParameter(gl.MAX_TEXTURE_SIZE),
              blend: {enabled: false, source: gl.ONE, destination: gl.ZERO}};
    },

    // A WebGL context on the canvas, or null.
    open: function(canvas, depth, stencil) {
      var attributes = {
        alpha: false,
        depth: depth,
        stencil: stencil,
        // The program's frames are drawn over the previous ones, and single
        // pixels compare with the desktop's: no multisampling, kept buffers.
        // In headless Chromium on SwiftShader a buffer that is not kept saved
        // nothing: the compositor reads the canvas back at each frame either
        // way, and a framebuffer of our own would add a copy at each swap.
        antialias: false,
        preserveDrawingBuffer: true,
        premultipliedAlpha: false,
      };
      // WebGL 2 samples textures of any size with repeat, as desktop GL does.
      return canvas.getContext('webgl2', attributes) || canvas.getContext('webgl', attributes);
    },

    // Sends the blend state that the record keeps.
    sendBlend: function(record) {
      var gl = record.gl;
      if (record.blend.enabled)
        gl.enable(gl.BLEND);
      else
        gl.disable(gl.BLEND);
      gl.blendFunc(record.blend.source, record.blend.destination);
    },

    // Sends a kept texture's image, if it has one, to its WebGL object.
    sendImage: function(record, found) {
      var gl = record.gl;
      webGl.bind(record, found.texture);
      found.unsent = false;
      if (found.image) {
        var image = found.image;
        gl.texImage2D(gl.TEXTURE_2D, 0, image.format, image.width, image.height, 0, image.format,
                      gl.UNSIGNED_BYTE, image.pixels);
      }
    },

    // Sends a kept texture (its image and filters) to its WebGL object.
    sendTexture: function(record, found) {
      webGl.sendImage(record, found);
      for (var parameter in found.parameters)
        record.gl.texParameteri(record.gl.TEXTURE_2D, +parameter, found.parameters[parameter]);
    },

    // The context came back empty: the programs it had linked, the buffer,
    // the blend state and every texture are made again. False when the
    // context cannot be used again (a shader fails, or it is lost once more).
    restore: function(record) {
      var fresh;
      try {
        fresh = webGl.prepare(record.gl);
        record.programs.forEach(function(program, mode) {
          if (program)
            webGl.useMode(fresh, mode);
        });
      } catch (e) {
        console.error('The WebGL context came back but cannot be used: ' + e.message);
        return false;
      }
      fresh.blend = record.blend;
      webGl.sendBlend(fresh);
      for (var name in record.textures) {
        var kept = record.textures[name];
        var found = webGl.texture(fresh, name);
        found.hasAlpha = kept.hasAlpha;
        found.image = kept.image;
        found.parameters = kept.parameters;
        webGl.sendTexture(fresh, found);
      }
      // The record stays the one the context numbers and `current` hold.
      for (var key in record)
        delete record[key];
      Object.assign(record, fresh);
      return !record.gl.isContextLost();
    },

    // Follows the canvas's context being taken away and given back; the
    // page (Module.onContextLost, Module.onContextRestored) says so. A
    // program that has ended (ABORT) no longer follows it.
    watch: function(canvas, record) {
      canvas.addEventListener('webglcontextlost', function(event) {
        if (ABORT)
          return;
        // Without this the browser never gives the context back.
        event.preventDefault();
        record.lost = true;
        if (Module['onContextLost'])
          Module['onContextLost']();
      });
      canvas.addEventListener('webglcontextrestored', function() {
        if (ABORT)
          return;
        var restored = webGl.restore(record);
        if (Module['onContextRestored'])
          Module['onContextRestored'](restored);
      });
    },

    // Each WebGL call is a command for the GPU process to carry out: the
    // values of uniforms and the vertex buffer are sent only when they
    // changed. Whether `values` differ from what holder[key] last held,
    // which they become.
    changed: function(holder, key, values) {
      var last = holder[key + 'Sent'];
      var same = last && last.length == values.length;
      for (var i = 0; same && i < values.length; ++i)
        same = last[i] === values[i];
      if (!same)
        holder[key + 'Sent'] = Float32Array.from(values);
      return !same;
    },

    // Sharpness: the canvas's drawing buffer is as many device pixels as
    // the canvas covers on the screen, and the program's view (its client
    // area, canvas.dataset.viewWidth by viewHeight) is drawn over all of it
    // by the viewport, which the program never sets: it sees its own size
    // and never learns the scale. At the program's start the canvas is
    // taken to cover its view: asking the page for its size then would
    // make the browser lay the page out before the first frame, not after.
    // Followed from then on by the size the page's layout gives it, and
    // again when the page is zoomed or moved to another screen, which
    // resizes the window.
    fitBuffer: function(canvas) {
      var scale = window.devicePixelRatio || 1;
      var shown = webGl.shownSize || {};
      var width = Math.round((shown.width || +canvas.dataset.viewWidth) * scale);
      var height = Math.round((shown.height || +canvas.dataset.viewHeight) * scale);
      if (canvas.width != width || canvas.height != height) {
        canvas.width = width;
        canvas.height = height;
      }
      var record = webGl.current;
      if (record && !record.lost && record.gl.canvas === canvas)
        record.gl.viewport(0, 0, record.gl.drawingBufferWidth, record.gl.drawingBufferHeight);
      if (!webGl.refitting) {
        webGl.refitting = true;
        var refit = function() {
          if (!ABORT)
            webGl.fitBuffer(Module['canvas']);
        };
        window.addEventListener('resize', function() {
          webGl.shownSize = Module['canvas'].getBoundingClientRect();
          refit();
        });
        // Told after a layout that sized it anew, the first included.
        if (typeof ResizeObserver != 'undefined') {
          new ResizeObserver(function(entries) {
            webGl.shownSize = entries[entries.length - 1].contentRect;
            refit();
          }).observe(canvas);
        }
      }
    },

    bind: function(record, texture) {
      if (record.bound !== texture) {
        record.gl.bindTexture(record.gl.TEXTURE_2D, texture);
        record.bound = texture;
      }
    },

    // The texture object of a program's name, made on first use as GL 1.1
    // makes it on the first bind.
    texture: function(record, name) {
      var found = record.textures[name];
      if (!found) {
        found = {texture: record.gl.createTexture(), hasAlpha: true, image: null, parameters: {}, unsent: false};
        record.textures[name] = found;
      }
      return found;
    },
  },

  // A context on the page's canvas with the buffers the pixel format asks
  // for; its number, or 0 when the browser gives none. It is made only when
  // the program asks: made while the page's files still arrive, it would
  // hold up the page's main thread, which takes them in, for as long.
  webGlCreateContext__deps: ['$webGl'],
  webGlCreateContext: function(depth, stencil) {
    var canvas = Module['canvas'];
    var gl = webGl.open(canvas, !!depth, !!stencil);
    if (!gl)
      return 0;
    var number = webGl.nextContext++;
    var record = webGl.prepare(gl);
    webGl.contexts[number] = record;
    webGl.watch(canvas, record);
    return number;
  },

  webGlMakeCurrent__deps: ['$webGl'],
  webGlMakeCurrent: function(number) {
    webGl.current = webGl.contexts[number] || null;
  },

  webGlDeleteContext__deps: ['$webGl'],
  webGlDeleteContext: function(number) {
    if (webGl.current === webGl.contexts[number])
      webGl.current = null;
    delete webGl.contexts[number];
  },

  webGlClear__deps: ['$webGl'],
  webGlClear: function(color, depth, red, green, blue, alpha) {
    var record = webGl.current;
    if (!record)
      return;
    var gl = record.gl;
    if (webGl.changed(record, 'clearColor', [red, green, blue, alpha]))
      gl.clearColor(red, green, blue, alpha);
    gl.clear((color ? gl.COLOR_BUFFER_BIT : 0) | (depth ? gl.DEPTH_BUFFER_BIT : 0));
  },

  webGlBlend__deps: ['$webGl'],
  webGlBlend: function(enabled, source, destination) {
    var record = webGl.current;
    if (!record)
      return;
    record.blend = {enabled: !!enabled, source: source, destination: destination};
    webGl.sendBlend(record);
  },

  // Uploads an image into the texture `name`, keeping a copy for a lost
  // context; while the context is away the copy is kept and sent when it
  // comes back. An image under webGl.askedUploadBytes is sent when a draw
  // first takes it (webGlDraw): the program loads every texture
  // before its first frame, which shows one or two, and the others'
  // uploads would only hold that frame up, on the page's main thread and
  // in the GPU process, where the first draw's shader program waits for
  // them. Whether WebGL took it is asked only when the program asks
  // (webGlUploadError), and only of an upload of webGl.askedUploadBytes or
  // more: each question waits for the GPU process to carry out everything
  // sent before it (9 ms over the thirteen small textures of a first
  // frame). host/web/gl.cpp has already checked what WebGL checks (the
  // target, formats, sizes and the bytes given), so what is left is memory
  // on the GPU side, which a small upload that fails would not be alone in
  // lacking: the context is then lost, and that is followed.
  webGlTexImage__deps: ['$webGl'],
  webGlTexImage: function(name, hasAlpha, width, height, format, pixels, bytes) {
    var record = webGl.current;
    if (!record)
      return;
    var gl = record.gl;
    var found = webGl.texture(record, name);
    var image = {width: width, height: height, format: format,
                 pixels: pixels ? HEAPU8.slice(pixels, pixels + bytes) : null};
    found.unsent = bytes < webGl.askedUploadBytes;
    if (!record.lost && !found.unsent) {
      record.unchecked = record.unchecked || [];
      record.unchecked.push({found: found, image: found.image, hasAlpha: found.hasAlpha});
      webGl.bind(record, found.texture);
      gl.texImage2D(gl.TEXTURE_2D, 0, format, width, height, 0, format, gl.UNSIGNED_BYTE, image.pixels);
    }
    found.image = image;
    found.hasAlpha = !!hasAlpha;
  },

  // The GL error WebGL gave for the large uploads since the last call (the
  // other calls are checked before they are sent); a refused upload's copy
  // is not kept. WebGL does not say which of several was refused, and after
  // running out of memory its state is undefined: none of them is.
  webGlUploadError__deps: ['$webGl'],
  webGlUploadError: function() {
    var record = webGl.current;
    if (!record || !record.unchecked)
      return 0;
    var unchecked = record.unchecked;
    record.unchecked = null;
    var gl = record.gl;
    var error = gl.getError();
    if (error == gl.CONTEXT_LOST_WEBGL)
      return gl.NO_ERROR;
    if (error != gl.NO_ERROR)
      unchecked.reverse().forEach(function(upload) {
        upload.found.image = upload.image;
        upload.found.hasAlpha = upload.hasAlpha;
      });
    return error;
  },

  webGlTexParameter__deps: ['$webGl'],
  webGlTexParameter: function(name, parameter, value) {
    var record = webGl.current;
    if (!record)
      return;
    var found = webGl.texture(record, name);
    found.parameters[parameter] = value;
    webGl.bind(record, found.texture);
    record.gl.texParameteri(record.gl.TEXTURE_2D, parameter, value);
  },

  // Draws `count` vertices (five floats each) as triangles.
  webGlDraw__deps: ['$webGl'],
  webGlDraw: function(textureName, mode, transform, vertices, count, red, green, blue, alpha) {
    var record = webGl.current;
    if (!record || record.lost)
      return;
    var gl = record.gl;
    var program = webGl.useMode(record, mode);
    if (mode != 0) {
      var found = webGl.texture(record, textureName);
      if (found.unsent)
        webGl.sendImage(record, found);
      webGl.bind(record, found.texture);
      var alphaFloor = [found.hasAlpha ? 0 : 1];
      if (webGl.changed(program, 'alphaFloor', alphaFloor))
        gl.uniform1f(program.alphaFloor, alphaFloor[0]);
    }
    var color = [red, green, blue, alpha];
    if (webGl.changed(program, 'color', color))
      gl.uniform4fv(program.color, color);
    var matrix = HEAPF32.subarray(transform >> 2, (transform >> 2) + 16);
    if (webGl.changed(program, 'transform', matrix))
      gl.uniformMatrix4fv(program.transform, false, matrix);
    var data = HEAPF32.subarray(vertices >> 2, (vertices >> 2) + count * 5);
    if (webGl.changed(record, 'vertices', data))
      gl.bufferData(gl.ARRAY_BUFFER, data, gl.STREAM_DRAW);
    gl.drawArrays(gl.TRIANGLES, 0, count);
  },

  webGlMaxTextureSize__deps: ['$webGl'],
  webGlMaxTextureSize: function() {
    var record = webGl.current;
    return record ? record.maxTextureSize : 0;
  },

  webGlFinish__deps: ['$webGl'],
  webGlFinish: function() {
    if (webGl.current)
      webGl.current.gl.finish();
  },
});
