// The interface of one overlay canvas: its address is the handle the C
// interface (om_canvas.h) hands to the scripts and to both callbacks.
//
// Operations 2 to 17 carry their work to the GUI thread exactly as the C
// function of the same name does (they share its code) and return what it
// returns. dispose() runs on the GUI thread only, called by the free request
// once the canvas has left the set of live canvases.
#pragma once

class OMCanvas {
  public:
    virtual ~OMCanvas() = default;
    virtual bool pause() = 0;
    virtual bool resume() = 0;
    virtual bool hide() = 0;
    virtual bool show() = 0;
    virtual bool freeze() = 0;
    virtual bool setFullscreen(bool value) = 0;
    virtual bool setDraggable(bool value) = 0;
    virtual bool setPanel(bool value) = 0;
    virtual bool setCursorVisible(bool value) = 0;
    virtual bool setBlocksMouse(bool value) = 0;
    virtual bool setAllowsCapture(bool value) = 0;
    virtual bool setFocused(bool value) = 0;
    virtual bool getRect(double out[4]) = 0;
    virtual bool setRect(const double rect[4]) = 0;
    virtual bool moveTo(float x, float y) = 0;
    virtual bool resizeTo(float width, float height) = 0;
    virtual void dispose() = 0;
};
