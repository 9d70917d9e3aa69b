# ZRV4_PYTHON: the Python 3 interpreter that runs the generators' checks
# (tools/tonegen, tools/cabgen, tools/artwork): the first that imports what
# the generators need (sympy, numpy, cairo, PIL), asked in this order:
# FindPython3's choice, then every python3 on PATH. An interpreter put first
# on PATH without those packages (a version manager's) thus does not hide the
# one that has them. Where none has them, FindPython3's choice runs the
# checks, which then name the missing module. -DZRV4_PYTHON=... sets it.
if(NOT ZRV4_PYTHON)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(candidates ${Python3_EXECUTABLE})
  string(REPLACE ":" ";" path_dirs "$ENV{PATH}")
  foreach(dir IN LISTS path_dirs)
    if(EXISTS "${dir}/python3")
      list(APPEND candidates "${dir}/python3")
    endif()
  endforeach()
  set(chosen ${Python3_EXECUTABLE})
  foreach(candidate IN LISTS candidates)
    execute_process(COMMAND ${candidate} -c "import sympy, numpy, cairo, PIL"
      RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
    if(status EQUAL 0)
      set(chosen ${candidate})
      break()
    endif()
  endforeach()
  set(ZRV4_PYTHON ${chosen} CACHE FILEPATH "Python 3 interpreter for the generators' checks")
  message(STATUS "Generators' checks run with ${ZRV4_PYTHON}")
endif()
