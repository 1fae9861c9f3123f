# ovt_embed_description(target file symbol)
#
# Compiles a description text file into target: generates a source file that
# defines
#
#   extern const char symbol[];            // the file's bytes, followed by a 0
#   extern const std::size_t symbolSize;   // the number of bytes, without the 0
#
# and adds it to target. The source is generated again whenever the file
# changes. Declare the two names in the code that uses them.
#
# A file is embedded once in the whole build, into the one library that
# everything using it links: embedding a file or a symbol a second time is an
# error, so no program can carry a copy that differs from everyone else's.
#
# This file is also the script that generates the source (cmake -P).

if(CMAKE_SCRIPT_MODE_FILE)
  # Script mode: OVT_EMBED_IN, OVT_EMBED_OUT and OVT_EMBED_SYMBOL are set.
  file(READ "${OVT_EMBED_IN}" _hex HEX)
  string(LENGTH "${_hex}" _hexlen)
  math(EXPR _size "${_hexlen} / 2")
  # Every byte as a \x escape; a string literal per 32 bytes.
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" _escaped "${_hex}")
  string(REPEAT "\\\\x.." 32 _chunk)
  string(REGEX REPLACE "(${_chunk})"
         "\\1\"\n    \"" _escaped "${_escaped}")
  file(WRITE "${OVT_EMBED_OUT}.tmp"
       "// Generated from ${OVT_EMBED_IN} by ovt_embed_description; do not edit.\n"
       "#include <cstddef>\n\n"
       "extern const char ${OVT_EMBED_SYMBOL}[];\n"
       "extern const std::size_t ${OVT_EMBED_SYMBOL}Size;\n\n"
       "const char ${OVT_EMBED_SYMBOL}[${_size} + 1] =\n    \"${_escaped}\";\n"
       "const std::size_t ${OVT_EMBED_SYMBOL}Size = ${_size};\n")
  file(COPY_FILE "${OVT_EMBED_OUT}.tmp" "${OVT_EMBED_OUT}" ONLY_IF_DIFFERENT)
  file(REMOVE "${OVT_EMBED_OUT}.tmp")
  return()
endif()

set(OVT_EMBED_SCRIPT "${CMAKE_CURRENT_LIST_FILE}")

function(ovt_embed_description target file symbol)
  if(NOT symbol MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
    message(FATAL_ERROR "ovt_embed_description: \"${symbol}\" is not a C++ identifier")
  endif()
  get_filename_component(_in "${file}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  if(NOT EXISTS "${_in}")
    message(FATAL_ERROR "ovt_embed_description: ${_in} does not exist")
  endif()
  get_property(_embedded GLOBAL PROPERTY OVT_EMBEDDED_DESCRIPTIONS)
  foreach(_entry IN LISTS _embedded)
    string(REPLACE "|" ";" _entry "${_entry}")
    list(GET _entry 0 _file)
    list(GET _entry 1 _symbol)
    list(GET _entry 2 _target)
    if(_file STREQUAL _in OR _symbol STREQUAL symbol)
      message(FATAL_ERROR "ovt_embed_description: ${_in} (${symbol}) is already embedded as "
                          "${_symbol} in ${_target}; link ${_target} instead")
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY OVT_EMBEDDED_DESCRIPTIONS "${_in}|${symbol}|${target}")
  set(_out "${CMAKE_CURRENT_BINARY_DIR}/embedded/${symbol}.cpp")
  add_custom_command(
    OUTPUT "${_out}"
    COMMAND ${CMAKE_COMMAND} -DOVT_EMBED_IN=${_in} -DOVT_EMBED_OUT=${_out}
            -DOVT_EMBED_SYMBOL=${symbol} -P "${OVT_EMBED_SCRIPT}"
    DEPENDS "${_in}" "${OVT_EMBED_SCRIPT}"
    COMMENT "Embedding ${file} as ${symbol}"
    VERBATIM)
  target_sources(${target} PRIVATE "${_out}")
endfunction()
