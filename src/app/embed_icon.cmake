# cmake -DIN=<icon.png> -DOUT=<file.cpp> -P embed_icon.cmake
# Writes the application icon as a byte array the About panel shows.
file(READ ${IN} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUT}.new "// Generated from ${IN}; do not edit.\n#include \"app/app_icon.h\"\n\nnamespace qb::app {\n\nnamespace {\nconstexpr std::uint8_t icon[] = { ${bytes} };\n}\n\nstd::span<const std::uint8_t> app_icon_png()\n{\n    return icon;\n}\n\n} // namespace qb::app\n")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)
