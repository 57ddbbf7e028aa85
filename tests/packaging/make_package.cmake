# Makes the Debian package of the build folder afresh into OUTPUT, where the package tests read it:
#   cmake -DCPACK=<cpack> -DCONFIG=<build>/CPackConfig.cmake -DOUTPUT=<folder> -P make_package.cmake
# Fails unless cpack succeeds and leaves exactly one .deb.
file(REMOVE_RECURSE ${OUTPUT})
execute_process(COMMAND ${CPACK} -G DEB --config ${CONFIG} -B ${OUTPUT} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cpack failed: ${result}")
endif()
file(GLOB debs ${OUTPUT}/*.deb)
list(LENGTH debs count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "cpack made ${count} packages in ${OUTPUT}, not one: ${debs}")
endif()
message(STATUS "The package tests read ${debs}")
