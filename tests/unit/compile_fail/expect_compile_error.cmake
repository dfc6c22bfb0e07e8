# Compiles SOURCE (C++20, syntax only, includes from INCLUDE_DIR, the macro
# DEFINE when given) with COMPILER. Passes only when the compiler refuses it
# and its message matches EXPECTED.
set(define_flag "")
if(DEFINE)
  set(define_flag "-D${DEFINE}")
endif()
execute_process(
  COMMAND ${COMPILER} -std=c++20 -fsyntax-only -I${INCLUDE_DIR} ${define_flag} ${SOURCE}
  RESULT_VARIABLE status
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(status EQUAL 0)
  message(FATAL_ERROR "compiled, but should have been refused")
endif()
if(NOT output MATCHES "${EXPECTED}")
  message(FATAL_ERROR "refused, but without the expected message \"${EXPECTED}\":\n${output}")
endif()
