// The one way the GUI thread reaches a canvas by its handle. GUI thread only.
#pragma once

#include "OMCanvasGL.h"
#include "OMCanvasRaster.h"
#include "canvas_registry.h"

// Calls work(window) with the window behind a live handle, as its own class;
// false (and no call) when the handle is not live. The handle is looked up
// before it is used, so a freed or made-up one is never dereferenced.
template <class Work> bool withLiveCanvas(OMCanvas* handle, Work&& work) {
    if (!handle || !liveCanvases.contains(handle)) return false;
    if (auto* gl = dynamic_cast<OMCanvasGL*>(handle))
        work(*gl);
    else if (auto* raster = dynamic_cast<OMCanvasRaster*>(handle))
        work(*raster);
    return true;
}
