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
# The headroom table of one program only: a name the factory bank does not
# hold is refused with the name given back.
execute_process(COMMAND ${BIN} --factory --only "No Such Program" RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 2 OR NOT err MATCHES "no factory program is named \"No Such Program\"")
  message(FATAL_ERROR "unknown program: exit ${rc}, message: ${err}")
endif()

# A chain with both impulse users, run with the installation folder found as
# the hosts find it (beside the program): both impulses load and the run
# succeeds. The input is one of the installed rooms, a RIFF file.
set(input "${SHARE}/reverbs/Default.ewav")
set(ENV{KESTRUNE_INSTALL_DIR} "")
execute_process(COMMAND ${BIN} "${input}" chain_out.wav reverb_3 convolver
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "chain: reverb_3 convolver" OR NOT EXISTS chain_out.wav)
  message(FATAL_ERROR "installed impulses: exit ${rc}, output: ${out}, message: ${err}")
endif()
# An installation without the cabinets: the run is refused, naming the module
# and the file it could not load; the room still loads. The input from here
# on is the first run's output, a plain WAV file.
set(bare "${CMAKE_CURRENT_BINARY_DIR}/bench_chain_bare_install")
file(REMOVE_RECURSE "${bare}")
file(MAKE_DIRECTORY "${bare}/reverbs")
file(COPY "${SHARE}/keys" DESTINATION "${bare}")
file(COPY "${input}" DESTINATION "${bare}/reverbs")
set(ENV{KESTRUNE_INSTALL_DIR} "${bare}")
execute_process(COMMAND ${BIN} chain_out.wav chain_out2.wav reverb_3 convolver
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc EQUAL 0 OR NOT err MATCHES "convolver: [^\n]*Default 4x12.ewav" OR err MATCHES "reverb_3:")
  message(FATAL_ERROR "missing cabinet: exit ${rc}, message: ${err}")
endif()
# And without the room: reverb_3 is named with its file.
file(REMOVE "${bare}/reverbs/Default.ewav")
execute_process(COMMAND ${BIN} chain_out.wav chain_out2.wav reverb_3
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(rc EQUAL 0 OR NOT err MATCHES "reverb_3: Could not load file [^\n]*reverbs/Default.ewav")
  message(FATAL_ERROR "missing room: exit ${rc}, message: ${err}")
endif()
file(REMOVE_RECURSE "${bare}")
file(REMOVE chain_out.wav chain_out2.wav)
