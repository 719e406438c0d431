// The program's folder in the page: the files the page fetched for it,
// read-only, behind the calls the C library makes to open, measure, read
// and close a file (host/api/kernel32.cpp, web/texture_fault.cpp). The
// program reads a few whole files and writes none; a full file system
// would cost the page's start its set-up and a copy of every file.
mergeInto(LibraryManager.library, {
  $webFolder: {
    files: null,   // name -> Uint8Array: what the page gave (webAwaitFiles),
                   // null until it has
    open: {},      // descriptor -> {data, position}
    nextFd: 3,     // 0 to 2 are the standard streams

    // The C library's errno values, as this runtime numbers them.
    EACCES: 2,
    EBADF: 8,
    EINVAL: 28,
    ENOENT: 44,
    ESPIPE: 70,
    O_ACCMODE: 3,
    AT_EMPTY_PATH: 0x1000,
    S_IFREG: 0x8000,
    S_IFCHR: 0x2000,

    // Takes the folder the page gives: an object of file names and their
    // bytes (ArrayBuffer or Uint8Array); a name left out is a missing file.
    take: function(folder) {
      webFolder.files = {};
      for (var name in folder || {}) {
        var data = folder[name];
        if (data)
          webFolder.files[name] = data instanceof Uint8Array ? data : new Uint8Array(data);
      }
    },

    // The bytes of the file at `path` (relative to the folder, "./" allowed), or null.
    find: function(path) {
      while (path.startsWith('./'))
        path = path.slice(2);
      var files = webFolder.files || {};
      return Object.prototype.hasOwnProperty.call(files, path) ? files[path] : null;
    },

    // Writes the facts of a file of `size` bytes and `mode` to the struct
    // stat at `buffer`, laid out as this runtime's C library has it.
    writeStat: function(buffer, mode, size) {
      HEAPU8.fill(0, buffer, buffer + 96);
      HEAP32[(buffer + 12) >> 2] = mode | 0x124;  // read by all
      HEAP32[(buffer + 16) >> 2] = 1;             // links
      HEAP32[(buffer + 40) >> 2] = size >>> 0;    // st_size, 64 bits
      HEAP32[(buffer + 44) >> 2] = Math.floor(size / 4294967296);
      HEAP32[(buffer + 48) >> 2] = 4096;          // st_blksize
      HEAP32[(buffer + 52) >> 2] = Math.ceil(size / 512);
    },

    // Writes the facts of descriptor `fd`; 0 or a negative errno.
    statFd: function(fd, buffer) {
      if (fd >= 0 && fd <= 2) {
        webFolder.writeStat(buffer, webFolder.S_IFCHR, 0);
        return 0;
      }
      var file = webFolder.open[fd];
      if (!file)
        return -webFolder.EBADF;
      webFolder.writeStat(buffer, webFolder.S_IFREG, file.data.length);
      return 0;
    },
  },

  // open(): a descriptor, or a negative errno. Only reading is allowed.
  __syscall_open__deps: ['$webFolder'],
  __syscall_open: function(path, flags, varargs) {
    var data = webFolder.find(UTF8ToString(path));
    if (!data)
      return -webFolder.ENOENT;
    if ((flags & webFolder.O_ACCMODE) != 0)
      return -webFolder.EACCES;
    var fd = webFolder.nextFd++;
    webFolder.open[fd] = {data: data, position: 0};
    return fd;
  },

  __syscall_fstat64__deps: ['$webFolder'],
  __syscall_fstat64: function(fd, buffer) {
    return webFolder.statFd(fd, buffer);
  },

  // stat() of a path, or fstat() by way of an empty path.
  __syscall_fstatat64__deps: ['$webFolder'],
  __syscall_fstatat64: function(dirfd, path, buffer, flags) {
    var name = UTF8ToString(path);
    if (!name && (flags & webFolder.AT_EMPTY_PATH))
      return webFolder.statFd(dirfd, buffer);
    var data = webFolder.find(name);
    if (!data)
      return -webFolder.ENOENT;
    webFolder.writeStat(buffer, webFolder.S_IFREG, data.length);
    return 0;
  },

  // readv(): the bytes moved into the `count` buffers of `vectors`, their
  // number written to `moved`; 0 or an errno.
  fd_read__deps: ['$webFolder'],
  fd_read: function(fd, vectors, count, moved) {
    var file = webFolder.open[fd];
    if (!file)
      return webFolder.EBADF;
    var total = 0;
    for (var i = 0; i < count; ++i) {
      var at = HEAPU32[(vectors + i * 8) >> 2];
      var length = HEAPU32[(vectors + i * 8 + 4) >> 2];
      var part = file.data.subarray(file.position, file.position + length);
      HEAPU8.set(part, at);
      file.position += part.length;
      total += part.length;
      if (part.length < length)
        break;
    }
    HEAPU32[moved >> 2] = total;
    return 0;
  },

  // lseek(): the new position written to `position` as 64 bits; 0 or an errno.
  fd_seek__deps: ['$webFolder'],
  fd_seek: function(fd, offsetLow, offsetHigh, whence, position) {
    var file = webFolder.open[fd];
    if (!file)
      return fd >= 0 && fd <= 2 ? webFolder.ESPIPE : webFolder.EBADF;
    var offset = offsetHigh * 4294967296 + (offsetLow >>> 0);
    var base = [0, file.position, file.data.length][whence];
    if (base === undefined || base + offset < 0)
      return webFolder.EINVAL;
    file.position = base + offset;
    HEAP32[position >> 2] = file.position >>> 0;
    HEAP32[(position + 4) >> 2] = Math.floor(file.position / 4294967296);
    return 0;
  },

  fd_close__deps: ['$webFolder'],
  fd_close: function(fd) {
    if (fd >= 0 && fd <= 2)
      return 0;
    if (!webFolder.open[fd])
      return webFolder.EBADF;
    delete webFolder.open[fd];
    return 0;
  },
});
