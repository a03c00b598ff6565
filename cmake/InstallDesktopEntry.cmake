# Installs the desktop entry with the program named by its absolute path under the install
# prefix (run at install time, so the prefix is the one `cmake --install` or the package uses).
# KWin lets a program type and see its window list only when the entry naming those interfaces
# (X-KDE-Wayland-Interfaces) starts that very executable; a bare "fennimar" it does not match.
file(READ ${FENNIMAR_ENTRY_SOURCE} entry)
set(program "${CMAKE_INSTALL_PREFIX}/${FENNIMAR_ENTRY_BINDIR}/fennimar")
string(REPLACE "\nExec=fennimar" "\nExec=${program}" entry "${entry}")
string(REPLACE "\nTryExec=fennimar" "\nTryExec=${program}" entry "${entry}")
file(WRITE ${FENNIMAR_ENTRY_STAGE} "${entry}")
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${FENNIMAR_ENTRY_DATADIR}/applications" TYPE FILE
     FILES ${FENNIMAR_ENTRY_STAGE})
