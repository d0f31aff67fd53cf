# The Debian package kvistal_<version>_<arch>.deb, made by CPack from the install component
# "deb" (scripts/build-deb). The component is left out of a plain `cmake --install`, which
# keeps making the installation folder with everything side by side.
#
# The package puts everything in the system's places: the programs in /usr/bin, the help in
# /usr/share/kvistal, the helpers in /usr/libexec/kvistal. Kvistal sees from where it lies
# that it was installed so (src/Kvistal/main/InstallPaths.h).

set(KVISTAL_WEB_ADDRESS "https://github.com/kvistal/kvistal" CACHE STRING
  "The project's public web address (AppStream homepage)")
set(KVISTAL_SCREENSHOT_ADDRESS "${KVISTAL_WEB_ADDRESS}/raw/main/docs/screenshots" CACHE STRING
  "The public address of docs/screenshots (AppStream screenshots)")
set(KVISTAL_MAINTAINER "Kvistal developers <kvistal@example.org>" CACHE STRING
  "The package's maintainer, name and e-mail address")

set(pkg ${CMAKE_CURRENT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${pkg})
# Dates from SOURCE_DATE_EPOCH when it is set, so that a rebuild gives the same files.
string(TIMESTAMP KVISTAL_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP KVISTAL_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)

# The launcher of the system: the same entry as an installation folder's, but the program
# and its icon are found by name and the family folder is the program's own choice.
file(READ ${CMAKE_CURRENT_SOURCE_DIR}/data/kvistal.desktop.in desktop)
string(REPLACE "Exec=\"@HOME@/Kvistal\"" "Exec=Kvistal" desktop "${desktop}")
string(REPLACE "Icon=@HOME@/kvistal.svg" "Icon=kvistal" desktop "${desktop}")
string(REGEX REPLACE "Path=@HOME@\n" "" desktop "${desktop}")
string(REPLACE "@NAME@" "Kvistal" desktop "${desktop}")
if(desktop MATCHES "@HOME@")
  message(FATAL_ERROR "data/kvistal.desktop.in has a line the package's launcher cannot take")
endif()
file(CONFIGURE OUTPUT ${pkg}/kvistal.desktop CONTENT "${desktop}" @ONLY)

configure_file(packaging/io.github.kvistal.Kvistal.metainfo.xml.in
  ${pkg}/io.github.kvistal.Kvistal.metainfo.xml @ONLY)
configure_file(packaging/Kvistal.1.in ${pkg}/Kvistal.1 @ONLY)
configure_file(packaging/kvrtf.1.in ${pkg}/kvrtf.1 @ONLY)
configure_file(packaging/changelog.in ${pkg}/changelog @ONLY)
# Manual pages and the changelog are kept compressed, without a time stamp in the header.
foreach(f Kvistal.1 kvrtf.1 changelog)
  execute_process(COMMAND gzip -9nkf ${pkg}/${f} RESULT_VARIABLE rc)
  if(rc)
    message(FATAL_ERROR "gzip ${f} failed")
  endif()
endforeach()

set(deb COMPONENT deb EXCLUDE_FROM_ALL)
if(TARGET Kvistal)
  install(TARGETS Kvistal RUNTIME DESTINATION bin ${deb})
endif()
if(TARGET kvrtf)
  install(TARGETS kvrtf RUNTIME DESTINATION bin ${deb})
endif()
if(TARGET Nyvers)
  install(TARGETS Nyvers RUNTIME DESTINATION libexec/kvistal ${deb})
endif()
install(PROGRAMS scripts/install-decoders DESTINATION libexec/kvistal ${deb})
install(FILES help/kvistal-hjalp.html DESTINATION share/kvistal ${deb})
install(FILES data/kvistal.svg DESTINATION share/icons/hicolor/scalable/apps ${deb})
install(FILES ${pkg}/kvistal.desktop DESTINATION share/applications ${deb})
install(FILES ${pkg}/io.github.kvistal.Kvistal.metainfo.xml DESTINATION share/metainfo ${deb})
install(FILES ${pkg}/Kvistal.1.gz ${pkg}/kvrtf.1.gz DESTINATION share/man/man1 ${deb})
install(FILES packaging/copyright ${pkg}/changelog.gz DESTINATION share/doc/kvistal ${deb})

# CPack would build every target (the tests too) before packing; the package needs only its
# three programs, which scripts/build-deb builds.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kvistal)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Only the package's component, built in this tree.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};Kvistal;deb;/")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "family tree with portraits, stories, pictures, films and sounds")
# CPack puts the summary first and indents these lines itself; an empty line parts paragraphs.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Kvistal is a desktop program in which a family keeps its family tree: persons
with portraits, dates and occupations, and for each person anniversaries with
formatted texts, pictures with captions, films and sounds. The tree can be
printed as a diagram, and a backup packs the family into a zip file.

The program speaks Swedish. Each user keeps their family in ~/Kvistal. The
package also holds the updater Nyvers (for installations in a folder of their
own) and kvrtf, a tool that shows the program's texts on the command line.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KVISTAL_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${KVISTAL_WEB_ADDRESS}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The libraries the programs link come from dpkg-shlibdeps; what is loaded only at run time
# cannot be seen there and is named here: the Swedish texts of Qt's dialogs, and the
# GStreamer elements that Qt Multimedia plays every film and sound through.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The RTF reader uses Qt's private text-document interface, which holds only for the very Qt
# it was built against (Debian names it qt6-base-abi); the updater's https needs the CA store.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "qt6-translations-l10n, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, qt6-base-abi (= ${Qt6Core_VERSION}), ca-certificates")
# Backup needs 7-Zip; the other decoders play the less common film and sound types.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
  "p7zip-full | 7zip, gstreamer1.0-libav, gstreamer1.0-plugins-bad, gstreamer1.0-plugins-ugly")
# install-decoders asks for the administrator's password through pkexec and tells its
# result through notify-send.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "pkexec, libnotify-bin")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
