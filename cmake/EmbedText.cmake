# kestal_embed_text(TARGET target SOURCE file NAMESPACE ns FUNCTION name [HEADER declaring.h])
# Builds `std::string_view ns::name()`, returning the file's bytes, into the target; the
# source is regenerated whenever the file changes.
function(kestal_embed_text)
  cmake_parse_arguments(ARG "" "TARGET;SOURCE;NAMESPACE;FUNCTION;HEADER" "" ${ARGN})
  get_filename_component(source "${ARG_SOURCE}" ABSOLUTE)
  set(output "${CMAKE_CURRENT_BINARY_DIR}/embedded/${ARG_FUNCTION}.cpp")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} -DINPUT=${source} -DOUTPUT=${output} -DNAMESPACE=${ARG_NAMESPACE}
            -DFUNCTION=${ARG_FUNCTION} -DHEADER=${ARG_HEADER} -P ${PROJECT_SOURCE_DIR}/cmake/embed-text.cmake
    DEPENDS "${source}" "${PROJECT_SOURCE_DIR}/cmake/embed-text.cmake"
    COMMENT "Embedding ${ARG_SOURCE}"
    VERBATIM)
  target_sources(${ARG_TARGET} PRIVATE "${output}")
endfunction()
