# The whole Debian 12 stack, found once for every layer.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil libswresample libswscale)
pkg_check_modules(PULSE REQUIRED IMPORTED_TARGET libpulse)
pkg_check_modules(PLIST REQUIRED IMPORTED_TARGET libplist-2.0)
pkg_check_modules(FFTW3F REQUIRED IMPORTED_TARGET fftw3f)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
pkg_check_modules(BLKID REQUIRED IMPORTED_TARGET blkid)
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(pugixml REQUIRED)
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets DBus Network Test)

set(MORVANE_THIRD_PARTY
  PkgConfig::FFMPEG PkgConfig::PULSE PkgConfig::PLIST PkgConfig::FFTW3F PkgConfig::ICU PkgConfig::BLKID
  CURL::libcurl OpenSSL::Crypto nlohmann_json::nlohmann_json pugixml::pugixml
  Qt6::Core Qt6::Gui Qt6::DBus Threads::Threads)
