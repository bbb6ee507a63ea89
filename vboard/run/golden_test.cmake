# One golden-image test: run the program for its passes into WORK, then
# compare its screens with GOLDEN.
#   cmake -DPROGRAM=... -DPASSES=n -DWORK=dir -DGOLDEN=dir -DCOMPARE=tool -P golden_test.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${PROGRAM} --passes ${PASSES} --out ${WORK}/out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} ended with ${rc}")
endif()
execute_process(COMMAND ${COMPARE} ${WORK}/out/screens ${GOLDEN} ${WORK}/diff RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "screens differ from ${GOLDEN} (diff images in ${WORK}/diff)")
endif()
