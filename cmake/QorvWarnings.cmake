# Warnings for our own targets only; third-party headers come in as SYSTEM.
function(qorv_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
endfunction()

# Sanitizer builds: QORV_SANITIZE is a comma list for -fsanitize (address,undefined / thread).
set(QORV_SANITIZE "" CACHE STRING "Sanitizers to build with")
if(QORV_SANITIZE)
  add_compile_options(-fsanitize=${QORV_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=${QORV_SANITIZE})
endif()

# Debug information is written compressed: a Debug tree with every test program otherwise takes
# several gigabytes, and the sanitizer trees next to it double that. Debuggers and the sanitizers'
# symbolizers read compressed sections.
if(NOT WIN32 AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  include(CheckCXXCompilerFlag)
  include(CheckLinkerFlag)
  check_cxx_compiler_flag(-gz QORV_HAVE_GZ)
  check_linker_flag(CXX -gz QORV_HAVE_LINK_GZ)
  if(QORV_HAVE_GZ AND QORV_HAVE_LINK_GZ)
    add_compile_options($<$<CONFIG:Debug,RelWithDebInfo>:-gz>)
    add_link_options($<$<CONFIG:Debug,RelWithDebInfo>:-gz>)
  endif()
endif()
