# The libraries the engine links, found through pkg-config: the imaging
# library, libjpeg for the JPEG decoders of our own, lcms2 for colour
# profiles, libexif for photo details, libtiff for the TIFF variants the
# imaging library refuses, cgif for GIFs written with their own palette and
# libwebp's muxer for WebP files written without details. The program and the
# fuzz build both include this, so they cannot drift apart.
find_package(PkgConfig REQUIRED)
pkg_check_modules(VIPS REQUIRED IMPORTED_TARGET vips-cpp>=8.14)
pkg_check_modules(JPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(LCMS2 REQUIRED IMPORTED_TARGET lcms2)
pkg_check_modules(EXIF REQUIRED IMPORTED_TARGET libexif)
pkg_check_modules(TIFF REQUIRED IMPORTED_TARGET libtiff-4>=4.5)
pkg_check_modules(CGIF REQUIRED IMPORTED_TARGET cgif)
pkg_check_modules(WEBPMUX REQUIRED IMPORTED_TARGET libwebpmux)
