# Runs the bank generator once more and compares its bank with the built one.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${GENERATOR} ${ASSETS} ${WORK}/0.bank ${WORK}/scratch
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the generator failed (${rc}): ${err}")
endif()
file(SHA256 ${BANK} built)
file(SHA256 ${WORK}/0.bank again)
if(NOT built STREQUAL again)
  message(FATAL_ERROR "two runs gave different banks: ${built} and ${again}")
endif()
file(REMOVE_RECURSE ${WORK})
