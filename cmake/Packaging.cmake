# Installation of the manual page, the README and the examples, and the
# Debian package that cpack -G DEB makes from the install tree. Every
# destination is relative, so `cmake --install <build> --prefix <dir>` works
# into any folder.
install(FILES ${PROJECT_SOURCE_DIR}/driver/queens.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# share/doc/queens/copyright in Debian's machine-readable form, its licence
# the LICENSE file itself: each line indented by one space, an empty line
# written as " .".
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE license_lines)
set(license_text "")
foreach(line IN LISTS license_lines)
  if(line STREQUAL "")
    set(line ".")
  endif()
  string(APPEND license_text " ${line}\n")
endforeach()
string(CONCAT copyright
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: queens\n"
  "\n"
  "Files: *\n"
  "Copyright: 2026 queens maintainers\n"
  "License: Expat\n"
  "${license_text}")
file(WRITE ${PROJECT_BINARY_DIR}/copyright "${copyright}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
install(FILES ${PROJECT_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME queens)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT
  "queens maintainers <maintainers@users.noreply.c-seed-73e8e883.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# One paragraph, its lines cut as a Debian control file wants them.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "queens is a console program that smooths gridded monthly data with a"
  "3 x 3 queen's case kernel on a grid of spacing 0.5. It asks for a"
  "coordinate file, a monthly data file, the year span, the record format"
  "in Fortran notation, an output file and a weighting option, then replaces"
  "each grid point's series by the mean of its neighbourhood, weighted"
  "equally, by correlation or by correlation squared, and writes the"
  "smoothed series in the input's layout. The package also carries"
  "multistat, a small single-precision library of principal components,"
  "symmetric eigen decomposition and descriptive statistics, with its"
  "header and a CMake package (find_package(queens), queens::multistat).")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps (from dpkg-dev) works out the libraries the program needs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# queens-window and its desktop entry make a package of their own, so that
# queens itself never depends on the toolkit, and so does the Python package
# python3-queens. Every other component (the program's files, and the
# statistics library with its header and CMake package) goes into the
# queens package, as it does without them.
if(TARGET queens-window)
  install(FILES ${PROJECT_BINARY_DIR}/copyright
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/queens-window COMPONENT window)
  set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME queens-window)
  set(CPACK_DEBIAN_WINDOW_PACKAGE_DEPENDS "queens (= ${PROJECT_VERSION})")
  string(JOIN "\n" CPACK_COMPONENT_WINDOW_DESCRIPTION
    "queens --window runs the dialogue of queens in a scrolling text window of"
    "its own, with File, Edit, Font and Size menus, for researchers who start"
    "it from a desktop rather than a shell. The package carries the window"
    "host queens-window, on Qt 6 Widgets, and a desktop entry.")
endif()
# The component python is the Python package in Debian's layout; pythonsite,
# the same files under a prefix's site directory, is for cmake --install
# only (python/CMakeLists.txt).
if(TARGET _queens)
  install(FILES ${PROJECT_BINARY_DIR}/copyright
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/python3-queens COMPONENT python EXCLUDE_FROM_ALL)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-queens)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "${QUEENS_PYTHON_DEB_DEPENDS}")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_RECOMMENDS "python3-xarray, python3-dask")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SUGGESTS "python3-distributed, python3-matplotlib, queens")
  string(JOIN "\n" CPACK_COMPONENT_PYTHON_DESCRIPTION
    "The Python package queens brings the smoothing of queens to numpy arrays,"
    "xarray DataArrays on latitude and longitude grids and dask arrays, with"
    "the same single-precision kernels, bit for bit: queens.smooth,"
    "queens.smooth_grid (also chunk by chunk on a dask cluster), and"
    "queens.read_monthly and queens.write_monthly for the program's files.")
endif()
set(packages_of_their_own window python)
if(TARGET queens-window OR TARGET _queens)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  get_cmake_property(CPACK_COMPONENTS_ALL COMPONENTS)
  list(REMOVE_ITEM CPACK_COMPONENTS_ALL pythonsite)
  set(CPACK_DEBIAN_QUEENS_PACKAGE_NAME queens)
  set(CPACK_COMPONENT_GROUP_QUEENS_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
endif()

# queens loads netCDF-C only for a run that names a netCDF file
# (netcdf/clib.cpp), so dpkg-shlibdeps does not find it: the package
# recommends the Debian package that holds the library it was built with.
if(QUEENS_NETCDF AND QUEENS_NETCDF_LIBRARY_FILE)
  find_program(QUEENS_DPKG_QUERY dpkg-query)
  if(QUEENS_DPKG_QUERY)
    execute_process(COMMAND ${QUEENS_DPKG_QUERY} -S ${QUEENS_NETCDF_LIBRARY_FILE}
      OUTPUT_VARIABLE netcdf_owner ERROR_QUIET RESULT_VARIABLE netcdf_unowned)
    string(REGEX MATCH "^[^:]+" netcdf_package "${netcdf_owner}")
    if(netcdf_unowned EQUAL 0 AND netcdf_package)
      if(CPACK_DEB_COMPONENT_INSTALL)
        set(CPACK_DEBIAN_QUEENS_PACKAGE_RECOMMENDS ${netcdf_package})
      else()
        set(CPACK_DEBIAN_PACKAGE_RECOMMENDS ${netcdf_package})
      endif()
    endif()
  endif()
endif()

include(CPack)
if(CPACK_DEB_COMPONENT_INSTALL)
  foreach(component IN LISTS CPACK_COMPONENTS_ALL)
    if(NOT component IN_LIST packages_of_their_own)
      cpack_add_component(${component} GROUP queens)
    endif()
  endforeach()
endif()

if(QUEENS_TESTS)
  # With the Python package, the test also takes the interpreter and the
  # package built in the tree, to compare the packaged one with (not when
  # the sanitizers' runtimes would have to be loaded into the interpreter).
  set(python_args "")
  if(TARGET _queens AND NOT QUEENS_SANITIZE)
    set(python_args ${Python3_EXECUTABLE} ${PROJECT_BINARY_DIR}/python)
  endif()
  add_test(NAME package
    COMMAND bash ${PROJECT_SOURCE_DIR}/cmake/test-package.sh
            ${CMAKE_CPACK_COMMAND} ${PROJECT_BINARY_DIR} $<TARGET_FILE:queens>
            ${PROJECT_SOURCE_DIR}/examples ${PROJECT_SOURCE_DIR}/LICENSE ${python_args})
  set_tests_properties(package PROPERTIES LABELS package SKIP_RETURN_CODE 77)
endif()
