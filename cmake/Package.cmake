# What `cmake --install` adds besides the programs (each installs itself where it is built):
# the manual pages, the shell completion, the copyright and changelog; and the Debian package
# made by `cpack -G DEB`.
include(GNUInstallDirs)

# Manual pages and the changelog go in gzipped, as Debian's policy has them: -n keeps the
# name and time out of the header, so that two builds give the same bytes.
set(telvane_packaged_dir ${CMAKE_BINARY_DIR}/packaged)
file(MAKE_DIRECTORY ${telvane_packaged_dir})
function(telvane_gzip source output)
  add_custom_command(OUTPUT ${output}
    COMMAND sh -c "gzip -9n -c \"$1\" > \"$2\"" gzip ${source} ${output}
    DEPENDS ${source} VERBATIM)
  set_property(GLOBAL APPEND PROPERTY telvane_gzipped ${output})
endfunction()

set(telvane_man1 telvane.1 telvane-zh.1 telvane-cli.1 telvane-vmodem.1)
set(telvane_man8 telvane-backend.8)
foreach(page ${telvane_man1} ${telvane_man8})
  telvane_gzip(${PROJECT_SOURCE_DIR}/docs/man/${page} ${telvane_packaged_dir}/${page}.gz)
endforeach()
# telvane-cli-qt and telvane-cli-pdf are telvane-cli's helpers; their page is telvane-cli's.
foreach(helper telvane-cli-qt telvane-cli-pdf)
  file(WRITE ${telvane_packaged_dir}/${helper}.1 ".so man1/telvane-cli.1\n")
  telvane_gzip(${telvane_packaged_dir}/${helper}.1 ${telvane_packaged_dir}/${helper}.1.gz)
  list(APPEND telvane_man1 ${helper}.1)
endforeach()

# The changelog's newest entry names the version being built; one that does not is a release
# whose changelog was forgotten.
file(STRINGS ${PROJECT_SOURCE_DIR}/resources/debian/changelog telvane_changelog_head LIMIT_COUNT 1)
if(NOT telvane_changelog_head MATCHES "^telvane \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "resources/debian/changelog: the first entry is not version ${PROJECT_VERSION}: "
                      "${telvane_changelog_head}")
endif()
telvane_gzip(${PROJECT_SOURCE_DIR}/resources/debian/changelog ${telvane_packaged_dir}/changelog.gz)

get_property(telvane_gzipped GLOBAL PROPERTY telvane_gzipped)
add_custom_target(telvane_packaged_files ALL DEPENDS ${telvane_gzipped})

list(TRANSFORM telvane_man1 PREPEND ${telvane_packaged_dir}/)
list(TRANSFORM telvane_man1 APPEND .gz)
install(FILES ${telvane_man1} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${telvane_packaged_dir}/${telvane_man8}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man8)
install(FILES resources/completion/telvane-cli DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES resources/debian/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME telvane)
install(FILES resources/debian/copyright ${telvane_packaged_dir}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/telvane)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME telvane)
set(CPACK_PACKAGE_VENDOR "Telvane")
set(CPACK_PACKAGE_CONTACT "Telvane developers <developers@telvane.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "fax sender for Class 1, Class 2 and Class 2.0 fax modems")
# Each line of the long description within 80 columns, with the blank dpkg puts before it.
set(CPACK_PACKAGE_DESCRIPTION
    "Telvane sends PDF, TIFF, PNG, JPEG, BMP and text documents as faxes through a\n"
    "fax modem on a serial port. It comes as a window with a list of recipients\n"
    "(English and Simplified Chinese editions), telvane-cli for the command line,\n"
    "a fax queue for any program's Print dialog, and telvane-vmodem, a virtual fax\n"
    "modem for trying it without hardware.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The package's folders are 0755 whatever the umask of the build.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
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
