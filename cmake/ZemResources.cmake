# Build steps that run the tools of tools/ to turn resources into sources.
# Both functions add custom commands; CMake attaches a custom command only to targets of the
# directory that adds it, so call them in the directory of the target that uses the outputs.

# zem_compile_xml(OUT_VAR input.xml ...)
# Compiles each XML file into ${CMAKE_CURRENT_BINARY_DIR}/zemxml/<path below the source
# directory>.bin and sets OUT_VAR to the list of those files.
function(zem_compile_xml out_var)
  set(outputs)
  foreach(input IN LISTS ARGN)
    cmake_path(ABSOLUTE_PATH input BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE OUTPUT_VARIABLE source)
    cmake_path(IS_PREFIX CMAKE_CURRENT_SOURCE_DIR "${source}" NORMALIZE inside)
    if(inside)
      cmake_path(RELATIVE_PATH source BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" OUTPUT_VARIABLE relative)
    else()
      cmake_path(GET source FILENAME relative)
    endif()
    set(output "${CMAKE_CURRENT_BINARY_DIR}/zemxml/${relative}.bin")
    cmake_path(GET output PARENT_PATH output_dir)
    add_custom_command(OUTPUT "${output}"
      COMMAND "${CMAKE_COMMAND}" -E make_directory "${output_dir}"
      COMMAND zemxmlc "${source}" "${output}"
      DEPENDS "${source}" zemxmlc
      COMMENT "Compiling XML ${relative}"
      VERBATIM)
    list(APPEND outputs "${output}")
  endforeach()
  set(${out_var} ${outputs} PARENT_SCOPE)
endfunction()

# zem_embed_resources(TARGET target SYMBOL table [NAMESPACE ns] [TYPE entry-type]
#                     [INCLUDE header] FILES name1 path1 name2 path2 ...)
# Generates ${CMAKE_CURRENT_BINARY_DIR}/zemembed/<table>.cpp holding the resource table
# <ns>::<table> (NAMESPACE defaults to zem) and adds it to the target. Relative paths are taken
# from the current source directory; outputs of zem_compile_xml may be given directly, and
# editing any file regenerates the table. Without INCLUDE the file defines the entry type itself.
function(zem_embed_resources)
  cmake_parse_arguments(PARSE_ARGV 0 ARG "" "TARGET;SYMBOL;NAMESPACE;TYPE;INCLUDE" "FILES")
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "zem_embed_resources: unexpected arguments: ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT ARG_TARGET OR NOT ARG_SYMBOL)
    message(FATAL_ERROR "zem_embed_resources: TARGET and SYMBOL are required")
  endif()
  list(LENGTH ARG_FILES file_args)
  math(EXPR odd "${file_args} % 2")
  if(odd)
    message(FATAL_ERROR "zem_embed_resources: FILES takes name and path pairs")
  endif()
  if(NOT DEFINED ARG_NAMESPACE)
    set(ARG_NAMESPACE zem)
  endif()

  set(options --symbol "${ARG_SYMBOL}" --namespace "${ARG_NAMESPACE}")
  if(ARG_TYPE)
    list(APPEND options --type "${ARG_TYPE}")
  endif()
  if(ARG_INCLUDE)
    list(APPEND options --include "${ARG_INCLUDE}")
  endif()
  set(pairs)
  set(inputs)
  while(ARG_FILES)
    list(POP_FRONT ARG_FILES name path)
    cmake_path(ABSOLUTE_PATH path BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE OUTPUT_VARIABLE path)
    list(APPEND pairs "${name}" "${path}")
    list(APPEND inputs "${path}")
  endwhile()

  set(output "${CMAKE_CURRENT_BINARY_DIR}/zemembed/${ARG_SYMBOL}.cpp")
  add_custom_command(OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_CURRENT_BINARY_DIR}/zemembed"
    COMMAND zemembed ${options} --output "${output}" -- ${pairs}
    DEPENDS ${inputs} zemembed
    COMMENT "Embedding resources into ${ARG_SYMBOL}"
    VERBATIM)
  target_sources(${ARG_TARGET} PRIVATE "${output}")
  # Each table is a large array with private names of its own: compiled alone, never batched.
  set_source_files_properties("${output}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# zem_generate_fonts(OUT_VAR MANIFEST manifest FACES folder NAMES name1 name2 ...)
# Runs zemgfx over the fonts manifest into ${CMAKE_CURRENT_BINARY_DIR}/zemgfx/fonts and sets
# OUT_VAR to the list of name/path pairs for zem_embed_resources, each font embedded as
# "../../../Gfx/Fonts/<name>.fnt".
function(zem_generate_fonts out_var)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "MANIFEST;FACES" "NAMES")
  cmake_path(ABSOLUTE_PATH ARG_MANIFEST BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE OUTPUT_VARIABLE manifest)
  set(folder "${CMAKE_CURRENT_BINARY_DIR}/zemgfx/fonts")
  set(outputs)
  set(pairs)
  foreach(name IN LISTS ARG_NAMES)
    list(APPEND outputs "${folder}/${name}.fnt")
    list(APPEND pairs "../../../Gfx/Fonts/${name}.fnt" "${folder}/${name}.fnt")
  endforeach()
  add_custom_command(OUTPUT ${outputs}
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${folder}"
    COMMAND zemgfx fonts "${manifest}" "${ARG_FACES}" "${folder}"
    DEPENDS "${manifest}" zemgfx
    COMMENT "Rasterising the editor's fonts"
    VERBATIM)
  set(${out_var} ${pairs} PARENT_SCOPE)
endfunction()

# zem_generate_image_sets(OUT_VAR FOLDER folder NAMES name1 name2 ...)
# Paints folder/<name>.art with zemgfx into ${CMAKE_CURRENT_BINARY_DIR}/zemgfx/imagesets and sets
# OUT_VAR to name/path pairs for zem_embed_resources, each set embedded as
# "../../../Gfx/Imagesets/<name>.is".
function(zem_generate_image_sets out_var)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "FOLDER" "NAMES")
  set(folder "${CMAKE_CURRENT_BINARY_DIR}/zemgfx/imagesets")
  set(pairs)
  foreach(name IN LISTS ARG_NAMES)
    set(manifest "${ARG_FOLDER}/${name}.art")
    set(output "${folder}/${name}.is")
    add_custom_command(OUTPUT "${output}"
      COMMAND "${CMAKE_COMMAND}" -E make_directory "${folder}"
      COMMAND zemgfx imageset "${manifest}" "${output}"
      DEPENDS "${manifest}" zemgfx
      COMMENT "Painting image set ${name}"
      VERBATIM)
    list(APPEND pairs "../../../Gfx/Imagesets/${name}.is" "${output}")
  endforeach()
  set(${out_var} ${pairs} PARENT_SCOPE)
endfunction()

# zem_make_presets(OUT_VAR RESOURCES name1 path1 ... PRESETS name1 source1 ...)
# Runs zempreset over the preset sources into ${CMAKE_CURRENT_BINARY_DIR}/zempreset, with the
# RESOURCES pairs (the compiled shared tree and the files it loads) registered for the run, and
# sets OUT_VAR to name/path pairs for zem_embed_resources, each output embedded under its name.
function(zem_make_presets out_var)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "RESOURCES;PRESETS")
  set(folder "${CMAKE_CURRENT_BINARY_DIR}/zempreset")
  set(arguments --output-dir "${folder}")
  set(inputs)
  while(ARG_RESOURCES)
    list(POP_FRONT ARG_RESOURCES name path)
    cmake_path(ABSOLUTE_PATH path BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE OUTPUT_VARIABLE path)
    list(APPEND arguments --resource "${name}" "${path}")
    list(APPEND inputs "${path}")
  endwhile()
  set(outputs)
  set(pairs)
  while(ARG_PRESETS)
    list(POP_FRONT ARG_PRESETS name source)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE OUTPUT_VARIABLE source)
    list(APPEND arguments --preset "${name}" "${source}")
    list(APPEND inputs "${source}")
    list(APPEND outputs "${folder}/${name}")
    list(APPEND pairs "${name}" "${folder}/${name}")
  endwhile()
  add_custom_command(OUTPUT ${outputs}
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${folder}"
    COMMAND zempreset ${arguments}
    DEPENDS ${inputs} zempreset
    COMMENT "Making the preset banks"
    VERBATIM)
  set(${out_var} ${pairs} PARENT_SCOPE)
endfunction()
