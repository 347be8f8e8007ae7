# The whole Debian 12 stack, found once for every layer.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil libswresample libswscale)
pkg_check_modules(PULSE REQUIRED IMPORTED_TARGET libpulse)
pkg_check_modules(PLIST REQUIRED IMPORTED_TARGET libplist-2.0)
pkg_check_modules(FFTW3F REQUIRED IMPORTED_TARGET fftw3f)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
pkg_check_modules(BLKID REQUIRED IMPORTED_TARGET blkid)
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(pugixml REQUIRED)
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets DBus Network Test)

# Each library is linked to the lowest layer whose code uses it (morvane_add_layer reads
# MORVANE_<LAYER>_LIBRARIES), never to a lower one: a layer that includes a library meant for a
# higher one fails to link. Layers above get it through their links.
set(MORVANE_PLATFORM_LIBRARIES
  PkgConfig::PULSE PkgConfig::PLIST PkgConfig::FFTW3F PkgConfig::ICU CURL::libcurl OpenSSL::Crypto Threads::Threads)
set(MORVANE_FOUNDATION_LIBRARIES PkgConfig::FFMPEG PkgConfig::BLKID nlohmann_json::nlohmann_json)
# The library makes its identifiers with QUuid; nothing below the interface links Qt Gui.
set(MORVANE_LIBRARY_LIBRARIES Qt6::Core)
# The application asks the desktop portal over the session bus, and the X server whether a
# compositor runs.
set(MORVANE_APP_LIBRARIES Qt6::DBus PkgConfig::XCB)
