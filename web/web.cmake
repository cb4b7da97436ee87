# The browser build (emcmake): the same engine and game, the web front end app/web_main.cpp, and
# the libraries that scripts/web builds for WebAssembly from Debian's sources into
# CATCROWD_WEB_PREFIX. The page's file system holds CATCROWD_WEB_PACKAGE: assets/ (with the
# rendered music in assets/music) and fonts/.
set(CATCROWD_WEB_PREFIX "" CACHE PATH "SDL2, SDL2_image, SDL2_ttf, SDL2_mixer, FreeType, SQLite")
set(CATCROWD_WEB_PACKAGE "" CACHE PATH "the folder packaged as the page's files")
set(CATCROWD_WEB_PACKAGE_STAMP "" CACHE FILEPATH "a file that changes when the package does")
if(NOT CATCROWD_WEB_PREFIX OR NOT CATCROWD_WEB_PACKAGE)
    message(FATAL_ERROR "The browser build is made by scripts/web")
endif()

set(CMAKE_CXX_FLAGS_MINSIZEREL "-Oz -DNDEBUG")
add_compile_options(-fwasm-exceptions -Wno-unknown-warning-option -Wno-deprecated-experimental-coroutine)
add_link_options(-fwasm-exceptions)
add_compile_definitions(CATCROWD_SOURCE_ASSETS="/assets" CATCROWD_VERSION="${PROJECT_VERSION}")

# nlohmann/json and stb_vorbis are headers: the host's copies, seen through a folder that holds
# nothing else.
set(WEB_INCLUDE_ROOT ${CMAKE_BINARY_DIR}/web_include)
file(MAKE_DIRECTORY ${WEB_INCLUDE_ROOT})
file(CREATE_LINK /usr/include/nlohmann ${WEB_INCLUDE_ROOT}/nlohmann SYMBOLIC)
file(CREATE_LINK /usr/include/stb ${WEB_INCLUDE_ROOT}/stb SYMBOLIC)

set(PLATFORM_INCLUDE_ROOT ${CMAKE_BINARY_DIR}/platform_include)
file(MAKE_DIRECTORY ${PLATFORM_INCLUDE_ROOT})
file(CREATE_LINK ${CMAKE_SOURCE_DIR}/platform ${PLATFORM_INCLUDE_ROOT}/platform SYMBOLIC)

# Ours before the sysroot's, whose include/SDL is the old SDL 1.
add_library(catcrowd_web_libraries INTERFACE)
target_include_directories(catcrowd_web_libraries BEFORE INTERFACE ${CMAKE_SOURCE_DIR}/web/compat
                           ${CATCROWD_WEB_PREFIX}/include/SDL2 ${CATCROWD_WEB_PREFIX}/include
                           ${WEB_INCLUDE_ROOT})
foreach(library SDL2_ttf freetype SDL2_image SDL2_mixer SDL2 sqlite3)
    target_link_libraries(catcrowd_web_libraries INTERFACE
                          ${CATCROWD_WEB_PREFIX}/lib/lib${library}.a)
endforeach()

file(GLOB PLATFORM_SOURCES CONFIGURE_DEPENDS platform/*.cpp)
# The page's pictures are reordered for the renderer with WebAssembly's SIMD, as the libraries
# are built.
set_source_files_properties(${CMAKE_SOURCE_DIR}/platform/svg_in_page.cpp PROPERTIES
                            COMPILE_OPTIONS -msimd128)
# The music decoder works between frames on the page's one thread: built for speed, as the
# libraries are, and without the warnings of a library's own code.
set_source_files_properties(${CMAKE_SOURCE_DIR}/platform/stb_vorbis.cpp PROPERTIES
                            COMPILE_OPTIONS "-O3;-msimd128;-w")
add_library(catcrowd_platform STATIC ${PLATFORM_SOURCES})
target_include_directories(catcrowd_platform PUBLIC ${PLATFORM_INCLUDE_ROOT})
target_link_libraries(catcrowd_platform PUBLIC catcrowd_web_libraries)

add_library(catcrowd_game STATIC ${GAME_SOURCES})
target_include_directories(catcrowd_game PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(catcrowd_game PUBLIC catcrowd_platform)

add_library(catcrowd_app STATIC ${APP_LIB_SOURCES})
target_link_libraries(catcrowd_app PUBLIC catcrowd_game)

add_executable(catcrowd_web app/web_main.cpp)
target_link_libraries(catcrowd_web PRIVATE catcrowd_app)
set_target_properties(catcrowd_web PROPERTIES OUTPUT_NAME catcrowd SUFFIX ".js")
target_link_options(catcrowd_web PRIVATE
    -Oz
    -sENVIRONMENT=web
    -sALLOW_MEMORY_GROWTH=1
    -sINITIAL_MEMORY=67108864
    -sFORCE_FILESYSTEM=1
    -lidbfs.js
    "-sEXPORTED_RUNTIME_METHODS=['ccall','FS','addRunDependency','removeRunDependency']"
    -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_SOURCE_DIR}/web/library_functions.json
    "SHELL:--preload-file ${CATCROWD_WEB_PACKAGE}/assets@/assets"
    "SHELL:--preload-file ${CATCROWD_WEB_PACKAGE}/fonts@/fonts")
set_property(TARGET catcrowd_web APPEND PROPERTY LINK_DEPENDS
             ${CMAKE_SOURCE_DIR}/web/library_functions.json ${CATCROWD_WEB_PACKAGE_STAMP})
