# Run at install time: the desktop entry, naming the installed executable by its full path, so the
# launcher starts it whether or not the prefix's bin/ is on the PATH.
set(QUORVANEL_EXECUTABLE "${CMAKE_INSTALL_PREFIX}/bin/quorvanel")
set(entry "${QUORVANEL_STAGING}/com.quorvanel.app.desktop")
configure_file("${QUORVANEL_DESKTOP_TEMPLATE}" "${entry}" @ONLY)
file(INSTALL "${entry}" DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications")
