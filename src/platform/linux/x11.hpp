#pragma once
// Every X11 header the platform uses, included in one place: Xlib defines `Status` as a
// macro, which would clobber fen::Status in any file that includes it directly.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>

#undef Status
