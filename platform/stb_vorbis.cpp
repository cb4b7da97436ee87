// The library's whole source, compiled once for the game (platform/stb_vorbis.hpp).
#define CATCROWD_STB_VORBIS_IMPLEMENTATION
#include "platform/stb_vorbis.hpp"
