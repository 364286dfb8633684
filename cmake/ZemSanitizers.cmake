# Sanitizer builds apply to every target of the tree, tests and tools alike.
if(ZEM_SANITIZE AND ZEM_TSAN)
  message(FATAL_ERROR "ZEM_SANITIZE and ZEM_TSAN cannot be combined")
endif()

if(ZEM_SANITIZE)
  add_compile_definitions(ZEM_SANITIZER_BUILD=1)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(ZEM_TSAN)
  add_compile_definitions(ZEM_SANITIZER_BUILD=1 ZEM_TSAN_BUILD=1)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
