# The compile options every target of this project takes, in one INTERFACE
# target (as qBittorrent's qbt_common_cfg): warnings, warnings as errors for
# the test build, and the sanitizers. The including folder hands them to every
# target below it, so a new target cannot miss them. Included by the main
# build and by fuzz/, which adds its own instrumentation to the same target.

option(KELVARA_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
# The test command builds with warnings as errors, so a new warning fails CI
# instead of scrolling past.
option(KELVARA_WERROR "Treat compiler warnings as errors" OFF)

add_library(kelvara_compile_options INTERFACE)
# Settings structs give every member a default and are filled by position
# with only the leading members a caller cares about; the rest keep their
# defaults on purpose, so a missing initializer is not a fault here.
target_compile_options(kelvara_compile_options INTERFACE -Wall -Wextra
  -Wno-missing-field-initializers)
if(KELVARA_WERROR)
  target_compile_options(kelvara_compile_options INTERFACE -Werror)
endif()
if(KELVARA_SANITIZE)
  target_compile_options(kelvara_compile_options INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer)
  target_link_options(kelvara_compile_options INTERFACE -fsanitize=address,undefined)
endif()

# Every target defined from here on, in this folder and below, takes the
# options; the generator expressions read the target's current options, so
# what fuzz/ adds after including this file counts too.
add_compile_options($<TARGET_PROPERTY:kelvara_compile_options,INTERFACE_COMPILE_OPTIONS>)
add_link_options($<TARGET_PROPERTY:kelvara_compile_options,INTERFACE_LINK_OPTIONS>)
