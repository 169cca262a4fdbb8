# Fails when FILE is larger than LIMIT bytes: every install writes the stub
# again as its uninstaller, so its size counts twice.
file(SIZE "${FILE}" size)
if(size GREATER LIMIT)
    math(EXPR over "${size} - ${LIMIT}")
    message(FATAL_ERROR "${FILE} is ${size} bytes, ${over} over the bound of ${LIMIT}")
endif()
message(STATUS "${FILE}: ${size} bytes, within ${LIMIT}")
