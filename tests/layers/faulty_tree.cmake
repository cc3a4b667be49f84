# Builds a small source tree in WORK_DIR with includes that break the
# folder rules next to ones that keep them, runs CHECKER on it and fails
# unless it names exactly the faulty ones.
file(REMOVE_RECURSE ${WORK_DIR})

function(source path)
  list(JOIN ARGN "\n" text)
  file(WRITE ${WORK_DIR}/${path} "${text}\n")
endfunction()

# Kept: downwards, sideways between the middle folders, Qt in qt/ folders.
source(records/Line.cpp "#include \"records/Line.h\"" "#include <string>")
source(rawconv/Raw.cpp "#include \"records/Line.h\"")
source(link/qt/Dialog.cpp "#include <QDialog>" "#include \"interchange/Settings.h\"" "#include \"rawconv/Raw.h\"")
source(interchange/qt/Form.h "#include <QtWidgets/QWidget>")
source(cli/cmd.cpp "#include \"link/Session.h\"" "#include \"interchange/Format.h\"")
source(app/Main.cpp "#include \"cli/InOut.h\"" "#include \"link/qt/Dialog.h\"")
# Faults.
source(records/Decode.cpp "#include \"records/Line.h\"" "#include \"interchange/Csv.h\"")
source(records/qt/Prompt.h "#  include <QString>" "#include \"app/Window.h\"")
source(rawconv/Listing.h "#include \"link/Session.h\"")
source(link/qt/Transfer.cpp "#include \"app/Window.h\"")
source(interchange/Export.cpp "#include <QString>" "#include \"cli/InOut.h\"")
source(link/Session.cpp "#include \"../app/Window.h\"")
source(cli/main.cpp "#include \"app/Window.h\"")
source(job/Job.cpp "#include \"interchange/Format.h\"" "#include \"cli/InOut.h\"")
source(link/Receive.cpp "#include \"job/Job.h\"")
source(fieldfiles/Gsi.cpp "#include \"records/Line.h\"" "#include \"rawconv/Raw.h\"")

execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${WORK_DIR} -P ${CHECKER}
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(result EQUAL 0)
  message(FATAL_ERROR "the check passed a tree with upward includes:\n${out}${err}")
endif()
set(expected
  "cli/main.cpp includes app/Window.h: cli/ must not include app/"
  "fieldfiles/Gsi.cpp includes rawconv/Raw.h: fieldfiles/ must not include rawconv/"
  "interchange/Export.cpp includes QString: the core is plain C++, no Qt"
  "interchange/Export.cpp includes cli/InOut.h: interchange/ must not include cli/"
  "job/Job.cpp includes cli/InOut.h: job/ must not include cli/"
  "link/Receive.cpp includes job/Job.h: link/ must not include job/"
  "link/Session.cpp includes ../app/Window.h: name the folder instead of reaching it through ../"
  "link/qt/Transfer.cpp includes app/Window.h: link/ must not include app/"
  "rawconv/Listing.h includes link/Session.h: rawconv/ must not include link/"
  "records/Decode.cpp includes interchange/Csv.h: records/ must not include interchange/"
  "records/qt/Prompt.h includes app/Window.h: records/ must not include app/")
string(REGEX MATCHALL "[^\n]+ includes [^\n]+" found "${err}")
list(SORT found)
if(NOT found STREQUAL expected)
  list(JOIN expected "\n" want)
  list(JOIN found "\n" got)
  message(FATAL_ERROR "the check named:\n${got}\ninstead of:\n${want}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
