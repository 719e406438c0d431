// The page side of the browser backend (host/web/backend.cpp): the keys and
// focus changes queued as they come, the clock, the turns given back to the
// browser, the message box as a modal dialog, and the canvas.
mergeInto(LibraryManager.library, {
  $webPage: {
    events: [],       // {kind, code, x, y} in arrival order: a key's code, a move's
                      // movement in x and y, a button's number in x
    boxAnswered: true,
    swaps: [],        // page clock of the latest buffer swaps, oldest first
    channel: null,    // a message channel for turns without the timer clamp
    wakeUps: [],

    // Kinds, as host/web/backend.cpp reads them.
    KEY_DOWN: 1,
    KEY_UP: 2,
    FOCUS_IN: 3,
    FOCUS_OUT: 4,
    MOUSE_MOVE: 5,
    BUTTON_DOWN: 6,
    BUTTON_UP: 7,

    listen: function() {
      if (typeof window == 'undefined')
        return;
      var queue = function(kind, code, x, y) {
        webPage.events.push({kind: kind, code: code || '', x: x || 0, y: y || 0});
      };
      var typedForPage = function(event) {
        // The browser's own shortcuts stay the browser's.
        return event.ctrlKey || event.metaKey || event.altKey;
      };
      window.addEventListener('keydown', function(event) {
        if (typedForPage(event) || (webPage.dialogOpen && webPage.dialogOpen()))
          return;
        event.preventDefault();
        queue(webPage.KEY_DOWN, event.code);
      });
      window.addEventListener('keyup', function(event) {
        if (!typedForPage(event))
          event.preventDefault();
        queue(webPage.KEY_UP, event.code);
      });
      window.addEventListener('focus', function() { queue(webPage.FOCUS_IN); });
      window.addEventListener('blur', function() { queue(webPage.FOCUS_OUT); });
      window.addEventListener('mousemove', function(event) {
        queue(webPage.MOUSE_MOVE, '', event.movementX, event.movementY);
        webPage.cursorX = event.screenX;
        webPage.cursorY = event.screenY;
      });
      window.addEventListener('mousedown', function(event) { queue(webPage.BUTTON_DOWN, '', event.button); });
      window.addEventListener('mouseup', function(event) { queue(webPage.BUTTON_UP, '', event.button); });
      // A macrotask of its own for each turn: timers nested this deep are
      // held back to 4 ms, which would stretch the program's frames.
      webPage.channel = new MessageChannel();
      webPage.channel.port1.onmessage = function() {
        var wake = webPage.wakeUps.shift();
        if (wake)
          wake();
      };
    },

    // Calls wakeUp, which runs the program on; its end is not an error.
    resume: function(wakeUp) {
      try {
        wakeUp();
      } catch (e) {
        if (!(e instanceof ExitStatus) && e !== 'unwind')
          throw e;
      }
    },

    dialog: function() {
      return document.getElementById('box');
    },
    dialogOpen: function() {
      var box = webPage.dialog();
      return box && box.open;
    },
  },

  // The page's clock in milliseconds.
  webNow__deps: ['$webPage'],
  webNow: function() {
    return performance.now();
  },

  // Gives the browser its turn: input, rendering, the compositor.
  webYield__deps: ['$webPage'],
  webYield: function() {
    return Asyncify.handleSleep(function(wakeUp) {
      webPage.wakeUps.push(function() { webPage.resume(wakeUp); });
      webPage.channel.port2.postMessage(0);
    });
  },

  // Notes a buffer swap on the page's clock; the page keeps the latest few
  // thousand as Module.swapTimes(), for a look at the program's pacing.
  webNoteSwap__deps: ['$webPage'],
  webNoteSwap: function() {
    webPage.swaps.push(performance.now());
    if (webPage.swaps.length > 4096)
      webPage.swaps.splice(0, 1024);
  },
  $webPage__postset: 'webPage.listen(); Module["swapTimes"] = function() { return webPage.swaps.slice(); };',

  // Lets the page run for about `ms` milliseconds.
  webSleep__deps: ['$webPage'],
  webSleep: function(ms) {
    return Asyncify.handleSleep(function(wakeUp) {
      setTimeout(function() { webPage.resume(wakeUp); }, ms);
    });
  },

  // The next queued event: its kind (0 when none is waiting), with the key's
  // code written to `code` (at most size - 1 bytes) and numbers to x and y.
  webNextEvent__deps: ['$webPage'],
  webNextEvent: function(code, size, x, y) {
    var event = webPage.events.shift();
    if (!event)
      return 0;
    stringToUTF8(event.code, code, size);
    HEAP32[x >> 2] = event.x;
    HEAP32[y >> 2] = event.y;
    return event.kind;
  },

  // The window's client size and title go to the canvas and the page.
  webShowWindow: function(title, width, height) {
    var canvas = Module['canvas'];
    canvas.width = width;
    canvas.height = height;
    canvas.title = UTF8ToString(title);
    if (Module['onWindow'])
      Module['onWindow'](UTF8ToString(title));
  },

  webCursor__deps: ['$webPage'],
  webCursor: function(x, y) {
    HEAP32[x >> 2] = webPage.cursorX || 0;
    HEAP32[y >> 2] = webPage.cursorY || 0;
  },

  // Opens the modal dialog with the caption, the text and an OK button.
  webBoxShow__deps: ['$webPage'],
  webBoxShow: function(text, caption) {
    var box = webPage.dialog();
    if (!box) {
      console.error(UTF8ToString(caption) + ': ' + UTF8ToString(text));
      webPage.boxAnswered = true;
      return;
    }
    box.querySelector('.caption').textContent = UTF8ToString(caption);
    box.querySelector('.text').textContent = UTF8ToString(text);
    webPage.boxAnswered = false;
    box.onclose = function() { webPage.boxAnswered = true; };
    box.showModal();
    box.querySelector('button').focus();
  },

  webBoxAnswered__deps: ['$webPage'],
  webBoxAnswered: function() {
    return webPage.boxAnswered ? 1 : 0;
  },

  webBoxClose__deps: ['$webPage'],
  webBoxClose: function() {
    var box = webPage.dialog();
    if (box && box.open) {
      box.onclose = null;
      box.close();
    }
    webPage.boxAnswered = true;
  },
});
