# Turns a text file into a C++ source defining `std::string_view NAMESPACE::FUNCTION()` that
# returns the file's exact bytes.
#   cmake -DINPUT=file -DOUTPUT=file.cpp -DNAMESPACE=ns -DFUNCTION=name [-DHEADER=declaring.h] -P embed-text.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
# Sixteen bytes a line keeps the generated source readable.
set(lines "")
set(at 0)
while(at LESS hex_length)
  string(SUBSTRING "${hex}" ${at} 32 chunk)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," chunk "${chunk}")
  string(APPEND lines "    ${chunk}\n")
  math(EXPR at "${at} + 32")
endwhile()
get_filename_component(input_name "${INPUT}" NAME)
set(include_line "#include <string_view>\n")
if(HEADER)
  # Including the declaring header lets the compiler check the definition against it.
  set(include_line "#include \"${HEADER}\"\n\n${include_line}")
endif()
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${input_name} at build time; edit that file instead.\n"
  "${include_line}\n"
  "namespace ${NAMESPACE} {\n"
  "namespace {\n"
  "constexpr char bytes[${size} + 1] = {\n${lines}    '\\0'};\n"
  "}  // namespace\n\n"
  "std::string_view ${FUNCTION}() { return {bytes, ${size}}; }\n\n"
  "}  // namespace ${NAMESPACE}\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
