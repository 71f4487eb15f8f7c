# What `cmake --install` puts in place for a Linux desktop: the program, its menu entry
# (named after the application id, so the desktop ties the running windows to it), the
# icon in the hicolor theme, the AppStream metainfo and the man page.
include(GNUInstallDirs)

set(NIMBRA_APP_ID com.tovrel.nimbra)
set(NIMBRA_ICON_SVG ${PROJECT_SOURCE_DIR}/data/icons/${NIMBRA_APP_ID}.svg)
# The sizes desktops still look up as bitmaps, rendered from the one SVG.
set(NIMBRA_ICON_SIZES 16 24 32 48 64 128 256)

find_program(NIMBRA_RSVG_CONVERT rsvg-convert)
if(NOT NIMBRA_RSVG_CONVERT)
  message(FATAL_ERROR "rsvg-convert was not found; it renders the application icon's PNG sizes. "
    "Install it with ./scripts/install-deps.sh (Debian: apt-get install librsvg2-bin).")
endif()

set(icon_root ${PROJECT_BINARY_DIR}/icons/hicolor)
set(icon_pngs)
foreach(size ${NIMBRA_ICON_SIZES})
  set(png ${icon_root}/${size}x${size}/apps/${NIMBRA_APP_ID}.png)
  add_custom_command(
    OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${icon_root}/${size}x${size}/apps
    COMMAND ${NIMBRA_RSVG_CONVERT} --width=${size} --height=${size} --output=${png} ${NIMBRA_ICON_SVG}
    DEPENDS ${NIMBRA_ICON_SVG}
    COMMENT "Rendering the ${size}x${size} icon"
    VERBATIM)
  list(APPEND icon_pngs ${png})
endforeach()
add_custom_target(nimbra_icons ALL DEPENDS ${icon_pngs})

if(TARGET nimbra)
  install(TARGETS nimbra RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(FILES ${PROJECT_SOURCE_DIR}/data/${NIMBRA_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${NIMBRA_ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(DIRECTORY ${icon_root}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES ${PROJECT_SOURCE_DIR}/data/${NIMBRA_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/data/nimbra.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
