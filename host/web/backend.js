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
    onMessage: null,  // what the channel's next message runs
    parked: null,     // the program's wake-up, held while the page is hidden
    lastRead: 0,      // the page's clock at the program's latest read
    listening: null,  // ends the page's listeners when the program ends
    early: null,      // key events typed before the first frame, the page's
                      // own (Module.earlyKeys) first: the program reads its
                      // first screen's keys from that frame on, and takes
                      // any that came before for no screen's
    timerChain: 0,    // timers started one from another's task since the last message
    swapCount: 0,     // buffer swaps so far
    waitEnds: [],     // the latest frame waits' ends, oldest first (foreseenEnd)
    waitedMs: -1,     // the millisecond of the latest wait for the next one
    waitedAtSwap: 0,  // swapCount at that wait

    // The browser holds a timer back to 4 ms when it is started at the end
    // of a chain of five, each started in the task of the one before; the
    // program's waits start at most this many before a message's task
    // breaks the chain.
    TIMER_CHAIN: 4,
    // How late a 1 ms timer comes, give or take: about 1.1 ms after it was
    // started on a quiet machine. Closer than this to the millisecond
    // waited for, a timer would pass the next one too.
    TIMER_LATE: 0.25,
    // Frame waits that end at a steady period (foreseenEnd): this many
    // periods in a row, a millisecond apart at most, make the next end
    // foreseen, and the program sleeps in one timer until this many
    // milliseconds before it, then by the millisecond as before.
    STEADY_PERIODS: 3,
    FORESEEN_EARLY: 2,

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
        var event = {kind: kind, code: code || '', x: x || 0, y: y || 0};
        if (webPage.early && (kind == webPage.KEY_DOWN || kind == webPage.KEY_UP))
          webPage.early.push(event);
        else
          webPage.events.push(event);
      };
      webPage.early = (Module['earlyKeys'] || []).map(function(key) {
        return {kind: key.down ? webPage.KEY_DOWN : webPage.KEY_UP, code: key.code, x: 0, y: 0};
      });
      // A later instance of the program (the page's Start again) listens
      // for itself: this one's listeners go when it ends.
      webPage.listening = new AbortController();
      var only = {signal: webPage.listening.signal};
      var windowListen = function(name, listener) { window.addEventListener(name, listener, only); };
      var documentListen = function(name, listener) { document.addEventListener(name, listener, only); };
      var typedForPage = function(event) {
        // The browser's own shortcuts stay the browser's.
        return event.ctrlKey || event.metaKey || event.altKey;
      };
      var leftToPage = function(event) {
        // Tab moves the focus, and Space presses the button that has it (an
        // on-screen key, or the keypad's toggle); any other key goes to the
        // program alone, whatever has the focus, and never presses a button.
        return typedForPage(event) || event.code == 'Tab' ||
               (event.code == 'Space' && event.target instanceof HTMLButtonElement);
      };
      windowListen('keydown', function(event) {
        if (typedForPage(event) || (webPage.dialogOpen && webPage.dialogOpen()))
          return;
        if (!leftToPage(event))
          event.preventDefault();
        queue(webPage.KEY_DOWN, event.code);
      });
      windowListen('keyup', function(event) {
        if (!leftToPage(event))
          event.preventDefault();
        queue(webPage.KEY_UP, event.code);
      });
      // The on-screen keys: a finger or a pointer on one holds its key down
      // until it lifts, wherever it goes meanwhile, as a key is held.
      var held = {}; // pointer id -> the code it holds down
      documentListen('pointerdown', function(event) {
        var code = webPage.keyOf(event.target);
        if (code === null || event.button > 0 || held[event.pointerId] !== undefined)
          return;
        held[event.pointerId] = code;
        event.target.setPointerCapture(event.pointerId);
        queue(webPage.KEY_DOWN, code);
      });
      var lift = function(event) {
        var code = held[event.pointerId];
        if (code === undefined)
          return;
        delete held[event.pointerId];
        queue(webPage.KEY_UP, code);
      };
      ['pointerup', 'pointercancel', 'lostpointercapture'].forEach(function(name) {
        documentListen(name, lift);
      });
      // Pressed with no pointer (Space on it, a screen reader): down and up
      // at once, which the program still sees as one press.
      documentListen('click', function(event) {
        var code = webPage.keyOf(event.target);
        if (code !== null && event.detail === 0) {
          queue(webPage.KEY_DOWN, code);
          queue(webPage.KEY_UP, code);
        }
      });
      // A long press on a key is a held key, not the browser's menu.
      documentListen('contextmenu', function(event) {
        if (webPage.keyOf(event.target) !== null)
          event.preventDefault();
      });
      windowListen('focus', function() { queue(webPage.FOCUS_IN); });
      windowListen('blur', function() { queue(webPage.FOCUS_OUT); });
      windowListen('mousemove', function(event) {
        queue(webPage.MOUSE_MOVE, '', event.movementX, event.movementY);
        webPage.cursorX = event.screenX;
        webPage.cursorY = event.screenY;
      });
      windowListen('mousedown', function(event) { queue(webPage.BUTTON_DOWN, '', event.button); });
      windowListen('mouseup', function(event) { queue(webPage.BUTTON_UP, '', event.button); });
      // A task of its own for each turn, which no timer holds back.
      webPage.channel = new MessageChannel();
      webPage.channel.port1.onmessage = function() {
        var run = webPage.onMessage;
        webPage.onMessage = null;
        if (run)
          run();
      };
      documentListen('visibilitychange', function() {
        var wake = webPage.parked;
        if (!document.hidden && wake) {
          webPage.parked = null;
          wake();
        }
      });
    },

    // Runs the program on now, or once the page is shown again: a hidden
    // page keeps the program where it waits.
    whenShown: function(wakeUp) {
      if (document.hidden)
        webPage.parked = function() { webPage.resume(wakeUp); };
      else
        webPage.resume(wakeUp);
    },

    // Runs `run` in a task of its own, after what is queued.
    post: function(run) {
      webPage.onMessage = run;
      webPage.channel.port2.postMessage(0);
    },

    // Lets the browser run until the page's clock reaches `boundary`, then
    // runs the program on: one timer to a millisecond before it when it is
    // further off, a 1 ms timer while it is far enough for one, else turns
    // in tasks of their own, which come at once.
    untilClock: function(boundary, wakeUp) {
      var left = boundary - performance.now();
      if (left <= 0 || document.hidden) {
        webPage.whenShown(wakeUp);
      } else if (left > 2) {
        ++webPage.timerChain;
        setTimeout(function() { webPage.untilClock(boundary, wakeUp); }, Math.floor(left) - 1);
      } else if (left > webPage.TIMER_LATE && webPage.timerChain < webPage.TIMER_CHAIN) {
        ++webPage.timerChain;
        setTimeout(function() { webPage.untilClock(boundary, wakeUp); }, 1);
      } else {
        webPage.post(function() {
          webPage.timerChain = 0;
          webPage.untilClock(boundary, wakeUp);
        });
      }
    },

    // The program waits for its frames by reading the clock until the
    // millisecond it waits for (see webWaitNextMs). A wait that began after
    // a frame was drawn means the last one ended at the millisecond after
    // its last wait: the first the program read and went on at.
    noteWait: function(ms) {
      if (webPage.swapCount != webPage.waitedAtSwap && webPage.waitedMs >= 0) {
        webPage.waitEnds.push(webPage.waitedMs + 1);
        if (webPage.waitEnds.length > webPage.STEADY_PERIODS + 1)
          webPage.waitEnds.shift();
      }
      webPage.waitedAtSwap = webPage.swapCount;
      webPage.waitedMs = ms;
    },

    // Where the frame waits have ended at a steady period, the end of the
    // wait under way: the last end and the shortest of those periods. The
    // program stamps its frame clock as a wait ends, so a wait of the same
    // length ends no sooner. -Infinity when the periods are not steady. A
    // wait shorter than the steady ones before it would end late, by the
    // difference less FORESEEN_EARLY; the program's frame waits are all of
    // 20 ms, and its one other, the calculating hold, is longer.
    foreseenEnd: function() {
      var ends = webPage.waitEnds;
      if (ends.length < webPage.STEADY_PERIODS + 1)
        return -Infinity;
      var shortest = Infinity, longest = 0;
      for (var i = 1; i < ends.length; ++i) {
        shortest = Math.min(shortest, ends[i] - ends[i - 1]);
        longest = Math.max(longest, ends[i] - ends[i - 1]);
      }
      return longest - shortest <= 1 ? ends[ends.length - 1] + shortest : -Infinity;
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

    // The KeyboardEvent.code an on-screen key (an element with data-key, or
    // one inside it) stands for; null for anything else, and for a key
    // that is disabled.
    keyOf: function(target) {
      var key = target && target.closest ? target.closest('[data-key]') : null;
      return key && !key.disabled ? key.dataset.key : null;
    },

    stop: function() {
      if (webPage.listening)
        webPage.listening.abort();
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
    webPage.lastRead = performance.now();
    return webPage.lastRead;
  },

  // Gives the browser its turn: input, rendering, the compositor.
  webYield__deps: ['$webPage'],
  webYield: function() {
    return Asyncify.handleSleep(function(wakeUp) {
      webPage.post(function() {
        webPage.timerChain = 0;
        webPage.whenShown(wakeUp);
      });
    });
  },

  // Lets the browser run until the page's clock has passed the millisecond
  // of the program's latest read, or where the wait's end is foreseen, until
  // FORESEEN_EARLY milliseconds before it: each turn back to the program
  // costs the page's main thread a rewind of its stack, twenty a frame when
  // taken by the millisecond.
  webWaitNextMs__deps: ['$webPage'],
  webWaitNextMs: function() {
    return Asyncify.handleSleep(function(wakeUp) {
      var ms = Math.floor(webPage.lastRead);
      webPage.noteWait(ms);
      webPage.untilClock(Math.max(ms + 1, webPage.foreseenEnd() - webPage.FORESEEN_EARLY), wakeUp);
    });
  },

  // Notes a buffer swap on the page's clock; the page keeps the latest few
  // thousand as Module.swapTimes(), for a look at the program's pacing, and
  // hears of the first (Module.onFirstFrame).
  webNoteSwap__deps: ['$webPage'],
  webNoteSwap: function() {
    webPage.swaps.push(performance.now());
    ++webPage.swapCount;
    // Only the first swap leaves one: the trimming below keeps thousands.
    // The keys kept until now come now, in order (see webPage.early).
    if (webPage.swaps.length == 1) {
      webPage.events = webPage.events.concat(webPage.early);
      webPage.early = null;
      if (Module['onFirstFrame'])
        Module['onFirstFrame']();
    }
    if (webPage.swaps.length > 4096)
      webPage.swaps.splice(0, 1024);
  },
  $webPage__postset: 'webPage.listen(); Module["swapTimes"] = function() { return webPage.swaps.slice(); };' +
                     ' __ATEXIT__.push(function() { webPage.stop(); });',

  // Returns once the program's folder is in place (host/web/files.js): at
  // once when the page gives no Module.filesReady (a promise of the folder)
  // or it has settled, else when it does. The page fetches the files while
  // the program starts.
  webAwaitFiles__deps: ['$webPage', '$webFolder'],
  webAwaitFiles: function() {
    return Asyncify.handleSleep(function(wakeUp) {
      var ready = Module['filesReady'];
      if (!ready || webFolder.files)
        return wakeUp();
      // Whatever became of them, the program opens what is there.
      var goOn = function(folder) {
        webFolder.take(folder);
        webPage.whenShown(wakeUp);
      };
      ready.then(goOn, function() { goOn(null); });
    });
  },

  // Lets the page run for about `ms` milliseconds.
  webSleep__deps: ['$webPage'],
  webSleep: function(ms) {
    return Asyncify.handleSleep(function(wakeUp) {
      ++webPage.timerChain;
      setTimeout(function() { webPage.whenShown(wakeUp); }, ms);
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

  // The window's title goes to the canvas and the page, and its client size
  // to the canvas as the size of the view the program draws (its drawing
  // buffer, for sharpness, is the canvas's size on the screen in device
  // pixels: see host/web/gl.js).
  webShowWindow__deps: ['$webGl'],
  webShowWindow: function(title, width, height) {
    var canvas = Module['canvas'];
    canvas.dataset.viewWidth = width;
    canvas.dataset.viewHeight = height;
    webGl.fitBuffer(canvas);
    canvas.title = UTF8ToString(title);
    if (Module['onWindow'])
      Module['onWindow'](UTF8ToString(title));
  },

  webCursor__deps: ['$webPage'],
  webCursor: function(x, y) {
    HEAP32[x >> 2] = webPage.cursorX || 0;
    HEAP32[y >> 2] = webPage.cursorY || 0;
  },

  // Tells the page what the frame just drawn shows (host/web/shown.cpp).
  webScreenShown: function(screen, digits) {
    if (Module['onScreen'])
      Module['onScreen'](screen, UTF8ToString(digits));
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
    if (Module['onBox'])
      Module['onBox']();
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
