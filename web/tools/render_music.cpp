// Renders every music score of a folder into WAV loops with the game's FluidSynth path, for the
// browser build, which ships them compressed instead of rendering them on the phone.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "platform/music_renderer.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: render_music SCORE_FOLDER OUTPUT_FOLDER\n";
        return 2;
    }
    const std::filesystem::path scores = argv[1];
    const cc::MusicCache cache(argv[2], cc::FindSoundFont());
    if (!cache.SoundFont()) {
        std::cerr << "render_music: no soundfont under /usr/share/sounds/sf2\n";
        return 1;
    }
    int failed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(scores)) {
        if (entry.path().extension() != ".score") {
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        const std::string name = entry.path().stem().string();
        if (cache.Render(name, text).origin == cc::MusicOrigin::Silence) {
            std::cerr << "render_music: " << name << " could not be rendered\n";
            ++failed;
        }
    }
    return failed == 0 ? 0 : 1;
}
