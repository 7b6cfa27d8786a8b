# The tree-sitter core and the grammars of the grammar table, compiled from the
# pinned npm packages. Nothing is read from disk at run time:
#   - the core (small) is a static library that drov_core links;
#   - the grammars form one shared object whose bytes are embedded in the
#     executable and loaded from memory on the first grammar lookup
#     (tree_sitter_grammar_library.cc). Linked in directly, their tables'
#     thousands of pointers would be relocated at every start of drov, which
#     agents start hundreds of times an hour; embedded, they cost start-up
#     nothing.
#
# Vendored C only: its warnings are not ours. Grammar parsers are big tables
# (the C# one is ~37 MB of C); they are built without debug information, once,
# and ccache keeps them across builds.

set(DROV_TREE_SITTER_CORE ${DROV_NPM_DIR}/tree-sitter/vendor/tree-sitter/lib)

# Package, then the directory (inside the package) that holds src/parser.c.
set(_drov_grammar_dirs
  "tree-sitter-bash|."
  "tree-sitter-c|."
  "tree-sitter-c-sharp|."
  "tree-sitter-cpp|."
  "tree-sitter-go|."
  "tree-sitter-java|."
  "tree-sitter-javascript|."
  "tree-sitter-json|."
  "tree-sitter-python|."
  "tree-sitter-rust|."
  "tree-sitter-typescript|typescript"
  "tree-sitter-typescript|tsx"
  "@tree-sitter-grammars/tree-sitter-markdown|tree-sitter-markdown"
  "@tree-sitter-grammars/tree-sitter-toml|."
  "@tree-sitter-grammars/tree-sitter-yaml|.")

# Scanners that need a fix the pinned release lacks: package, directory, patch
# under third_party/patches. Each writes past tree-sitter's fixed 1,024-byte
# state buffer when a file nests deep enough (a Markdown line of ~300 `>`,
# YAML ~260 levels, Python ~510 indents inside a string), which any cloned
# repository can hold. The patched copy is made at configure time in the build
# tree; a patch that no longer applies exactly (a new package version) stops
# the configure rather than building the unpatched scanner, or one patched
# with a hunk shifted by fuzz onto lines it was not written for.
set(_drov_scanner_patches
  "@tree-sitter-grammars/tree-sitter-markdown|tree-sitter-markdown|tree-sitter-markdown-scanner.patch"
  "@tree-sitter-grammars/tree-sitter-yaml|.|tree-sitter-yaml-scanner.patch"
  "tree-sitter-python|.|tree-sitter-python-scanner.patch")

find_program(DROV_PATCH_PROGRAM patch REQUIRED)

# Sets out_var to the scanner to compile for package/subdir: the patched copy
# when the table names one, else the original.
function(_drov_grammar_scanner package subdir out_var)
  set(_original ${DROV_NPM_DIR}/${package}/${subdir}/src/scanner.c)
  set(${out_var} ${_original} PARENT_SCOPE)
  foreach(_entry IN LISTS _drov_scanner_patches)
    string(REPLACE "|" ";" _parts "${_entry}")
    list(GET _parts 0 _p)
    list(GET _parts 1 _s)
    list(GET _parts 2 _patch)
    if(NOT (_p STREQUAL package AND _s STREQUAL subdir))
      continue()
    endif()
    set(_patch_file ${CMAKE_SOURCE_DIR}/third_party/patches/${_patch})
    string(MAKE_C_IDENTIFIER "${package}_${subdir}" _name)
    set(_patched ${CMAKE_BINARY_DIR}/patched-grammars/${_name}/scanner.c)
    get_filename_component(_patched_dir ${_patched} DIRECTORY)
    file(MAKE_DIRECTORY ${_patched_dir})
    execute_process(
      COMMAND ${DROV_PATCH_PROGRAM} --batch --quiet --forward --fuzz=0 -r - -o ${_patched}.new ${_original} ${_patch_file}
      RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
    if(NOT _rc EQUAL 0)
      message(FATAL_ERROR "The patch ${_patch_file} does not apply to ${_original}:\n${_out}")
    endif()
    # Rewritten only when the text changed, so a reconfigure rebuilds nothing.
    file(COPY_FILE ${_patched}.new ${_patched} ONLY_IF_DIFFERENT)
    file(REMOVE ${_patched}.new)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_original} ${_patch_file})
    set(${out_var} ${_patched} PARENT_SCOPE)
  endforeach()
endfunction()

if(NOT EXISTS ${DROV_TREE_SITTER_CORE}/src/lib.c)
  message(FATAL_ERROR
    "The tree-sitter core ${DROV_TREE_SITTER_CORE}/src/lib.c (npm package tree-sitter) is missing. "
    "Run scripts/setup.sh to install the pinned npm packages.")
endif()

set(_drov_grammar_sources)
foreach(_entry IN LISTS _drov_grammar_dirs)
  string(REPLACE "|" ";" _parts "${_entry}")
  list(GET _parts 0 _package)
  list(GET _parts 1 _subdir)
  set(_src ${DROV_NPM_DIR}/${_package}/${_subdir}/src)
  if(NOT EXISTS ${_src}/parser.c)
    message(FATAL_ERROR
      "The grammar source ${_src}/parser.c (npm package ${_package}) is missing. "
      "Run scripts/setup.sh to install the pinned npm packages.")
  endif()
  list(APPEND _drov_grammar_sources ${_src}/parser.c)
  if(EXISTS ${_src}/scanner.c)
    _drov_grammar_scanner(${_package} ${_subdir} _scanner)
    list(APPEND _drov_grammar_sources ${_scanner})
    # TypeScript's scanners include a shared header that looks for
    # tree_sitter/parser.h from its own directory; a patched copy looks for
    # its headers in the package it came from.
    set_source_files_properties(${_scanner} PROPERTIES INCLUDE_DIRECTORIES ${_src})
  endif()
endforeach()

# -g0 after the build type's -g: debug information of the parse tables would
# only make the objects huge. -O2 whatever the build type.
set(_drov_vendored_c_options -w -O2 -g0)

add_library(drov_tree_sitter STATIC ${DROV_TREE_SITTER_CORE}/src/lib.c)
target_include_directories(drov_tree_sitter
  PUBLIC ${DROV_TREE_SITTER_CORE}/include
  PRIVATE ${DROV_TREE_SITTER_CORE}/src)
set_target_properties(drov_tree_sitter PROPERTIES C_STANDARD 11 C_STANDARD_REQUIRED ON)
target_compile_definitions(drov_tree_sitter PRIVATE _POSIX_C_SOURCE=200112L _DEFAULT_SOURCE NDEBUG)
target_compile_options(drov_tree_sitter PRIVATE ${_drov_vendored_c_options})

set(DROV_GRAMMARS_DIR ${CMAKE_BINARY_DIR}/grammars)
add_library(drov_grammars SHARED ${_drov_grammar_sources})
set_target_properties(drov_grammars PROPERTIES
  C_STANDARD 11 C_STANDARD_REQUIRED ON
  LIBRARY_OUTPUT_DIRECTORY ${DROV_GRAMMARS_DIR})
target_compile_definitions(drov_grammars PRIVATE NDEBUG)
target_compile_options(drov_grammars PRIVATE ${_drov_vendored_c_options})
# Only the entry functions need be visible; everything resolves at load.
target_link_options(drov_grammars PRIVATE -Wl,-z,now -Wl,-z,defs -Wl,-O1)
set(DROV_GRAMMARS_LIBRARY ${DROV_GRAMMARS_DIR}/${CMAKE_SHARED_LIBRARY_PREFIX}drov_grammars${CMAKE_SHARED_LIBRARY_SUFFIX})
