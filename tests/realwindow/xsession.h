// The real-window driver now lives in xdrive/, shared with the Wine tests and
// the benchmarks; this name stays for the tests that include it.
#pragma once

#include "xdrive/xdrive.h"
