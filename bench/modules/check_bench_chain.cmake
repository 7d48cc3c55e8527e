# bench_chain's command line: --help shows the usage and succeeds; an
# unknown module name is refused with a clear message and exit code 2.
execute_process(COMMAND ${BIN} --help RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out MATCHES "usage: bench_chain")
  message(FATAL_ERROR "--help: exit ${rc}, output: ${out}")
endif()
execute_process(COMMAND ${BIN} in.wav out.wav compressor_simple no_such_module
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 2 OR NOT err MATCHES "unknown module name \"no_such_module\"")
  message(FATAL_ERROR "unknown name: exit ${rc}, message: ${err}")
endif()
execute_process(COMMAND ${BIN} --block 0 in.wav out.wav compressor_simple RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 2 OR NOT err MATCHES "--block")
  message(FATAL_ERROR "bad block size: exit ${rc}, message: ${err}")
endif()
