# What `cmake --install` adds besides the programs (each installs itself where it is built):
# the manual pages and the shell completion; and the Debian package made by `cpack -G DEB`.
include(GNUInstallDirs)
install(FILES docs/man/telvane.1 docs/man/telvane-zh.1 docs/man/telvane-cli.1 docs/man/telvane-vmodem.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES docs/man/telvane-backend.8 DESTINATION ${CMAKE_INSTALL_MANDIR}/man8)
install(FILES resources/completion/telvane-cli DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME telvane)
set(CPACK_PACKAGE_VENDOR "Telvane")
set(CPACK_PACKAGE_CONTACT "Telvane developers <telvane@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "fax sender for Class 1, Class 2 and Class 2.0 fax modems")
set(CPACK_PACKAGE_DESCRIPTION
    "Telvane sends documents as faxes through a fax modem on a serial port: a window with a\nlist of recipients (English and Simplified Chinese editions), telvane-cli for the command\nline, a fax queue for any program's Print dialog, and telvane-vmodem, a virtual fax modem.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# telvane_0.1.0_amd64.deb
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
# The library packages come from what the programs link; the rest is what they load at run time.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, cups-client, cups-bsd")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "cups, efax")
set(CPACK_STRIP_FILES ON)
include(CPack)
