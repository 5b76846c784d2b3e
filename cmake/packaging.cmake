# Installs the program for a desktop and describes its Debian package
# (scripts/package). The program finds its resources beside its real path, so
# it lives in lib/quillbox with a link in bin.
include(GNUInstallDirs)

set(QB_INSTALL_LIBEXEC ${CMAKE_INSTALL_LIBDIR}/quillbox)
install(TARGETS quillbox RUNTIME DESTINATION ${QB_INSTALL_LIBEXEC})
install(FILES ${CMAKE_BINARY_DIR}/resources/imapsync-bundle.tar.gz DESTINATION ${QB_INSTALL_LIBEXEC}/resources)
file(RELATIVE_PATH QB_BIN_TO_PROGRAM /${CMAKE_INSTALL_BINDIR} /${QB_INSTALL_LIBEXEC}/quillbox)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/packaging)
file(CREATE_LINK ${QB_BIN_TO_PROGRAM} ${CMAKE_BINARY_DIR}/packaging/quillbox SYMBOLIC)
install(FILES ${CMAKE_BINARY_DIR}/packaging/quillbox DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES packaging/com.quillbox.app.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/com.quillbox.app.mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
        RENAME com.quillbox.app.xml)
install(FILES ui/pages/logo.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME com.quillbox.app.svg)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillbox)
set(CPACK_PACKAGE_VENDOR Quillbox)
set(CPACK_PACKAGE_CONTACT "Quillbox developers <developers@quillbox.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Back up, archive and migrate e-mail mailboxes over IMAP")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION mail)
# Libraries the program links are found by dpkg-shlibdeps; these are what it
# starts or reads at run time.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "perl, libmail-imapclient-perl, libio-socket-ssl-perl, tar, xdg-utils, bind9-dnsutils, ca-certificates, shared-mime-info, desktop-file-utils, fonts-wqy-microhei")
include(CPack)
