# Installed layout and the Debian package.
#
# The program finds its pointer images, samples and skin in the folder that
# holds its executable, so the executable and those files are installed
# together in lib/kelvara/, and bin/kelvara is only a relative link to it: the
# program resolves its folder through the link, and the whole tree can move.

set(KELVARA_INSTALL_PROGRAM_DIR lib/kelvara)

# Files the program looks for beside its executable, as pairs of
#   <name inside the program folder> <source file or folder>
# A folder ships with everything in it. Append a pair here (or, from another
# CMakeLists.txt, to the global property of the same name) and the file lands
# both in the build tree's program folder and in the installed one.
list(APPEND KELVARA_PROGRAM_FILES
  HAND-M.CUR ${PROJECT_SOURCE_DIR}/app/resources/HAND-M.CUR
)
list(APPEND KELVARA_PROGRAM_FILES
  drag.ico ${PROJECT_SOURCE_DIR}/app/resources/drag.ico
  Samples ${PROJECT_SOURCE_DIR}/app/samples
)
get_property(kelvara_more_program_files GLOBAL PROPERTY KELVARA_PROGRAM_FILES)
list(APPEND KELVARA_PROGRAM_FILES ${kelvara_more_program_files})

include(${CMAKE_CURRENT_LIST_DIR}/ProgramFiles.cmake)
kelvara_ship_program_files(kelvara "${KELVARA_PROGRAM_FILES}" ${KELVARA_INSTALL_PROGRAM_DIR})

install(TARGETS kelvara RUNTIME DESTINATION ${KELVARA_INSTALL_PROGRAM_DIR} COMPONENT kelvara)

# The link is made once in the build tree and installed as a link, so it stays
# relative in every prefix and inside the package.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/packaging/bin-link)
file(CREATE_LINK ../${KELVARA_INSTALL_PROGRAM_DIR}/kelvara
  ${CMAKE_BINARY_DIR}/packaging/bin-link/kelvara SYMBOLIC)
install(FILES ${CMAKE_BINARY_DIR}/packaging/bin-link/kelvara DESTINATION bin COMPONENT kelvara)

install(FILES ${CMAKE_CURRENT_LIST_DIR}/kelvara.desktop
  DESTINATION share/applications COMPONENT kelvara)
install(FILES ${PROJECT_SOURCE_DIR}/app/resources/kelvara.png
  DESTINATION share/icons/hicolor/64x64/apps COMPONENT kelvara)
foreach(size 16 24 32 48 128 256)
  install(FILES ${PROJECT_SOURCE_DIR}/app/resources/icons/kelvara-${size}.png
    DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME kelvara.png COMPONENT kelvara)
endforeach()
# What software centres show: name, summary, description, screenshot.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/kelvara.metainfo.xml
  DESTINATION share/metainfo RENAME example.kelvara.Kelvara.metainfo.xml COMPONENT kelvara)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/kelvara.svg
  DESTINATION share/icons/hicolor/scalable/apps COMPONENT kelvara)

# Debian package: cpack -G DEB in the build folder.
set(CPACK_PACKAGE_NAME kelvara)
set(CPACK_PACKAGE_VENDOR "Kelvara")
set(CPACK_PACKAGE_CONTACT "Kelvara maintainers <maintainers@kelvara.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "centres a batch of pictures, unscaled, on one canvas size")
# Debian wants the long description in lines of at most 80 characters.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Kelvara brings a batch of pictures to one common width and height. Each"
  "picture is drawn at its own pixel size, never scaled, centred on a canvas"
  "of exactly the target size filled with a background colour, and written"
  "into an output folder under its own file name, in the format its"
  "extension names (BMP, JPEG, GIF, PNG, TIFF). It has a window and a"
  "command line for scripts.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Only what the program needs at run time goes into the package, whatever
# else the project may install one day.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};Kelvara;kelvara;/")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.kelvara.example/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window needs a platform plugin, which Qt's GUI library only recommends.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")

include(CPack)
