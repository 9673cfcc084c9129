# ormix_compile_pyc(OUT_VAR SOURCE OUTPUT) adds a rule compiling SOURCE to
# OUTPUT with the embedded interpreter and appends OUTPUT to OUT_VAR.
function(ormix_compile_pyc out_var src pyc)
  add_custom_command(OUTPUT ${pyc}
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/compile_pyc.py ${src} ${pyc}
    DEPENDS ${src} ${PROJECT_SOURCE_DIR}/cmake/compile_pyc.py
    COMMENT "Compiling ${src}")
  set(${out_var} ${${out_var}} ${pyc} PARENT_SCOPE)
endfunction()
