# Copies a static archive, removing the .init section from every member that
# has one. Used for libcrypto: its x86 CPU probe is a call placed in .init, so
# every process linking it would run the probe (CPUID instructions, a few
# pages touched) before main, also the many that never hash anything. Drov
# runs the probe itself before its first digest (common/sha256.cc).
#
# cmake -DINPUT=<archive> -DOUTPUT=<archive> -DWORK=<dir> -DAR=<ar>
#       -DOBJCOPY=<objcopy> -DOBJDUMP=<objdump> -P StripInitProbe.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${OBJDUMP} -h ${INPUT} OUTPUT_VARIABLE headers RESULT_VARIABLE failed
                ERROR_QUIET)
if(failed)
  message(FATAL_ERROR "${OBJDUMP} -h ${INPUT} failed")
endif()
# objdump names each member in a "<member>:     file format ..." line and
# lists its sections after it.
string(REPLACE "\n" ";" lines "${headers}")
set(member "")
set(members "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ ]+):[ ]+file format")
    set(member ${CMAKE_MATCH_1})
  elseif(line MATCHES "^[ ]+[0-9]+ \\.init[ ]" AND member)
    list(APPEND members ${member})
  endif()
endforeach()
file(COPY_FILE ${INPUT} ${WORK}/archive.a)
foreach(member IN LISTS members)
  execute_process(COMMAND ${AR} x ${WORK}/archive.a ${member} WORKING_DIRECTORY ${WORK}
                  COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${OBJCOPY} --remove-section=.init ${WORK}/${member} COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${AR} r ${WORK}/archive.a ${member} WORKING_DIRECTORY ${WORK}
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()
file(RENAME ${WORK}/archive.a ${OUTPUT})
