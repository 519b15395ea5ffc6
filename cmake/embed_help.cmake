# Writes the bytes of INPUT into OUTPUT as a C++ array, so the program carries
# its help text even where the help file is not at hand.
#   cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -P embed_help.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hexLength)
math(EXPR size "${hexLength} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Sixteen bytes a line keeps the generated file readable.
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n  " bytes "${bytes}")
file(WRITE "${OUTPUT}"
  "// Generated from the help file at build time; do not edit.\n"
  "#include <cstddef>\n\n"
  "namespace pelkora {\n"
  "// One byte more than the text, so an empty help file still makes an array.\n"
  "extern const unsigned char kEmbeddedHelp[] = {\n  ${bytes}0x00};\n"
  "extern const std::size_t kEmbeddedHelpSize = ${size};\n"
  "} // namespace pelkora\n")
