# Fails when a folder of the core holds Qt: a source or header that includes
# a Qt header or one of the window's, or a Qt Designer form or resource file.
# The core and its tests build and run where Qt is not installed; the window's
# files live in src/ui.
#
#   cmake -DSOURCE_DIR=<tree> -DCORE_DIRS=filters:platform:... -DSTAMP=<file> -P check_core_without_qt.cmake
#
# Writes STAMP when the core is clean, so that the build runs the check again
# only after a core file changed.
string(REPLACE ":" ";" dirs "${CORE_DIRS}")
set(offences)
foreach(dir ${dirs})
  file(GLOB forms ${SOURCE_DIR}/src/${dir}/*.ui ${SOURCE_DIR}/src/${dir}/*.qrc)
  foreach(form ${forms})
    list(APPEND offences "${form}: a Qt form or resource file")
  endforeach()
  file(GLOB sources ${SOURCE_DIR}/src/${dir}/*.h ${SOURCE_DIR}/src/${dir}/*.cpp)
  foreach(source ${sources})
    # <QWidget>, <QtCore/QString>, "QFile", and the window's own "ui/..." headers.
    file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](Q[A-Za-z]|ui/|ui_)")
    foreach(line ${includes})
      string(STRIP "${line}" line)
      list(APPEND offences "${source}: ${line}")
    endforeach()
  endforeach()
endforeach()
if(offences)
  list(JOIN offences "\n  " listed)
  string(REPLACE ";" ", " folders "${dirs}")
  message(FATAL_ERROR "The core folders of src (${folders}) hold no Qt; move this code to src/ui:\n  ${listed}")
endif()
file(TOUCH ${STAMP})
