# The command's header-only libraries for a cross build for Windows: Debian's headers serve,
# but their CMake packages describe Linux libraries. Each folder is linked in alone, so that
# no other Linux header is in reach of the Windows compiler.
set(brindlemoxie_windows_include ${PROJECT_BINARY_DIR}/windows-include)
foreach(folder CLI nlohmann toml++ fmt)
  if(NOT EXISTS /usr/include/${folder})
    message(FATAL_ERROR "/usr/include/${folder} is missing: run scripts/setup")
  endif()
  file(MAKE_DIRECTORY ${brindlemoxie_windows_include})
  file(CREATE_LINK /usr/include/${folder} ${brindlemoxie_windows_include}/${folder} SYMBOLIC)
endforeach()

function(brindlemoxie_header_library name)
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  target_include_directories(${name} SYSTEM INTERFACE ${brindlemoxie_windows_include})
  target_compile_definitions(${name} INTERFACE ${ARGN})
endfunction()
brindlemoxie_header_library(CLI11::CLI11)
brindlemoxie_header_library(nlohmann_json::nlohmann_json)
brindlemoxie_header_library(tomlplusplus::tomlplusplus TOML_HEADER_ONLY=1)
brindlemoxie_header_library(fmt::fmt FMT_HEADER_ONLY=1)
