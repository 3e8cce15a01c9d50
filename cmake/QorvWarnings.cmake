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
