# Install rules: the programs, the desktop entry, the icons, the AppStream metainfo, the man
# pages and the package's documents, laid out as any desktop program (`make install PREFIX=…`).
# Package.cmake turns the same rules into a Debian package; tests/install checks both.
#
# Sanitizer and fuzzing builds are for testing only: nothing of them is installed or packaged.
if(FENNIMAR_SANITIZE OR FENNIMAR_TSAN OR FENNIMAR_FUZZ)
  return()
endif()
include(GNUInstallDirs)

set(FENNIMAR_APP_ID com.fennimar.app)
set(FENNIMAR_DATA ${CMAKE_SOURCE_DIR}/data)
set(FENNIMAR_DIST ${CMAKE_BINARY_DIR}/dist)
# Every PNG size of the hicolor theme that desktops ask for, from menu icons to the software centre.
set(FENNIMAR_ICON_SIZES 16 22 24 32 48 64 128 256 512)

# Directories the install creates are world-readable whatever the umask of the one installing.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The programs resolve every symbol at start and keep their relocation tables read-only.
foreach(program fennimar-bridge fennimar)
  if(TARGET ${program})
    target_link_options(${program} PRIVATE LINKER:-z,relro,-z,now)
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
# The desktop program's module, which `fennimar` loads from here (a private library, so no
# soname and not executable).
if(TARGET fennimar_desktop)
  target_link_options(fennimar_desktop PRIVATE LINKER:-z,relro,-z,now)
  install(TARGETS fennimar_desktop LIBRARY DESTINATION ${FENNIMAR_MODULE_DIR}
          PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endif()

# The PNG icons are rendered from the one drawing at build time, so they never drift from it.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
set(icon_svg ${FENNIMAR_DATA}/icons/${FENNIMAR_APP_ID}.svg)
set(icon_pngs)
foreach(size ${FENNIMAR_ICON_SIZES})
  set(png ${FENNIMAR_DIST}/icons/${size}x${size}/${FENNIMAR_APP_ID}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${FENNIMAR_DIST}/icons/${size}x${size}
    COMMAND ${RSVG_CONVERT} --width=${size} --height=${size} --keep-aspect-ratio --format=png
            --output=${png} ${icon_svg}
    DEPENDS ${icon_svg}
    COMMENT "Rendering the ${size}x${size} icon"
    VERBATIM)
  list(APPEND icon_pngs ${png})
endforeach()

# Man pages and the changelog are installed compressed, without a time stamp in the gzip
# header, so two builds of the same sources give the same files. The desktop program's entry,
# metainfo, icons and man page come with the program: a build without it (no GTK or
# WebKitGTK) installs the bridge alone.
set(man_pages fennimar-bridge.1)
if(TARGET fennimar)
  list(APPEND man_pages fennimar.1)
endif()
set(gzipped)
foreach(page ${man_pages})
  set(gz ${FENNIMAR_DIST}/man/${page}.gz)
  add_custom_command(OUTPUT ${gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${FENNIMAR_DIST}/man
    COMMAND sh -c "gzip -9n < \"$1\" > \"$2\"" sh ${FENNIMAR_DATA}/man/${page} ${gz}
    DEPENDS ${FENNIMAR_DATA}/man/${page}
    COMMENT "Compressing the man page ${page}"
    VERBATIM)
  list(APPEND gzipped ${gz})
  install(FILES ${gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
set(changelog_gz ${FENNIMAR_DIST}/doc/changelog.gz)
add_custom_command(OUTPUT ${changelog_gz}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${FENNIMAR_DIST}/doc
  COMMAND sh -c "gzip -9n < \"$1\" > \"$2\"" sh ${FENNIMAR_DATA}/package/changelog ${changelog_gz}
  DEPENDS ${FENNIMAR_DATA}/package/changelog
  COMMENT "Compressing the changelog"
  VERBATIM)
list(APPEND gzipped ${changelog_gz})

add_custom_target(fennimar_dist ALL DEPENDS ${icon_pngs} ${gzipped})

if(TARGET fennimar)
  install(CODE "set(FENNIMAR_ENTRY_SOURCE \"${FENNIMAR_DATA}/${FENNIMAR_APP_ID}.desktop\")
    set(FENNIMAR_ENTRY_STAGE \"${FENNIMAR_DIST}/${FENNIMAR_APP_ID}.desktop\")
    set(FENNIMAR_ENTRY_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
    set(FENNIMAR_ENTRY_DATADIR \"${CMAKE_INSTALL_DATADIR}\")
    include(\"${CMAKE_CURRENT_LIST_DIR}/InstallDesktopEntry.cmake\")")
  install(FILES ${FENNIMAR_DATA}/${FENNIMAR_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  foreach(size ${FENNIMAR_ICON_SIZES})
    install(FILES ${FENNIMAR_DIST}/icons/${size}x${size}/${FENNIMAR_APP_ID}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  install(FILES ${icon_svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  # Completion of `fennimar COMMAND` in bash, found by bash-completion under the command's name.
  install(FILES ${FENNIMAR_DATA}/completion/fennimar.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
          RENAME fennimar)
  # The GNOME Shell extension (data/gnome-shell-extension), in the form of this system's shell.
  install(DIRECTORY ${FENNIMAR_EXTENSION_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/gnome-shell/extensions/${FENNIMAR_EXTENSION_UUID})
endif()
install(FILES ${changelog_gz} ${FENNIMAR_DATA}/package/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

include(${CMAKE_CURRENT_LIST_DIR}/Package.cmake)
add_subdirectory(${CMAKE_SOURCE_DIR}/tests/install ${CMAKE_BINARY_DIR}/tests-install)
