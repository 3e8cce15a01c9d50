# Warnings for our own targets only; third-party headers come in as SYSTEM.
function(qorv_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
  # In a unity build every source is included into a batch file, so GCC takes each for a header and
  # warns about classes that use a type from that source's anonymous namespace; they all stay in
  # the one batch, so the warning says nothing there.
  if(QORV_UNITY AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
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
