// withLiveCanvas, for the code that includes both window classes.
#pragma once

#include "OMCanvasGL.h"
#include "OMCanvasRaster.h"
#include "canvas_registry.h"

template <class Work> bool withLiveCanvas(OMCanvas* handle, Work&& work) {
    if (!handle || !liveCanvases.contains(handle)) return false;
    if (auto* gl = dynamic_cast<OMCanvasGL*>(handle))
        work(*gl);
    else if (auto* raster = dynamic_cast<OMCanvasRaster*>(handle))
        work(*raster);
    return true;
}
