# The canvas windows, their C interface, and the seam to the application
# that hosts them (the host record and the GUI-thread dispatch, which the
# other desktop services share).
target_sources(ormix_canvas PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/desktop_host.h
  ${CMAKE_CURRENT_LIST_DIR}/desktop_host.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gui_dispatch.h
  ${CMAKE_CURRENT_LIST_DIR}/gui_dispatch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/om_canvas.h
  ${CMAKE_CURRENT_LIST_DIR}/om_canvas.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OMCanvas.h
  ${CMAKE_CURRENT_LIST_DIR}/OMCanvasGL.h
  ${CMAKE_CURRENT_LIST_DIR}/OMCanvasGL.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OMCanvasRaster.h
  ${CMAKE_CURRENT_LIST_DIR}/OMCanvasRaster.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SkiaSurface.h
  ${CMAKE_CURRENT_LIST_DIR}/SkiaSurface.cpp
  ${CMAKE_CURRENT_LIST_DIR}/canvas_body.h
  ${CMAKE_CURRENT_LIST_DIR}/canvas_convert.h
  ${CMAKE_CURRENT_LIST_DIR}/canvas_events.h
  ${CMAKE_CURRENT_LIST_DIR}/canvas_events.cpp
  ${CMAKE_CURRENT_LIST_DIR}/canvas_limits.h
  ${CMAKE_CURRENT_LIST_DIR}/canvas_limits.cpp
  ${CMAKE_CURRENT_LIST_DIR}/canvas_frame.h
  ${CMAKE_CURRENT_LIST_DIR}/canvas_frame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/canvas_shape.h
  ${CMAKE_CURRENT_LIST_DIR}/canvas_shape.cpp
  ${CMAKE_CURRENT_LIST_DIR}/canvas_registry.h
  ${CMAKE_CURRENT_LIST_DIR}/canvas_registry_impl.h
  ${CMAKE_CURRENT_LIST_DIR}/canvas_registry.cpp)
# The window helpers and hooks, shared with the shell's Platform.
target_link_libraries(ormix_canvas PUBLIC ormix_window)
# Whether a screen has a compositing manager: Qt follows it, behind its
# platform interface.
target_link_libraries(ormix_canvas PRIVATE Qt5::GuiPrivate)
